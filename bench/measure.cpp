/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * measure.cpp -- one sample of a figure, taken from outside a running GUI
 * program the way a user meets it: the X server sees the window map and
 * the clicks, a simulated receiver on a pty sees the bytes on the wire.
 *
 *   ondivox-measure startup -- PROGRAM [ARG...]
 *   ondivox-measure idle SECONDS -- PROGRAM [ARG...]
 *   ondivox-measure idle-lost SECONDS -- PROGRAM [ARG...]
 *   ondivox-measure clicks COUNT -- PROGRAM [ARG...]
 *   ondivox-measure reports COUNT -- PROGRAM [ARG...]
 *   ondivox-measure discovery first|silent|none -- PROGRAM [ARG...]
 *   ondivox-measure ctl-command|ctl-status|ctl-find -- PROGRAM [ARG...]
 *
 * idle, clicks and reports put a receiver that answers the probe and
 * otherwise stays silent at /dev/ttyUSB0 (or at the candidate that a
 * leading "--port PATH" names: /dev/ttyS0 is ondivox-win's com1), and
 * replace an argument "@PTY" by its pty path (the floor takes its port
 * that way).  A leading "--server PID" (a wineserver, which does part of
 * a Wine program's work) adds that process's CPU to idle.  idle-lost is
 * idle after the receiver hung up and its link went: the program idles
 * with its line lost, trying the name again about once a second.  Prints lines
 * "<name> <value>", times in milliseconds.  Runs only inside
 * scripts/sandbox, under an X display (scripts/with-xvfb); the ctl-
 * figures need no display.
 *
 * The ctl- figures time a command-line program (ondivox-ctl, or a floor
 * that does the least the same job needs) from its process start:
 * ctl-command to the last byte of what it sent a quiet receiver at
 * /dev/ttyUSB0; ctl-status to its output, the receiver sending its two
 * reports at the line's pace 100 ms after the start (also printed: when
 * their last byte was on the wire); ctl-find to its output, a receiver
 * that answers the probe on the first candidate.
 */
#include "front_panel.h"
#include "front_panel_text.h"
#include "radiosim.h"
#include "sandbox_guard.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

typedef radiosim::Clock Clock;

/* When ctl-status's receiver sends its reports, after the process start:
 * time enough for any program to have opened the port. */
static const int kCtlReportAfterMs = 100;

static const char *const kCandidates[] = {"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyACM0", "/dev/ttyACM1",
                                          "/dev/ttyACM2", "/dev/ttyS0",   "/dev/ttyS1"};
static const int kCandidateCount = sizeof(kCandidates) / sizeof(kCandidates[0]);

/* Where the window's controls stand in its client area, as the layout
 * tests expect them (no window manager under Xvfb, so the client origin is
 * the window's position). */
static const std::vector<frontpanel::Window> frontPanel = frontpanel::Read(frontPanelText);
static const frontpanel::Window *const volumeUpButton = frontpanel::Find(frontPanel, "volume up");
static const frontpanel::Window *const frequencyDisplay = frontpanel::Find(frontPanel, "frequency display");

static std::mt19937 randomDelays(12345);

/* Where the quiet receiver is linked. */
static std::string receiverPort = kCandidates[0];

/* A process that works for the program (a wineserver), or 0. */
static pid_t serverPid = 0;

static double MillisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

static void SleepMs(double ms)
{
    std::this_thread::sleep_for(std::chrono::microseconds((long long)(ms * 1000)));
}

static int Usage()
{
    fputs("usage: ondivox-measure [--port CANDIDATE] [--server PID] startup|idle SECONDS|idle-lost SECONDS|clicks COUNT|"
          "reports COUNT|discovery first|silent|none|ctl-command|ctl-status|ctl-find -- PROGRAM [ARG...]\n",
          stderr);
    return 2;
}

/* The program under measurement, started by us and ended by its pid. */
class Child
{
public:
    Child() : pid(-1), output(-1) {}
    ~Child() { End(); }

    /* captureOutput: its standard output comes to output, else it goes
     * to /dev/null with the diagnostic lines it carries. */
    bool Start(const std::vector<std::string> &argv, bool captureOutput)
    {
        int pipeEnds[2] = {-1, -1};
        if (captureOutput && pipe(pipeEnds) != 0) {
            return false;
        }
        pid = fork();
        if (pid == 0) {
            int target = captureOutput ? pipeEnds[1] : open("/dev/null", O_WRONLY);
            dup2(target, 1);
            std::vector<char *> args;
            for (size_t i = 0; i < argv.size(); i++) {
                args.push_back(const_cast<char *>(argv[i].c_str()));
            }
            args.push_back(NULL);
            execv(args[0], &args[0]);
            _exit(127);
        }
        if (captureOutput) {
            close(pipeEnds[1]);
            output = pipeEnds[0];
        }
        return pid > 0;
    }

    void End()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            for (int i = 0; i < 200 && waitpid(pid, NULL, WNOHANG) == 0; i++) {
                SleepMs(10);
            }
            if (waitpid(pid, NULL, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, NULL, 0);
            }
            pid = -1;
        }
        if (output >= 0) {
            close(output);
            output = -1;
        }
    }

    double CpuMs() const { return ProcessCpuMs(pid); }
    double RuntimeMs() const { return ProcessRuntimeMs(pid); }

    long StatusKb(const char *key) const
    {
        std::ifstream in(("/proc/" + std::to_string(pid) + "/status").c_str());
        std::string line;
        while (std::getline(in, line)) {
            if (line.compare(0, strlen(key), key) == 0) {
                return atol(line.c_str() + strlen(key));
            }
        }
        return -1;
    }

    /* utime + stime of all a process's threads, in milliseconds. */
    static double ProcessCpuMs(pid_t pid)
    {
        std::ifstream in(("/proc/" + std::to_string(pid) + "/stat").c_str());
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        /* Fields 3 to 13 come before utime (14) and stime (15). */
        for (int i = 3; i <= 13; i++) {
            fields >> field;
        }
        fields >> utime >> stime;
        return (double)(utime + stime) * 1000.0 / (double)sysconf(_SC_CLK_TCK);
    }

    /* Time on a processor of all a process's threads, in milliseconds:
     * the scheduler's nanoseconds, finer than the 10 ms ticks of utime. */
    static double ProcessRuntimeMs(pid_t pid)
    {
        std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        double total = 0;
        DIR *dir = opendir(tasks.c_str());
        if (dir == NULL) {
            return 0;
        }
        while (struct dirent *entry = readdir(dir)) {
            std::ifstream in((tasks + "/" + entry->d_name + "/schedstat").c_str());
            unsigned long long ns = 0;
            if (entry->d_name[0] != '.' && in >> ns) {
                total += (double)ns / 1e6;
            }
        }
        closedir(dir);
        return total;
    }

    pid_t pid;
    int output;
};

