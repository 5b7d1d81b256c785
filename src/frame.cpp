/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * frame.cpp -- the main window: layout, event table, button handlers,
 * the status poll and the start-up connection.
 *
 * The radio logic lives in radio.h's files; this file only moves its results
 * into the controls and shows the one message box.
 */
#include "frame.h"

#include "port.h"
#include "radio.h"
#include "toolkit.h"

BEGIN_EVENT_TABLE(MiFrame, wxFrame)
    EVT_BUTTON(kSearchDownId, MiFrame::buscarmenos)
    EVT_BUTTON(kSearchUpId, MiFrame::buscarmas)
    EVT_BUTTON(kChannelDownId, MiFrame::canalmenos)
    EVT_BUTTON(kChannelUpId, MiFrame::canalmas)
    EVT_BUTTON(kVolumeDownId, MiFrame::volumemenos)
    EVT_BUTTON(kVolumeUpId, MiFrame::volumemas)
    EVT_BUTTON(kInitId, MiFrame::init)
    EVT_TIMER(kPollTimerId, MiFrame::MiTimer)
    EVT_BUTTON(wxID_EXIT, MiFrame::OnQuit)
END_EVENT_TABLE()

static wxString FromUtf8(const char *text)
{
    return wxString(text, wxConvUTF8);
}

static wxString Translated(const char *text)
{
    return wxGetTranslation(FromUtf8(text));
}

MiFrame::MiFrame(wxWindow *parent, int id) : pollTimer(this, kPollTimerId)
{
    Create(parent, id, Translated("Ondivox"), wxDefaultPosition, wxDefaultSize,
           wxCAPTION | wxCLIP_CHILDREN | wxCLOSE_BOX | wxSYSTEM_MENU | wxMINIMIZE_BOX);
    BuildControls();
    KeepLabelsLegible(this);
    portok = 0;
    pollTimer.Start(kPollPeriodMs, false);
    ConnectAtStartup();
}

struct MiFrame::Control {
    /* Where the control is kept; the pointer's type gives its class. */
    struct Kept {
        enum Class { kTextCtrl, kStaticText, kButton, kComboBox };

        constexpr Kept(wxTextCtrl *MiFrame::*kept)
            : type(kTextCtrl), display(kept), label(nullptr), button(nullptr), list(nullptr)
        {
        }
        constexpr Kept(wxStaticText *MiFrame::*kept)
            : type(kStaticText), display(nullptr), label(kept), button(nullptr), list(nullptr)
        {
        }
        constexpr Kept(wxButton *MiFrame::*kept)
            : type(kButton), display(nullptr), label(nullptr), button(kept), list(nullptr)
        {
        }
        constexpr Kept(wxComboBox *MiFrame::*kept)
            : type(kComboBox), display(nullptr), label(nullptr), button(nullptr), list(kept)
        {
        }

        Class type;
        wxTextCtrl *MiFrame::*display;
        wxStaticText *MiFrame::*label;
        wxButton *MiFrame::*button;
        wxComboBox *MiFrame::*list;
    };

    Kept kept;
    int id;
    const char *text;
    int x, y, w, h;
    long style;
    const char *name; // the port list's: NULL, the toolkit's default
};

static const long kDisplayStyle = wxTE_READONLY | wxTE_RIGHT;
static const int kFit = wxDefaultCoord;

/* The front panel in creation order: client-area pixels, a size of kFit
 * fits a label to its text.  The port list's text is its value when made. */
const MiFrame::Control MiFrame::frontPanel[] = {
    {&MiFrame::frequencyDisplay, kDisplayId, "No ", 8, 8, 72, 32, kDisplayStyle, "ID_TEXTCTRL1"},
    {&MiFrame::channelDisplay, kDisplayId, "--", 8, 40, 32, 24, kDisplayStyle, "ID_TEXTCTRL2"},
    {&MiFrame::mhzLabel, kDisplayId, "MHz", 88, 24, kFit, kFit, 0, "ID_STATICTEXT1"},
    {&MiFrame::canalLabel, kDisplayId, "Canal", 48, 48, kFit, kFit, 0, "ID_STATICTEXT2"},
    {&MiFrame::bannerLabel, kDisplayId, "Ondivox_wx", 176, 8, kFit, kFit, 0, "ID_STATICTEXT3"},
    {&MiFrame::volLabel, kDisplayId, "Vol", 216, 80, 24, 14, 0, "ID_STATICTEXT4"},
    {&MiFrame::volumeUpButton, kVolumeUpId, "+", 240, 72, 40, 24, 0, "ID_BUTTON6"},
    {&MiFrame::exitButton, wxID_EXIT, "Exit", 216, 104, 64, 24, 0, "ID_BUTTON8"},
    {&MiFrame::initButton, kInitId, "Init", 168, 104, 40, 24, 0, "ID_BUTTON7"},
    {&MiFrame::volumeDownButton, kVolumeDownId, "-", 168, 72, 40, 24, 0, "ID_BUTTON5"},
    {&MiFrame::channelDownButton, kChannelDownId, "<", 8, 104, 64, 24, 0, "ID_BUTTON4"},
    {&MiFrame::channelUpButton, kChannelUpId, ">", 88, 104, 64, 24, 0, "ID_BUTTON3"},
    {&MiFrame::searchUpButton, kSearchUpId, ">>", 88, 72, 64, 24, 0, "ID_BUTTON2"},
    {&MiFrame::searchDownButton, kSearchDownId, "<<", 8, 72, 64, 24, 0, "ID_BUTTON1"},
    {&MiFrame::portList, wxID_ANY, "", 152, 32, 123, 27, wxCB_DROPDOWN, NULL},
};

