/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * share.h -- the holder of a port serves the receiver to the user's other
 * programs over a local endpoint (endpoint.h), on the program's one
 * thread: the window from its poll, ondivox-ctl from its read loop.  The
 * line protocol of the endpoint is in docs/protocol.md, "Sharing the port".
 *
 * Calling order: ShareStart once the port is open, ShareTick as often as
 * the program can (every poll tick), ShareReport for each report line
 * parsed, ShareStop when the port is let go for good.
 */
#ifndef ONDIVOX_SHARE_H
#define ONDIVOX_SHARE_H

#include "share_request.h"

enum {
    kShareClientMax = 16,   /* clients at once; the next is refused */
    kShareQueueSize = 4096, /* bytes waiting for one client; a client that lets it fill is dropped */
    kShareReadMax = 1024    /* bytes taken from one client per tick, so that none holds up the rest */
};

/* Serves the port that port names (the name it was opened by): stops any
 * service first.  0, or -1 when no endpoint can be had (the program goes
 * on alone, unshared), or kEndpointServedElsewhere when another Ondivox
 * program serves it already. */
int ShareStart(const char *port);

/* After an open of MODEMDEVICE (opened: its result, 0 when it opened):
 * the port held is served (ShareStart).  Where another Ondivox program
 * serves it already, so that the system let a held port open twice, it
 * is let go as a busy one (-1, serialOpenFailure kOpenBusy) for the
 * caller to attach to that holder.  Else opened. */
int ShareOpened(int opened);

/* 1 when an Ondivox program serves MODEMDEVICE, else 0: for
 * SearchPortHeldElsewhere. */
int ShareServedElsewhere(void);

/* Says goodbye to every client by closing it, and removes the endpoint. */
void ShareStop(void);

/* One turn, never waiting: takes new clients, carries out the requests
 * that arrived (each command's bytes go out in one write, in the order
 * the lines came), pushes the line's loss or return (as SerialPortHeld
 * tells) and sends what waits.  Nothing while not serving. */
void ShareTick(void);

/* The line in VARI was parsed as kind (ParseReport): a report is pushed to
 * every watching client.  VARI is left as it was. */
void ShareReport(int kind);

/* 1 while serving. */
int ShareServing(void);

/* The descriptors an event loop can watch so that ShareTick runs as soon
 * as a client arrives or speaks: the listener's and every client's, at
 * most size of them, into descriptors.  Their count: 0 while not serving,
 * or where the endpoint gives none (EndpointDescriptor). */
int ShareDescriptors(int *descriptors, int size);

/* Clients attached now (tests, benchmarks). */
int ShareClientCount(void);

#endif
