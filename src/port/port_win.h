/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * port_win.h -- the Win32 layer's own state and its two calls that take a
 * handle, for code that must look at them (the layer itself and its
 * tests).  Everything else goes through port.h.
 */
#ifndef ONDIVOX_PORT_WIN_H
#define ONDIVOX_PORT_WIN_H

#include <windows.h>

/* Handle of the port: 0 at start, INVALID_HANDLE_VALUE after a failed
 * open and whenever the layer has let go of the port. */
extern HANDLE hSerial;

/* The settings read back and applied at the last open. */
extern DCB dcbSerialParams;

/* The time-outs set at every open. */
extern COMMTIMEOUTS time_out;

/* One WriteFile of count bytes.  Prints "Error mandado Bytes %lu   \n"
 * when it fails.  Always 1. */
int WriteSerie(void *port, const char *bytes, int count);

/* One ReadFile of up to count bytes, ended by the port's time-outs.
 * 1 when at least one byte came, -2 when none did, -1 when ReadFile
 * failed (then "Error leyendo Bytes %lu \n" is printed).  Not a count. */
int ReadSerie(void *port, char *buffer, int count);

#endif
