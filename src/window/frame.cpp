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

#include <algorithm>
#include <vector>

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
    KeepLabelsLegible(panel);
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

        wxWindow *In(MiFrame &frame) const
        {
            switch (type) {
            case kTextCtrl:
                return frame.*display;
            case kStaticText:
                return frame.*label;
            case kButton:
                return frame.*button;
            case kComboBox:
                return frame.*list;
            }
            return NULL;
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
 * its value when made.  One row a control; the formatter leaves it so. */
// clang-format off
const MiFrame::Control MiFrame::frontPanel[] = {
    {&MiFrame::frequencyDisplay, kDisplayId, "No ", {8, 8, 72, 32}, kDisplayStyle, "ID_TEXTCTRL1", 14,
     kCompact},
    {&MiFrame::channelDisplay, kDisplayId, "--", {8, 40, 32, 24}, kDisplayStyle, "ID_TEXTCTRL2", kToolkitFont,
     kCompact},
    {&MiFrame::mhzLabel, kDisplayId, "MHz", {88, 24, kFit, kFit}, 0, "ID_STATICTEXT1", kToolkitFont, false},
    {&MiFrame::canalLabel, kDisplayId, "Canal", {48, 48, kFit, kFit}, 0, "ID_STATICTEXT2", kToolkitFont,
     false},
    {&MiFrame::bannerLabel, kDisplayId, "Ondivox_wx", {176, 8, kFit, kFit}, 0, "ID_STATICTEXT3", kToolkitFont,
     false},
    {&MiFrame::volLabel, kDisplayId, "Vol", {216, 80, 24, 14}, 0, "ID_STATICTEXT4", kToolkitFont, false},
    {&MiFrame::volumeUpButton, kVolumeUpId, "+", {240, 72, 40, 24}, 0, "ID_BUTTON6", kToolkitFont, false},
    {&MiFrame::exitButton, wxID_EXIT, "Exit", {216, 104, 64, 24}, 0, "ID_BUTTON8", kToolkitFont, false},
    {&MiFrame::initButton, kInitId, "Init", {168, 104, 40, 24}, 0, "ID_BUTTON7", kToolkitFont, false},
    {&MiFrame::volumeDownButton, kVolumeDownId, "-", {168, 72, 40, 24}, 0, "ID_BUTTON5", kToolkitFont, false},
    {&MiFrame::channelDownButton, kChannelDownId, "<", {8, 104, 64, 24}, 0, "ID_BUTTON4", kToolkitFont,
     false},
    {&MiFrame::channelUpButton, kChannelUpId, ">", {88, 104, 64, 24}, 0, "ID_BUTTON3", kToolkitFont, false},
    {&MiFrame::searchUpButton, kSearchUpId, ">>", {88, 72, 64, 24}, 0, "ID_BUTTON2", kToolkitFont, false},
    {&MiFrame::searchDownButton, kSearchDownId, "<<", {8, 72, 64, 24}, 0, "ID_BUTTON1", kToolkitFont, false},
    {&MiFrame::portList, wxID_ANY, "", {152, 32, 123, 27}, wxCB_DROPDOWN, NULL, kToolkitFont, kCompact},
};
// clang-format on

struct MiFrame::Spoken {
    Control::Kept kept;
    const char *name; // holds the visible text, so that it is found by it
    const char *description;
    wxStaticText *MiFrame::*label; // tied to the control, or NULL
};

/* What a screen reader says of the front panel: the glyphs alone are
 * spoken as nothing.  A command's description gets its keys (below). */
const MiFrame::Spoken MiFrame::spokenPanel[] = {
    {&MiFrame::frequencyDisplay, "MHz, frequency", "The tuned frequency in MHz, or the port's state",
     &MiFrame::mhzLabel},
    {&MiFrame::channelDisplay, "Canal, channel", "The tuned channel", &MiFrame::canalLabel},
    {&MiFrame::portList, "Serial port", "The port that Init opens", NULL},
    {&MiFrame::searchDownButton, "<< Search down", "Search down", NULL},
    {&MiFrame::searchUpButton, ">> Search up", "Search up", NULL},
    {&MiFrame::volumeDownButton, "- Volume down", "Volume down", NULL},
    {&MiFrame::volumeUpButton, "+ Volume up", "Volume up", NULL},
    {&MiFrame::channelDownButton, "< Previous channel", "Previous channel", NULL},
    {&MiFrame::channelUpButton, "> Next channel", "Next channel", NULL},
    {&MiFrame::initButton, "Init", "Open the chosen port", NULL},
    {&MiFrame::exitButton, "Exit", "Turn the volume off and quit", NULL},
};

struct MiFrame::Shortcut {
    int key;       // a key code, or for a typed key its character
    int modifiers; // wxMOD_CONTROL or wxMOD_NONE
    bool typed;    // text when the port list has focus
    int id;        // the button it presses
    const char *keyName;
};

/* Plain keys where they are the button's glyph (either key that types
 * it); the channel on the page keys and the search with Ctrl, as TV
 * programs have them; Ctrl+Q quits. */
const MiFrame::Shortcut MiFrame::shortcuts[] = {
    {'+', wxMOD_NONE, true, kVolumeUpId, "+ or keypad +"},
    {'-', wxMOD_NONE, true, kVolumeDownId, "- or keypad -"},
    {WXK_PAGEUP, wxMOD_NONE, false, kChannelUpId, "Page Up"},
    {WXK_PAGEDOWN, wxMOD_NONE, false, kChannelDownId, "Page Down"},
    {WXK_PAGEUP, wxMOD_CONTROL, false, kSearchUpId, "Ctrl+Page Up"},
    {WXK_PAGEDOWN, wxMOD_CONTROL, false, kSearchDownId, "Ctrl+Page Down"},
    {'Q', wxMOD_CONTROL, false, wxID_EXIT, "Ctrl+Q"},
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
        made = this->*kept.display =
                   new wxTextCtrl(panel, control.id, Translated(control.text), place, size, control.style,
                                  wxDefaultValidator, FromUtf8(control.name));
        break;
    case Control::Kept::kStaticText:
        made = this->*kept.label = new wxStaticText(panel, control.id, Translated(control.text), place, size,
                                                    control.style, FromUtf8(control.name));
        break;
    case Control::Kept::kButton:
        made = this->*kept.button = new wxButton(panel, control.id, Translated(control.text), place, size,
                                                 control.style, wxDefaultValidator, FromUtf8(control.name));
        break;
    case Control::Kept::kComboBox: {
        wxArrayString names;
        for (int i = 0; i < kPortListSize; i++) {
            names.Add(Translated(portListNames[i]));
        }
        /* Its value is the user's to edit, not a text of the program's; its
         * name is the toolkit's. */
        wxComboBox *list = this->*kept.list = new wxComboBox(panel, control.id, FromUtf8(control.text), place,
                                                             size, names, control.style);
        list->SetSelection(0);
        made = list;
        break;
    }
    }
    if (control.points != kToolkitFont) {
        /* Points: the toolkit draws them at its resolution, so the font
         * grows with the rest. */
        made->SetFont(wxFont(control.points, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL,
                             false, wxEmptyString, wxFONTENCODING_DEFAULT));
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
    /* Fills the client area: the frame's only child. */
    panel = new wxPanel(this, wxID_ANY, wxPoint(0, 0), GetClientSize());
    panel->SetBackgroundColour(GetBackgroundColour());

    for (const Control &control : frontPanel) {
        CreateControl(control, scale);
    }
    OrderForKeyboard();
    NameForScreenReaders();
    ListenForShortcuts(this);
    ConfirmPortWithReturn();

    Centre(wxBOTH);
}

static bool ReadsBefore(wxWindow *first, wxWindow *second)
{
    const wxPoint a = first->GetPosition();
    const wxPoint b = second->GetPosition();
    return a.y < b.y || (a.y == b.y && a.x < b.x);
}

wxStaticText *MiFrame::LabelOf(wxWindow *control)
{
    for (const Spoken &spoken : spokenPanel) {
        if (spoken.label != NULL && spoken.kept.In(*this) == control) {
            return this->*spoken.label;
        }
    }
    return NULL;
}

/* Tab goes the way the panel reads, row by row and left to right, not the
 * way the controls were made; at start focus is on the first stop, a
 * display or the port list, where no key sends a command.  The toolkits
 * tie a label to the control that follows it (GTK's mnemonic widget,
 * which gives the label relations; Windows' name of a field), so each
 * label goes just before its control, and the others after every stop. */
void MiFrame::OrderForKeyboard()
{
    std::vector<wxWindow *> controls, untied;
    for (wxWindowList::compatibility_iterator node = panel->GetChildren().GetFirst(); node;
         node = node->GetNext()) {
        wxWindow *child = node->GetData();
        (child->IsKindOf(CLASSINFO(wxStaticText)) ? untied : controls).push_back(child);
    }
    std::stable_sort(controls.begin(), controls.end(), ReadsBefore);
    std::vector<wxWindow *> order;
    for (wxWindow *control : controls) {
        wxStaticText *label = LabelOf(control);
        if (label != NULL) {
            order.push_back(label);
            untied.erase(std::find(untied.begin(), untied.end(), label));
        }
        order.push_back(control);
    }
    order.insert(order.end(), untied.begin(), untied.end());
    for (size_t i = 1; i < order.size(); i++) {
        order[i]->MoveAfterInTabOrder(order[i - 1]);
    }
    MatchNativeOrder(panel);
    KeepOneTabStop(portList);
    /* wxGTK 2 and wxMSW leave the focus at start to chance. */
    for (wxWindow *control : order) {
        if (control->AcceptsFocusFromKeyboard()) {
            control->SetFocus();
            break;
        }
    }
}

void MiFrame::NameForScreenReaders()
{
    for (const Spoken &spoken : spokenPanel) {
        wxWindow *control = spoken.kept.In(*this);
        wxString description = Translated(spoken.description);
        const char *separator = "; keys: ";
        for (const Shortcut &shortcut : shortcuts) {
            if (shortcut.id == control->GetId() && spoken.kept.type == Control::Kept::kButton) {
                description += Translated(separator) + Translated(shortcut.keyName);
                separator = " or ";
            }
        }
        NameForScreenReader(control, Translated(spoken.name), description);
    }
}

void MiFrame::ListenForShortcuts(wxWindow *window)
{
    window->Connect(wxEVT_KEY_DOWN, wxKeyEventHandler(MiFrame::PressShortcut), NULL, this);
    window->Connect(wxEVT_CHAR, wxKeyEventHandler(MiFrame::PressShortcut), NULL, this);
    for (wxWindowList::compatibility_iterator node = window->GetChildren().GetFirst(); node;
         node = node->GetNext()) {
        ListenForShortcuts(node->GetData());
    }
}

/* Return in the port list (keypad Enter too) confirms the port as Init
 * does, the way a chosen entry is confirmed in any dialog; while the list
 * is dropped down Return takes the entry instead.  wxGTK tells it as the
 * entry's text-enter event; wxMSW 2.8 as a move to the next control. */
void MiFrame::ConfirmPortWithReturn()
{
    LetReturnReach(portList);
    portList->Connect(wxEVT_COMMAND_TEXT_ENTER, wxCommandEventHandler(MiFrame::init), NULL, this);
    panel->Connect(wxEVT_NAVIGATION_KEY, wxNavigationKeyEventHandler(MiFrame::ConfirmOnReturnMove), NULL,
                   this);
}

void MiFrame::ConfirmOnReturnMove(wxNavigationKeyEvent &event)
{
    if (!IsReturnMove(event) || wxWindow::FindFocus() != portList) {
        event.Skip();
        return;
    }
    wxCommandEvent click(wxEVT_COMMAND_BUTTON_CLICKED, kInitId);
    init(click);
}

const MiFrame::Shortcut *MiFrame::FindShortcut(bool typed, int key, int modifiers)
{
    for (const Shortcut &shortcut : shortcuts) {
        if (shortcut.typed == typed && shortcut.key == key && shortcut.modifiers == modifiers) {
            return &shortcut;
        }
    }
    return NULL;
}

/* A key press names its key; what it types comes with it where the
 * toolkit tells, else in the character event after it.  The layout's
 * Shift is part of a typed character. */
void MiFrame::PressShortcut(wxKeyEvent &event)
{
    const int modifiers = event.GetModifiers();
    const Shortcut *shortcut = NULL;
    if (event.GetEventType() == wxEVT_CHAR) {
        shortcut = FindShortcut(true, event.GetKeyCode(), modifiers & ~wxMOD_SHIFT);
    } else {
        shortcut = FindShortcut(false, event.GetKeyCode(), modifiers);
        if (shortcut == NULL && TypedCharacter(event) != 0) {
            shortcut = FindShortcut(true, TypedCharacter(event), modifiers & ~wxMOD_SHIFT);
        }
    }
    if (shortcut == NULL || (shortcut->typed && event.GetEventObject() == portList)) {
        event.Skip();
        return;
    }
    wxWindow *button = panel->FindWindow(shortcut->id);
    wxCommandEvent click(wxEVT_COMMAND_BUTTON_CLICKED, shortcut->id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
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

/* A screen reader hears the station when it changes, not only when the
 * user goes to the displays: once per change, since the receiver repeats
 * its reports.  A report line carries the channel or the frequency; a
 * step's two lines come in one run of reads, and make one announcement. */
void MiFrame::AnnounceStation(bool frequencyChanged, bool channelChanged)
{
    wxString parts[2];
    int count = 0;
    if (frequencyChanged) {
        parts[count++] = frequencyDisplay->GetValue() + FromUtf8(" ") + Translated("MHz");
    }
    if (channelChanged) {
        parts[count++] = Translated("Canal") + FromUtf8(" ") + channelDisplay->GetValue();
    }
    if (count == 0) {
        return;
    }
    AnnounceChange(frequencyChanged ? frequencyDisplay : channelDisplay,
                   count == 1 ? parts[0] : parts[0] + FromUtf8(", ") + parts[1]);
}

void MiFrame::ConnectAtStartup()
{
    if (SearchPort() < 0) {
        return;
    }
    const int result = OpenPortInUse();
    ShowOpenResult(result, FromUtf8(MODEMDEVICE));
    /* Only once the box is gone: a tick under it must not open the port
     * that the box is about to call missing. */
    if (result != 0) {
        StartReopening();
    }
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
    /* The field's text: the chosen entry, or a name typed there. */
    wxString name = portList->GetValue();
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
    const wxString frequency = frequencyDisplay->GetValue();
    const wxString channel = channelDisplay->GetValue();
    int budget = kRunByteLimit;
    while (ReadLine(kPollFraming, &budget)) {
        analizarIN();
        FormatChannelText();
        channelDisplay->SetValue(FromUtf8(VARI));
        FormatFrequencyText();
        frequencyDisplay->SetValue(FromUtf8(VARI));
    }
    AnnounceStation(frequency != frequencyDisplay->GetValue(), channel != channelDisplay->GetValue());
    if (ReleaseLostLine()) {
        /* Stale values would pass for a live receiver. */
        frequencyDisplay->SetValue(Translated("No port"));
        channelDisplay->SetValue(Translated("--"));
    }
}