/* The measuring end of the X server: sees top-level windows map and
 * clicks through the XTest extension, as xdotool does, but without a
 * process start between the time stamp and the click. */
class XServer
{
public:
    XServer() : display(XOpenDisplay(NULL)), window(0), originX(0), originY(0)
    {
        if (display != NULL) {
            XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
            XSync(display, False);
        }
    }
    ~XServer()
    {
        if (display != NULL) {
            XCloseDisplay(display);
        }
    }

    bool Usable() const
    {
        int eventBase, errorBase, major, minor;
        return display != NULL && XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor);
    }

    /* Waits for the first ordinary top-level window to map; the time it
     * was seen, or false after timeoutMs. */
    bool WaitForMap(int timeoutMs, Clock::time_point *seen)
    {
        Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < deadline) {
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == MapNotify && !event.xmap.override_redirect) {
                    *seen = Clock::now();
                    window = event.xmap.window;
                    Window child;
                    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &originX, &originY,
                                          &child);
                    return true;
                }
            }
            struct pollfd p = {ConnectionNumber(display), POLLIN, 0};
            poll(&p, 1, 10);
        }
        return false;
    }

    void MovePointer(int x, int y)
    {
        XTestFakeMotionEvent(display, -1, originX + x, originY + y, 0);
        XSync(display, False);
    }

    /* Presses and releases button 1 where the pointer is; returns the
     * moment the release, which makes the click, went to the server. */
    Clock::time_point Click()
    {
        XTestFakeButtonEvent(display, 1, True, 0);
        XSync(display, False);
        Clock::time_point at = Clock::now();
        XTestFakeButtonEvent(display, 1, False, 0);
        XFlush(display);
        return at;
    }

    std::string Pixels(int x, int y, int width, int height)
    {
        XImage *image = XGetImage(display, window, x, y, width, height, AllPlanes, ZPixmap);
        if (image == NULL) {
            return std::string();
        }
        std::string pixels(image->data, (size_t)image->bytes_per_line * (size_t)height);
        XDestroyImage(image);
        return pixels;
    }

    Display *display;
    Window window;
    int originX, originY;
};

