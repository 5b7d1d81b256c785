/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * measure.cpp -- one sample of a figure, taken from outside a running
 * program the way a user meets it: the X server sees the window map and
 * the clicks, a simulated receiver on a pty sees the bytes on the wire,
 * /proc gives the CPU time and memory.  The figures are the rows of
 * kFigures, which also make the usage text (ondivox-measure --help).
 * Runs only inside scripts/sandbox, under an X display
 * (scripts/with-xvfb) for the figures of a window.
 */
#include "endpoint.h"
#include "front_panel.h"
#include "front_panel_text.h"
#include "process.h"
#include "radiosim.h"
#include "sandbox_guard.h"
#include "x_client.h"

#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

/* When ctl-status's receiver sends its reports, after the process start:
 * time enough for any program to have opened the port. */
static const int kCtlReportAfterMs = 100;

// Entry 0 is the default receiver port, the one link of the discovery mode "first" and the link of
// the ctl- figures. The mode "silent" links every entry, and main unlinks every entry before a
// sample.
static const char *const kCandidates[] = {"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyACM0", "/dev/ttyACM1",
                                          "/dev/ttyACM2", "/dev/ttyS0",   "/dev/ttyS1"};
static const int kCandidateCount = sizeof(kCandidates) / sizeof(kCandidates[0]);

/* Where the window's controls stand in its client area, as the layout
 * tests expect them. */
static const std::vector<frontpanel::Window> frontPanel = frontpanel::Read(frontPanelText);
// Must stay below frontPanel: statics of one file are initialised in the order they are defined.
// main refuses to go on when either pointer is NULL, so the figures dereference them unchecked.
static const frontpanel::Window *const volumeUpButton = frontpanel::Find(frontPanel, "volume up");
static const frontpanel::Window *const frequencyDisplay = frontpanel::Find(frontPanel, "frequency display");

// The fixed seed gives every run the same sequence to draw its delays from, so two samples do not
// differ by the luck of the draw.
static std::mt19937 randomDelays(12345);

/* Where the quiet receiver is linked. */
static std::string receiverPort = kCandidates[0];

/* A process that works for the program (a wineserver), or 0. */
static pid_t serverPid = 0;

/* A name the program must hold on the session bus, or empty. */
static std::string busName;

/* A program that holds the quiet receiver's port and serves it while
 * ctl-first-byte runs its commands, or empty. */
static std::string holderProgram;

/* The watching clients of the holder's socket in idle-watched and
 * reports-watched. */
static const int kWatcherCount = 10;

static int Usage(FILE *out, int status);

// Works on a copy and replaces only an argument that is "@PTY" as a whole: "--port=@PTY" would
// pass through unchanged.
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

/* Whether busName is held by the process pid, asked of the bus daemon
 * until it is or timeoutMs passed (the program takes its name without
 * waiting for it at start-up); dbus-send's complaint that the name has
 * no owner yet is no news.  Holds where no name is asked. */
static bool HoldsBusName(pid_t pid, int timeoutMs)
{
    if (busName.empty()) {
        return true;
    }
    char command[256], expected[32];
    /* busName holds only a bus name's characters (Measure checks). */
    snprintf(command, sizeof(command),
             "/usr/bin/dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
             "org.freedesktop.DBus.GetConnectionUnixProcessID string:%s 2>/dev/null",
             busName.c_str());
    snprintf(expected, sizeof(expected), "uint32 %ld\n", (long)pid);
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        FILE *reply = popen(command, "r");
        std::string text;
        char line[256];
        while (reply != NULL && fgets(line, sizeof(line), reply) != NULL) {
            text += line;
        }
        if (reply != NULL && pclose(reply) == 0 && text.find(expected) != std::string::npos) {
            return true;
        }
        SleepMs(20);
    } while (Clock::now() < deadline);
    fprintf(stderr, "ondivox-measure: %s is not the program's on the session bus\n", busName.c_str());
    return false;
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
        // The order carries the set-up: the receiver is started before its path is used, and the
        // link stands before the program starts, so the program can find it at once. The || stops
        // at the first failure.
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

