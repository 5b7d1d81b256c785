/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * ctl.cpp -- ondivox-ctl: one action on the receiver per run, for
 * terminals and scripts.  Results go to standard output; a failure is one
 * line on standard error and exit status 1; a usage error is status 2.
 *
 * It works through the same radio code and serial layer as the window:
 * the search, the open, the line assembly and report parsing, the display
 * texts and the channel step.
 */
#include "ctl_command.h"
#include "port.h"
#include "radio.h"
#include "share.h"
#include "share_client.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

static const char kProgram[] = "ondivox-ctl";

/* The port's name as the user knows it, for the results and messages
 * (MODEMDEVICE may name VARI's text, which every received line rewrites). */
static char portName[kCtlPortNameSize];
/* What IniRs232 opens. */
static char portPath[kCtlPortNameSize];
static_assert((int)kCtlPortNameSize <= (int)kPortNameSize,
              "a --port name must fit the name kept for reopening");

static volatile std::sig_atomic_t interrupted = 0;

static void OnInterrupt(int)
{
    interrupted = 1;
}

static int Fail(const char *reason)
{
    fprintf(stderr, "%s: %s: %s\n", kProgram, portName, reason);
    return 1;
}

static const char *OpenFailureText(int failure)
{
    switch (failure) {
    case kOpenMissing:
        return "does not exist";
    case kOpenDenied:
        return "permission denied (is your user in the serial-port group, dialout on Debian?)";
    case kOpenBusy:
        return "busy (another program holds it)";
    case kOpenNotSerial:
        return "not a serial port";
    default:
        return "cannot be opened";
    }
}

/* How long a holder has to greet. */
static const long kGreetingWaitMs = 2000;

/* Attached to the Ondivox program that holds MODEMDEVICE, watching its
 * reports: 1, else 0 (nobody serves it). */
static int AttachToHolder(void)
{
    return ShareAttachWatching(MODEMDEVICE, kGreetingWaitMs);
}

/* Opens MODEMDEVICE, or attaches to the Ondivox program that holds it; on
 * failure the message, the port released, 1. */
static int OpenPort(void)
{
    /* Held, the port is served to the user's other programs. */
    if (ShareOpened(OpenPortInUse()) == 0) {
        return 0;
    }
    int failure = serialOpenFailure;
    CloseRs232();
    if (failure == kOpenBusy && AttachToHolder()) {
        return 0;
    }
    return Fail(OpenFailureText(failure));
}

static void CopyName(char *to, size_t size, const char *name)
{
    snprintf(to, size, "%s", name);
}

/* The first candidate of the search that exists but would not open: the
 * likeliest reason why nothing answered (a user outside the serial-port
 * group, most often). */
static char refusedName[kCtlPortNameSize];
static int refusedFailure = kOpenSucceeded;

/* The first candidate of the search that an Ondivox program holds and
 * serves, or -1: where the receiver is, when no free port answers. */
static int servedCandidate = -1;

static void NoteRefusedCandidate(void)
{
    if (servedCandidate < 0 && serialOpenFailure == kOpenBusy && AttachToHolder()) {
        ShareDetach();
        for (int i = 0; i < myportCount; i++) {
            if (MODEMDEVICE == myport[i]) {
                servedCandidate = i;
            }
        }
        return;
    }
    if (refusedFailure == kOpenSucceeded && serialOpenFailure != kOpenMissing) {
        refusedFailure = serialOpenFailure;
        CopyName(refusedName, sizeof(refusedName), MODEMDEVICE);
    }
}

static int SearchFailed(void)
{
    char names[kTextSize * 4] = "";
    size_t used = 0;
    for (int i = 0; i < myportCount; i++) {
        int written = snprintf(names + used, sizeof(names) - used, "%s%s", i ? ", " : "", myport[i]);
        if (written < 0 || (size_t)written >= sizeof(names) - used) {
            break;
        }
        used += (size_t)written;
    }
    if (refusedFailure != kOpenSucceeded) {
        fprintf(stderr, "%s: no receiver answered on %s; %s: %s\n", kProgram, names, refusedName,
                OpenFailureText(refusedFailure));
    } else {
        fprintf(stderr, "%s: no receiver answered on %s\n", kProgram, names);
    }
    return 1;
}

