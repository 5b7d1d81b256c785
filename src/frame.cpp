/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * frame.cpp -- the main window: layout, event table, button handlers,
 * the status poll and the start-up connection.
 *
 * The radio logic lives in radio.h's files; this file only moves its results
 * into the controls and shows the one message box.
 */
#include "frame.h"

#include "panel_scale.h"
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
    PanelBox box;
    long style;
    const char *name; // the port list's: NULL, the toolkit's default
    int points;       // kToolkitFont: the toolkit's default font
    bool compact;     // an entry framed as tightly as UseCompactEntry does
};

static const long kDisplayStyle = wxTE_READONLY | wxTE_RIGHT;
static const int kFit = wxDefaultCoord;
static const int kToolkitFont = 0;
static const bool kCompact = true;

/* The front panel in creation order: client-area pixels as drawn at 96
 * dpi, a size of kFit fits a label to its text.  The port list's text is
 * its value when made. */
const MiFrame::Control MiFrame::frontPanel[] = {
    {&MiFrame::frequencyDisplay, kDisplayId, "No ", {8, 8, 72, 32}, kDisplayStyle, "ID_TEXTCTRL1", 14, kCompact},
    {&MiFrame::channelDisplay, kDisplayId, "--", {8, 40, 32, 24}, kDisplayStyle, "ID_TEXTCTRL2", kToolkitFont,
     kCompact},
    {&MiFrame::mhzLabel, kDisplayId, "MHz", {88, 24, kFit, kFit}, 0, "ID_STATICTEXT1", kToolkitFont, false},
    {&MiFrame::canalLabel, kDisplayId, "Canal", {48, 48, kFit, kFit}, 0, "ID_STATICTEXT2", kToolkitFont, false},
    {&MiFrame::bannerLabel, kDisplayId, "Ondivox_wx", {176, 8, kFit, kFit}, 0, "ID_STATICTEXT3", kToolkitFont,
     false},
    {&MiFrame::volLabel, kDisplayId, "Vol", {216, 80, 24, 14}, 0, "ID_STATICTEXT4", kToolkitFont, false},
    {&MiFrame::volumeUpButton, kVolumeUpId, "+", {240, 72, 40, 24}, 0, "ID_BUTTON6", kToolkitFont, false},
    {&MiFrame::exitButton, wxID_EXIT, "Exit", {216, 104, 64, 24}, 0, "ID_BUTTON8", kToolkitFont, false},
    {&MiFrame::initButton, kInitId, "Init", {168, 104, 40, 24}, 0, "ID_BUTTON7", kToolkitFont, false},
    {&MiFrame::volumeDownButton, kVolumeDownId, "-", {168, 72, 40, 24}, 0, "ID_BUTTON5", kToolkitFont, false},
    {&MiFrame::channelDownButton, kChannelDownId, "<", {8, 104, 64, 24}, 0, "ID_BUTTON4", kToolkitFont, false},
    {&MiFrame::channelUpButton, kChannelUpId, ">", {88, 104, 64, 24}, 0, "ID_BUTTON3", kToolkitFont, false},
    {&MiFrame::searchUpButton, kSearchUpId, ">>", {88, 72, 64, 24}, 0, "ID_BUTTON2", kToolkitFont, false},
    {&MiFrame::searchDownButton, kSearchDownId, "<<", {8, 72, 64, 24}, 0, "ID_BUTTON1", kToolkitFont, false},
    {&MiFrame::portList, wxID_ANY, "", {152, 32, 123, 27}, wxCB_DROPDOWN, NULL, kToolkitFont, kCompact},
};

/* The client area as drawn, in the units of the table. */
static const PanelBox kClientArea = {0, 0, 291, 143};

void MiFrame::CreateControl(const Control &control, double scale)
{
    const PanelBox box = ScaledBox(control.box, scale);
    const wxPoint place(box.x, box.y);
    const wxSize size(box.w, box.h);
    const Control::Kept &kept = control.kept;
    wxWindow *made = NULL;
    switch (kept.type) {
    case Control::Kept::kTextCtrl:
        made = this->*kept.display = new wxTextCtrl(this, control.id, Translated(control.text), place, size,
                                                    control.style, wxDefaultValidator, FromUtf8(control.name));
        break;
    case Control::Kept::kStaticText:
        made = this->*kept.label = new wxStaticText(this, control.id, Translated(control.text), place, size,
                                                    control.style, FromUtf8(control.name));
        break;
    case Control::Kept::kButton:
        made = this->*kept.button = new wxButton(this, control.id, Translated(control.text), place, size,
                                                 control.style, wxDefaultValidator, FromUtf8(control.name));
        break;
    case Control::Kept::kComboBox: {
        wxArrayString names;
        for (int i = 0; i < kPortListSize; i++) {
            names.Add(Translated(portListNames[i]));
        }
        /* Its value is the user's to edit, not a text of the program's; its
         * name is the toolkit's. */
        wxComboBox *list = this->*kept.list =
            new wxComboBox(this, control.id, FromUtf8(control.text), place, size, names, control.style);
        list->SetSelection(0);
        made = list;
        break;
    }
    }
    if (control.points != kToolkitFont) {
        /* Points: the toolkit draws them at its resolution, so the font
         * grows with the rest. */
        made->SetFont(wxFont(control.points, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                             wxEmptyString, wxFONTENCODING_DEFAULT));
    }
    if (control.compact) {
        UseCompactEntry(made);
    }
}

void MiFrame::BuildControls()
{
    /* One factor for the whole panel: as much as the toolkit's text is
     * larger than at the 96 dpi the table was drawn for.  The resolution,
     * not the default font's size, which differs between desktops that
     * all show the panel as drawn. */
    const double scale = PanelScale(TextDpi());
    const PanelBox client = ScaledBox(kClientArea, scale);
    SetClientSize(client.w, client.h);
    SetBackgroundColour(wxColour(255, 255, 128));

    for (const Control &control : frontPanel) {
        CreateControl(control, scale);
    }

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
        ShowPortName(name);
        portok = 1;
    }
}

void MiFrame::ShowPortName(const wxString &name)
{
    frequencyDisplay->SetValue(name);
    /* A name wider than the display shows its end, which tells the ports
     * apart; the text stays the whole name. */
    frequencyDisplay->SetInsertionPointEnd();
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
        ShowPortName(FromUtf8(MODEMDEVICE));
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
