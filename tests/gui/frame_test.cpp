/* SPDX-License-Identifier: GPL-3.0-or-later */
// The main window in process, under Xvfb, inside the private /dev: its
// layout and what GTK (2 or 3) shows of its texts, its event table with the
// simulated receiver recording the wire, the poll, Init, Exit and the three
// outcomes of the start-up connection.
#include "endpoint.h"
#include "front_panel.h"
#include "port.h"
#include "protocol.h"
#include "radio.h"
#include "radiosim.h"
#include "share.h"
#include "toolkit.h"
#include "window_harness.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using harness::MessageBoxes;
using harness::Pump;
using harness::PumpUntil;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Runs the real main window against three references: a table of the front panel, the widgets GTK
// draws, and a simulated receiver on the other end of the port. A test that needs a receiver at
// start-up adds it before BuildWindow, because building the window already searches the ports. It
// then clicks or sends lines, and pumps events until the display changes, since the program reads
// the port only from its timer. LostLine adds a hang-up to this fixture, and InitWhileLost repeats
// that with a different choice of port. Tests also read and set the program's own variables, such
// as canal and portok.
class Frame : public harness::WindowTest
{
protected:
    void BuildWindow() { startupOutput = Build(); }

    // What the program printed while the window was built, search and opening included; empty
    // until BuildWindow runs.
    std::string startupOutput;
};

// The style bits the layout is about, for a window of this class: for the
// frame also those that would let the user resize or maximise it.
long StyleShown(const frontpanel::Window &expected)
{
    // The row's own bits plus two it should lack: if the real frame had a resize border, that bit
    // would pass the mask and break the comparison with the row. Bits outside the mask are not
    // compared.
    if (expected.className == "wxFrame") {
        return expected.style | wxRESIZE_BORDER | wxMAXIMIZE_BOX;
    }
    if (expected.className == "wxComboBox") {
        return wxCB_SIMPLE | wxCB_SORT | wxCB_READONLY | wxCB_DROPDOWN;
    }
    return wxTE_READONLY | wxTE_RIGHT | wxTE_MULTILINE;
}

std::string Utf8(const wxString &text)
{
    return std::string(text.mb_str(wxConvUTF8));
}

TEST_F(Frame, LayoutIsTheFrontPanel)
{
    BuildWindow();
    std::ifstream file(ONDIVOX_FRONT_PANEL);
    const std::vector<frontpanel::Window> expected = frontpanel::Read(file);
    // Rows 0 and 1, the frame and its panel, are read by index below, so a missing or empty table
    // must stop the test here.
    ASSERT_GT(expected.size(), 1u) << "no rows in " << ONDIVOX_FRONT_PANEL;

    const frontpanel::Window &window = expected[0];
    EXPECT_EQ(window.className, "wxFrame");
    EXPECT_EQ(window.name, Utf8(frame->GetName()));
    EXPECT_EQ(window.text, Utf8(frame->GetTitle()));
    EXPECT_EQ(wxSize(window.w, window.h), frame->GetClientSize());
    EXPECT_EQ(window.style, frame->GetWindowStyleFlag() & StyleShown(window));
    EXPECT_EQ(wxColour(255, 255, 128), frame->GetBackgroundColour());
    EXPECT_FALSE(frame->IsShown()) << "shown before the application shows it";

    ASSERT_EQ(1u, frame->GetChildren().GetCount());
    wxWindow *panel = frame->GetChildren().GetFirst()->GetData();
    const frontpanel::Window &panelRow = expected[1];
    EXPECT_EQ(panelRow.className, Utf8(wxString(panel->GetClassInfo()->GetClassName())));
    EXPECT_EQ(panelRow.name, Utf8(panel->GetName()));
    EXPECT_EQ(wxPoint(panelRow.x, panelRow.y), panel->GetPosition());
    EXPECT_EQ(wxSize(panelRow.w, panelRow.h), panel->GetSize());
    EXPECT_EQ(frame->GetBackgroundColour(), panel->GetBackgroundColour());

    // The panel keeps its children in Tab order (the test below), not in
    // creation order.
    EXPECT_EQ(expected.size() - 2, panel->GetChildren().GetCount());
    // Controls are looked up by name, so the order of the table's rows does not matter here; the
    // count above catches a control that has no row.
    for (size_t index = 2; index < expected.size(); index++) {
        const frontpanel::Window &row = expected[index];
        SCOPED_TRACE(row.role);
        wxWindow *control = Named(row.name.c_str());
        ASSERT_TRUE(control != NULL) << row.name;
        EXPECT_EQ(panel, control->GetParent());
        EXPECT_EQ(row.className, Utf8(wxString(control->GetClassInfo()->GetClassName())));
        // A row with -1 asks for no fixed identifier. The toolkit then picks a negative one, whose
        // exact value is not compared.
        if (row.id == -1) {
            EXPECT_LT(control->GetId(), 0) << "an identifier of the toolkit's";
        } else {
            EXPECT_EQ(row.id, control->GetId());
        }
        // A port list shows its first entry by now (below).
        if (row.className != "wxComboBox") {
            // A text control keeps its text as a value, while the other controls carry it as their
            // label.
            wxTextCtrl *text = dynamic_cast<wxTextCtrl *>(control);
            EXPECT_EQ(row.text, Utf8(text != NULL ? text->GetValue() : control->GetLabel()));
        }
        EXPECT_EQ(wxPoint(row.x, row.y), control->GetPosition());
        // A width of -1 leaves the size to the toolkit, which depends on font and theme, so only
        // the position is compared for such a row.
        if (row.w != -1) {
            EXPECT_EQ(wxSize(row.w, row.h), control->GetSize());
        }
        EXPECT_EQ(row.style, control->GetWindowStyleFlag() & StyleShown(row));
    }
    EXPECT_EQ(wxID_EXIT, 5006);

    wxFont font = Named("ID_TEXTCTRL1")->GetFont();
    EXPECT_EQ(14, font.GetPointSize());
    EXPECT_EQ(wxFONTSTYLE_NORMAL, font.GetStyle());
    EXPECT_EQ(wxFONTWEIGHT_NORMAL, font.GetWeight());
    EXPECT_FALSE(font.GetUnderlined());
    EXPECT_NE(14, Named("ID_TEXTCTRL2")->GetFont().GetPointSize())
        << "only the frequency display has its own font";

    wxComboBox *ports = PortList();
    ASSERT_TRUE(ports != NULL);
    std::vector<std::string> entries;
    for (unsigned int i = 0; i < ports->GetCount(); i++) {
        entries.push_back(Utf8(ports->GetString(i)));
    }
    const std::vector<std::string> listed = {"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2",
                                             "/dev/ttyACM0", "/dev/ttyACM1", "/dev/ttyACM2"};
    EXPECT_EQ(listed, entries);
    EXPECT_EQ(0, ports->GetSelection());
    EXPECT_EQ("/dev/ttyUSB0", Utf8(ports->GetStringSelection()));
}