/* The port to work on: --port opened as Init does, or the search's find
 * opened again as at start-up.  0, or 1 after the message. */
static int ConnectPort(const CtlRequest &request)
{
    if (request.port != NULL) {
        CopyName(portName, sizeof(portName), request.port);
        if (strlen(request.port) >= sizeof(portName) ||
            SerialPortPath(request.port, portPath, (int)sizeof(portPath)) != 0) {
            return Fail("name too long");
        }
        MODEMDEVICE = portPath;
        return OpenPort();
    }
    int found = SearchPort();
    if (found < 0) {
        found = servedCandidate;
    }
    if (found < 0) {
        return SearchFailed();
    }
    CopyName(portName, sizeof(portName), myport[found]);
    MODEMDEVICE = myport[found];
    return OpenPort();
}

/* A line that does not reach standard output (a full disk) is not done. */
static int Print(const char *text)
{
    if (puts(text) < 0 || fflush(stdout) != 0) {
        fprintf(stderr, "%s: standard output: %s\n", kProgram, strerror(errno));
        return 1;
    }
    return 0;
}

static int Find(const CtlRequest &request)
{
    if (request.port == NULL) {
        int found = SearchPort();
        if (found < 0) {
            return SearchFailed();
        }
        CopyName(portName, sizeof(portName), myport[found]);
    } else {
        /* One candidate: the probe on the port the user named. */
        int status = ConnectPort(request);
        if (status != 0) {
            return status;
        }
        int answered = ProbeAnswered();
        CloseRs232();
        if (!answered) {
            return Fail("no answer to the probe");
        }
    }
    char line[kCtlLineSize];
    if (request.json) {
        char quoted[kCtlQuotedSize];
        JsonString(portName, quoted, sizeof(quoted));
        snprintf(line, sizeof(line), "{\"port\": %s}", quoted);
    } else {
        snprintf(line, sizeof(line), "%s", portName);
    }
    return Print(line);
}

/* Reports that waited in the driver's queue are older than this run:
 * the Windows layer does not purge the queue at open (the POSIX one does,
 * so there this ends at the first read). */
static void DiscardWaitingInput(void)
{
    char cell[kCellSize];
    for (int budget = kRunByteLimit; budget > 0 && ReadSerialByte(cell) > 0; budget--) {
    }
}

enum WaitResult { kGotReport, kTimedOut, kLineLost, kInterrupted };

/* A line the holder pushed, into the link state as the report itself
 * would set it: its kind, kLineLost for "lost", else kNoReport. */
static int TakePushedLine(const char *line)
{
    static const char kChannel[] = "report channel ";
    static const char kFrequency[] = "report frequency ";
    if (strncmp(line, kChannel, sizeof(kChannel) - 1) == 0) {
        canal = atoi(line + sizeof(kChannel) - 1);
        return kChannelReport;
    }
    if (strncmp(line, kFrequency, sizeof(kFrequency) - 1) == 0) {
        frecuencia = (int)lround(strtod(line + sizeof(kFrequency) - 1, NULL) * 10.0);
        return kFrequencyReport;
    }
    return strcmp(line, "lost") == 0 ? -1 : kNoReport;
}

/* Waits for the next report line (the poll's framing and parser, or the
 * holder's push).  The report's kind in *kind.  timeoutMs 0 waits without
 * limit. */