/* Clients of the holder's socket, each greeted and watching, as
 * `ondivox-ctl watch` attaches; each notes whether a line it was waited
 * for has come. */
class Watchers
{
public:
    ~Watchers()
    {
        for (size_t i = 0; i < clients.size(); i++) {
            EndpointClose(clients[i].handle);
        }
    }

    /* count clients attached to the holder of receiverPort, tried until
     * timeoutMs passed: the holder may still be searching. */
    bool Attach(int count, int timeoutMs)
    {
        char name[kEndpointNameSize];
        Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (EndpointName(receiverPort.c_str(), name, (int)sizeof(name)) == 0 &&
               (int)clients.size() < count && Clock::now() < deadline) {
            Client client = {EndpointConnect(name), "", false};
            if (client.handle < 0) {
                SleepMs(20);
                continue;
            }
            clients.push_back(client);
            if (!WaitForLine(clients.back(), "ondivox 1 ", deadline) || !Say(clients.back(), "watch\n") ||
                !WaitForLine(clients.back(), "ok", deadline)) {
                break;
            }
        }
        if ((int)clients.size() != count || !clients.back().heard) {
            fputs("ondivox-measure: the holder did not serve its port's watchers\n", stderr);
            return false;
        }
        return true;
    }

    /* Takes what waits, without waiting: how many clients have had a line
     * that begins with prefix since the last Forget. */
    int Heard(const char *prefix)
    {
        int count = 0;
        for (size_t i = 0; i < clients.size(); i++) {
            Take(clients[i], prefix);
            count += clients[i].heard;
        }
        return count;
    }

    /* What waits is dropped, and no line counts as heard. */
    void Forget()
    {
        Heard("");
        for (size_t i = 0; i < clients.size(); i++) {
            clients[i].heard = false;
        }
    }

    /* How many clients the holder still answers: each asks for the status. */
    int Answered(int timeoutMs)
    {
        Forget();
        Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        int count = 0;
        for (size_t i = 0; i < clients.size(); i++) {
            count += Say(clients[i], "status\n") && WaitForLine(clients[i], "ok channel ", deadline);
        }
        return count;
    }

private:
    struct Client {
        int handle;
        std::string pending;
        bool heard;
    };

    static void Take(Client &client, const char *prefix)
    {
        char buffer[512];
        int got;
        while ((got = EndpointRead(client.handle, buffer, (int)sizeof(buffer))) > 0) {
            client.pending.append(buffer, (size_t)got);
        }
        size_t end;
        while ((end = client.pending.find('\n')) != std::string::npos) {
            client.heard = client.heard || client.pending.compare(0, strlen(prefix), prefix) == 0;
            client.pending.erase(0, end + 1);
        }
    }

    static bool WaitForLine(Client &client, const char *prefix, Clock::time_point deadline)
    {
        client.heard = false;
        for (Take(client, prefix); !client.heard && Clock::now() < deadline; Take(client, prefix)) {
            struct pollfd p = {client.handle, POLLIN, 0};
            poll(&p, 1, 10);
        }
        return client.heard;
    }

    static bool Say(Client &client, const char *line)
    {
        return EndpointWrite(client.handle, line, (int)strlen(line)) == (int)strlen(line);
    }

    std::vector<Client> clients;
};

static int MeasureStartup(const std::string &, const std::vector<std::string> &argv)
{
    XServer server;
    Child child;
    Clock::time_point started = Clock::now();
    Clock::time_point mapped;
    if (!child.Start(argv, false) || !server.WaitForMap(30000, &mapped)) {
        fputs("ondivox-measure: the window did not map\n", stderr);
        return 1;
    }
    if (!HoldsBusName(child.pid, 10000)) {
        return 1;
    }
    printf("startup_ms %.3f\n", MillisecondsBetween(started, mapped));
    return 0;
}