void MiFrame::CreateControl(const Control &control)
{
    const wxPoint place(control.x, control.y);
    const wxSize size(control.w, control.h);
    const Control::Kept &kept = control.kept;
    switch (kept.type) {
    case Control::Kept::kTextCtrl:
        this->*kept.display = new wxTextCtrl(this, control.id, Translated(control.text), place, size,
                                             control.style, wxDefaultValidator, FromUtf8(control.name));
        break;
    case Control::Kept::kStaticText:
        this->*kept.label = new wxStaticText(this, control.id, Translated(control.text), place, size,
                                             control.style, FromUtf8(control.name));
        break;
    case Control::Kept::kButton:
        this->*kept.button = new wxButton(this, control.id, Translated(control.text), place, size,
                                          control.style, wxDefaultValidator, FromUtf8(control.name));
        break;
    case Control::Kept::kComboBox: {
        wxArrayString names;
        for (int i = 0; i < kPortListSize; i++) {
            names.Add(Translated(portListNames[i]));
        }
        /* Its value is the user's to edit, not a text of the program's; its
         * name is the toolkit's. */
        this->*kept.list =
            new wxComboBox(this, control.id, FromUtf8(control.text), place, size, names, control.style);
        break;
    }
    }
}

void MiFrame::BuildControls()
{
    SetClientSize(291, 143);
    SetBackgroundColour(wxColour(255, 255, 128));

    for (const Control &control : frontPanel) {
        CreateControl(control);
        if (control.kept.display == &MiFrame::frequencyDisplay) {
            frequencyDisplay->SetFont(wxFont(14, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL,
                                             wxFONTWEIGHT_NORMAL, false, wxEmptyString,
                                             wxFONTENCODING_DEFAULT));
        }
    }
    portList->SetSelection(0);

    UseCompactEntry(frequencyDisplay);
    UseCompactEntry(channelDisplay);
    UseCompactEntry(portList);

    Centre(wxBOTH);
}

/* Shared by Init and the start-up connection: a failed open is the only
 * failure the user ever sees. */
void MiFrame::ShowOpenResult(int result, const wxString &name)
{
    if (result != 0) {
        PrintDiagnostic("NO %s\n", MODEMDEVICE);
        ShowMessageBox(Translated("No existe puerto"), Translated("ERROR"), wxOK | wxICON_INFORMATION, this);
        frequencyDisplay->SetValue(Translated("No port"));
        portok = 0;
    } else {
        frequencyDisplay->SetValue(name);
        portok = 1;
    }
}

void MiFrame::ConnectAtStartup()
{
    if (SearchPort() < 0) {
        return;
    }
    ShowOpenResult(OpenPortInUse(), FromUtf8(MODEMDEVICE));
}

void MiFrame::buscarmenos(wxCommandEvent &WXUNUSED(event))
{
    PrintSerial(kSearchDown);
}

void MiFrame::buscarmas(wxCommandEvent &WXUNUSED(event))
{
    PrintSerial(kSearchUp);
}

void MiFrame::canalmenos(wxCommandEvent &WXUNUSED(event))
{
    StepChannelDown();
    PrintSerial(VARI);
}

void MiFrame::canalmas(wxCommandEvent &WXUNUSED(event))
{
    StepChannelUp();
    PrintSerial(VARI);
}

void MiFrame::volumemenos(wxCommandEvent &WXUNUSED(event))
{
    PrintSerial(kVolumeDown);
}

void MiFrame::volumemas(wxCommandEvent &WXUNUSED(event))
{
    PrintSerial(kVolumeUp);
}

void MiFrame::init(wxCommandEvent &WXUNUSED(event))
{
    wxString name = portList->GetStringSelection();
    ShowOpenResult(OpenChosenPort(name.mb_str(wxConvUTF8)), name);
}

void MiFrame::OnQuit(wxCommandEvent &WXUNUSED(event))
{
    PrintSerial(kVolumeZero);
    CloseRs232();
    Close(false);
}

void MiFrame::MiTimer(wxTimerEvent &WXUNUSED(event))
{
    if (ReopenTick()) {
        /* As after Init on that name: its name until the first report. */
        frequencyDisplay->SetValue(FromUtf8(MODEMDEVICE));
        return;
    }
    if (!PollTick()) {
        return;
    }
    int budget = kRunByteLimit;
    while (ReadLine(kPollFraming, &budget)) {
        analizarIN();
        FormatChannelText();
        channelDisplay->SetValue(FromUtf8(VARI));
        FormatFrequencyText();
        frequencyDisplay->SetValue(FromUtf8(VARI));
    }
    if (ReleaseLostLine()) {
        /* Stale values would pass for a live receiver. */
        frequencyDisplay->SetValue(Translated("No port"));
        channelDisplay->SetValue(Translated("--"));
    }
}
