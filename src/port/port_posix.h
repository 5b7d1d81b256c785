/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * port_posix.h -- the POSIX layer's own state, for code that must look at
 * it (the layer itself and its tests).  Everything else goes through port.h.
 */
#ifndef ONDIVOX_PORT_POSIX_H
#define ONDIVOX_PORT_POSIX_H

#include <termios.h>

/* Descriptor of the held port, or -1 when the layer holds none. */
extern int fdrs232;

/* The settings applied at the last open, built from zero. */
extern struct termios newtermios;

#endif
