/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * window_harness.cpp -- see window_harness.h.
 */
#include "window_harness.h"

#include "port.h"
#include "radio.h"
#include "radio_state.h"
#include "radiosim.h"
#include "sandbox_guard.h"

#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <thread>

#if wxCHECK_VERSION(3, 0, 0)
#include <wx/modalhook.h>
#else
#include <gtk/gtk.h>
#endif

namespace harness {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Registered once for the program: a single wxApp is started before the first test and shut down
// after the last, so the tests share one toolkit and must each clear away their own windows.
class ToolkitEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Static storage lets the argument strings outlive SetUp, because the toolkit may keep
        // pointers to them.
        static char name[] = "window_test";
        static char *argv[] = {name, NULL};
        int argc = 1;
        // The instance must exist before wxEntryStart, which otherwise looks for an application
        // factory to create one.
        wxApp::SetInstance(new wxApp());
        ASSERT_TRUE(wxEntryStart(argc, argv));
        ASSERT_TRUE(wxTheApp->CallOnInit());
    }

    void TearDown() override
    {
        wxTheApp->OnExit();
        wxEntryCleanup();
    }
};

// This initializer runs before main, so the environment is known by the time RUN_ALL_TESTS starts.
// GoogleTest takes ownership of the object and deletes it.
const ::testing::Environment *const toolkit = ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

// A null or wrong control yields a marker text rather than a crash, so a missing field shows up as
// a failed comparison.
std::string Text(wxWindow *control)
{
    wxTextCtrl *text = dynamic_cast<wxTextCtrl *>(control);
    return text != NULL ? std::string(text->GetValue().mb_str(wxConvUTF8)) : "(not a text control)";
}

} // namespace

void Pump(int ms)
{
    PumpUntil([] { return false; }, ms);
}

