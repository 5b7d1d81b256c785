/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * floor_port_win.cpp -- the floor's port on a Win32 handle, opened as the
 * program opens its own.
 */
#include "floor_port.h"

#include <windows.h>

static HANDLE port = INVALID_HANDLE_VALUE;

bool FloorHoldPort(const char *name)
{
    port = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    return port != INVALID_HANDLE_VALUE;
}

void FloorSendByte(void)
{
    DWORD written = 0;
    WriteFile(port, "+", 1, &written, NULL);
}
