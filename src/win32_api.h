/*
 * win32_api.h -- the one place that picks the Win32 comm API: the
 * platform's own on Windows, the project's termios-backed one elsewhere.
 */
#ifndef ONDIVOX_WIN32_API_H
#define ONDIVOX_WIN32_API_H

#ifdef _WIN32
#include <windows.h>
#else
#include "win32/comm_api.h"
#endif

#endif