// The condition is tested before the clock, so one that already holds returns without handling any
// event. It is called once more after the loop, so a change made by the last Yield still counts,
// and a predicate with side effects must allow for that extra call. One slow handler can overrun
// ms, since the time is checked only between yields.
bool PumpUntil(const std::function<bool()> &done, int ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < end) {
        // With true, a Yield inside another Yield returns quietly instead of asserting.
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// Counts the entries of /proc/self/fd, or gives -1 if it can't be opened. With 0, 1 and 2 open,
// opendir adds a fourth entry, and 4 - 1 gives 3.
int OpenDescriptors()
{
    DIR *dir = opendir("/proc/self/fd");
    if (dir == NULL) {
        return -1;
    }
    int count = 0;
    while (struct dirent *entry = readdir(dir)) {
        if (entry->d_name[0] != '.') {
            count++;
        }
    }
    closedir(dir);
    return count - 1; // the directory's own descriptor
}

// The second field of statm is the resident size in pages: 2500 pages of 4096 bytes give 2500 * 4
// = 10000 KiB. A negative result means there is no figure.
long ResidentKiB()
{
    long pages = 0, resident = 0;
    FILE *statm = fopen("/proc/self/statm", "r");
    if (statm == NULL) {
        return -1;
    }
    if (fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
        resident = -1;
    }
    fclose(statm);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void TickWatch::Start()
{
    last_ = tiempo2;
    ticks_ = 0;
    longestGapMs_ = 0;
    lastTick_ = std::chrono::steady_clock::now();
}

// A tick is seen as a change of tiempo2 since the last call, so several ticks between two calls
// count as one: call this often. Gaps run from sample to sample, and a wait still going on enters
// the longest gap only when the next change is seen.
void TickWatch::Sample()
{
    if (tiempo2 == last_) {
        return;
    }
    auto now = std::chrono::steady_clock::now();
    long gap = (long)std::chrono::duration_cast<std::chrono::milliseconds>(now - lastTick_).count();
    if (gap > longestGapMs_) {
        longestGapMs_ = gap;
    }
    lastTick_ = now;
    last_ = tiempo2;
    ticks_++;
}

long TickWatch::ticks() const
{
    return ticks_;
}

long TickWatch::longestGapMs() const
{
    return longestGapMs_;
}

#if wxCHECK_VERSION(3, 0, 0)

// wx 3 hands every modal dialog to a hook before showing it: the box is
// read and answered there, with the toolkit pumped as the box's loop would.
class MessageBoxes::Watch : public wxModalDialogHook
{
public:
    explicit Watch(MessageBoxes &boxes) : boxes_(boxes) {}

    int Enter(wxDialog *dialog) override
    {
        Shown s;
        wxMessageDialogBase *box = dynamic_cast<wxMessageDialogBase *>(dialog);
        s.message = box != NULL ? std::string(box->GetMessage().mb_str(wxConvUTF8)) : "(not a message box)";
        s.caption = box != NULL ? std::string(box->GetCaption().mb_str(wxConvUTF8)) : "";
        s.style = box != NULL ? box->GetMessageDialogStyle() : 0;
        s.parent = dialog->GetParent();
        // Looks for any other top-level window on screen, leaving out the dialog itself.
        s.otherWindowShown = false;
        for (wxWindow *window : wxTopLevelWindows) {
            s.otherWindowShown = s.otherWindowShown || (window != dialog && window->IsShown());
        }
        // Read before the callback and the pumping, so the difference from tiempo2After covers the
        // ticks of both.
        s.tiempo2Before = tiempo2;
        if (boxes_.whileShown) {
            boxes_.whileShown();
        }
        Pump(boxes_.pumpMs);
        s.tiempo2After = tiempo2;
        boxes_.shown.push_back(s);
        // Any value but wxID_NONE keeps wx from showing the dialog and becomes the result of
        // ShowModal, so the caller goes on as if OK had been pressed.
        return wxID_OK;
    }

    void Exit(wxDialog *) override {}

private:
    MessageBoxes &boxes_;
};

#else

// wx 2.8 has no such hook; its GTK message box is GTK's own dialog, run in
// a loop of GTK's.  A GLib timeout, which that loop runs too, reads the box
// once it is on screen and answers it pumpMs later, so the ticks meanwhile
// come from the box's own loop.  What is on screen is asked of GTK, not of
// wx: a window that GTK shows behind wx's back counts.
class MessageBoxes::Watch
{
public:
    explicit Watch(MessageBoxes &boxes) : boxes_(boxes) {}
    // GLib holds a bare pointer to this object, so the timeout must be gone before the object is.
    ~Watch() { Unregister(); }

    void Register()
    {
        // Zero is never a valid GLib source id, so it marks "not registered" and a second Register
        // adds no second timeout.
        if (source_ == 0) {
            source_ = g_timeout_add(5, Look, this);
        }
    }

    void Unregister()
    {
        if (source_ != 0) {
            g_source_remove(source_);
            source_ = 0;
        }
        box_ = NULL;
    }

private:
    static gboolean Look(gpointer self)
    {
        static_cast<Watch *>(self)->Look();
        // TRUE keeps the timeout running for later boxes; Unregister ends it.
        return TRUE;
    }

    // Works in two states. While box_ is NULL, each run searches for a box on screen; once one is
    // found, later runs wait for answerAt_, then record and answer it.
    void Look()
    {
        if (box_ == NULL) {
            box_ = ShownMessageDialog();
            if (box_ != NULL) {
                Opened();
            }
        } else if (std::chrono::steady_clock::now() >= answerAt_) {
            current_.tiempo2After = tiempo2;
            boxes_.shown.push_back(current_);
            GtkWidget *box = box_;
            // Forgotten before the response is sent, because the response ends the dialog's loop
            // and its owner may then destroy the widget.
            box_ = NULL;
            gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
        }
    }

    static GtkWidget *ShownMessageDialog()
    {
        GtkWidget *found = NULL;
        GList *toplevels = gtk_window_list_toplevels();
        for (GList *item = toplevels; item != NULL && found == NULL; item = item->next) {
            GtkWidget *window = GTK_WIDGET(item->data);
            // A dialog that exists but isn't mapped is passed over, so only a box really on screen
            // gets recorded.
            if (GTK_IS_MESSAGE_DIALOG(window) && gtk_widget_get_mapped(window)) {
                found = window;
            }
        }
        g_list_free(toplevels);
        return found;
    }

    void Opened()
    {
        Shown s;
        gchar *text = NULL;
        g_object_get(box_, "text", &text, NULL);
        s.message = text != NULL ? text : "";
        // g_object_get hands out a copy that must be freed, while the title below belongs to the
        // window and must not be.
        g_free(text);
        const gchar *title = gtk_window_get_title(GTK_WINDOW(box_));
        s.caption = title != NULL ? title : "";
        s.style = Style(box_);
        GtkWindow *owner = gtk_window_get_transient_for(GTK_WINDOW(box_));
        s.parent = NULL;
        for (wxWindow *window : wxTopLevelWindows) {
            // Maps GTK's owner window back to its wx window; the parent stays NULL when the box
            // has no owner or wx doesn't know it.
            if (owner != NULL && window->GetHandle() == GTK_WIDGET(owner)) {
                s.parent = window;
            }
        }
        s.otherWindowShown = false;
        GList *toplevels = gtk_window_list_toplevels();
        for (GList *item = toplevels; item != NULL; item = item->next) {
            GtkWidget *window = GTK_WIDGET(item->data);
            s.otherWindowShown = s.otherWindowShown || (window != box_ && gtk_widget_get_mapped(window));
        }
        g_list_free(toplevels);
        s.tiempo2Before = tiempo2;
        current_ = s;
        // GLib doesn't dispatch a source again from within its own callback, so Look isn't
        // re-entered while this callback pumps events, and answerAt_ is set before it is first
        // compared.
        if (boxes_.whileShown) {
            boxes_.whileShown();
        }
        // The delay counts from the end of the callback: 1500 ms there and a pumpMs of 1300 keep
        // the box up for about 2800 ms.
        answerAt_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(boxes_.pumpMs);
    }

    // The wx style the dialog shows: its buttons and its icon.
    static long Style(GtkWidget *box)
    {
        GtkDialog *dialog = GTK_DIALOG(box);
        long style = 0;
        if (gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_OK) != NULL) {
            style |= wxOK;
        }
        if (gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_CANCEL) != NULL) {
            style |= wxCANCEL;
        }
        // A Yes button stands for the pair, as wxYES_NO names both.
        if (gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_YES) != NULL) {
            style |= wxYES_NO;
        }
        GtkMessageType type = GTK_MESSAGE_OTHER;
        g_object_get(box, "message-type", &type, NULL);
        switch (type) {
        case GTK_MESSAGE_INFO:
            return style | wxICON_INFORMATION;
        case GTK_MESSAGE_WARNING:
            return style | wxICON_EXCLAMATION;
        case GTK_MESSAGE_QUESTION:
            return style | wxICON_QUESTION;
        case GTK_MESSAGE_ERROR:
            return style | wxICON_ERROR;
        default:
            return style;
        }
    }

    MessageBoxes &boxes_;
    guint source_ = 0;
    GtkWidget *box_ = NULL; // the box being answered
    Shown current_;
    std::chrono::steady_clock::time_point answerAt_;
};