TEST_F(Frame, TabFollowsTheReadingOrder)
{
    // Row by row, left to right, by the places of tests/front_panel.tsv;
    // each display's label just before it (GTK ties a label to the control
    // that follows it, Windows names a field after the label before it),
    // the other labels after every stop.
    BuildWindow();
    std::ifstream file(ONDIVOX_FRONT_PANEL);
    std::vector<frontpanel::Window> rows = frontpanel::Read(file);
    ASSERT_GT(rows.size(), 2u);
    // The frame and its panel are not children of the panel, so their rows take no part in the
    // order.
    rows.erase(rows.begin(), rows.begin() + 2);
    // Sorts by y first and x second: (200, 5) comes before (10, 40), and (10, 5) before both.
    // Controls must share the same y exactly to count as one row.
    std::stable_sort(rows.begin(), rows.end(), [](const frontpanel::Window &a, const frontpanel::Window &b) {
        return a.y < b.y || (a.y == b.y && a.x < b.x);
    });
    const std::map<std::string, std::string> labelOf = {{"frequency display", "MHz label"},
                                                        {"channel display", "Canal label"}};
    std::vector<std::string> expected, untied;
    for (const frontpanel::Window &row : rows) {
        if (row.className == "wxStaticText") {
            bool tied = false;
            for (const auto &tie : labelOf) {
                tied = tied || tie.second == row.role;
            }
            // A tied label is left out here because it is added just before its display, further
            // down. The untied ones wait until every stop has been placed.
            if (!tied) {
                untied.push_back(row.role);
            }
            continue;
        }
        if (labelOf.count(row.role)) {
            expected.push_back(labelOf.at(row.role));
        }
        expected.push_back(row.role);
    }
    expected.insert(expected.end(), untied.begin(), untied.end());

    std::map<wxWindow *, std::string> roleOf;
    for (const frontpanel::Window &row : rows) {
        roleOf[Named(row.name.c_str())] = row.role;
    }
    std::vector<std::string> order;
    for (wxWindow *child : frame->GetChildren().GetFirst()->GetData()->GetChildren()) {
        // A child that no row names gets an empty role here, so an unexpected control shows up as
        // a difference in the order instead of being passed over.
        order.push_back(roleOf[child]);
    }
    EXPECT_EQ(expected, order);
}

// The front panel's rows as the tests read them, the controls only: the
// frame and the panel left out.
std::vector<frontpanel::Window> Controls()
{
    std::ifstream file(ONDIVOX_FRONT_PANEL);
    std::vector<frontpanel::Window> rows = frontpanel::Read(file);
    rows.erase(rows.begin(), rows.begin() + std::min<size_t>(2, rows.size()));
    return rows;
}

// A control as a failure names it.
std::string Called(const frontpanel::Window &row)
{
    return "the " + row.role + " (" + row.name + ")";
}

// What a screen reader is told of a window: GTK's accessible, which the
// bridge hands on.
std::string SpokenName(wxWindow *control)
{
    const char *name = atk_object_get_name(gtk_widget_get_accessible(control->GetHandle()));
    return name != NULL ? name : "";
}

std::string SpokenDescription(wxWindow *control)
{
    const char *text = atk_object_get_description(gtk_widget_get_accessible(control->GetHandle()));
    return text != NULL ? text : "";
}

TEST_F(Frame, EveryControlButALabelIsNamedAndDescribed)
{
    // Fast, in process, where tests/e2e/test_accessible.py reads the same
    // through AT-SPI: a control the reader reaches, spoken as nothing or
    // as another, is lost to its user.
    BuildWindow();
    const std::vector<frontpanel::Window> rows = Controls();
    ASSERT_FALSE(rows.empty()) << "no rows in " << ONDIVOX_FRONT_PANEL;
    std::map<std::string, std::string> speakerOf;
    for (const frontpanel::Window &row : rows) {
        if (row.className == "wxStaticText") {
            continue;
        }
        wxWindow *control = Named(row.name.c_str());
        ASSERT_TRUE(control != NULL) << row.role;
        const std::string name = SpokenName(control);
        EXPECT_NE("", SpokenDescription(control)) << Called(row) << " has no spoken description";
        if (row.className == "wxButton") {
            EXPECT_EQ(0u, name.find(row.text))
                << Called(row) << " is spoken as \"" << name << "\", not by its text \"" << row.text << '"';
        }
        EXPECT_NE("", name) << Called(row) << " has no spoken name";
        const auto taken = speakerOf.insert(std::make_pair(name, row.role));
        EXPECT_TRUE(taken.second) << Called(row) << " is spoken as the " << taken.first->second << ": \""
                                  << name << '"';
    }
}

// Every button's key as the README's table has it, and how its
// description names it; NULL: no key (Init, pressed from the port list
// with Tab and Space).
struct ButtonKey {
    const char *role;
    int code;
    int modifiers;
    bool typed; // the character, as any key that types it sends it
    const char *spoken;
};

