/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * share_client.h -- a client of the holder of a port (share.h's other
 * side): ondivox-ctl attaches to it when the port it wants is held.  One
 * attachment at a time.
 */
#ifndef ONDIVOX_SHARE_CLIENT_H
#define ONDIVOX_SHARE_CLIENT_H

/* Attaches to the holder of port, if an Ondivox program serves it, and
 * reads its greeting into greeting (size bytes).  1 when attached, 0 when
 * nobody serves it (or the greeting does not come within waitMs). */
int ShareAttach(const char *port, char *greeting, int size, long waitMs);

/* 1 while attached. */
int ShareAttached(void);

/* Sends one line (its LF added).  0, or -1 when the holder is gone. */
int ShareSay(const char *line);

/* Waits up to waitMs for the holder's next line, into line (size bytes,
 * no LF).  1 with a line, 0 when none came, -1 when the holder is gone
 * (the attachment then ends). */
int ShareHear(char *line, int size, long waitMs);

/* Ends the attachment. */
void ShareDetach(void);

#endif
