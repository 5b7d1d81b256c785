/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * endpoint_none.cpp -- a platform without an endpoint yet (Windows, until
 * its named pipe is written): nothing listens and nothing connects, so the
 * holder serves nobody and a held port is only busy.
 */
#include "endpoint.h"

#include <stdio.h>

int EndpointName(const char *port, char *name, int size)
{
    int written = snprintf(name, (size_t)size, "%s", port);
    return written >= 0 && written < size ? 0 : -1;
}

int EndpointListen(const char *)
{
    return -1;
}

void EndpointStopListening(int, const char *) {}

int EndpointAccept(int, int *sameUser)
{
    *sameUser = 0;
    return -1;
}

int EndpointConnect(const char *)
{
    return -1;
}

int EndpointRead(int, char *, int)
{
    return -1;
}

int EndpointWrite(int, const char *, int)
{
    return -1;
}

void EndpointClose(int) {}

int EndpointDescriptor(int)
{
    return -1;
}

void EndpointProgram(char *name, int size)
{
    if (size > 0) {
        name[0] = '\0';
    }
}

long EndpointProcessId(void)
{
    return 0;
}