static int WaitForReport(long timeoutMs, int *kind)
{
    typedef std::chrono::steady_clock Clock;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (ShareAttached()) {
        char line[kShareLineMax];
        int heard = ShareHear(line, (int)sizeof(line), kPollPeriodMs);
        int pushed = heard == 1 ? TakePushedLine(line) : kNoReport;
        if (heard < 0 || pushed < 0) {
            return kLineLost;
        }
        if (pushed != kNoReport) {
            *kind = pushed;
            return kGotReport;
        }
        if (interrupted) {
            return kInterrupted;
        }
        if (timeoutMs > 0 && Clock::now() >= deadline) {
            return kTimedOut;
        }
    }
    for (;;) {
        ShareTick();
        int budget = kRunByteLimit;
        while (ReadLine(kPollFraming, &budget)) {
            *kind = ParseReport();
            ShareReport(*kind);
            if (*kind != kNoReport) {
                return kGotReport;
            }
        }
        if (SerialLineLost()) {
            return kLineLost;
        }
        if (interrupted) {
            return kInterrupted;
        }
        if (timeoutMs > 0 && Clock::now() >= deadline) {
            return kTimedOut;
        }
        if (budget > 0) {
            /* Until the receiver or a client speaks, at the window's pace at
             * the longest, so that a slow client's queue still drains. */
            long waitMs = kPollPeriodMs;
            if (timeoutMs > 0) {
                std::chrono::milliseconds left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                waitMs = std::min(waitMs, (long)left.count() + 1);
            }
            int clients[kShareClientMax + 1];
            int count = ShareDescriptors(clients, (int)(sizeof(clients) / sizeof(clients[0])));
            SerialWaitForInput(clients, count, (int)waitMs);
        }
    }
}

static int WaitFailed(int result, long timeoutMs)
{
    if (result == kLineLost) {
        return Fail("hung up");
    }
    char reason[64];
    snprintf(reason, sizeof(reason), "no report within %.1f s", (double)timeoutMs / 1000.0);
    return Fail(reason);
}

static int Status(const CtlRequest &request)
{
    int seen = 0;
    while (seen != ((1 << kChannelReport) | (1 << kFrequencyReport))) {
        int kind = kNoReport;
        int result = WaitForReport(request.timeoutMs, &kind);
        if (result != kGotReport) {
            return WaitFailed(result, request.timeoutMs);
        }
        seen |= 1 << kind;
    }
    char channel[kTextSize];
    char frequency[kTextSize];
    FormatChannelText();
    CopyName(channel, sizeof(channel), VARI);
    FormatFrequencyText();
    CopyName(frequency, sizeof(frequency), VARI);
    char out[kCtlLineSize];
    FormatStatus(portName, channel, frequency, request.json, out, sizeof(out));
    return Print(out);
}

/* The port closed at once, then opened again by the same name at the
 * window's pace.  0 once it is back, 1 on Ctrl-C first. */
/* Through a holder: its line back (1), or the holder gone (0), or Ctrl-C (-1). */
static int HolderLineBack(void)
{
    char line[kShareLineMax];
    int heard;
    while ((heard = ShareHear(line, (int)sizeof(line), kPollPeriodMs)) >= 0) {
        if (heard == 1 && strcmp(line, "back") == 0) {
            return 1;
        }
        if (interrupted) {
            return -1;
        }
    }
    return 0;
}

/* The holder gone: the port taken by its name, or the next holder's
 * attached, tried at the pace of the window's reopening.  0, or 1 on
 * Ctrl-C first. */
static int TakeOverFromHolder(void)
{
    for (int tick = 1;; tick++) {
        if (interrupted) {
            return 1;
        }
        ShareTick();
        if (tick % kReopenTicks == 0) {
            if (ShareOpened(OpenPortInUse()) == 0) {
                return 0;
            }
            int failure = serialOpenFailure;
            CloseRs232();
            if (failure == kOpenBusy && AttachToHolder()) {
                return 0;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollPeriodMs));
    }
}

