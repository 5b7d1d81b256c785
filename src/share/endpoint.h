/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * endpoint.h -- the local endpoint that a port's holder serves it on: the
 * contract both platforms keep, chosen by the build (src/share/CMakeLists.txt):
 *   endpoint_posix.cpp  a Unix socket in the user's runtime folder
 *   endpoint_win.cpp    a named pipe
 *
 * Every operation returns at once: the holder polls them from its one
 * thread.  A handle is a small number the layer gives, -1 for none.
 */
#ifndef ONDIVOX_ENDPOINT_H
#define ONDIVOX_ENDPOINT_H

enum { kEndpointNameSize = 108 }; /* a Unix socket's path, its NUL included */

/* The endpoint's name for a port as the user names it, into name (size
 * bytes): the same for every name of the same device.  0, or -1 when it
 * does not fit. */
int EndpointName(const char *port, char *name, int size);

enum { kEndpointServedElsewhere = -2 };

/* Listens on name, taking it over from a holder that is gone.  The
 * listener's handle, or -1 (the user's folder is unsafe or cannot be
 * made, or the system refused), or kEndpointServedElsewhere: a live
 * holder of this user serves name already (a system that let the held
 * port open twice: Wine does). */
int EndpointListen(const char *name);

/* Stops listening and removes the name. */
void EndpointStopListening(int listener, const char *name);

/* A client waiting on the listener, or -1 for none.  *sameUser: 1 when
 * the client runs as this program's user, else 0 (it is to be refused). */
int EndpointAccept(int listener, int *sameUser);

/* Connects to the holder at name: the handle, or -1 when nobody serves
 * there (or one that runs as another user, where the system tells).  The
 * one wait of the contract: on Windows, up to half a second while a live
 * holder makes its next pipe instance. */
int EndpointConnect(const char *name);

/* Bytes read into buffer (at most size), 0 when none is waiting, -1 when
 * the other side is gone. */
int EndpointRead(int handle, char *buffer, int size);

/* Bytes written from bytes (at most count; 0 when the other side's
 * queue is full), -1 when it is gone. */
int EndpointWrite(int handle, const char *bytes, int count);

void EndpointClose(int handle);

/* The system descriptor behind handle, which an event loop can watch for
 * input, or -1 where the platform has none to give (a named pipe's handle
 * is no descriptor): there the holder's tick alone serves it. */
int EndpointDescriptor(int handle);

/* This program's name and process id, as the holder's greeting gives them. */
void EndpointProgram(char *name, int size);
long EndpointProcessId(void);

#endif
