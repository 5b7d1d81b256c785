/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * frame.h -- the main window: the receiver's front panel.
 */
#ifndef ONDIVOX_FRAME_H
#define ONDIVOX_FRAME_H

#include <wx/wx.h>

#include <vector>

class MiFrame : public wxFrame
{
public:
    /* Builds the window, starts the poll timer and runs the start-up
     * connection; returns with the window still hidden. */
    MiFrame(wxWindow *parent, int id);
    virtual ~MiFrame();

    void buscarmenos(wxCommandEvent &event);
    void buscarmas(wxCommandEvent &event);
    void canalmenos(wxCommandEvent &event);
    void canalmas(wxCommandEvent &event);
    void volumemenos(wxCommandEvent &event);
    void volumemas(wxCommandEvent &event);
    void init(wxCommandEvent &event);
    void OnQuit(wxCommandEvent &event);
    void MiTimer(wxTimerEvent &event);
    /* The keyboard's way to the six commands and Exit. */
    void PressShortcut(wxKeyEvent &event);
    /* Return in the port list where the toolkit makes it a move. */
    void ConfirmOnReturnMove(wxNavigationKeyEvent &event);

private:
    /* One control of the front panel: its place and looks, what a screen
     * reader says of it, its key.  A button's click reaches its handler
     * through the event table, by the row's id. */
    struct Control;
    static const Control frontPanel[];

    void BuildControls();
    wxWindow *CreateControl(const Control &control, double scale);
    void ConnectAtStartup();
    void FollowHolder();
    void HearHolder();
    /* The poll timer's work; MiTimer runs it, then WatchShare. */
    void Tick();
    /* The share's descriptors to the toolkit, whose watch runs
     * ServeAtOnce on any of them between ticks. */
    void WatchShare();
    static void ServeAtOnce(void *frame);
    void ShowOpenResult(int result, const wxString &name);
    void ShowPortName(const wxString &name);
    /* The desktop's media player shows what the displays show. */
    void ShowOnDesktop(bool reporting);
    /* "No port" and "--", as a lost line shows. */
    void ShowLineLost();
    void AnnounceStation(bool frequencyChanged, bool channelChanged);
    wxStaticText *LabelOf(wxWindow *control);
    void OrderForKeyboard();
    void NameForScreenReaders(const std::vector<wxWindow *> &made);
    void ListenForShortcuts(wxWindow *window);
    void ConfirmPortWithReturn();
    static const Control *FindShortcut(bool typed, int key, int modifiers);

    /* Holds the controls: wxGTK 2 and wxMSW move focus between the
     * controls of a panel only. */
    wxPanel *panel;

    /* The buttons are reached through their rows. */
    wxTextCtrl *frequencyDisplay;
    wxTextCtrl *channelDisplay;
    wxStaticText *mhzLabel;
    wxStaticText *canalLabel;
    wxStaticText *bannerLabel;
    wxStaticText *volLabel;
    wxComboBox *portList;

    /* Ticks since the holder this window was a client of went away; -1
     * while it is not gone. */
    int holderGone;

    /* Owned by the window, so it stops before the window goes. */
    wxTimer pollTimer;

    DECLARE_EVENT_TABLE()
};

enum {
    kPollTimerId = 1000,
    kDisplayId = 1010,
    kSearchDownId = 1020,
    kSearchUpId = 1021,
    kChannelDownId = 1022,
    kChannelUpId = 1023,
    kVolumeDownId = 1024,
    kVolumeUpId = 1025,
    kInitId = 1026
};

#endif