static int Reconnect(void)
{
    if (ShareAttached() || !SerialPortHeld()) {
        fprintf(stderr, "%s: %s: line lost, reopening it every second\n", kProgram, portName);
        int back = ShareAttached() ? HolderLineBack() : 0;
        if (back < 0 || (back == 0 && TakeOverFromHolder() != 0)) {
            return 1;
        }
        fprintf(stderr, "%s: %s: back\n", kProgram, portName);
        return 0;
    }
    ReleaseLostLine();
    fprintf(stderr, "%s: %s: line lost, reopening it every second\n", kProgram, portName);
    /* The clients see the loss and the return at the ticks. */
    while (ShareTick(), !ReopenTick()) {
        if (interrupted) {
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollPeriodMs));
    }
    fprintf(stderr, "%s: %s: back\n", kProgram, portName);
    DiscardWaitingInput();
    return 0;
}

static int Watch(const CtlRequest &request)
{
    std::signal(SIGINT, OnInterrupt);
    for (long printed = 0; request.count == 0 || printed < request.count; printed++) {
        int kind = kNoReport;
        int result = WaitForReport(request.timeoutMs, &kind);
        while (result == kLineLost && request.reconnect) {
            result = Reconnect() != 0 ? kInterrupted : WaitForReport(request.timeoutMs, &kind);
        }
        if (result == kInterrupted) {
            return 0;
        }
        if (result != kGotReport) {
            return WaitFailed(result, request.timeoutMs);
        }
        if (kind == kChannelReport) {
            FormatChannelText();
        } else {
            FormatFrequencyText();
        }
        char value[kTextSize];
        CopyName(value, sizeof(value), VARI);
        char out[kCtlLineSize];
        FormatReportLine(portName, kind == kChannelReport ? "channel" : "frequency", value, request.json, out,
                         sizeof(out));
        if (Print(out) != 0) {
            return 1;
        }
    }
    return 0;
}

/* text, its LF last, as the holder's send of it: the same bytes. */
static int SendThroughHolder(const char *text)
{
    char line[kShareLineMax];
    if (ShareCommand(text) != 0) {
        return Fail("hung up");
    }
    while (ShareHear(line, (int)sizeof(line), kGreetingWaitMs) == 1) {
        if (strcmp(line, "ok") == 0) {
            return 0;
        }
        if (strncmp(line, "error", 5) == 0) {
            break;
        }
    }
    return Fail("cannot write to it");
}

static int Send(const char *text)
{
    if (ShareAttached()) {
        return SendThroughHolder(text);
    }
    if (PrintSerial(text) < 0) {
        return Fail("cannot write to it");
    }
    return 0;
}

static int Channel(const CtlRequest &request)
{
    if (request.direction == kCtlNumber) {
        canal = request.channel;
        FormatChannelCommand();
        return Send(VARI);
    }
    /* As the buttons: a step from the channel the receiver reports. */
    for (;;) {
        int kind = kNoReport;
        int result = WaitForReport(request.timeoutMs, &kind);
        if (result != kGotReport) {
            return WaitFailed(result, request.timeoutMs);
        }
        if (kind == kChannelReport) {
            break;
        }
    }
    if (request.direction == kCtlUp) {
        StepChannelUp();
    } else {
        StepChannelDown();
    }
    return Send(VARI);
}

static int Volume(const CtlRequest &request)
{
    return Send(request.direction == kCtlUp     ? kVolumeUp
                : request.direction == kCtlDown ? kVolumeDown
                                                : kVolumeZero);
}

static int Search(const CtlRequest &request)
{
    return Send(request.direction == kCtlUp ? kSearchUp : kSearchDown);
}

static int SendText(const CtlRequest &request)
{
    char line[kCtlSendMax + 2];
    snprintf(line, sizeof(line), "%s\n", request.text);
    return Send(line);
}

/* Holds the port and serves it, across lost lines, until interrupted (a
 * service manager's SIGTERM too). */
