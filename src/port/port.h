/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * port.h -- the serial-port layer: one port at a time, 9600 8N1, raw.
 *
 * Two implementations share this header and the build picks one:
 *   port_posix.cpp  termios on a non-blocking descriptor (fdrs232)
 *   port_win.cpp    Win32 comm functions on a synchronous handle (hSerial)
 *
 * Calling order: IniRs232, then any number of PrintSerial and
 * ReadSerialByte calls, then CloseRs232.  Callers close before they open
 * again.  Every operation is harmless while the layer holds no port, and
 * none of them ever reaches a descriptor or handle the layer does not hold.
 *
 * All calls come from the user-interface thread; nothing here is locked.
 */
#ifndef ONDIVOX_PORT_H
#define ONDIVOX_PORT_H

#include <stdio.h>

/* Name of the port that IniRs232 opens next.  Set by discovery to a
 * candidate name, or by Init to the text in VARI.  Null until then. */
extern const char *MODEMDEVICE;

/* Candidate names that discovery probes, in order, and how many there are. */
extern const char *const myport[];
extern const int myportCount;

/* Names offered in the window's port list, in order. */
enum { kPortListSize = 6 };
extern const char *const portListNames[kPortListSize];

/* Where the diagnostic lines of the layer and of discovery go: standard
 * output, unless a program points it elsewhere; null drops them. */
extern FILE *diagnosticOutput;

/* printf into diagnosticOutput (diagnostic.cpp).  Every diagnostic line
 * of the programs goes through it. */
void PrintDiagnostic(const char *format, ...);

/* The line of a successful IniRs232, "YES-- <MODEMDEVICE> \n", through
 * PrintDiagnostic.  Defined with it. */
void PrintPortOpened(void);

/* The line of an open refused because another program holds the port:
 * "Busy <MODEMDEVICE>, held by <program> (process <pid>)\n", or
 * "Busy <MODEMDEVICE>\n" where program is null or empty (the system did
 * not tell). */
void PrintPortBusy(const char *program, long pid);

/* Why the last IniRs232 failed, from the system's own error. */
enum SerialOpenFailure {
    kOpenSucceeded, /* the last open worked */
    kOpenMissing,   /* no such port */
    kOpenDenied,    /* the user may not open it */
    kOpenBusy,      /* another program holds it */
    kOpenNotSerial, /* it opened but is no serial port (a file, a directory) */
    kOpenOtherError /* anything else */
};
extern int serialOpenFailure;

/* Opens and configures the port that MODEMDEVICE names, for this program
 * alone: while it is held, no other program opens it (a second Ondivox
 * program included).
 * Returns 0 when it is open and set to 9600 8N1 raw, -1 when it is not
 * usable.  Prints "YES-- <name> \n" on success, the busy line
 * (PrintPortBusy) when another program holds it; a configuration failure
 * prints the layer's own diagnostic line and may leave the port held
 * until CloseRs232.  Sets serialOpenFailure. */
int IniRs232(void);

/* Closes the held port, if any.  Always returns 0. */
int CloseRs232(void);

/* Writes the bytes of a zero-terminated text in one write, the NUL not
 * included.  Never waits for an answer.  With no port held the bytes are
 * lost.  POSIX: the write result; Windows: always 1. */
int PrintSerial(const char *text);

/* Reads at most one byte into cell[0].  Returns a value above 0 when a
 * byte arrived, anything else when none came (nothing waiting, time-out,
 * error, or no port held).  POSIX returns at once; Windows waits up to
 * the port's read time-out. */
int ReadSerialByte(char *cell);

/* Waits up to ms milliseconds for a byte on the held port, or for input
 * on one of the count descriptors in others (a holder's clients), and
 * returns as soon as either comes, or a signal does.  POSIX waits on all
 * of them; Windows, whose read already waited for the port's time-out,
 * pauses 2 ms at most. */
void SerialWaitForInput(const int *others, int count, int ms);
/* 1 when the held port's line is gone (the device hung up or was
 * unplugged), as far as the last read or write or a look at the port
 * tells; else 0.  A line that is merely silent is not gone. */
int SerialLineLost(void);

/* Turns a port name as a user types it into the name IniRs232 opens, in
 * path (size bytes).  Returns 0, or -1 when it does not fit. */
int SerialPortPath(const char *typed, char *path, int size);

/* 1 while the layer holds a port, open or only partly set up; else 0. */
int SerialPortHeld(void);

/* Makes every diagnostic line reach standard output as it is printed,
 * also when that is a pipe or a file, where stdio would hold it back.
 * Called once at start, before the first line. */
void UseImmediateOutput(void);

#endif
