/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * floor_port.h -- the floor's port: held open from start to end, as the
 * program holds its own, and one byte written to it per click.  One
 * implementation per platform, chosen by the build.
 */
#ifndef ONDIVOX_FLOOR_PORT_H
#define ONDIVOX_FLOOR_PORT_H

/* Opens the port by name (a pty path; "com1" on Windows).  false when it
 * cannot be opened. */
bool FloorHoldPort(const char *name);

/* One byte to the held port; lost when none is held, like a command with
 * no port open. */
void FloorSendByte(void);

#endif
