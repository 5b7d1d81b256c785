/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * floor_port_posix.cpp -- the floor's port on a descriptor.
 */
#include "floor_port.h"

#include <fcntl.h>
#include <unistd.h>

static int port = -1;

bool FloorHoldPort(const char *name)
{
    port = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    return port >= 0;
}

void FloorSendByte(void)
{
    ssize_t written = write(port, "+", 1);
    (void)written;
}