#endif

// The Watch keeps a reference to this object, which must therefore stay at the same address while
// the Watch lives.
MessageBoxes::MessageBoxes() : watch_(new Watch(*this)) {}

MessageBoxes::~MessageBoxes() {}

void MessageBoxes::Register()
{
    watch_->Register();
}

void MessageBoxes::Unregister()
{
    watch_->Unregister();
}

std::vector<std::string> MessageBoxes::Messages() const
{
    std::vector<std::string> messages;
    for (const Shown &s : shown) {
        messages.push_back(s.message);
    }
    return messages;
}

void WindowTest::SetUp()
{
    testsupport::ResetRadioState();
    CloseRs232();
    boxes.Register();
}

void WindowTest::TearDown()
{
    // A frame already queued for deletion must not be destroyed a second time.
    if (frame != NULL && !wxPendingDelete.Member(frame)) {
        frame->Destroy();
    }
    // Destroy only queues a top-level window for deletion, so events are pumped to let it really
    // go before its port, links and receivers do. The box watch is still registered here and
    // answers any box that appears meanwhile.
    Pump(20);
    CloseRs232();
    boxes.Unregister();
    testsupport::UnlinkCandidates();
    receivers.clear();
}

radiosim::Receiver &WindowTest::AddReceiver(const std::string &path)
{
    radiosim::Behaviour quiet;
    quiet.reportOnChange = false;
    return AddReceiver(path, quiet);
}

