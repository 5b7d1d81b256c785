/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * ctl_command.h -- ondivox-ctl's command line and the texts it prints,
 * apart from the program so that both can be tried in memory.
 */
#ifndef ONDIVOX_CTL_COMMAND_H
#define ONDIVOX_CTL_COMMAND_H

#include <stddef.h>

enum CtlCommand {
    kCtlHelp,
    kCtlVersion,
    kCtlFind,
    kCtlStatus,
    kCtlWatch,
    kCtlVolume,
    kCtlSearch,
    kCtlChannel,
    kCtlSend
};

/* The argument of volume, search and channel. */
enum CtlDirection { kCtlUp, kCtlDown, kCtlZero, kCtlNumber };

enum {
    kCtlDefaultTimeoutMs = 3000,
    kCtlSendMax = 98, /* characters of a send TEXT: with its LF, a line the receiver takes */
    kCtlUsage = 2,    /* exit status of a usage error */
    kCtlPortNameSize = 512, /* a --port name, its NUL included */
    kCtlQuotedSize = 6 * kCtlPortNameSize + 3, /* the name as a JSON string, at worst */
    kCtlLineSize = kCtlQuotedSize + 128 /* one line of output */
};

struct CtlRequest {
    int command;     /* CtlCommand */
    int direction;   /* CtlDirection, for volume, search and channel */
    int channel;     /* channel N */
    const char *port; /* --port, or null to search */
    const char *text; /* send TEXT */
    long timeoutMs;  /* --timeout; 0 waits without limit */
    long count;      /* watch --count; 0 for no limit */
    int reconnect;   /* watch --reconnect */
    int json;
    int verbose;
};

/* Reads the arguments (argv[1..argc-1]) into request.  Returns 0, or
 * kCtlUsage with the reason in error (one line, no program name). */
int ParseCtlCommand(int argc, char *const argv[], CtlRequest *request, char *error, size_t errorSize);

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
