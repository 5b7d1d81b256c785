/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * frame.cpp -- the main window: layout, event table, button handlers,
 * the status poll and the start-up connection.
 *
 * The radio logic lives in radio.h's files; this file only moves its results
 * into the controls and shows the one message box.
 */
#include "frame.h"

#include "mpris.h"
#include "panel_scale.h"
#include "port.h"
#include "radio.h"
#include "share.h"
#include "share_client.h"
#include "toolkit.h"

#include <algorithm>
#include <cstring>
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

MiFrame::MiFrame(wxWindow *parent, int id) : holderGone(-1), pollTimer(this, kPollTimerId)
{
    Create(parent, id, Translated("Ondivox"), wxDefaultPosition, wxDefaultSize,
           wxCAPTION | wxCLIP_CHILDREN | wxCLOSE_BOX | wxSYSTEM_MENU | wxMINIMIZE_BOX);
    BuildControls();
    KeepLabelsLegible(panel);
    portok = 0;
    pollTimer.Start(kPollPeriodMs, false);
    OfferMediaPlayer(this);
    ConnectAtStartup();
    ShowOnDesktop(false);
}

MiFrame::~MiFrame()
{
    WatchForInput(NULL, 0, NULL, NULL);
    WithdrawMediaPlayer();
}

/* What a screen reader says of a control: the glyphs alone are spoken as
 * nothing.  A button's description gets its key. */
struct SpokenAs {
    const char *name; // holds the visible text, so that it is found by it; NULL: not named
    const char *description;
    wxStaticText *MiFrame::*label; // tied to the control, or NULL
};

/* A key that presses a button wherever focus is. */
struct ShortcutKey {
    int code;         // a key code, or for a typed key its character
    int modifiers;    // wxMOD_CONTROL or wxMOD_NONE
    bool typed;       // text when the port list has focus
    const char *name; // NULL: no key
};

struct MiFrame::Control {
    enum Class { kTextCtrl, kStaticText, kButton, kComboBox };

    /* Where the control is kept: the pointer's type gives its class.  A
     * button is reached through its row, not kept. */
    struct Kept {
        constexpr Kept(Class button) : type(button), display(nullptr), label(nullptr), list(nullptr) {}
        constexpr Kept(wxTextCtrl *MiFrame::*kept)
            : type(kTextCtrl), display(kept), label(nullptr), list(nullptr)
        {
        }
        constexpr Kept(wxStaticText *MiFrame::*kept)
            : type(kStaticText), display(nullptr), label(kept), list(nullptr)
        {
        }
        constexpr Kept(wxComboBox *MiFrame::*kept)
            : type(kComboBox), display(nullptr), label(nullptr), list(kept)
        {
        }

        /* The control, or NULL for a button. */
        wxWindow *In(MiFrame &frame) const
        {
            switch (type) {
            case kTextCtrl:
                return frame.*display;
            case kStaticText:
                return frame.*label;
            case kButton:
                return NULL;
            case kComboBox:
                return frame.*list;
            }
            return NULL;
        }