const ButtonKey kButtonKeys[] = {
    {"volume up", '+', wxMOD_NONE, true, "+ or keypad +"},
    {"volume down", '-', wxMOD_NONE, true, "- or keypad -"},
    {"channel up", WXK_PAGEUP, wxMOD_NONE, false, "Page Up"},
    {"channel down", WXK_PAGEDOWN, wxMOD_NONE, false, "Page Down"},
    {"search up", WXK_PAGEUP, wxMOD_CONTROL, false, "Ctrl+Page Up"},
    {"search down", WXK_PAGEDOWN, wxMOD_CONTROL, false, "Ctrl+Page Down"},
    {"exit", 'Q', wxMOD_CONTROL, false, "Ctrl+Q"},
    {"open the chosen port", 0, wxMOD_NONE, false, NULL},
};

// Holds every click that reaches the button it is pushed on, so that no
// command runs.
class ClickCatcher : public wxEvtHandler
{
public:
    void Catch(wxCommandEvent &event) { caught.push_back(event.GetId()); }

    std::vector<int> caught;
};

TEST_F(Frame, EveryButtonHasItsKeyAndSaysIt)
{
    BuildWindow();
    wxWindow *focused = Named("ID_TEXTCTRL1");
    ASSERT_TRUE(focused != NULL);
    for (const frontpanel::Window &row : Controls()) {
        if (row.className != "wxButton") {
            continue;
        }
        const ButtonKey *key = NULL;
        for (const ButtonKey &each : kButtonKeys) {
            if (row.role == each.role) {
                key = &each;
            }
        }
        if (key == NULL) {
            ADD_FAILURE() << Called(row) << " button's key is not in kButtonKeys (the README's table)";
            continue;
        }
        wxWindow *button = Named(row.name.c_str());
        ASSERT_TRUE(button != NULL) << row.role;
        const std::string description = SpokenDescription(button);
        const size_t keys = description.find("; keys: ");
        if (key->spoken == NULL) {
            EXPECT_EQ(std::string::npos, keys) << Called(row) << " is described with keys: " << description;
            continue;
        }
        EXPECT_EQ(std::string("; keys: ") + key->spoken,
                  keys == std::string::npos ? "" : description.substr(keys))
            << Called(row) << " is described as \"" << description << '"';

        ClickCatcher catcher;
        catcher.Connect(wxID_ANY, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(ClickCatcher::Catch));
        button->PushEventHandler(&catcher);
        wxKeyEvent press(key->typed ? wxEVT_CHAR : wxEVT_KEY_DOWN);
        press.m_keyCode = key->code;
        press.m_controlDown = key->modifiers == wxMOD_CONTROL;
        press.SetEventObject(focused);
        focused->GetEventHandler()->ProcessEvent(press);
        button->PopEventHandler();
        EXPECT_EQ(std::vector<int>(1, row.id), catcher.caught)
            << key->spoken << " does not press " << Called(row);
    }
}

// Whether the entry shows every pixel of its text: the ink of its layout,
// placed where the entry draws it, lies inside the area the entry clips it
// to (GTK 3's text area; GTK 2's text window, itself inside the entry's
// own window).  Both in the entry's coordinates.
::testing::AssertionResult ShowsItsTextWhole(GtkWidget *widget)
{
    GtkEntry *entry = GTK_ENTRY(widget);
    PangoRectangle ink;
    // The ink rectangle is relative to the layout's own origin, which is why the layout's offsets
    // in the entry are added to it below.
    pango_layout_get_pixel_extents(gtk_entry_get_layout(entry), &ink, NULL);
    int x = 0, y = 0;
    gtk_entry_get_layout_offsets(entry, &x, &y);
    GdkRectangle area;
#ifdef __WXGTK3__
    gtk_entry_get_text_area(entry, &area);
#else
    GdkWindow *text = gtk_entry_get_text_window(entry);
    gdk_window_get_position(text, &area.x, &area.y);
    gdk_drawable_get_size(text, &area.width, &area.height);
    // The text window can reach beyond the entry that holds it, so its rectangle is cut down to
    // the entry's own size before the comparison.
    GdkRectangle own = {0, 0, widget->allocation.width, widget->allocation.height};
    gdk_rectangle_intersect(&area, &own, &area);
#endif
    const GdkRectangle drawn = {x + ink.x, y + ink.y, ink.width, ink.height};
    // Touching the edge still counts as whole: in an area 40 pixels wide, ink 40 wide fits when it
    // starts at the area's left edge, and ink 41 wide never does.
    if (drawn.x >= area.x && drawn.y >= area.y && drawn.x + drawn.width <= area.x + area.width &&
        drawn.y + drawn.height <= area.y + area.height) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << '"' << gtk_entry_get_text(entry) << "\" drawn at " << drawn.x << "," << drawn.y << " "
           << drawn.width << "x" << drawn.height << ", seen only in " << area.x << "," << area.y << " "
           << area.width << "x" << area.height;
}

TEST_F(Frame, DisplaysAndPortListShowTheirTextsWhole)
{
    BuildWindow();
    // The entries must be on screen and have their final sizes before they are measured, so the
    // window is shown and events run first.
    frame->Show(true);
    Pump(100);
    // Every text each display can show, but a port name after an open,
    // which 72 pixels at 14 points cannot hold.  The display is 96 dpi
    // (scripts/with-xvfb): GTK 2 sizes fonts by the screen's resolution,
    // and at 100 dpi "No port" at 14 points is wider than the display
    // itself, whatever padding is left.
    struct DisplayTexts {
        const char *name;
        std::vector<const char *> texts;
    };
    const DisplayTexts displays[] = {
        {"ID_TEXTCTRL1", {"No ", "No port", "-99.9", "107.9", "999.9"}},
        {"ID_TEXTCTRL2", {"--", "-5", "210"}},
    };
    for (const DisplayTexts &display : displays) {
        wxTextCtrl *control = dynamic_cast<wxTextCtrl *>(Named(display.name));
        ASSERT_TRUE(control != NULL) << display.name;
        for (const char *text : display.texts) {
            control->SetValue(wxString(text, wxConvUTF8));
            // Lets GTK lay out and scroll the new text, as the offsets read next belong to the
            // text last laid out.
            Pump(50);
            EXPECT_TRUE(ShowsItsTextWhole(control->GetHandle())) << display.name;
        }
    }

    wxComboBox *ports = PortList();
    // The list's handle is the combo box itself; the text is drawn by the entry inside it.
    GtkWidget *entry = gtk_bin_get_child(GTK_BIN(ports->GetHandle()));
    ASSERT_TRUE(GTK_IS_ENTRY(entry));
    for (unsigned int i = 0; i < ports->GetCount(); i++) {
        ports->SetSelection(i);
        Pump(50);
        EXPECT_TRUE(ShowsItsTextWhole(entry)) << i;
    }
}