static std::vector<std::string> WithPty(const std::vector<std::string> &argv, const std::string &pty)
{
    std::vector<std::string> out(argv);
    for (size_t i = 0; i < out.size(); i++) {
        if (out[i] == "@PTY") {
            out[i] = pty;
        }
    }
    return out;
}

static radiosim::Behaviour QuietBehaviour()
{
    radiosim::Behaviour quiet;
    quiet.reportOnChange = false;
    quiet.bytesPerSecond = 960; /* 9600 baud, ten bits a byte */
    return quiet;
}

/* The program with its window up and its port open on a receiver that
 * answered the probe and then stays silent. */
class QuietSession
{
public:
    QuietSession() : receiver(QuietBehaviour()) {}

    bool Start(const std::vector<std::string> &argv)
    {
        Clock::time_point mapped;
        if (receiver.Start() != 0 || testsupport::LinkCandidate(receiverPort, receiver.Path()) != 0 ||
            !child.Start(WithPty(argv, receiver.Path()), false) || !server.WaitForMap(30000, &mapped)) {
            fputs("ondivox-measure: no receiver or the window did not map\n", stderr);
            return false;
        }
        return true;
    }

    /* Declared in this order so that the program ends first. */
    radiosim::Receiver receiver;
    XServer server;
    Child child;
};

static int MeasureStartup(const std::vector<std::string> &argv)
{
    XServer server;
    Child child;
    Clock::time_point started = Clock::now();
    Clock::time_point mapped;
    if (!child.Start(argv, false) || !server.WaitForMap(30000, &mapped)) {
        fputs("ondivox-measure: the window did not map\n", stderr);
        return 1;
    }
    printf("startup_ms %.3f\n", MillisecondsBetween(started, mapped));
    return 0;
}

static int MeasureIdle(double seconds, bool lost, const std::vector<std::string> &argv)
{
    QuietSession session;
    if (!session.Start(argv)) {
        return 1;
    }
    /* Start-up work is not idling: let the first ticks and paints pass. */
    SleepMs(1000);
    const char *figure = "idle";
    if (lost) {
        session.receiver.HangUp();
        unlink(receiverPort.c_str());
        /* Noticed within a poll; that work is not idling either. */
        SleepMs(1000);
        figure = "idle_lost";
    }
    double cpuBefore = session.child.CpuMs(), runtimeBefore = session.child.RuntimeMs();
    double serverBefore = serverPid > 0 ? Child::ProcessRuntimeMs(serverPid) : 0;
    SleepMs(seconds * 1000);
    printf("%s_cpu_ms %.1f\n", figure, session.child.CpuMs() - cpuBefore);
    printf("%s_runtime_ms %.3f\n", figure, session.child.RuntimeMs() - runtimeBefore);
    if (serverPid > 0) {
        printf("%s_server_runtime_ms %.3f\n", figure, Child::ProcessRuntimeMs(serverPid) - serverBefore);
    }
    if (!lost) {
        printf("vmhwm_kb %ld\n", session.child.StatusKb("VmHWM:"));
    }
    return 0;
}

static int MeasureClicks(int count, const std::vector<std::string> &argv)
{
    QuietSession session;
    if (!session.Start(argv)) {
        return 1;
    }
    SleepMs(1000);
    std::uniform_real_distribution<double> pause(50.0, 100.0);
    for (int i = 0; i < count; i++) {
        /* Alternate between two points of the button, far enough apart
         * that the toolkit never makes a double click of two clicks. */
        const int inset = 10;
        const frontpanel::Window &button = *volumeUpButton;
        session.server.MovePointer(i % 2 == 0 ? button.x + inset : button.x + button.w - inset,
                                   button.y + button.h / 2);
        session.receiver.ClearReceived();
        Clock::time_point clicked = session.server.Click();
        Clock::time_point deadline = clicked + std::chrono::seconds(2);
        std::vector<radiosim::Chunk> chunks;
        while ((chunks = session.receiver.ReceivedChunks()).empty() && Clock::now() < deadline) {
            SleepMs(0.1);
        }
        if (chunks.empty()) {
            printf("click_missed 1\n");
        } else {
            printf("click_ms %.3f\n", MillisecondsBetween(clicked, chunks[0].at));
        }
        SleepMs(pause(randomDelays));
    }
    return 0;
}

