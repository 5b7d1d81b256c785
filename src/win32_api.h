/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * win32_api.h -- the one place that picks the Win32 comm API: the
 * platform's own on Windows; elsewhere the tests' stand-in over termios
 * (tests/win/comm_termios/), on the include path of the builds that link it.
 */
#ifndef ONDIVOX_WIN32_API_H
#define ONDIVOX_WIN32_API_H

#ifdef _WIN32
#include <windows.h>
#else
#include "comm_api.h"
#endif

#endif