TEST_F(Frame, LabelsKeepALegibleThemeColour)
{
    // The display's theme is GTK's light default, whose label colour is
    // legible on the window's background: the labels must keep it, so
    // that the light themes look as they did.
    BuildWindow();
    const wxColour themed = wxStaticText::GetClassDefaultAttributes().colFg;
    for (const char *name : {"ID_STATICTEXT1", "ID_STATICTEXT2", "ID_STATICTEXT3", "ID_STATICTEXT4"}) {
        SCOPED_TRACE(name);
        wxWindow *label = Named(name);
        ASSERT_TRUE(label != NULL);
        EXPECT_EQ(themed, label->GetForegroundColour());
    }
}

TEST_F(Frame, NoReceiverLeavesTheInitialTexts)
{
    BuildWindow();
    EXPECT_EQ("Search serial\nRadio no found \n", startupOutput);
    EXPECT_EQ("No ", Frequency());
    EXPECT_EQ("--", Channel());
    EXPECT_EQ(0, portok);
    EXPECT_TRUE(boxes.shown.empty());
    // The timer runs without a port: it only counts down.
    Pump(700);
    EXPECT_LT(tiempo2, 0);
    EXPECT_EQ("No ", Frequency());
}

TEST_F(Frame, ReceiverOnTheSecondCandidateIsOpenedAndPolled)
{
    radiosim::Receiver &receiver = AddReceiver("/dev/ttyUSB1");
    BuildWindow();
    // The port's name is printed twice because the search opens it to probe, and the program then
    // opens it again to use it.
    EXPECT_EQ("Search serial\nYES-- /dev/ttyUSB1 \nRadio found at /dev/ttyUSB1\nYES-- /dev/ttyUSB1 \n",
              startupOutput);
    EXPECT_EQ(1, portok);
    EXPECT_EQ("/dev/ttyUSB1", Frequency());
    EXPECT_EQ("--", Channel());
    // The list stays on its first entry although the second candidate is open, so the selection
    // does not tell which port is in use.
    EXPECT_EQ("/dev/ttyUSB0", std::string(PortList()->GetStringSelection().mb_str(wxConvUTF8)));
    EXPECT_TRUE(boxes.shown.empty());
    // One probe is all the receiver gets during start-up: the second opening sends nothing more.
    EXPECT_EQ("\n\nRADIO1=\n", receiver.Received());

    receiver.Send("Canal=42\r\nFrecuencia=1017\r\n");
    // The frequency was sent last, so once 1017 shows as "101.7" the channel line before it has
    // been handled too, and the channel can be checked without another wait.
    EXPECT_TRUE(PumpUntil([&] { return Frequency() == "101.7"; }, 3000));
    EXPECT_EQ("42", Channel());
}

TEST_F(Frame, ReopenFailureShowsTheBoxBeforeTheWindow)
{
    radiosim::Behaviour vanishing;
    vanishing.reportOnChange = false;
    // The device's name disappears as the receiver answers the probe. The search therefore
    // succeeds and the opening after it fails, which is the path under test.
    vanishing.unlinkOnAnswer = "/dev/ttyUSB0";
    AddReceiver("/dev/ttyUSB0", vanishing);
    // Keeps events running for 700 ms while the box is open, long enough for the timer to tick.
    boxes.pumpMs = 700;
    BuildWindow();
    EXPECT_EQ("Search serial\nYES-- /dev/ttyUSB0 \nRadio found at /dev/ttyUSB0\nNO /dev/ttyUSB0\n",
              startupOutput);
    ASSERT_EQ(1u, boxes.shown.size());
    const MessageBoxes::Shown &box = boxes.shown[0];
    EXPECT_EQ("No existe puerto", box.message);
    EXPECT_EQ("ERROR", box.caption);
    // Masked to the button and icon bits, so other style bits in the call do not matter.
    EXPECT_EQ(wxOK | wxICON_INFORMATION, box.style & (wxOK | wxCANCEL | wxYES_NO | wxICON_MASK));
    // The program names the hidden main window as the box's parent.  wx 3
    // takes no hidden window for a dialog's parent and drops it (its
    // wxDialogBase::CheckIfCanBeUsedAsParent); wx 2.8 keeps it.
    wxWindow *parent = wxCHECK_VERSION(3, 0, 0) ? NULL : frame;
    EXPECT_EQ(parent, box.parent);
    EXPECT_FALSE(box.otherWindowShown) << "the main window was shown before the box";
    // Ticks arrive while the box is open; with no port they only count down.
    EXPECT_LT(box.tiempo2After, box.tiempo2Before);
    EXPECT_EQ("No port", Frequency());
    EXPECT_EQ(0, portok);
}

// One click: canal is set to canalBefore, the button id is pressed, then exactly wire must have
// arrived and canal must equal canalAfter.
struct ButtonCase {
    int id;
    int canalBefore;
    const char *wire;
    int canalAfter;
};

