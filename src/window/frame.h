/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * frame.h -- the main window: the receiver's front panel.
 */
#ifndef ONDIVOX_FRAME_H
#define ONDIVOX_FRAME_H

#include <wx/wx.h>

class MiFrame : public wxFrame
{
public:
    /* Builds the window, starts the poll timer and runs the start-up
     * connection; returns with the window still hidden. */
    MiFrame(wxWindow *parent, int id);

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
    /* One control of the front panel; the type of the pointer it is kept
     * in names its class. */
    struct Control;
    static const Control frontPanel[];
    /* What a screen reader says of a control, and the label tied to it. */
    struct Spoken;
    static const Spoken spokenPanel[];
    /* A key that presses a button wherever focus is. */
    struct Shortcut;
    static const Shortcut shortcuts[];

    void BuildControls();
    void CreateControl(const Control &control, double scale);
    void ConnectAtStartup();
    void ShowOpenResult(int result, const wxString &name);
    void ShowPortName(const wxString &name);
    void AnnounceStation(bool frequencyChanged, bool channelChanged);
    wxStaticText *LabelOf(wxWindow *control);
    void OrderForKeyboard();
    void NameForScreenReaders();
    void ListenForShortcuts(wxWindow *window);
    void ConfirmPortWithReturn();
    static const Shortcut *FindShortcut(bool typed, int key, int modifiers);

    /* Holds the controls: wxGTK 2 and wxMSW move focus between the
     * controls of a panel only. */
    wxPanel *panel;

    wxTextCtrl *frequencyDisplay;
    wxTextCtrl *channelDisplay;
    wxStaticText *mhzLabel;
    wxStaticText *canalLabel;
    wxStaticText *bannerLabel;
    wxStaticText *volLabel;
    wxButton *searchDownButton;
    wxButton *searchUpButton;
    wxButton *channelUpButton;
    wxButton *channelDownButton;
    wxButton *volumeDownButton;
    wxButton *volumeUpButton;
    wxButton *initButton;
    wxButton *exitButton;
    wxComboBox *portList;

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
