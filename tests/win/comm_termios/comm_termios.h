/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * comm_termios.h -- the rules of the termios-backed Win32 comm layer that
 * have no Windows counterpart to call: how a port name becomes a device
 * path, and how COMMTIMEOUTS become waits.  Separate so they can be tested
 * as tables.
 */
#ifndef ONDIVOX_WIN32_COMM_TERMIOS_H
#define ONDIVOX_WIN32_COMM_TERMIOS_H

#include "comm_api.h"

/* Writes the device of a comm port name into path: "comN" for N = 1..9 and
 * "\\.\COMN" for N = 1..256, in any case, become /dev/ttyS{N-1}.  Returns 0,
 * or -1 for any other name (no leading zeros, no suffix) or when path is
 * too small. */
int CommDevicePath(const char *name, char *path, size_t size);

/* Limits of one ReadFile; -1 means "no limit". */
struct ReadLimits {
    long long totalMs;     /* from the start of the call */
    long long intervalMs;  /* from the last byte received */
    bool endWithFirstByte; /* return as soon as any byte is in */
};
ReadLimits PlanRead(const COMMTIMEOUTS &timeouts, DWORD count);

/* Limit of one WriteFile in ms, or -1 for none. */
long long PlanWrite(const COMMTIMEOUTS &timeouts, DWORD count);

#endif