TEST_F(Frame, CommandButtonsSendTheirLines)
{
    radiosim::Receiver &receiver = AddReceiver("/dev/ttyUSB0");
    BuildWindow();
    ASSERT_EQ(1, portok);
    // The channel steps stop at both ends: down from 0 stays at 0 and up from 210 stays at 210,
    // while down from 210 gives 209. A value already beyond an end, 300 going up or -5 going down,
    // is sent unchanged and not pulled back into the range.
    const ButtonCase cases[] = {
        {1025, 0, "volume+\n", 0},        {1024, 0, "volume-\n", 0},        {1021, 0, "buscar+\n", 0},
        {1020, 0, "buscar-\n", 0},        {1023, 0, "ncanal=1\n", 1},       {1022, 0, "ncanal=0\n", 0},
        {1023, 210, "ncanal=210\n", 210}, {1022, 210, "ncanal=209\n", 209}, {1023, 300, "ncanal=300\n", 300},
        {1022, -5, "ncanal=-5\n", -5},
    };
    for (const ButtonCase &c : cases) {
        SCOPED_TRACE(c.wire);
        // Drops the probe or the previous case's line, so that the exact comparison below sees
        // this click alone.
        receiver.ClearReceived();
        canal = c.canalBefore;
        EXPECT_TRUE(Click(c.id));
        EXPECT_TRUE(receiver.WaitForReceived(c.wire, 2000));
        EXPECT_EQ(c.wire, receiver.Received());
        EXPECT_EQ(c.canalAfter, canal);
    }
    EXPECT_EQ("--", Channel()) << "the channel display changes only with a received line";
}

// Both clicks must still find their handlers: what is lost is only the line on the wire.
TEST_F(Frame, CommandsWithoutAPortAreLost)
{
    BuildWindow();
    ASSERT_EQ(0, portok);
    canal = 7;
    EXPECT_TRUE(Click(1023));
    EXPECT_TRUE(Click(1025));
    EXPECT_EQ(8, canal) << "the channel still steps";
}

TEST_F(Frame, ControlsWithoutARowReachNoHandler)
{
    radiosim::Receiver &receiver = AddReceiver("/dev/ttyUSB0");
    BuildWindow();
    receiver.ClearReceived();
    wxCommandEvent click(wxEVT_COMMAND_BUTTON_CLICKED, kDisplayId);
    click.SetEventObject(Named("ID_TEXTCTRL1"));
    // A false result means that no handler took the click. The display's identifier is used
    // because a real click could not produce this event.
    EXPECT_FALSE(frame->GetEventHandler()->ProcessEvent(click));
    wxComboBox *ports = PortList();
    ports->SetSelection(3);
    wxCommandEvent choice(wxEVT_COMMAND_COMBOBOX_SELECTED, ports->GetId());
    choice.SetEventObject(ports);
    choice.SetInt(3);
    // Sent to the list itself, from where a command event climbs to the frame as a real choice
    // would. Its result is not tested; the silent wire and the unchanged display are.
    ports->GetEventHandler()->ProcessEvent(choice);
    Pump(100);
    EXPECT_EQ("", receiver.Received());
    EXPECT_EQ("/dev/ttyUSB0", Frequency()) << "choosing a port does nothing until Init";
}

TEST_F(Frame, PollShowsReportsAndRefreshesAfterEveryLine)
{
    radiosim::Receiver &receiver = AddReceiver("/dev/ttyUSB0");
    BuildWindow();
    ASSERT_EQ(1, portok);
    // Set directly, with no report behind it: "17" can reach the display only if the empty line
    // redraws the channel as well as the frequency.
    canal = 17;
    receiver.Send("\r\n");
    EXPECT_TRUE(PumpUntil([&] { return Frequency() == "0.0"; }, 3000)) << "an empty line refreshes both";
    EXPECT_EQ("17", Channel());

    receiver.Send("Canal=123\nFrecuencia=875\r\n");
    EXPECT_TRUE(PumpUntil([&] { return Frequency() == "87.5"; }, 3000));
    EXPECT_EQ("123", Channel()) << "a bare LF keeps the last digit";

    receiver.Send("Canal=2");
    // Longer than one poll period of 550 ms, so "Canal=2" is taken by one run and "05" by a later
    // one. Read apart they would give 2; joined they give 205.
    Pump(700);
    receiver.Send("05\r\nFrecuencia=-12\r\n");
    EXPECT_TRUE(PumpUntil([&] { return Frequency() == "-1.2"; }, 3000));
    EXPECT_EQ("205", Channel()) << "a report split over two runs is read whole";
}

TEST_F(Frame, ReportsShowWithinOnePollPeriod)
{
    radiosim::Receiver &receiver = AddReceiver("/dev/ttyUSB0");
    BuildWindow();
    Pump(600); // past the first reload
    receiver.Send("Frecuencia=1069\r\n");
    auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(PumpUntil([&] { return Frequency() == "106.9"; }, 3000));
    // Generous: the count-down alone allows 550 ms; a stuck poll takes for ever.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(1500));
}

TEST_F(Frame, InitOnAPresentPortOpensIt)
{
    BuildWindow();
    ASSERT_EQ(0, portok);
    // Added only after the window was built, so the search at start-up found nothing and Init
    // alone can open this port.
    radiosim::Receiver &receiver = AddReceiver("/dev/ttyACM1");
    wxComboBox *ports = PortList();
    // Entry 4, counted from 0, is /dev/ttyACM1 in the list's order.
    ports->SetSelection(4);
    CaptureStdout();
    EXPECT_TRUE(Click(1026));
    fflush(stdout);
    EXPECT_EQ("YES-- /dev/ttyACM1 \n", GetCapturedStdout());
    EXPECT_EQ(1, portok);
    EXPECT_EQ("/dev/ttyACM1", Frequency());
    EXPECT_TRUE(boxes.shown.empty());
    receiver.Send("Canal=9\r\n");
    EXPECT_TRUE(PumpUntil([&] { return Channel() == "9"; }, 3000));
    EXPECT_TRUE(Click(1025));
    EXPECT_TRUE(receiver.WaitForReceived("volume+\n", 2000));
}