static int MeasureReports(int count, const std::vector<std::string> &argv)
{
    QuietSession session;
    if (!session.Start(argv)) {
        return 1;
    }
    const frontpanel::Window &display = *frequencyDisplay;
    /* Past the first run of reads, which comes at the 11th tick. */
    SleepMs(1500);
    std::uniform_real_distribution<double> phase(0.0, 550.0);
    char report[32];
    int length = 0;
    for (int i = 0; i < count; i++) {
        SleepMs(phase(randomDelays));
        std::string before = session.server.Pixels(display.x, display.y, display.w, display.h);
        long long sentBefore = session.receiver.SentCount();
        length = snprintf(report, sizeof(report), "Frecuencia=%d\r\n", 900 + i % 100);
        session.receiver.Send(report);
        /* From the first byte on the wire: that is when the receiver writes. */
        while (session.receiver.SentCount() == sentBefore) {
            SleepMs(0.05);
        }
        Clock::time_point written = Clock::now();
        Clock::time_point deadline = written + std::chrono::seconds(3);
        bool shown = false;
        while (!shown && Clock::now() < deadline) {
            SleepMs(0.5);
            shown = session.server.Pixels(display.x, display.y, display.w, display.h) != before;
        }
        if (shown) {
            printf("report_ms %.3f\n", MillisecondsBetween(written, Clock::now()));
        } else {
            printf("report_missed 1\n");
        }
    }
    printf("report_line_bytes %d\n", length);
    return 0;
}

static int MeasureDiscovery(const std::string &mode, const std::vector<std::string> &argv)
{
    std::vector<std::unique_ptr<radiosim::Receiver> > receivers;
    int linked = mode == "first" ? 1 : mode == "silent" ? kCandidateCount : mode == "none" ? 0 : -1;
    if (linked < 0) {
        return Usage();
    }
    for (int i = 0; i < linked; i++) {
        radiosim::Behaviour behaviour = QuietBehaviour();
        behaviour.answerProbe = mode == "first";
        receivers.push_back(std::unique_ptr<radiosim::Receiver>(new radiosim::Receiver(behaviour)));
        if (receivers.back()->Start() != 0 ||
            testsupport::LinkCandidate(kCandidates[i], receivers.back()->Path()) != 0) {
            fputs("ondivox-measure: cannot set up the receivers\n", stderr);
            return 1;
        }
    }
    Child child;
    if (!child.Start(argv, true)) {
        return 1;
    }
    std::string pending;
    Clock::time_point searchStarted, deadline = Clock::now() + std::chrono::seconds(60);
    bool searching = false;
    while (Clock::now() < deadline) {
        struct pollfd p = {child.output, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            continue;
        }
        char buffer[256];
        ssize_t n = read(child.output, buffer, sizeof(buffer));
        if (n <= 0) {
            break;
        }
        Clock::time_point now = Clock::now();
        pending.append(buffer, (size_t)n);
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line == "Search serial") {
                searching = true;
                searchStarted = now;
            } else if (searching && (line.compare(0, 14, "Radio found at") == 0 || line == "Radio no found ")) {
                printf("discovery_%s_ms %.3f\n", mode.c_str(), MillisecondsBetween(searchStarted, now));
                return 0;
            }
        }
    }
    fputs("ondivox-measure: discovery did not end\n", stderr);
    return 1;
}

/* Waits up to timeoutMs for the child's output to end; what it printed. */
static std::string OutputOf(Child &child, int timeoutMs, Clock::time_point *ended)
{
    std::string output;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        struct pollfd p = {child.output, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) {
            continue;
        }
        char buffer[256];
        ssize_t n = read(child.output, buffer, sizeof(buffer));
        *ended = Clock::now();
        if (n <= 0) {
            break;
        }
        output.append(buffer, (size_t)n);
    }
    return output;
}