static int Serve(const CtlRequest &)
{
    if (!ShareServing()) {
        return Fail(ShareAttached() ? OpenFailureText(kOpenBusy) : "cannot be served here");
    }
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    for (;;) {
        int kind = kNoReport;
        int result = WaitForReport(0, &kind);
        while (result == kLineLost) {
            result = Reconnect() != 0 ? kInterrupted : WaitForReport(0, &kind);
        }
        if (result == kInterrupted) {
            return 0;
        }
    }
}

static const char *const kUpDownZero[] = {"up", "down", "zero", NULL};
static const char *const kUpDown[] = {"up", "down", NULL};

/* A new command is a row here and its handler above; ctl_command_test
 * holds the man page, the completion and a run in each scenario file to
 * it.  An option of its own is a row of kCtlOptions and a
 * CtlOwnOption bit. */
const CtlCommandRow kCtlCommands[] = {
    /* name, argument, words, own options, opens the port, reading, help, handler */
    {"find", kCtlNoArgument, NULL, 0, 0, kCtlActsAtOnce,
     "probe the candidate ports as Ondivox does at start;\nprint the port that answered", Find},
    {"status", kCtlNoArgument, NULL, 0, 1, kCtlReadsFirst,
     "print the channel and the frequency from the receiver's next reports", Status},
    {"watch", kCtlNoArgument, NULL, kCtlCountOption | kCtlReconnectOption, 1, kCtlReadsFirst,
     "print each report as it arrives, until interrupted or N reports;\n"
     "--reconnect: when the line is lost, reopen the port every second\n"
     "and go on (a line on standard error when it is lost and when back)",
     Watch},
    {"volume", kCtlWord, kUpDownZero, 0, 1, kCtlActsAtOnce, "send volume+ / volume- / volume=0", Volume},
    {"search", kCtlWord, kUpDown, 0, 1, kCtlActsAtOnce, "send buscar+ / buscar-", Search},
    {"channel", kCtlNumberOrWord, kUpDown, 0, 1, kCtlReadsFirstForAWord,
     "send ncanal=N (N from 0 to %d); up and down step from the channel\nthe receiver reports next", Channel},
    {"send", kCtlText, NULL, 0, 1, kCtlActsAtOnce, "send TEXT and a LF as they are (no LF or CR in TEXT)",
     SendText},
    {"serve", kCtlNoArgument, NULL, 0, 1, kCtlActsAtOnce,
     "hold the port and serve it to your other programs on a socket\n"
     "(ondivox-wx30 does while it runs), reopening it when the line\n"
     "is lost, until interrupted or stopped",
     Serve},
};
const int kCtlCommandCount = (int)(sizeof(kCtlCommands) / sizeof(kCtlCommands[0]));

static int Run(const CtlRequest &request)
{
    const CtlCommandRow *row = request.row;
    if (!row->opensPort) {
        return row->handler(request);
    }
    int status = ConnectPort(request);
    if (status != 0) {
        return status;
    }
    if (row->reading == kCtlReadsFirst ||
        (row->reading == kCtlReadsFirstForAWord && request.direction != kCtlNumber)) {
        DiscardWaitingInput();
    }
    status = row->handler(request);
    ShareStop();
    ShareDetach();
    CloseRs232();
    return status;
}

int CtlMain(int argc, char **argv)
{
    CtlRequest request;
    char error[256];
    if (ParseCtlCommand(argc, argv, &request, error, sizeof(error)) != 0) {
        fprintf(stderr, "%s: %s (see %s --help)\n", kProgram, error, kProgram);
        return kCtlUsage;
    }
    if (request.help) {
        PrintCtlHelp(stdout);
        return 0;
    }
    if (request.version) {
        printf("%s %s\n", kProgram, ONDIVOX_VERSION);
        return 0;
    }
    diagnosticOutput = request.verbose ? stderr : NULL;
    SearchPortOpenFailed = NoteRefusedCandidate;
    SearchPortHeldElsewhere = ShareServedElsewhere;
    return Run(request);
}
