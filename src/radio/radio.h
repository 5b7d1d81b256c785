/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * radio.h -- radio control without the toolkit, over the line protocol
 * (protocol.h) and the serial layer (port.h), its only way to the
 * receiver: reading lines, opening the chosen port, the calm reopening of
 * a port whose line was lost (link.cpp), and the search for the receiver
 * at start-up (discovery.cpp).
 *
 * The window code (frame.cpp) and ondivox-ctl call these and show the
 * results.
 */
#ifndef ONDIVOX_RADIO_H
#define ONDIVOX_RADIO_H

#include "protocol.h"

enum {
    kRunByteLimit = 4096, /* bytes one run of reads takes before yielding */
    kProbePasses = 10,    /* listening passes per discovery candidate */
    kReopenTicks = 20,    /* ticks between tries to reopen a lost port: about a second */
    kPortNameSize = 512   /* the name of the port in use, its NUL included */
};

/* Reads bytes from the port into the line until one line is complete
 * (returns 1, the line in VARI) or no byte comes or *budget bytes have been
 * taken (returns 0; a partial line stays for the next call).  Each byte
 * read takes one from *budget. */
int ReadLine(LineFraming framing, int *budget);

/* Init's part without the window: ends any reopening, closes the held
 * port, copies name into VARI, points MODEMDEVICE at it and opens it as
 * the port in use.  Returns IniRs232's result,
 * or -1 without opening when the name does not fit VARI. */
int OpenChosenPort(const char *name);

/* Opens MODEMDEVICE for use, as the start-up connection and Init do:
 * IniRs232's result.  Keeps the name, should the line be lost later; a
 * name too long to keep is opened all the same and never reopened. */
int OpenPortInUse(void);

/* Starts reopening the port in use as a lost one is (ReopenTick), from
 * the next tick on, silently, until it opens or StopReopening; the start-up
 * connection's way back to a receiver gone between the probe's answer and
 * the open.  A name too long to keep is not reopened. */
void StartReopening(void);

/* After a run of reads: when the line of the port in use is gone
 * (SerialLineLost), closes the port at once, so that its name is free
 * for the device when it comes back, drops the unfinished line, sets
 * portok to 0, prints "Radio lost at <name>\n" and starts the reopening.
 * Returns 1 then, else 0 (a silent line is not lost). */
int ReleaseLostLine(void);

/* One timer tick while reopening: every kReopenTicks-th tries to open the
 * lost port's name once, printing nothing unless it opens.  When it
 * opens: MODEMDEVICE names it, the success line of IniRs232 is printed,
 * portok is 1, the reopening ends and 1 is returned, the line untouched
 * (no probe, no command).  0 otherwise, and on every tick while none is
 * lost. */
int ReopenTick(void);

/* Ends the reopening (Init's choice wins over the lost port). */
void StopReopening(void);

/* On a port just opened: waits, sends the probe and listens for the
 * answer, as SearchPort does on each candidate.  1 when it came, else 0.
 * Blocks for up to 3.2 s. */
int ProbeAnswered(void);

/* Probes the candidates of myport in order.  Returns the index of the
 * first that answers the probe, or -1.  The port is closed on return and
 * MODEMDEVICE names the last candidate tried.  Blocks for seconds. */
int SearchPort(void);

/* How SearchPort waits; tests replace it to record the waits. */
extern void (*SearchPortSleep)(unsigned long ms);

/* Called by SearchPort for each candidate that does not open, MODEMDEVICE
 * and serialOpenFailure telling which and why; null (the default) for none. */
extern void (*SearchPortOpenFailed)(void);

/* Called by SearchPort for each candidate that opened, before its probe:
 * nonzero when another Ondivox program holds it after all (a system that
 * let a held port open twice); it is then let go unprobed as a busy one.
 * Null (the default) for none. */
extern int (*SearchPortHeldElsewhere)(void);

#endif