        Class type;
        wxTextCtrl *MiFrame::*display;
        wxStaticText *MiFrame::*label;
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
    SpokenAs spoken;
    ShortcutKey key;
};

static const long kDisplayStyle = wxTE_READONLY | wxTE_RIGHT;
static const int kFit = wxDefaultCoord;
static const int kToolkitFont = 0;
static const bool kCompact = true;
static constexpr SpokenAs kUnspoken = {NULL, NULL, NULL};
static const bool kTyped = true;    // a character, typed with any key that types it
static const bool kPressed = false; // a key by its code
static constexpr ShortcutKey kNoKey = {0, wxMOD_NONE, false, NULL};

/* The front panel in creation order: client-area pixels as drawn at 96
 * dpi, a size of kFit fits a label to its text.  The port list's text is
 * its value when made.  A button's key is its glyph where it has one
 * (either key that types it); the channel on the page keys and the search
 * with Ctrl, as TV programs have them; Ctrl+Q quits.  One control a row:
 * its place and looks, then what a reader says of it, then its key; the
 * formatter leaves it so. */
// clang-format off
const MiFrame::Control MiFrame::frontPanel[] = {
    {&MiFrame::frequencyDisplay, kDisplayId, "No ", {8, 8, 72, 32}, kDisplayStyle, "ID_TEXTCTRL1", 14,
     kCompact,
     {"MHz, frequency", "The tuned frequency in MHz, or the port's state", &MiFrame::mhzLabel},
     kNoKey},
    {&MiFrame::channelDisplay, kDisplayId, "--", {8, 40, 32, 24}, kDisplayStyle, "ID_TEXTCTRL2", kToolkitFont,
     kCompact,
     {"Canal, channel", "The tuned channel", &MiFrame::canalLabel},
     kNoKey},
    {&MiFrame::mhzLabel, kDisplayId, "MHz", {88, 24, kFit, kFit}, 0, "ID_STATICTEXT1", kToolkitFont, false,
     kUnspoken,
     kNoKey},
    {&MiFrame::canalLabel, kDisplayId, "Canal", {48, 48, kFit, kFit}, 0, "ID_STATICTEXT2", kToolkitFont,
     false,
     kUnspoken,
     kNoKey},
    {&MiFrame::bannerLabel, kDisplayId, "Ondivox_wx", {176, 8, kFit, kFit}, 0, "ID_STATICTEXT3", kToolkitFont,
     false,
     kUnspoken,
     kNoKey},
    {&MiFrame::volLabel, kDisplayId, "Vol", {216, 80, 24, 14}, 0, "ID_STATICTEXT4", kToolkitFont, false,
     kUnspoken,
     kNoKey},
    {Control::kButton, kVolumeUpId, "+", {240, 72, 40, 24}, 0, "ID_BUTTON6", kToolkitFont, false,
     {"+ Volume up", "Volume up", NULL},
     {'+', wxMOD_NONE, kTyped, "+ or keypad +"}},
    {Control::kButton, wxID_EXIT, "Exit", {216, 104, 64, 24}, 0, "ID_BUTTON8", kToolkitFont, false,
     {"Exit", "Turn the volume off and quit", NULL},
     {'Q', wxMOD_CONTROL, kPressed, "Ctrl+Q"}},
    {Control::kButton, kInitId, "Init", {168, 104, 40, 24}, 0, "ID_BUTTON7", kToolkitFont, false,
     {"Init", "Open the chosen port", NULL},
     kNoKey},
    {Control::kButton, kVolumeDownId, "-", {168, 72, 40, 24}, 0, "ID_BUTTON5", kToolkitFont, false,
     {"- Volume down", "Volume down", NULL},
     {'-', wxMOD_NONE, kTyped, "- or keypad -"}},
    {Control::kButton, kChannelDownId, "<", {8, 104, 64, 24}, 0, "ID_BUTTON4", kToolkitFont, false,
     {"< Previous channel", "Previous channel", NULL},
     {WXK_PAGEDOWN, wxMOD_NONE, kPressed, "Page Down"}},
    {Control::kButton, kChannelUpId, ">", {88, 104, 64, 24}, 0, "ID_BUTTON3", kToolkitFont, false,
     {"> Next channel", "Next channel", NULL},
     {WXK_PAGEUP, wxMOD_NONE, kPressed, "Page Up"}},
    {Control::kButton, kSearchUpId, ">>", {88, 72, 64, 24}, 0, "ID_BUTTON2", kToolkitFont, false,
     {">> Search up", "Search up", NULL},
     {WXK_PAGEUP, wxMOD_CONTROL, kPressed, "Ctrl+Page Up"}},
    {Control::kButton, kSearchDownId, "<<", {8, 72, 64, 24}, 0, "ID_BUTTON1", kToolkitFont, false,
     {"<< Search down", "Search down", NULL},
     {WXK_PAGEDOWN, wxMOD_CONTROL, kPressed, "Ctrl+Page Down"}},
    {&MiFrame::portList, wxID_ANY, "", {152, 32, 123, 27}, wxCB_DROPDOWN, NULL, kToolkitFont, kCompact,
     {"Serial port", "The port that Init opens", NULL},
     kNoKey},
};
// clang-format on

/* The client area as drawn, in the units of the table. */
static const PanelBox kClientArea = {0, 0, 291, 143};

wxWindow *MiFrame::CreateControl(const Control &control, double scale)
{
    const PanelBox box = ScaledBox(control.box, scale);
    const wxPoint place(box.x, box.y);
    const wxSize size(box.w, box.h);
    const Control::Kept &kept = control.kept;
    wxWindow *made = NULL;
    switch (kept.type) {
    case Control::kTextCtrl:
        made = this->*kept.display =
                   new wxTextCtrl(panel, control.id, Translated(control.text), place, size, control.style,
                                  wxDefaultValidator, FromUtf8(control.name));
        break;
    case Control::kStaticText:
        made = this->*kept.label = new wxStaticText(panel, control.id, Translated(control.text), place, size,
                                                    control.style, FromUtf8(control.name));
        break;
    case Control::kButton:
        made = new wxButton(panel, control.id, Translated(control.text), place, size, control.style,
                            wxDefaultValidator, FromUtf8(control.name));
        break;
    case Control::kComboBox: {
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
    return made;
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

    std::vector<wxWindow *> made;
    for (const Control &control : frontPanel) {
        made.push_back(CreateControl(control, scale));
    }
    OrderForKeyboard();
    NameForScreenReaders(made);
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
    for (const Control &row : frontPanel) {
        if (row.spoken.label != NULL && row.kept.In(*this) == control) {
            return this->*row.spoken.label;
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

/* made: the controls in the order of their rows. */
void MiFrame::NameForScreenReaders(const std::vector<wxWindow *> &made)
{
    for (size_t i = 0; i < made.size(); i++) {
        const Control &control = frontPanel[i];
        if (control.spoken.name == NULL) {
            continue;
        }
        wxString description = Translated(control.spoken.description);
        if (control.key.name != NULL) {
            description += Translated("; keys: ") + Translated(control.key.name);
        }
        NameForScreenReader(made[i], Translated(control.spoken.name), description);
        /* A reader says a control's tied label in place of its name (Orca
         * does), so the label carries that name too. */
        if (control.spoken.label != NULL) {
            NameForScreenReader(this->*control.spoken.label, Translated(control.spoken.name), wxEmptyString);
        }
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

/* The button that has this key, or NULL. */
const MiFrame::Control *MiFrame::FindShortcut(bool typed, int key, int modifiers)
{
    for (const Control &control : frontPanel) {
        const ShortcutKey &shortcut = control.key;
        if (shortcut.name != NULL && shortcut.typed == typed && shortcut.code == key &&
            shortcut.modifiers == modifiers) {
            return &control;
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
    const Control *shortcut = NULL;
    if (event.GetEventType() == wxEVT_CHAR) {
        shortcut = FindShortcut(true, event.GetKeyCode(), modifiers & ~wxMOD_SHIFT);
    } else {
        shortcut = FindShortcut(false, event.GetKeyCode(), modifiers);
        if (shortcut == NULL && TypedCharacter(event) != 0) {
            shortcut = FindShortcut(true, TypedCharacter(event), modifiers & ~wxMOD_SHIFT);
        }
    }
    if (shortcut == NULL || (shortcut->key.typed && event.GetEventObject() == portList)) {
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
    ShowOnDesktop(false);
    WatchShare();
}

void MiFrame::ShowPortName(const wxString &name)
{
    frequencyDisplay->SetValue(name);
    /* A name wider than the display shows its end, which tells the ports
     * apart; the text stays the whole name. */
    frequencyDisplay->SetInsertionPointEnd();
}

/* Stale values would pass for a live receiver. */
void MiFrame::ShowLineLost()
{
    frequencyDisplay->SetValue(Translated("No port"));
    channelDisplay->SetValue(Translated("--"));
    ShowOnDesktop(false);
}

void MiFrame::ShowOnDesktop(bool reporting)
{
    ShowOnMediaPlayer(frequencyDisplay->GetValue().mb_str(wxConvUTF8),
                      channelDisplay->GetValue().mb_str(wxConvUTF8), reporting);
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

/* How long a holder has to greet a window that attaches. */
static const long kGreetingWaitMs = 2000;

/* A port held by another Ondivox program is shared through it. */
static int AttachedToHolderOf(int result)
{
    return result != 0 && serialOpenFailure == kOpenBusy && ShareAttachWatching(MODEMDEVICE, kGreetingWaitMs);
}

/* The first candidate that an Ondivox program serves: attached to it, 1. */
static int AttachedToServedCandidate(void)
{
    for (int i = 0; i < myportCount; i++) {
        MODEMDEVICE = myport[i];
        if (ShareAttachWatching(MODEMDEVICE, kGreetingWaitMs)) {
            return 1;
        }
    }
    return 0;
}

void MiFrame::ConnectAtStartup()
{
    SearchPortHeldElsewhere = ShareServedElsewhere;
    if (SearchPort() < 0) {
        if (AttachedToServedCandidate()) {
            ShowOpenResult(0, FromUtf8(MODEMDEVICE));
        }
        return;
    }
    int result = ShareOpened(OpenPortInUse());
    if (AttachedToHolderOf(result)) {
        result = 0;
    }
    ShowOpenResult(result, FromUtf8(MODEMDEVICE));
    /* Only once the box is gone: a tick under it must not open the port
     * that the box is about to call missing. */
    if (result != 0) {
        StartReopening();
    }
}

/* A command from a button: on the wire, or through the holder. */
static void SendCommand(const char *text)
{
    if (ShareAttached()) {
        ShareCommand(text);
    } else {
        PrintSerial(text);
    }
}

void MiFrame::buscarmenos(wxCommandEvent &WXUNUSED(event))
{
    SendCommand(kSearchDown);
}

void MiFrame::buscarmas(wxCommandEvent &WXUNUSED(event))
{
    SendCommand(kSearchUp);
}

void MiFrame::canalmenos(wxCommandEvent &WXUNUSED(event))
{
    StepChannelDown();
    SendCommand(VARI);
}

void MiFrame::canalmas(wxCommandEvent &WXUNUSED(event))
{
    StepChannelUp();
    SendCommand(VARI);
}

void MiFrame::volumemenos(wxCommandEvent &WXUNUSED(event))
{
    SendCommand(kVolumeDown);
    CountVolumeStep(-1);
}

void MiFrame::volumemas(wxCommandEvent &WXUNUSED(event))
{
    SendCommand(kVolumeUp);
    CountVolumeStep(1);
}

void MiFrame::init(wxCommandEvent &WXUNUSED(event))
{
    /* The field's text: the chosen entry, or a name typed there. */
    wxString name = portList->GetValue();
    ShareDetach();
    holderGone = -1;
    /* Held, the port is offered to the user's other programs; a failed
     * Init leaves its clients as a lost line does. */
    int result = ShareOpened(OpenChosenPort(name.mb_str(wxConvUTF8)));
    ShowOpenResult(AttachedToHolderOf(result) ? 0 : result, name);
}

void MiFrame::OnQuit(wxCommandEvent &WXUNUSED(event))
{
    /* A client leaves the holder's receiver as it is. */
    if (!ShareAttached()) {
        PrintSerial(kVolumeZero);
    }
    ShareDetach();
    ShareStop();
    WatchShare();
    CloseRs232();
    Close(false);
}

/* A client of the holder: the displays follow its pushed lines; when it
 * goes, as a lost line, and the port is taken, or the next holder's
 * attached, at the reopening's pace. */
void MiFrame::FollowHolder()
{
    if (holderGone >= 0) {
        if (++holderGone % kReopenTicks != 0) {
            return;
        }
        /* Quietly, as the reopening of a lost port tries. */
        FILE *output = diagnosticOutput;
        diagnosticOutput = NULL;
        int result = ShareOpened(OpenChosenPort(ShareAttachedPort()));
        diagnosticOutput = output;
        if (result == 0) {
            PrintPortOpened();
        }
        if (result == 0 || AttachedToHolderOf(result)) {
            holderGone = -1;
            portok = 1;
            ShowPortName(FromUtf8(MODEMDEVICE));
        } else {
            CloseRs232();
        }
        return;
    }
    HearHolder();
}

void MiFrame::HearHolder()
{
    static const char kChannel[] = "report channel ";
    static const char kFrequency[] = "report frequency ";
    char line[kShareLineMax];
    int heard;
    const wxString frequency = frequencyDisplay->GetValue();
    const wxString channel = channelDisplay->GetValue();
    bool reported = false;
    while ((heard = ShareHear(line, (int)sizeof(line), 0)) == 1) {
        if (strncmp(line, kChannel, sizeof(kChannel) - 1) == 0) {
            channelDisplay->SetValue(FromUtf8(line + sizeof(kChannel) - 1));
            canal = atoi(line + sizeof(kChannel) - 1);
            reported = true;
        } else if (strncmp(line, kFrequency, sizeof(kFrequency) - 1) == 0) {
            frequencyDisplay->SetValue(FromUtf8(line + sizeof(kFrequency) - 1));
            reported = true;
        } else if (strcmp(line, "lost") == 0) {
            ShowLineLost();
            reported = false;
        } else if (strcmp(line, "back") == 0) {
            ShowPortName(FromUtf8(ShareAttachedPort()));
            ShowOnDesktop(false);
            reported = false;
        }
    }
    /* The client's desktop and screen reader hear what the holder's do. */
    if (reported) {
        ShowOnDesktop(true);
    }
    AnnounceStation(frequency != frequencyDisplay->GetValue(), channel != channelDisplay->GetValue());
    if (heard < 0) {
        PrintDiagnostic("Radio lost at %s\n", ShareAttachedPort());
        ShowLineLost();
        portok = 0;
        holderGone = 0;
    }
}

void MiFrame::WatchShare()
{
    int descriptors[kShareClientMax + 1];
    int count = 0;
    if (!ShareAttached()) {
        count = ShareDescriptors(descriptors, (int)(sizeof(descriptors) / sizeof(descriptors[0])));
    } else if (ShareHolderDescriptor() >= 0) {
        descriptors[count++] = ShareHolderDescriptor();
    }
    WatchForInput(descriptors, count, ServeAtOnce, this);
}

/* A client's request reaches the wire, and the holder's push the
 * displays, as it comes rather than at the next tick. */
void MiFrame::ServeAtOnce(void *frame)
{
    MiFrame *self = static_cast<MiFrame *>(frame);
    if (ShareAttached()) {
        self->HearHolder();
    } else {
        ShareTick();
    }
    self->WatchShare();
}

void MiFrame::MiTimer(wxTimerEvent &WXUNUSED(event))
{
    Tick();
    /* Clients came or went, or the port changed hands. */
    WatchShare();
}

void MiFrame::Tick()
{
    if (ShareAttached() || holderGone >= 0) {
        FollowHolder();
        return;
    }
    ShareTick();
    if (ReopenTick()) {
        /* As after Init on that name: its name until the first report. */
        ShowPortName(FromUtf8(MODEMDEVICE));
        ShowOnDesktop(false);
        return;
    }
    if (!PollTick()) {
        return;
    }
    const wxString frequency = frequencyDisplay->GetValue();
    const wxString channel = channelDisplay->GetValue();
    int budget = kRunByteLimit;
    bool reported = false;
    while (ReadLine(kPollFraming, &budget)) {
        ShareReport(ParseReport());
        FormatChannelText();
        channelDisplay->SetValue(FromUtf8(VARI));
        FormatFrequencyText();
        frequencyDisplay->SetValue(FromUtf8(VARI));
        reported = true;
    }
    /* Once a run: its lines are one report. */
    if (reported) {
        ShowOnDesktop(true);
    }
    AnnounceStation(frequency != frequencyDisplay->GetValue(), channel != channelDisplay->GetValue());
    if (ReleaseLostLine()) {
        ShowLineLost();
    }
}
