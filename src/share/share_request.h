/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * share_request.h -- the holder's requests: one line a client sent, read
 * into what it asks, with no I/O (docs/protocol.md, "Sharing the port").
 */
#ifndef ONDIVOX_SHARE_REQUEST_H
#define ONDIVOX_SHARE_REQUEST_H

enum {
    kShareLineMax = 128, /* bytes of a request, its LF not included */
    kShareTextMax = 98   /* send's TEXT: with its LF, a line the receiver takes */
};

enum ShareVerb { kShareVolume, kShareSearch, kShareChannel, kShareStatus, kShareWatch, kShareSend };
/* The argument's word, or a channel number. */
enum ShareWord { kShareUp, kShareDown, kShareZero, kShareNumber, kShareNoWord };

struct ShareRequest {
    int verb;         /* ShareVerb */
    int word;         /* ShareWord */
    int channel;      /* channel N: 0..kChannelMax */
    const char *text; /* send: TEXT, inside the line read; else null */
};

/* Why a line is no request, as the error reply says it. */
enum ShareRefusal {
    kShareAccepted,
    kShareNotText,  /* a control byte (other than a CR before the LF) */
    kShareUnknown,  /* no such command */
    kShareArgument, /* the command does not take that argument */
};

/* Reads one line (length bytes, its LF removed, a CR before it allowed)
 * into request.  Returns kShareAccepted, or the refusal; request's text
 * points into line.  line need not end with a NUL, and is read only. */
int ParseShareRequest(const char *line, int length, ShareRequest *request);

/* The reason of a refusal, for "error <reason>". */
const char *ShareRefusalText(int refusal);

#endif