TEST_F(Frame, InitOnTheOpenPortReopensIt)
{
    AddReceiver("/dev/ttyUSB0");
    BuildWindow();
    ASSERT_EQ(1, portok);
    CaptureStdout();
    // The list still shows its first entry, which is the port start-up opened, so Init is asked
    // for a port the program already holds. It must be taken again without an error box.
    EXPECT_TRUE(Click(1026));
    fflush(stdout);
    EXPECT_EQ("YES-- /dev/ttyUSB0 \n", GetCapturedStdout());
    EXPECT_EQ(1, portok);
    EXPECT_EQ("/dev/ttyUSB0", Frequency());
}

struct MissingPortCase {
    const char *what;
    int selection;     // the entry chosen, or wxNOT_FOUND
    const char *typed; // then the field's text
    const char *printed;
};

TEST_F(Frame, InitOnAMissingPortReportsIt)
{
    radiosim::Receiver &receiver = AddReceiver("/dev/ttyUSB0");
    BuildWindow();
    frame->Show(true);
    ASSERT_EQ(1, portok);
    const MissingPortCase cases[] = {
        {"absent entry", 2, NULL, "NO /dev/ttyUSB2\n"},
        {"absent name typed", wxNOT_FOUND, "/dev/ttyUSB7", "NO /dev/ttyUSB7\n"},
        {"empty field", wxNOT_FOUND, "", "NO \n"},
    };
    for (const MissingPortCase &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.shown.clear();
        boxes.pumpMs = 700;
        PortList()->SetSelection(c.selection);
        if (c.typed != NULL) {
            PortList()->SetValue(wxString(c.typed, wxConvUTF8));
        }
        CaptureStdout();
        EXPECT_TRUE(Click(1026));
        fflush(stdout);
        EXPECT_EQ(c.printed, GetCapturedStdout());
        ASSERT_EQ(1u, boxes.shown.size());
        EXPECT_EQ("No existe puerto", boxes.shown[0].message);
        EXPECT_EQ("ERROR", boxes.shown[0].caption);
        EXPECT_EQ(frame, boxes.shown[0].parent);
        EXPECT_EQ("No port", Frequency());
        EXPECT_EQ(0, portok);
        EXPECT_EQ(0, SerialPortHeld()) << "the earlier port was closed";
    }
    // Nothing reaches the receiver any more, and the poll stops reading.
    receiver.ClearReceived();
    EXPECT_TRUE(Click(1025));
    receiver.Send("Frecuencia=999\r\n");
    Pump(800);
    EXPECT_EQ("", receiver.Received());
    EXPECT_EQ("No port", Frequency());
}

TEST_F(Frame, ExitTurnsTheVolumeDownClosesThePortAndTheWindow)
{
    radiosim::Receiver &receiver = AddReceiver("/dev/ttyUSB0");
    BuildWindow();
    frame->Show(true);
    receiver.ClearReceived();
    EXPECT_TRUE(Click(wxID_EXIT));
    EXPECT_TRUE(receiver.WaitForReceived("volume=0\n", 2000));
    EXPECT_EQ("volume=0\n", receiver.Received());
    EXPECT_EQ(0, SerialPortHeld());
    // Closing only queues the window for deletion. No events have run since the click, so the
    // object still exists and can be looked up in the queue.
    EXPECT_TRUE(wxPendingDelete.Member(frame)) << "the window was not closed";
    // The toolkit now owns the window and deletes it later, so the pointer must not be used again.
    frame = NULL;
}

TEST_F(Frame, TitleBarCloseSendsNothingAndKeepsThePort)
{
    radiosim::Receiver &receiver = AddReceiver("/dev/ttyUSB0");
    BuildWindow();
    frame->Show(true);
    receiver.ClearReceived();
    EXPECT_TRUE(frame->Close(false));
    // Looked up before the events run below, because they may delete the window and take it off
    // the queue.
    EXPECT_TRUE(wxPendingDelete.Member(frame)) << "the window was not closed";
    Pump(100);
    EXPECT_EQ("", receiver.Received());
    // Unlike Exit, this way out neither turns the volume down nor closes the port.
    EXPECT_EQ(1, SerialPortHeld());
    frame = NULL;
}

// The holder's lines to a client on its connection, the toolkit pumped
// meanwhile, until done(lines) holds or ms passed.
std::vector<std::string> HeardUntil(int client,
                                    const std::function<bool(const std::vector<std::string> &)> &done, int ms)
{
    std::vector<std::string> lines;
    std::string pending;
    PumpUntil(
        [&] {
            char bytes[256];
            int got = EndpointRead(client, bytes, (int)sizeof(bytes));
            pending.append(bytes, got > 0 ? (size_t)got : 0);
            for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
                lines.push_back(pending.substr(0, end));
            }
            return done(lines);
        },
        ms);
    return lines;
}

TEST_F(Frame, ClientIsServedBetweenTicks)
{
    radiosim::Receiver &receiver = AddReceiver("/dev/ttyUSB0");
    BuildWindow();
    ASSERT_EQ(1, ShareServing());
    char name[kEndpointNameSize];
    ASSERT_EQ(0, EndpointName("/dev/ttyUSB0", name, (int)sizeof(name)));
    int client = EndpointConnect(name);
    ASSERT_GE(client, 0);
    receiver.ClearReceived();
    // With the window's events off no tick runs: only the toolkit's watch
    // of the socket can greet the client and carry its commands out.
    frame->SetEvtHandlerEnabled(false);
    const int countDown = tiempo2;
    const char command[] = "channel 12\nvolume up\n";
    ASSERT_EQ((int)strlen(command), EndpointWrite(client, command, (int)strlen(command)));
    std::vector<std::string> heard = HeardUntil(
        client, [](const std::vector<std::string> &lines) { return lines.size() >= 3; }, 2000);
    ASSERT_EQ(3u, heard.size()) << "greeting and replies";
    EXPECT_EQ(0u, heard[0].find("ondivox 1 ")) << heard[0];
    EXPECT_EQ("ok", heard[1]);
    EXPECT_EQ("ok", heard[2]);
    EXPECT_TRUE(receiver.WaitForReceived("ncanal=12\nvolume+\n", 2000)) << receiver.Received();
    EXPECT_EQ(countDown, tiempo2) << "a tick ran meanwhile";
    frame->SetEvtHandlerEnabled(true);
    EXPECT_EQ("ncanal=12\nvolume+\n", receiver.Received());
    EndpointClose(client);
}

