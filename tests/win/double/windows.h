/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * windows.h -- a test double of the platform header, for Linux builds of
 * the Win32 serial layer (src/port/port_win.cpp): the few communications types
 * and calls the layer uses, over termios (comm_termios.cpp), following the
 * documented behaviour of the Windows calls of the same names:
 *
 *   CreateFileA      "comN" (N = 1..9) and "\\.\COMN" (N = 1..256), any
 *                    case, open /dev/ttyS{N-1}, as Wine maps them.  A comm
 *                    port is always exclusive: while any handle holds it, a
 *                    second open fails with ERROR_ACCESS_DENIED (Wine lets
 *                    it through; Windows refuses it).  Other names fail
 *                    with ERROR_FILE_NOT_FOUND.  Synchronous I/O only.
 *   GetCommState     speed, data bits, parity, stop bits of the device.
 *   SetCommState     applies those four to a binary (raw) line; flow
 *                    control and the special characters stay as they are.
 *   SetCommTimeouts  the five time-outs that ReadFile and WriteFile honour.
 *   ReadFile         ends when the count is in, when more than
 *                    ReadIntervalTimeout ms pass between two bytes, or when
 *                    ReadTotalTimeoutMultiplier * count +
 *                    ReadTotalTimeoutConstant ms have passed; zero turns a
 *                    limit off.  A time-out is success; a hung-up line
 *                    fails the read.
 *   WriteFile        ends when all bytes are written or after
 *                    WriteTotalTimeoutMultiplier * count +
 *                    WriteTotalTimeoutConstant ms (success either way).
 *   ClearCommError   the bytes waiting in the input and output queues
 *                    (lpStat may be null; no line errors are recorded);
 *                    fails on a line that hung up.
 *   Sleep            waits that many milliseconds.
 *   CloseHandle      releases the port; a stale or foreign handle fails
 *                    with ERROR_INVALID_HANDLE and touches nothing.
 *
 * Handle values are reused after a close, as on Windows, so a stale
 * handle can name a newer port: callers must forget handles they close.
 * Only the layer's tests and the Linux build of ondivox-win use it.
 */
#ifndef ONDIVOX_TESTS_WINDOWS_H_DOUBLE
#define ONDIVOX_TESTS_WINDOWS_H_DOUBLE

#include <stddef.h>
#include <stdint.h>

typedef void *HANDLE;
typedef uint32_t DWORD; /* 32 bits, as on Windows */
typedef int BOOL;
typedef unsigned char BYTE;
typedef const char *LPCSTR;
typedef void *LPVOID;
typedef const void *LPCVOID;
typedef DWORD *LPDWORD;
struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES *LPSECURITY_ATTRIBUTES;
struct OVERLAPPED;
typedef OVERLAPPED *LPOVERLAPPED;

/* Only the line settings; the driver keeps everything else. */
typedef struct _DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
} DCB, *LPDCB;

typedef struct _COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
} COMMTIMEOUTS, *LPCOMMTIMEOUTS;

/* The queue counts only; the hold reasons are not recorded. */
typedef struct _COMSTAT {
    DWORD flags;
    DWORD cbInQue;
    DWORD cbOutQue;
} COMSTAT, *LPCOMSTAT;

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

const DWORD GENERIC_READ = 0x80000000u;
const DWORD GENERIC_WRITE = 0x40000000u;
const DWORD OPEN_EXISTING = 3;

const DWORD CBR_9600 = 9600;
const BYTE NOPARITY = 0;
const BYTE ODDPARITY = 1;
const BYTE EVENPARITY = 2;
const BYTE ONESTOPBIT = 0;
const BYTE TWOSTOPBITS = 2;

const DWORD ERROR_INVALID_FUNCTION = 1;
const DWORD ERROR_FILE_NOT_FOUND = 2;
const DWORD ERROR_ACCESS_DENIED = 5;
const DWORD ERROR_INVALID_HANDLE = 6;
const DWORD ERROR_GEN_FAILURE = 31;
const DWORD ERROR_INVALID_PARAMETER = 87;

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags, HANDLE templateFile);
BOOL GetCommState(HANDLE port, LPDCB dcb);
BOOL SetCommState(HANDLE port, LPDCB dcb);
BOOL SetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts);
BOOL ReadFile(HANDLE port, LPVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE port, LPCVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped);
BOOL ClearCommError(HANDLE port, LPDWORD errors, LPCOMSTAT status);
BOOL CloseHandle(HANDLE handle);
void Sleep(DWORD milliseconds);
DWORD GetLastError(void);

#endif
