/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * ctl_command.h -- ondivox-ctl's commands as rows, its command line read
 * from them and the texts it prints, apart from the serial work so that
 * they can be tried in memory.
 */
#ifndef ONDIVOX_CTL_COMMAND_H
#define ONDIVOX_CTL_COMMAND_H

#include <stddef.h>
#include <stdio.h>

/* The argument of volume, search and channel: the index of its word in
 * the command's row, or a number. */
enum CtlDirection { kCtlUp, kCtlDown, kCtlZero, kCtlNumber };

enum {
    kCtlDefaultTimeoutMs = 3000,
    kCtlTimeoutMaxSeconds = 86400,
    kCtlCountMax = 999999999, /* watch --count: nine digits */
    kCtlSendMax = 98,         /* characters of a send TEXT: with its LF, a line the receiver takes */
    kCtlUsage = 2,            /* exit status of a usage error */
    kCtlPortNameSize = 512,   /* a --port name, its NUL included */
    kCtlQuotedSize = 6 * kCtlPortNameSize + 3, /* the name as a JSON string, at worst */
    kCtlLineSize = kCtlQuotedSize + 128        /* one line of output */
};

/* What follows a command's name. */
enum CtlArgument {
    kCtlNoArgument,
    kCtlWord,         /* one of the row's words */
    kCtlNumberOrWord, /* a channel number from 0 to kChannelMax, or one of the words */
    kCtlText          /* send's TEXT: at most kCtlSendMax characters, no LF or CR */
};

/* Whether a command reads the receiver's reports before it acts, and so
 * first drops the reports that waited from before the run. */
enum CtlReading {
    kCtlActsAtOnce,
    kCtlReadsFirst,
    kCtlReadsFirstForAWord /* a word reads first; a number acts at once */
};

/* Options that go with some commands only, as bits of their rows. */
enum CtlOwnOption { kCtlCountOption = 1, kCtlReconnectOption = 2 };

struct CtlRequest;

/* One ondivox-ctl command: what it takes, its --help entry and what does
 * it.  kCtlCommands (ctl.cpp, beside the handlers) holds them in the
 * order --help lists them. */
struct CtlCommandRow {
    const char *name;
    int argument;             /* CtlArgument */
    const char *const *words; /* for kCtlWord and kCtlNumberOrWord, null-ended; an index is a CtlDirection */
    unsigned ownOptions;      /* CtlOwnOption bits */
    int opensPort;            /* 1: the port is opened (--port, or the search's find) before the handler */
    int reading;              /* CtlReading; a command that reads waits for --timeout */
    const char *help;         /* its --help text, lines apart by LF, a printf format given kChannelMax */
    int (*handler)(const CtlRequest &request);
};
extern const CtlCommandRow kCtlCommands[];
extern const int kCtlCommandCount;

struct CtlRequest {
    const CtlCommandRow *row; /* the command's row; null for --help and --version */
    int help;                 /* --help */
    int version;              /* --version */
    int direction;            /* CtlDirection, for volume, search and channel */
    int channel;              /* channel N */
    const char *port;         /* --port, or null to search */
    const char *text;         /* send TEXT */
    long timeoutMs;           /* --timeout; 0 waits without limit */
    long count;               /* watch --count; 0 for no limit */
    int reconnect;            /* watch --reconnect */
    int json;
    int verbose;
};

/* One option of the command line: what it sets, its place in the
 * synopses and its --help entry.  kCtlOptions (ctl_command.cpp) holds
 * them in the order --help lists them. */
struct CtlOption {
    const char *name;
    const char *alias; /* another spelling ("-h"), or null */
    const char *value; /* its value's name in the help, or null for a flag */
    unsigned own;      /* a CtlOwnOption bit: it goes with the rows that hold it; 0: with every command */
    int answers;       /* 1: answered at once, the rest unread (--help, --version); not in the usage line */
    int CtlRequest::*flag; /* a flag's field, set to 1; null for an option with a value */
    /* A value's reader: 0, or kCtlUsage with the reason in error.  value
     * is "" when the command line ends before it. */
    int (*take)(const char *value, CtlRequest *request, char *error, size_t errorSize);
    /* Its --help text, lines apart by LF, a printf format given the
     * commands that wait for a report and the default --timeout in
     * seconds; null: listed with the next option. */
    const char *help;
};
extern const CtlOption kCtlOptions[];
extern const int kCtlOptionCount;

/* Reads the arguments (argv[1..argc-1]) into request.  Returns 0, or
 * kCtlUsage with the reason in error (one line, no program name). */
int ParseCtlCommand(int argc, char *const argv[], CtlRequest *request, char *error, size_t errorSize);

/* --help's list of commands, from the rows: their names and arguments
 * in one column, their help beside it. */
void PrintCtlCommands(FILE *out);

/* --help, whole: the usage line, the commands, the options (from their
 * table) and the exit statuses. */
void PrintCtlHelp(FILE *out);

/* ondivox-ctl's run, from its arguments to its exit status (ctl.cpp). */
int CtlMain(int argc, char **argv);

/* value as a JSON string, quotes included, into out.  Returns 0, or -1
 * when it does not fit. */
int JsonString(const char *value, char *out, size_t outSize);

/* One report as ondivox-ctl prints it, without the line end: "channel 3"
 * or {"port": "...", "channel": 3}.  name is "channel" or "frequency",
 * value the display's text of it.  Returns 0, or -1 when it does not fit. */
int FormatReportLine(const char *port, const char *name, const char *value, int json, char *out,
                     size_t outSize);

/* status: both values, as two lines or as one JSON object. */
int FormatStatus(const char *port, const char *channel, const char *frequency, int json, char *out,
                 size_t outSize);

#endif