TEST_F(Frame, WatcherHearsAReportAsTheDisplayShowsIt)
{
    radiosim::Receiver &receiver = AddReceiver("/dev/ttyUSB0");
    BuildWindow();
    char name[kEndpointNameSize];
    ASSERT_EQ(0, EndpointName("/dev/ttyUSB0", name, (int)sizeof(name)));
    int client = EndpointConnect(name);
    ASSERT_GE(client, 0);
    ASSERT_EQ(6, EndpointWrite(client, "watch\n", 6));
    ASSERT_EQ(2u, HeardUntil(
                      client, [](const std::vector<std::string> &lines) { return lines.size() >= 2; }, 2000)
                      .size())
        << "greeting and ok";
    receiver.Send("Frecuencia=1069\r\n");
    ASSERT_TRUE(PumpUntil([&] { return Frequency() == "106.9"; }, 3000));
    // No tick and no watch after the one that showed it.
    frame->SetEvtHandlerEnabled(false);
    std::vector<std::string> heard = HeardUntil(
        client, [](const std::vector<std::string> &lines) { return !lines.empty(); }, 500);
    frame->SetEvtHandlerEnabled(true);
    ASSERT_EQ(1u, heard.size());
    EXPECT_EQ("report frequency 106.9", heard[0]);
    EndpointClose(client);
}

// Another program holding the port and serving it (a child process over
// the same share code), killed when it goes out of scope.
class OtherHolder
{
public:
    explicit OtherHolder(const char *port)
    {
        pid_ = fork();
        if (pid_ == 0) {
            diagnosticOutput = NULL;
            if (OpenChosenPort(port) != 0 || ShareStart(port) != 0) {
                _exit(1);
            }
            for (;;) {
                ShareTick();
                int budget = kRunByteLimit;
                while (ReadLine(kPollFraming, &budget)) {
                    ShareReport(ParseReport());
                }
                usleep(5000);
            }
        }
    }
    ~OtherHolder()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, NULL, 0);
        }
    }

private:
    pid_t pid_;
};

TEST_F(Frame, ClientWindowHearsTheHolderBetweenTicks)
{
    radiosim::Receiver &receiver = AddReceiver("/dev/ttyUSB0");
    OtherHolder holder("/dev/ttyUSB0");
    char name[kEndpointNameSize];
    ASSERT_EQ(0, EndpointName("/dev/ttyUSB0", name, (int)sizeof(name)));
    int probe = -1;
    ASSERT_TRUE(PumpUntil([&] { return (probe = EndpointConnect(name)) >= 0; }, 3000)) << "nobody serves";
    EndpointClose(probe);
    BuildWindow();
    ASSERT_NE(std::string::npos, startupOutput.find("Sharing /dev/ttyUSB0 with ")) << startupOutput;
    // No tick: only the watch of the holder's connection can show its push.
    frame->SetEvtHandlerEnabled(false);
    const int countDown = tiempo2;
    receiver.Send("Canal=12\r\n");
    EXPECT_TRUE(PumpUntil([&] { return Channel() == "12"; }, 2000)) << Channel();
    EXPECT_EQ(countDown, tiempo2) << "a tick ran meanwhile";
    frame->SetEvtHandlerEnabled(true);
}

} // namespace

namespace {

// A receiver on /dev/ttyUSB0 found at start-up and reporting, then hung
// up: the window after the poll that noticed, with what it printed.
class LostLine : public Frame
{
protected:
    // Leaves a capture of stdout running, begun just before the hang-up. The caller has to end it
    // with Printed before starting another, as gtest allows one at a time.
    void LoseTheLine()
    {
        radiosim::Receiver &first = AddReceiver("/dev/ttyUSB0");
        BuildWindow();
        ASSERT_EQ(1, portok);
        // Puts real values on both displays first; otherwise the "--" expected after the loss
        // could be the initial text.
        first.Send("Canal=4\r\nFrecuencia=968\r\n");
        ASSERT_TRUE(PumpUntil([&] { return Frequency() == "96.8"; }, 3000));
        CaptureStdout();
        first.HangUp();
        auto hungUp = std::chrono::steady_clock::now();
        ASSERT_TRUE(PumpUntil([&] { return Frequency() == "No port"; }, 3000)) << Frequency();
        noticedAfter = std::chrono::steady_clock::now() - hungUp;
        EXPECT_EQ("--", Channel());
        EXPECT_EQ(0, portok);
        EXPECT_EQ(0, SerialPortHeld()) << "the name must be free for the device when it comes back";
        EXPECT_TRUE(boxes.shown.empty());
        // The adapter's device goes with it.
        unlink("/dev/ttyUSB0");
    }

    // Ends the capture that LoseTheLine began and returns all that was printed since, so it can be
    // called once for each capture.
    std::string Printed()
    {
        fflush(stdout);
        return GetCapturedStdout();
    }

