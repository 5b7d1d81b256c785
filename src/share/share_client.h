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

/* ShareAttach, then watching the holder's reports: 1, or 0 (nobody
 * serves port).  Prints "Sharing <port> with <program> (process <pid>)\n"
 * from the greeting. */
int ShareAttachWatching(const char *port, long waitMs);

/* One command's text (its LF last) through the holder: the same bytes on
 * the wire.  0, or -1 when the holder is gone.  The reply is left to be
 * heard with the pushed lines. */
int ShareCommand(const char *text);

/* The port of the last attachment, as it was named (kept after it ends). */
const char *ShareAttachedPort(void);

/* 1 while attached. */
int ShareAttached(void);

/* The descriptor of the connection to the holder, which an event loop can
 * watch for its pushed lines; -1 while not attached, or where the
 * endpoint gives none (EndpointDescriptor). */
int ShareHolderDescriptor(void);

/* Sends one line (its LF added).  0, or -1 when the holder is gone. */
int ShareSay(const char *line);

/* Waits up to waitMs for the holder's next line, into line (size bytes,
 * no LF).  1 with a line, 0 when none came, -1 when the holder is gone
 * (the attachment then ends). */
int ShareHear(char *line, int size, long waitMs);

/* Ends the attachment. */
void ShareDetach(void);

#endif
