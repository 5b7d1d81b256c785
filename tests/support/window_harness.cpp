/*
 * window_harness.cpp -- see window_harness.h.
 */
#include "window_harness.h"

#include "link_state.h"
#include "port.h"
#include "radio.h"
#include "radiosim.h"
#include "sandbox_guard.h"

#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <thread>

namespace harness {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

class ToolkitEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static char name[] = "window_test";
        static char *argv[] = {name, NULL};
        int argc = 1;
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

const ::testing::Environment *const toolkit = ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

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

bool PumpUntil(const std::function<bool()> &done, int ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < end) {
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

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

int MessageBoxes::Enter(wxDialog *dialog)
{
    Shown s;
    wxMessageDialogBase *box = dynamic_cast<wxMessageDialogBase *>(dialog);
    s.message = box != NULL ? std::string(box->GetMessage().mb_str(wxConvUTF8)) : "(not a message box)";
    s.caption = box != NULL ? std::string(box->GetCaption().mb_str(wxConvUTF8)) : "";
    s.style = box != NULL ? box->GetMessageDialogStyle() : 0;
    s.parent = dialog->GetParent();
    s.otherWindowShown = false;
    for (wxWindow *window : wxTopLevelWindows) {
        s.otherWindowShown = s.otherWindowShown || (window != dialog && window->IsShown());
    }
    s.tiempo2Before = tiempo2;
    if (whileShown) {
        whileShown();
    }
    Pump(pumpMs);
    s.tiempo2After = tiempo2;
    shown.push_back(s);
    return wxID_OK;
}

std::vector<std::string> MessageBoxes::Messages() const
{
    std::vector<std::string> messages;
    for (const Shown &s : shown) {
        messages.push_back(s.message);
    }
    return messages;
}

void MessageBoxes::Exit(wxDialog *)
{
}

void WindowTest::SetUp()
{
    testsupport::ResetLinkState();
    CloseRs232();
    boxes.Register();
}

void WindowTest::TearDown()
{
    if (frame != NULL && !wxPendingDelete.Member(frame)) {
        frame->Destroy();
    }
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

std::string WindowTest::Build()
{
    CaptureStdout();
    frame = new MiFrame(NULL, -1);
    fflush(stdout);
    return GetCapturedStdout();
}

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

wxWindow *WindowTest::Named(const char *name)
{
    return wxWindow::FindWindowByName(wxString(name, wxConvUTF8), frame);
}

wxComboBox *WindowTest::PortList()
{
    for (wxWindow *child : frame->GetChildren()) {
        if (dynamic_cast<wxComboBox *>(child) != NULL) {
            return dynamic_cast<wxComboBox *>(child);
        }
    }
    return NULL;
}

void WindowTest::SelectPort(const std::string &name)
{
    wxComboBox *ports = PortList();
    EXPECT_TRUE(ports != NULL);
    if (ports == NULL) {
        return;
    }
    int index = ports->FindString(wxString(name.c_str(), wxConvUTF8), true);
    if (index == wxNOT_FOUND) {
        index = ports->Append(wxString(name.c_str(), wxConvUTF8));
    }
    ports->SetSelection(index);
}

std::string WindowTest::InitOn(const std::string &name)
{
    SelectPort(name);
    CaptureStdout();
    Click(kInitId);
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