    // Time from the hang-up until the display read "No port"; set by LoseTheLine.
    std::chrono::steady_clock::duration noticedAfter{};
};

TEST_F(LostLine, IsShownReleasedAndTakenBackWhenTheReceiverReturns)
{
    LoseTheLine();
    // Generous: one poll is 550 ms; a loss nobody notices is never.
    EXPECT_LT(noticedAfter, std::chrono::milliseconds(1500));
    // Counted after the lost port was released, so any increase later comes from the tries to
    // reopen it.
    const int descriptors = harness::OpenDescriptors();
    Pump(2500); // more than two tries on a missing name
    EXPECT_EQ(descriptors, harness::OpenDescriptors()) << "a failed try keeps nothing open";
    EXPECT_EQ("No port", Frequency());
    EXPECT_TRUE(Click(kVolumeUpId)) << "a button while lost sends nothing and says nothing";

    radiosim::Receiver &back = AddReceiver("/dev/ttyUSB0");
    auto appeared = std::chrono::steady_clock::now();
    ASSERT_TRUE(PumpUntil([&] { return Frequency() == "/dev/ttyUSB0"; }, 4000)) << Frequency();
    EXPECT_LT(std::chrono::steady_clock::now() - appeared, std::chrono::milliseconds(2500));
    // One line for the loss and one for the return: the failed tries in between print nothing,
    // although Init on a missing port does.
    EXPECT_EQ("Radio lost at /dev/ttyUSB0\nYES-- /dev/ttyUSB0 \n", Printed());
    EXPECT_EQ(1, portok);
    EXPECT_EQ("--", Channel());
    Pump(300);
    EXPECT_EQ("", back.Received()) << "no probe and no command on reopening";

    back.Send("Canal=6\r\nFrecuencia=1043\r\n");
    EXPECT_TRUE(PumpUntil([&] { return Frequency() == "104.3"; }, 3000));
    EXPECT_EQ("6", Channel());
    EXPECT_TRUE(Click(kChannelUpId));
    // The step starts from the channel the returned receiver reported: 6 becomes 7.
    EXPECT_TRUE(back.WaitForReceived("ncanal=7\n", 2000));
}

TEST_F(Frame, SilentReceiverIsNotLost)
{
    radiosim::Receiver &receiver = AddReceiver("/dev/ttyUSB0");
    BuildWindow();
    CaptureStdout();
    // Covers three polls of 550 ms with nothing to read. An empty read must not be taken for a
    // hang-up.
    Pump(1800);
    fflush(stdout);
    EXPECT_EQ("", GetCapturedStdout());
    EXPECT_EQ("/dev/ttyUSB0", Frequency());
    EXPECT_EQ(1, SerialPortHeld());
    receiver.Send("Canal=8\r\n");
    EXPECT_TRUE(PumpUntil([&] { return Channel() == "8"; }, 3000));
}

struct InitWhileLostCase {
    const char *what;
    const char *chosen; // the port list's entry
    bool present;       // a receiver there
    const char *printed;
    const char *frequency;
};

// Joins the lost-line steps with a case table, so each case begins from a fresh window and its own
// loss.
class InitWhileLost : public LostLine, public ::testing::WithParamInterface<InitWhileLostCase>
{
};

TEST_P(InitWhileLost, WinsOverTheLostPort)
{
    const InitWhileLostCase &c = GetParam();
    LoseTheLine();
    // Checks the loss and also ends the running capture, so that a new one can begin later.
    ASSERT_EQ("Radio lost at /dev/ttyUSB0\n", Printed());
    if (c.present) {
        AddReceiver(c.chosen);
    }
    EXPECT_EQ(c.printed, InitOn(c.chosen));
    // A port that opens shows no box; a missing one shows exactly one.
    EXPECT_EQ(c.present ? 0u : 1u, boxes.shown.size());
    // The lost one comes back; the user's choice stands.
    AddReceiver("/dev/ttyUSB0");
    CaptureStdout();
    // Time for more than two tries, so a program still waiting for the lost port would have opened
    // it and printed its name.
    Pump(2500);
    EXPECT_EQ("", Printed());
    EXPECT_EQ(c.frequency, Frequency());
    // After a failed choice the program stays without a port, even though the lost one is present
    // again.
    EXPECT_EQ(c.present ? 1 : 0, SerialPortHeld());
}

// Both outcomes of Init must end the wait for the lost port: one that opens another port and one
// that finds none.
const InitWhileLostCase kInitWhileLostCases[] = {
    {"PresentPort", "/dev/ttyACM1", true, "YES-- /dev/ttyACM1 \n", "/dev/ttyACM1"},
    {"MissingPort", "/dev/ttyUSB2", false, "NO /dev/ttyUSB2\n", "No port"},
};

INSTANTIATE_TEST_SUITE_P(Cases, InitWhileLost, ::testing::ValuesIn(kInitWhileLostCases),
                         [](const ::testing::TestParamInfo<InitWhileLostCase> &param) {
                             // The text becomes part of the test's name, where gtest accepts only
                             // letters, digits and underscores, so what must hold no spaces in
                             // this table.
                             return std::string(param.param.what);
                         });

} // namespace

namespace {

// GTK 3 probes GL as it opens the display unless GDK_GL says otherwise;
// the application object says so before, leaving the user's own value.
TEST(Toolkit, GlIsLeftUnloadedUnlessTheUserChoseOtherwise)
{
    const struct {
        const char *user; // GDK_GL before, null for unset
        const char *after;
    } cases[] = {
#ifdef __WXGTK3__
        {NULL, "disable"},
#else
        {NULL, NULL}, // GTK 2 probes no GL
#endif
        {"always", "always"},
        {"", ""},
    };
    const char *atStart = g_getenv("GDK_GL");
    const std::string saved = atStart != NULL ? atStart : "";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.user != NULL ? c.user : "unset");
        if (c.user != NULL) {
            g_setenv("GDK_GL", c.user, TRUE);
        } else {
            g_unsetenv("GDK_GL");
        }
        LeaveGlUnloaded();
        const char *after = g_getenv("GDK_GL");
        if (c.after == NULL) {
            EXPECT_TRUE(after == NULL) << after;
        } else {
            EXPECT_STREQ(c.after, after);
        }
    }
    if (atStart != NULL) {
        g_setenv("GDK_GL", saved.c_str(), TRUE);
    } else {
        g_unsetenv("GDK_GL");
    }
}

} // namespace
