/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * radiosim -- the simulated receiver as a command: makes a pty, prints its
 * path (and links it where asked), logs what it receives, and takes
 * commands on standard input.
 */
#include "radiosim.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

// The defaults in this text are written out by hand and must follow the values set at the top of
// main; the options must match TakesValue and the argument loop.
static const char kUsage[] =
    "Usage: radiosim [OPTION]...\n"
    "Plays the FM receiver module that Ondivox controls, on a new pseudo-terminal:\n"
    "answers the probe RADIO1= with OK, acts on volume, search and channel commands,\n"
    "and sends Canal=/Frecuencia= reports.  Prints the pty's path on start.\n"
    "\n"
    "  --link PATH          also make PATH a symbolic link to the pty (removed on exit)\n"
    "  --report-period MS   send the reports every MS ms (default 1000; 0 = only after a command)\n"
    "  --no-answer          stay silent on the probe RADIO1=\n"
    "  --answer TEXT        answer the probe with TEXT (default OK)\n"
    "  --answer-delay MS    wait MS ms before answering the probe (default 0)\n"
    "  --unplug-after-answer  remove the --link PATH once the probe is answered, as a\n"
    "                       receiver unplugged before the program opens its port again\n"
    "  --bare-lf            end lines with LF only instead of CR LF\n"
    "  --baud N             pace output like a line at N baud (default 9600; 0 = no limit)\n"
    "  --log FILE           append what arrives to FILE instead of standard output\n"
    "  -h, --help           show this help\n"
    "\n"
    "Commands on standard input, one per line:\n"
    "  send TEXT            send TEXT (C escapes: \\r \\n \\t \\0 \\xHH \\\\)\n"
    "  report               send the channel and frequency reports now\n"
    "  flood TEXT | flood off   send TEXT without pause, or stop\n"
    "  reading on|off       stop reading the line, so the program's writes back up\n"
    "  hangup               close the pty, as an unplugged receiver\n"
    "  unlink               remove the --link PATH now, as the device of an unplugged\n"
    "                       adapter goes (a new radiosim can then link a new pty there)\n"
    "  quit                 end (so do SIGINT and SIGTERM)\n"
    "\n"
    "Each received chunk is logged as: <milliseconds since start> RX <bytes, escaped>\n"
    "\n"
    "Ondivox opens fixed port names: link the pty to one of them, for example\n"
    "  sudo ln -s /dev/pts/N /dev/ttyUSB0   (when no such device exists)\n"
    "or, in the source tree, run scripts/demo, which does it in a private /dev.\n"
    "\n"
    "Exit status: 0 after quit or a signal, 1 when the pty or link cannot be made,\n"
    "2 for a bad argument.\n";

// A signal handler may portably write an object of this type. The main loop tests it once per
// turn, so all cleaning up happens there and not in the handler.
static volatile sig_atomic_t stopRequested = 0;

static void OnSignal(int)
{
    stopRequested = 1;
}

// Turns the C escapes of a typed command into bytes: \x41 becomes A. A backslash at the very end
// stays as it is, and one before a character without a case of its own gives that character, which
// is also how a doubled backslash becomes one.
static std::string Unescape(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char c = text[++i];
        switch (c) {
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case '0':
            out += '\0';
            break;
        case 'x':
            // Here i stands on the x, so both digits exist only if i + 2 is still inside the text.
            if (i + 2 < text.size()) {
                out += (char)strtol(text.substr(i + 1, 2).c_str(), NULL, 16);
                i += 2;
            }
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Keeps a logged chunk on one line of plain ASCII. Unescape reads the result back to the same
// bytes, so text copied from the log can be given to the send command; a tab, for example, is
// logged as \x09.
static std::string Escape(const std::string &bytes)
{
    std::string out;
    char hex[8];
    for (size_t i = 0; i < bytes.size(); i++) {
        // As unsigned char the byte 0xe9 is 233 and prints as \xe9. A signed char would be
        // negative there, and its sign extension would put ffffffe9 into the format.
        unsigned char c = (unsigned char)bytes[i];
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c >= 0x7f) {
            snprintf(hex, sizeof(hex), "\\x%02x", c);
            out += hex;
        } else {
            out += (char)c;
        }
    }
    return out;
}

// Takes the whole text or nothing: "12ms" fails because end stops at the m, and an empty text
// because end never moves. The upper limit keeps the cast to int from overflowing. On failure
// *value is left unchanged.
static bool ParseInt(const char *text, int *value)
{
    char *end = NULL;
    errno = 0;
    long v = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < 0 || v > 1000000000L) {
        return false;
    }
    *value = (int)v;
    return true;
}