/* lost: the receiver hangs up and its link goes first, so the program
 * idles with its line lost, trying the name again about once a second.
 * watcherCount: that many clients watch its socket all along. */
static int MeasureIdleOf(const std::string &value, bool lost, int watcherCount,
                         const std::vector<std::string> &argv)
{
    const double seconds = atof(value.c_str());
    QuietSession session;
    Watchers watchers;
    if (!session.Start(argv) || (watcherCount > 0 && !watchers.Attach(watcherCount, 30000))) {
        return 1;
    }
    /* Start-up work is not idling: let the first ticks and paints pass. */
    SleepMs(1000);
    if (!HoldsBusName(session.child.pid, 10000)) {
        return 1;
    }
    const char *figure = "idle";
    if (lost) {
        session.receiver.HangUp();
        unlink(receiverPort.c_str());
        /* Noticed within a poll; that work is not idling either. */
        SleepMs(1000);
        figure = "idle_lost";
    }
    double cpuBefore = ProcessCpuMs(session.child.pid), runtimeBefore = ProcessRuntimeMs(session.child.pid);
    double serverBefore = serverPid > 0 ? ProcessRuntimeMs(serverPid) : 0;
    SleepMs(seconds * 1000);
    printf("%s_cpu_ms %.1f\n", figure, ProcessCpuMs(session.child.pid) - cpuBefore);
    printf("%s_runtime_ms %.3f\n", figure, ProcessRuntimeMs(session.child.pid) - runtimeBefore);
    if (serverPid > 0) {
        printf("%s_server_runtime_ms %.3f\n", figure, ProcessRuntimeMs(serverPid) - serverBefore);
    }
    if (!lost) {
        printf("vmhwm_kb %ld\n", ProcessStatusKb(session.child.pid, "VmHWM:"));
    }
    if (watcherCount > 0 && watchers.Answered(5000) != watcherCount) {
        fputs("ondivox-measure: the holder let a watching client go\n", stderr);
        return 1;
    }
    return 0;
}

static int MeasureIdle(const std::string &value, const std::vector<std::string> &argv)
{
    return MeasureIdleOf(value, false, 0, argv);
}

static int MeasureIdleLost(const std::string &value, const std::vector<std::string> &argv)
{
    return MeasureIdleOf(value, true, 0, argv);
}

static int MeasureIdleWatched(const std::string &value, const std::vector<std::string> &argv)
{
    return MeasureIdleOf(value, false, kWatcherCount, argv);
}