// The list holds pointers, so the returned reference stays good as more receivers are added, until
// TearDown clears them. An empty path starts a receiver without giving it a candidate name.
radiosim::Receiver &WindowTest::AddReceiver(const std::string &path, const radiosim::Behaviour &behaviour)
{
    receivers.emplace_back(new radiosim::Receiver(behaviour));
    radiosim::Receiver &r = *receivers.back();
    EXPECT_EQ(0, r.Start());
    if (!path.empty()) {
        EXPECT_EQ(0, testsupport::LinkCandidate(path, r.Path()));
    }
    return r;
}

// Separate from SetUp so that a test can first add the receivers the frame's constructor is to
// find. Returns what the constructor printed.
std::string WindowTest::Build()
{
    CaptureStdout();
    frame = new MiFrame(NULL, -1);
    fflush(stdout);
    return GetCapturedStdout();
}

// The handler runs inside ProcessEvent, so its work, including any message box, is finished on
// return. The result is true only if a handler took the event without skipping it.
bool WindowTest::Click(int id)
{
    wxWindow *button = frame->FindWindow(id);
    EXPECT_TRUE(button != NULL) << id;
    if (button == NULL) {
        return false;
    }
    wxCommandEvent click(wxEVT_COMMAND_BUTTON_CLICKED, id);
    click.SetEventObject(button);
    return button->GetEventHandler()->ProcessEvent(click);
}

// The search stays within the frame's own children and gives NULL if no control has that name.
wxWindow *WindowTest::Named(const char *name)
{
    return wxWindow::FindWindowByName(wxString(name, wxConvUTF8), frame);
}

wxComboBox *WindowTest::PortList()
{
    return dynamic_cast<wxComboBox *>(Named("comboBox"));
}

void WindowTest::SelectPort(const std::string &name)
{
    wxComboBox *ports = PortList();
    EXPECT_TRUE(ports != NULL);
    if (ports == NULL) {
        return;
    }
    int index = ports->FindString(wxString(name.c_str(), wxConvUTF8), true);
    // A name the list doesn't offer, such as /dev/null, is added so that it can be chosen; the
    // comparison is case-sensitive.
    if (index == wxNOT_FOUND) {
        index = ports->Append(wxString(name.c_str(), wxConvUTF8));
    }
    ports->SetSelection(index);
}

// GoogleTest allows one stdout capture at a time, so neither this nor Build may be called from a
// whileShown callback that runs during the other.
std::string WindowTest::InitOn(const std::string &name)
{
    SelectPort(name);
    CaptureStdout();
    Click(kInitId);
    // Pushes out text still in stdio's buffer so that it lands in this capture.
    fflush(stdout);
    return GetCapturedStdout();
}

std::string WindowTest::Frequency()
{
    return Text(Named("ID_TEXTCTRL1"));
}

std::string WindowTest::Channel()
{
    return Text(Named("ID_TEXTCTRL2"));
}

} // namespace harness