// Returns the exit status for a bad argument, so that main can report and leave in one statement.
static int Fail(const std::string &message)
{
    fprintf(stderr, "radiosim: %s\nTry 'radiosim --help'.\n", message.c_str());
    return 2;
}

// An option missing from this list is reported as unknown. One added here also needs its own
// branch in main, or its value would be taken for the number of --baud, the last branch there.
static bool TakesValue(const std::string &option)
{
    return option == "--link" || option == "--answer" || option == "--log" || option == "--report-period" ||
           option == "--answer-delay" || option == "--baud";
}

int main(int argc, char **argv)
{
    radiosim::Behaviour behaviour;
    behaviour.reportPeriodMs = 1000;
    // 9600 baud at ten bits a byte.
    behaviour.bytesPerSecond = 960;
    std::string link;
    bool unplugAfterAnswer = false;
    FILE *log = stdout;

    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--no-answer") {
            behaviour.answerProbe = false;
            continue;
        } else if (arg == "--bare-lf") {
            behaviour.lineEnd = "\n";
            continue;
        } else if (arg == "--unplug-after-answer") {
            unplugAfterAnswer = true;
            continue;
        } else if (!TakesValue(arg)) {
            return Fail(arg.compare(0, 1, "-") == 0 ? "unknown option " + arg : "unexpected argument " + arg);
        } else if (i + 1 == argc) {
            return Fail(arg + " needs a value");
        }
        // The next argument is taken whatever it looks like, so "--answer --bare-lf" answers the
        // probe with the text --bare-lf.
        const char *value = argv[++i];
        int number = 0;
        if (arg == "--link") {
            link = value;
        } else if (arg == "--answer") {
            behaviour.answer = value;
        } else if (arg == "--log") {
            // When --log is given twice, the earlier file is closed and the last one is used;
            // stdout itself must stay open for the announcement.
            if (log != stdout) {
                fclose(log);
            }
            log = fopen(value, "a");
            if (log == NULL) {
                return Fail(std::string("cannot open log file ") + value + ": " + strerror(errno));
            }
        } else if (!ParseInt(value, &number)) {
            return Fail(arg + ": '" + value + "' is not a whole number from 0 to 1000000000");
        } else if (arg == "--report-period") {
            behaviour.reportPeriodMs = number;
        } else if (arg == "--answer-delay") {
            behaviour.answerDelayMs = number;
        } else {
            // 115200 becomes 11520 bytes a second, and 0 stays 0, which means no limit.
            behaviour.bytesPerSecond = number / 10; // 8N1: ten bits a byte
        }
    }
    // Checked after the loop, so that --link may come before or after this option.
    if (unplugAfterAnswer) {
        if (link.empty()) {
            return Fail("--unplug-after-answer needs --link");
        }
        behaviour.unlinkOnAnswer = link;
    }
    // Line buffering sends each line out as it is finished, even into a file or pipe, so a reader
    // can follow the log live. It has to be set before anything is written to the stream.
    setvbuf(log, NULL, _IOLBF, BUFSIZ);
    setvbuf(stdout, NULL, _IOLBF, BUFSIZ);

    // The log's clock starts before the pty exists: a program may open the
    // link and write before the announcement below is out (a full pipe on
    // standard output holds it), and no chunk may log a time before 0.
    radiosim::Clock::time_point start = radiosim::Clock::now();
    radiosim::Receiver receiver(behaviour);
    if (receiver.Start() != 0) {
        fprintf(stderr, "radiosim: cannot create a pseudo-terminal: %s\n", strerror(errno));
        return 1;
    }
    if (!link.empty()) {
        // symlink fails when the name is taken, so a link left by an earlier run has to go first.
        // The result is not checked, because having nothing to remove is the usual case.
        unlink(link.c_str());
        if (symlink(receiver.Path().c_str(), link.c_str()) != 0) {
            fprintf(stderr, "radiosim: cannot link %s: %s\n", link.c_str(), strerror(errno));
            return 1;
        }
    }
    printf("radiosim: receiver on %s%s%s\n", receiver.Path().c_str(), link.empty() ? "" : ", linked as ",
           link.c_str());

    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);
    // When the reader of the output goes away, a write then fails with an error instead of killing
    // the program before it has removed its link.
    signal(SIGPIPE, SIG_IGN);
    // Number of chunks already logged, and so the index of the next one. This relies on
    // ReceivedChunks returning the full list in the same order each time.
    size_t logged = 0;
    bool inputOpen = true;
    std::string command;
    while (!stopRequested) {
        struct pollfd p = {0, POLLIN, 0};
        // Takes one byte per turn and waits at most 20 ms for it, so the log moves on and a stop
        // request is noticed while nobody types. A signal makes poll return -1, which leads
        // straight back to the loop's test.
        if (inputOpen && poll(&p, 1, 20) > 0) {
            char c;
            ssize_t n = read(0, &c, 1);
            // The end of the input does not end the program: run with its input closed, it goes on
            // as a receiver until a signal comes.
            if (n <= 0) {
                inputOpen = false;
            } else if (c != '\n') {
                command += c;
            } else {
                // "send a b" splits into "send" and "a b". Without a space, find returns npos and
                // the whole line is the verb, with rest empty.
                std::string verb = command.substr(0, command.find(' '));
                std::string rest = command.size() > verb.size() ? command.substr(verb.size() + 1) : "";
                if (verb == "send") {
                    receiver.Send(Unescape(rest));
                } else if (verb == "report") {
                    receiver.SendReports();
                } else if (verb == "flood") {
                    // Compared before unescaping, so the word off can still be flooded when typed
                    // as \x6fff.
                    if (rest == "off") {
                        receiver.StopFlood();
                    } else {
                        receiver.StartFlood(Unescape(rest));
                    }
                } else if (verb == "reading") {
                    // Anything other than off turns reading on, an empty argument included.
                    receiver.SetReading(rest != "off");
                } else if (verb == "hangup") {
                    receiver.HangUp();
                } else if (verb == "unlink") {
                    /* Forgotten too: the link a later receiver makes there is not ours to remove. */
                    if (!link.empty()) {
                        unlink(link.c_str());
                        link.clear();
                    }
                } else if (verb == "quit") {
                    break;
                } else if (!verb.empty()) {
                    fprintf(stderr, "radiosim: unknown command '%s'\n", verb.c_str());
                }
                command.clear();
            }
        } else if (!inputOpen) {
            // With the input closed poll is no longer called, and without this pause the loop
            // would spin.
            usleep(20000);
        }
        std::vector<radiosim::Chunk> chunks = receiver.ReceivedChunks();
        for (; logged < chunks.size(); logged++) {
            // Uses the time stored with the chunk, so the delay of up to 20 ms before this loop
            // sees it does not show in the log.
            long ms = (long)std::chrono::duration_cast<std::chrono::milliseconds>(chunks[logged].at - start)
                          .count();
            fprintf(log, "%ld RX %s\n", ms, Escape(chunks[logged].bytes).c_str());
        }
    }
    // Both quit and a signal lead here. The link is empty if none was asked for or if the unlink
    // command has already removed it.
    receiver.Stop();
    if (!link.empty()) {
        unlink(link.c_str());
    }
    return 0;
}