static int MeasureClicks(const std::string &value, const std::vector<std::string> &argv)
{
    const int count = atoi(value.c_str());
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
        // Cleared after the pointer has moved and just before the click, so bytes left from the
        // click before are not taken for this one's answer.
        session.receiver.ClearReceived();
        Clock::time_point clicked = session.server.Click();
        Clock::time_point deadline = clicked + std::chrono::seconds(2);
        std::vector<radiosim::Chunk> chunks;
        // The figure below uses the time stamped on the first chunk, so the 0.1 ms sleeps of this
        // loop do not add to it. After 2 s the click counts as missed and the run goes on.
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

/* watcherCount: that many clients watch the program's socket, and each
 * report is also timed to its line at the last of them. */
static int MeasureReportsOf(const std::string &value, int watcherCount, const std::vector<std::string> &argv)
{
    const int count = atoi(value.c_str());
    QuietSession session;
    Watchers watchers;
    if (!session.Start(argv) || (watcherCount > 0 && !watchers.Attach(watcherCount, 30000))) {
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
        watchers.Forget();
        long long sentBefore = session.receiver.SentCount();
        length = snprintf(report, sizeof(report), "Frecuencia=%d\r\n", 900 + i % 100);
        session.receiver.Send(report);
        /* From the first byte on the wire: that is when the receiver writes. */
        while (session.receiver.SentCount() == sentBefore) {
            SleepMs(0.05);
        }
        Clock::time_point written = Clock::now();
        Clock::time_point deadline = written + std::chrono::seconds(3);
        bool shown = false, heard = watcherCount == 0;
        while ((!shown || !heard) && Clock::now() < deadline) {
            SleepMs(0.5);
            if (!shown && session.server.Pixels(display.x, display.y, display.w, display.h) != before) {
                shown = true;
                printf("report_ms %.3f\n", MillisecondsBetween(written, Clock::now()));
            }
            if (!heard && watchers.Heard("report frequency ") == watcherCount) {
                heard = true;
                printf("watched_report_ms %.3f\n", MillisecondsBetween(written, Clock::now()));
            }
        }
        if (!shown) {
            printf("report_missed 1\n");
        }
        if (!heard) {
            printf("watched_report_missed 1\n");
        }
    }
    printf("report_line_bytes %d\n", length);
    return 0;
}

static int MeasureReports(const std::string &value, const std::vector<std::string> &argv)
{
    return MeasureReportsOf(value, 0, argv);
}

static int MeasureReportsWatched(const std::string &value, const std::vector<std::string> &argv)
{
    return MeasureReportsOf(value, kWatcherCount, argv);
}

static int MeasureDiscovery(const std::string &mode, const std::vector<std::string> &argv)
{
    std::vector<std::unique_ptr<radiosim::Receiver>> receivers;
    // One receiver for "first", seven for "silent", none for "none"; -1 marks a word that is no
    // mode, which Measure leaves to this function to refuse.
    int linked = mode == "first" ? 1 : mode == "silent" ? kCandidateCount : mode == "none" ? 0 : -1;
    if (linked < 0) {
        return Usage(stderr, 2);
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
        // Waits at most 100 ms at a time, so the 60 s deadline is looked at even when the program
        // prints nothing.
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
        // A read may end inside a line: "Search ser" stays in pending until the rest and its
        // newline arrive, so only whole lines are compared. Lines that came in one read share its
        // time.
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            // A second "Search serial" restarts the clock, and an outcome line before the first
            // one is ignored.
            if (line == "Search serial") {
                searching = true;
                searchStarted = now;
            } else if (searching &&
                       (line.compare(0, 14, "Radio found at") == 0 || line == "Radio no found ")) {
                printf("discovery_%s_ms %.3f\n", mode.c_str(), MillisecondsBetween(searchStarted, now));
                return 0;
            }
        }
    }
    fputs("ondivox-measure: discovery did not end\n", stderr);
    return 1;
}

/* The ctl- figures: a command-line program started with a receiver on
 * the first candidate, timed from just before its start. */
class CtlSession
{
public:
    explicit CtlSession(bool answerProbe) : receiver(Behaviour(answerProbe)) {}

    bool Start(const std::vector<std::string> &argv)
    {
        if (receiver.Start() != 0 || testsupport::LinkCandidate(kCandidates[0], receiver.Path()) != 0) {
            fputs("ondivox-measure: cannot set up the receiver\n", stderr);
            return false;
        }
        // Read last before the fork, so that setting up the receiver and its link is not part of
        // the figure.
        started = Clock::now();
        return child.Start(argv, true);
    }

    // The receiver stands before the child so that the child, destroyed first, ends while its
    // receiver still exists.
    radiosim::Receiver receiver;
    Child child;
    Clock::time_point started;

private:
    static radiosim::Behaviour Behaviour(bool answerProbe)
    {
        radiosim::Behaviour behaviour = QuietBehaviour();
        behaviour.answerProbe = answerProbe;
        return behaviour;
    }
};