static int MeasureCtl(const std::string &figure, const std::vector<std::string> &argv)
{
    radiosim::Behaviour behaviour = QuietBehaviour();
    behaviour.answerProbe = figure == "ctl-find";
    radiosim::Receiver receiver(behaviour);
    if (receiver.Start() != 0 || testsupport::LinkCandidate(kCandidates[0], receiver.Path()) != 0) {
        fputs("ondivox-measure: cannot set up the receiver\n", stderr);
        return 1;
    }
    Child child;
    Clock::time_point started = Clock::now();
    if (!child.Start(argv, true)) {
        return 1;
    }
    Clock::time_point ended = started;
    if (figure == "ctl-command") {
        OutputOf(child, 10000, &ended);
        /* The program has ended; the receiver may not have read all yet. */
        size_t got = 0;
        for (int i = 0; i < 200 && (got == 0 || receiver.Received().size() != got); i++) {
            got = receiver.Received().size();
            SleepMs(10);
        }
        std::vector<radiosim::Chunk> chunks = receiver.ReceivedChunks();
        if (chunks.empty()) {
            fputs("ondivox-measure: nothing reached the receiver\n", stderr);
            return 1;
        }
        printf("ctl_command_ms %.3f\n", MillisecondsBetween(started, chunks.back().at));
        printf("ctl_command_bytes %zu\n", receiver.Received().size());
        return 0;
    }
    if (figure == "ctl-status") {
        SleepMs(kCtlReportAfterMs - MillisecondsBetween(started, Clock::now()));
        receiver.SendReports();
        receiver.WaitUntilSent(5000);
        Clock::time_point sent = Clock::now();
        std::string output = OutputOf(child, 10000, &ended);
        if (output.find("frequency") == std::string::npos) {
            fputs("ondivox-measure: no status came out\n", stderr);
            return 1;
        }
        printf("ctl_status_ms %.3f\n", MillisecondsBetween(started, ended));
        printf("ctl_status_reports_sent_ms %.3f\n", MillisecondsBetween(started, sent));
        return 0;
    }
    std::string output = OutputOf(child, 30000, &ended);
    if (output.empty()) {
        fputs("ondivox-measure: find printed nothing\n", stderr);
        return 1;
    }
    printf("ctl_find_ms %.3f\n", MillisecondsBetween(started, ended));
    return 0;
}

static bool IsCandidate(const std::string &path)
{
    for (int i = 0; i < kCandidateCount; i++) {
        if (path == kCandidates[i]) {
            return true;
        }
    }
    return false;
}

static int Measure(std::vector<std::string> words)
{
    if (words.size() >= 2 && words[0] == "--port") {
        if (!IsCandidate(words[1])) {
            return Usage();
        }
        receiverPort = words[1];
        words.erase(words.begin(), words.begin() + 2);
    }
    if (words.size() >= 2 && words[0] == "--server") {
        serverPid = (pid_t)atoi(words[1].c_str());
        if (serverPid <= 0) {
            return Usage();
        }
        words.erase(words.begin(), words.begin() + 2);
    }
    size_t dashes = 0;
    while (dashes < words.size() && words[dashes] != "--") {
        dashes++;
    }
    if (words.empty() || dashes + 1 >= words.size()) {
        return Usage();
    }
    std::vector<std::string> program(words.begin() + (long)dashes + 1, words.end());
    const std::string &figure = words[0];
    std::string value = dashes >= 2 ? words[1] : "";
    if (figure == "discovery") {
        return MeasureDiscovery(value, program);
    }
    if (figure == "ctl-command" || figure == "ctl-status" || figure == "ctl-find") {
        return MeasureCtl(figure, program);
    }
    if (!XServer().Usable()) {
        fputs("ondivox-measure: needs an X display with the XTest extension\n", stderr);
        return 1;
    }
    if (figure == "startup") {
        return MeasureStartup(program);
    } else if ((figure == "idle" || figure == "idle-lost") && atof(value.c_str()) > 0) {
        return MeasureIdle(atof(value.c_str()), figure == "idle-lost", program);
    } else if (figure == "clicks" && atoi(value.c_str()) > 0) {
        return MeasureClicks(atoi(value.c_str()), program);
    } else if (figure == "reports" && atoi(value.c_str()) > 0) {
        return MeasureReports(atoi(value.c_str()), program);
    }
    return Usage();
}

int main(int argc, char **argv)
{
    testsupport::RequireSandbox();
    if (volumeUpButton == NULL || frequencyDisplay == NULL) {
        fputs("ondivox-measure: the front panel's table lacks a control it needs\n", stderr);
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    /* A link left by an earlier sample may name a pty number that a new
     * receiver now holds: every sample starts with no candidate present. */
    for (int i = 0; i < kCandidateCount; i++) {
        unlink(kCandidates[i]);
    }
    int status = Measure(std::vector<std::string>(argv + 1, argv + argc));
    testsupport::UnlinkCandidates();
    return status;
}