static int MeasureCtlCommand(const std::string &, const std::vector<std::string> &argv)
{
    CtlSession session(false);
    if (!session.Start(argv)) {
        return 1;
    }
    Clock::time_point ended;
    // Reading to the end keeps the pipe from filling up and blocking the program. The text and the
    // end time go unused, as this figure comes from the receiver.
    session.child.OutputOf(10000, &ended);
    /* The program has ended; the receiver may not have read all yet. */
    size_t got = 0;
    // Waits until two looks 10 ms apart find the same count, not zero, for 200 rounds at most,
    // about 2 s. With counts 0, 3, 5, 5 it stores the first three and stops at the fourth.
    for (int i = 0; i < 200 && (got == 0 || session.receiver.Received().size() != got); i++) {
        got = session.receiver.Received().size();
        SleepMs(10);
    }
    std::vector<radiosim::Chunk> chunks = session.receiver.ReceivedChunks();
    if (chunks.empty()) {
        fputs("ondivox-measure: nothing reached the receiver\n", stderr);
        return 1;
    }
    // Uses the time stamped on the last chunk, so the settling wait above does not show in the
    // figure.
    printf("ctl_command_ms %.3f\n", MillisecondsBetween(session.started, chunks.back().at));
    printf("ctl_command_bytes %zu\n", session.receiver.Received().size());
    return 0;
}

static int MeasureCtlStatus(const std::string &, const std::vector<std::string> &argv)
{
    CtlSession session(false);
    if (!session.Start(argv)) {
        return 1;
    }
    // Counts from the process start, not from here: if 4 ms have passed, it sleeps 96. Once the
    // 100 ms are over the value is negative and the sleep returns at once.
    SleepMs(kCtlReportAfterMs - MillisecondsBetween(session.started, Clock::now()));
    session.receiver.SendReports();
    session.receiver.WaitUntilSent(5000);
    Clock::time_point sent = Clock::now(), ended = sent;
    std::string output = session.child.OutputOf(10000, &ended);
    if (output.find("frequency") == std::string::npos) {
        fputs("ondivox-measure: no status came out\n", stderr);
        return 1;
    }
    printf("ctl_status_ms %.3f\n", MillisecondsBetween(session.started, ended));
    // Printed beside the total, so the wait for the reports can be told from what the program did
    // after them.
    printf("ctl_status_reports_sent_ms %.3f\n", MillisecondsBetween(session.started, sent));
    return 0;
}

static int MeasureCtlFind(const std::string &, const std::vector<std::string> &argv)
{
    CtlSession session(true);
    if (!session.Start(argv)) {
        return 1;
    }
    Clock::time_point ended = session.started;
    std::string output = session.child.OutputOf(30000, &ended);
    if (output.empty()) {
        fputs("ondivox-measure: find printed nothing\n", stderr);
        return 1;
    }
    printf("ctl_find_ms %.3f\n", MillisecondsBetween(session.started, ended));
    return 0;
}

/* COUNT runs of a command-line program, each timed from just before its
 * start to the quiet receiver's read of the first byte; with
 * holderProgram, that window holds the receiver's port and serves it all
 * along, so the commands go through it. */
static int MeasureCtlFirstByte(const std::string &value, const std::vector<std::string> &argv)
{
    const int count = atoi(value.c_str());
    radiosim::Receiver receiver(QuietBehaviour());
    XServer server;
    Child holder;
    if (receiver.Start() != 0 || testsupport::LinkCandidate(receiverPort, receiver.Path()) != 0) {
        fputs("ondivox-measure: cannot set up the receiver\n", stderr);
        return 1;
    }
    if (!holderProgram.empty()) {
        Clock::time_point mapped;
        Watchers served;
        if (!server.Usable() || !holder.Start(std::vector<std::string>(1, holderProgram), false) ||
            !server.WaitForMap(30000, &mapped)) {
            fputs("ondivox-measure: the holder's window did not map\n", stderr);
            return 1;
        }
        if (!served.Attach(1, 30000)) {
            return 1;
        }
    }
    std::uniform_real_distribution<double> pause(50.0, 100.0);
    for (int i = 0; i < count; i++) {
        receiver.ClearReceived();
        Child child;
        Clock::time_point started = Clock::now();
        if (!child.Start(argv, true)) {
            return 1;
        }
        Clock::time_point deadline = started + std::chrono::seconds(10);
        std::vector<radiosim::Chunk> chunks;
        while ((chunks = receiver.ReceivedChunks()).empty() && Clock::now() < deadline) {
            SleepMs(0.1);
        }
        Clock::time_point ended;
        child.OutputOf(10000, &ended);
        if (chunks.empty()) {
            fputs("ondivox-measure: nothing reached the receiver\n", stderr);
            return 1;
        }
        printf("first_byte_ms %.3f\n", MillisecondsBetween(started, chunks[0].at));
        /* Whole and once, through the holder too. */
        receiver.WaitForReceived("\n", 2000);
        printf("first_byte_bytes %zu\n", receiver.Received().size());
        SleepMs(pause(randomDelays));
    }
    return 0;
}

/* What VALUE a figure takes. */
enum Value { kNoValue, kPositiveNumber, kWord };

// One row drives three things: the line in the usage text, the check of VALUE and the choice of
// function. What measure returns becomes the exit status.
struct Figure {
    const char *name;
    Value value;
    const char *valueName;
    bool needsDisplay;
    int (*measure)(const std::string &value, const std::vector<std::string> &program);
    const char *help;
};

static const Figure kFigures[] = {
    {"startup", kNoValue, "", true, MeasureStartup,
     "process start to the window mapped, no candidate present"},
    {"idle", kPositiveNumber, "SECONDS", true, MeasureIdle,
     "CPU time over SECONDS, port open, silent receiver; then the peak memory"},
    {"idle-lost", kPositiveNumber, "SECONDS", true, MeasureIdleLost,
     "the same after the receiver hung up and its link went: the line lost"},
    {"clicks", kPositiveNumber, "COUNT", true, MeasureClicks,
     "COUNT clicks on \"+\", each to its first byte"},
    {"reports", kPositiveNumber, "COUNT", true, MeasureReports,
     "COUNT reports, each from its first byte to the display's pixels changing"},
    {"discovery", kWord, "first|silent|none", false, MeasureDiscovery,
     "\"Search serial\" to its outcome: a receiver first, seven silent candidates, none"},
    {"ctl-command", kNoValue, "", false, MeasureCtlCommand,
     "process start to the last byte a quiet receiver read"},
    {"ctl-status", kNoValue, "", false, MeasureCtlStatus,
     "process start to its output, the receiver reporting 100 ms after the start"},
    {"ctl-find", kNoValue, "", false, MeasureCtlFind,
     "process start to its output, a receiver on the first candidate"},
    {"ctl-first-byte", kPositiveNumber, "COUNT", false, MeasureCtlFirstByte,
     "COUNT starts, each to the first byte a quiet receiver read"},
    {"idle-watched", kPositiveNumber, "SECONDS", true, MeasureIdleWatched,
     "idle, ten clients watching the program's socket all along"},
    {"reports-watched", kPositiveNumber, "COUNT", true, MeasureReportsWatched,
     "reports, each also to its line at the last of ten watching clients"},
};
static const int kFigureCount = sizeof(kFigures) / sizeof(kFigures[0]);

static int Usage(FILE *out, int status)
{
    fputs("usage: ondivox-measure [--port CANDIDATE] [--server PID] [--bus-name NAME] [--holder PROGRAM] "
          "FIGURE "
          "[VALUE] -- "
          "PROGRAM "
          "[ARG...]\n"
          "Prints lines \"<name> <value>\", times in milliseconds.  FIGURE is one of:\n",
          out);
    for (int i = 0; i < kFigureCount; i++) {
        char name[48];
        snprintf(name, sizeof(name), "%s %s", kFigures[i].name, kFigures[i].valueName);
        fprintf(out, "  %-30s %s\n", name, kFigures[i].help);
    }
    fputs("idle, idle-lost, clicks and reports link a receiver that answers the probe and then stays silent "
          "at\n"
          "/dev/ttyUSB0, or at the candidate --port names, and put its pty path for an argument \"@PTY\".\n"
          "--server PID adds that process's CPU time to idle and idle-lost (a wineserver does part of a Wine "
          "program's\n"
          "work).  --bus-name NAME: startup and idle count only where the program holds NAME on the session "
          "bus\n"
          "(DBUS_SESSION_BUS_ADDRESS), asked after the window mapped, before the idle interval.\n"
          "--holder PROGRAM: ctl-first-byte's receiver is held and served by that window while the commands "
          "run.\n"
          "Runs only inside scripts/sandbox; the window's figures need an X display with XTest.\n",
          out);
    return status;
}

// --port takes only names from the table, because main's loop clears just those before a sample; a
// link under another name would escape it.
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
    if (words.size() == 1 && words[0] == "--help") {
        return Usage(stdout, 0);
    }
    if (words.size() >= 2 && words[0] == "--port") {
        if (!IsCandidate(words[1])) {
            return Usage(stderr, 2);
        }
        receiverPort = words[1];
        words.erase(words.begin(), words.begin() + 2);
    }
    if (words.size() >= 2 && words[0] == "--server") {
        serverPid = (pid_t)atoi(words[1].c_str());
        if (serverPid <= 0) {
            return Usage(stderr, 2);
        }
        words.erase(words.begin(), words.begin() + 2);
    }
    if (words.size() >= 2 && words[0] == "--bus-name") {
        busName = words[1];
        if (busName.empty() || busName.size() > 128 ||
            busName.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.-") !=
                std::string::npos) {
            return Usage(stderr, 2);
        }
        words.erase(words.begin(), words.begin() + 2);
    }
    if (words.size() >= 2 && words[0] == "--holder") {
        holderProgram = words[1];
        words.erase(words.begin(), words.begin() + 2);
    }
    size_t dashes = 0;
    while (dashes < words.size() && words[dashes] != "--") {
        dashes++;
    }
    if (words.empty() || dashes + 1 >= words.size() || dashes > 2) {
        return Usage(stderr, 2);
    }
    std::vector<std::string> program(words.begin() + (long)dashes + 1, words.end());
    std::string value = dashes == 2 ? words[1] : "";
    for (int i = 0; i < kFigureCount; i++) {
        const Figure &figure = kFigures[i];
        if (words[0] != figure.name) {
            continue;
        }
        if ((figure.value == kNoValue) != value.empty() ||
            (figure.value == kPositiveNumber && !(atof(value.c_str()) > 0))) {
            return Usage(stderr, 2);
        }
        if (figure.needsDisplay && !XServer().Usable()) {
            fputs("ondivox-measure: needs an X display with the XTest extension\n", stderr);
            return 1;
        }
        return figure.measure(value, program);
    }
    return Usage(stderr, 2);
}

int main(int argc, char **argv)
{
    // Must stay first: the loop below unlinks names such as /dev/ttyUSB0, which outside the
    // sandbox can be real devices.
    testsupport::RequireSandbox();
    if (volumeUpButton == NULL || frequencyDisplay == NULL) {
        fputs("ondivox-measure: the front panel's table lacks a control it needs\n", stderr);
        return 2;
    }
    // A write to a closed pipe then fails with an error instead of ending the bench. The setting
    // passes through fork and execv to the measured program as well.
    signal(SIGPIPE, SIG_IGN);
    /* A link left by an earlier sample may name a pty number that a new
     * receiver now holds: every sample starts with no candidate present. */
    for (int i = 0; i < kCandidateCount; i++) {
        unlink(kCandidates[i]);
    }
    // The sessions live and die inside Measure, so the program has been ended before the links go.
    // The status is kept so that they go after a failure too.
    int status = Measure(std::vector<std::string>(argv + 1, argv + argc));
    testsupport::UnlinkCandidates();
    return status;
}
