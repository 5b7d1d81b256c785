/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * port_win.cpp -- the serial-port layer on the Win32 comm functions
 * (ondivox-win).
 *
 * The port is opened for synchronous I/O; its time-outs, not a
 * non-blocking mode, bound every read and write: a one-byte read that
 * finds nothing returns after 50 + 2 ms.
 */
#include "port_win.h"
#include "port.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

const char *MODEMDEVICE = NULL;

HANDLE hSerial = 0;
DCB dcbSerialParams;
COMMTIMEOUTS time_out;
int serialOpenFailure = kOpenSucceeded;
/* 1 once a read or write on the held port failed: the port is gone
 * (unplugged).  A time-out is no failure. */
static int ioFailed = 0;

/* Ports from 10 up exist only in the device namespace. */
const char *const myport[] = {"com1", "com2", "com3", "com4",         "com5",        "com6",
                              "com7", "com8", "com9", "\\\\.\\COM10", "\\\\.\\COM11"};
const int myportCount = sizeof(myport) / sizeof(myport[0]);

const char *const portListNames[kPortListSize] = {"com1", "com2", "com3", "com4", "com5", "com6"};

/* A port that another program holds answers "access denied". */
static int OpenFailureOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
        return kOpenMissing;
    case ERROR_ACCESS_DENIED:
        return kOpenBusy;
    default:
        return kOpenOtherError;
    }
}

int IniRs232(void)
{
    serialOpenFailure = kOpenSucceeded;
    ioFailed = 0;
    /* Share mode 0: nobody else may open the port while we hold it. */
    hSerial = CreateFileA(MODEMDEVICE, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (hSerial == INVALID_HANDLE_VALUE) {
        serialOpenFailure = OpenFailureOf(GetLastError());
        if (serialOpenFailure == kOpenBusy) {
            /* Windows does not say which program holds a comm port. */
            PrintPortBusy(NULL, 0);
        }
        return -1;
    }

    /* Only the line settings change: flow control and the special
     * characters stay as the driver has them. */
    if (!GetCommState(hSerial, &dcbSerialParams)) {
        serialOpenFailure = kOpenNotSerial;
        PrintDiagnostic("Error get Status!!\n");
        return -1;
    }
    dcbSerialParams.BaudRate = CBR_9600;
    dcbSerialParams.ByteSize = 8;
    dcbSerialParams.StopBits = ONESTOPBIT;
    dcbSerialParams.Parity = NOPARITY;
    if (!SetCommState(hSerial, &dcbSerialParams)) {
        serialOpenFailure = kOpenNotSerial;
        CloseHandle(hSerial);
        /* Forget the handle: Windows reuses handle values, and a later
         * close or write must not reach whatever gets this one next. */
        hSerial = INVALID_HANDLE_VALUE;
        PrintDiagnostic("Error get Status2!!\n");
        return -1;
    }

    /* A one-byte read returns at once with a waiting byte, else after
     * 52 ms; a gap of 20 ms ends a longer read. */
    time_out.ReadIntervalTimeout = 20;
    time_out.ReadTotalTimeoutMultiplier = 2;
    time_out.ReadTotalTimeoutConstant = 50;
    time_out.WriteTotalTimeoutMultiplier = 2;
    time_out.WriteTotalTimeoutConstant = 50;
    if (!SetCommTimeouts(hSerial, &time_out)) {
        PrintDiagnostic("Error SetCommTimeouts \n");
    }

    PrintPortOpened();
    return 0;
}

int CloseRs232(void)
{
    if (SerialPortHeld()) {
        CloseHandle(hSerial);
    }
    hSerial = INVALID_HANDLE_VALUE;
    return 0;
}

int WriteSerie(void *port, const char *bytes, int count)
{
    DWORD written = 0;
    if (!WriteFile((HANDLE)port, bytes, (DWORD)count, &written, NULL)) {
        PrintDiagnostic("Error mandado Bytes %lu   \n", (unsigned long)written);
        if (port == hSerial && SerialPortHeld()) {
            ioFailed = 1;
        }
    }
    return 1;
}

int PrintSerial(const char *text)
{
    return WriteSerie(hSerial, text, (int)strlen(text));
}

int ReadSerie(void *port, char *buffer, int count)
{
    DWORD got = 0;
    if (!ReadFile((HANDLE)port, buffer, (DWORD)count, &got, NULL)) {
        PrintDiagnostic("Error leyendo Bytes %lu \n", (unsigned long)got);
        return -1;
    }
    if (got == 0) {
        return -2;
    }
    return 1;
}

int ReadSerialByte(char *cell)
{
    int result = ReadSerie(hSerial, cell, 1);
    if (result == -1 && SerialPortHeld()) {
        ioFailed = 1;
    }
    return result;
}

/* A removed USB port fails ClearCommError as it fails reads and writes;
 * under Wine a hung-up line fails it too, while its reads only time out.
 * A silent line passes.  (The line errors it clears are read nowhere.) */
int SerialLineLost(void)
{
    if (!SerialPortHeld()) {
        return 0;
    }
    DWORD errors = 0;
    return ioFailed || !ClearCommError(hSerial, &errors, NULL);
}

void SerialWaitForInput(const int *, int, int ms)
{
    /* The port's read already waited for its time-out, and a named pipe
     * has nothing to wait on: a pause short enough for a client's reply. */
    const int kPauseMs = 2;
    Sleep((DWORD)(ms < kPauseMs ? ms : kPauseMs));
}

/* com1..com9 open as they stand; from com10 up only the device namespace
 * has them.  Any other name (\\.\COMn already, or a device of another
 * kind) is passed on as typed. */
int SerialPortPath(const char *typed, char *path, int size)
{
    size_t length = strlen(typed);
    const char *digits = typed + (length > 3 ? 3 : length);
    size_t digitCount = strspn(digits, "0123456789");
    int comName = length > 3 && tolower((unsigned char)typed[0]) == 'c' &&
                  tolower((unsigned char)typed[1]) == 'o' && tolower((unsigned char)typed[2]) == 'm' &&
                  digitCount > 0 && digitCount <= 3 && digits[digitCount] == '\0';
    int written;
    if (comName && atoi(digits) >= 10) {
        written = snprintf(path, (size_t)size, "\\\\.\\COM%d", atoi(digits));
    } else {
        written = snprintf(path, (size_t)size, "%s", typed);
    }
    return written >= 0 && written < size ? 0 : -1;
}

int SerialPortHeld(void)
{
    return hSerial != 0 && hSerial != INVALID_HANDLE_VALUE;
}

void UseImmediateOutput(void)
{
    /* Microsoft's C runtime takes _IOLBF for full buffering: a redirected
     * log would fill only at exit, and stay empty if the program is
     * killed.  Unbuffered, each printf and puts is written at once. */
    setvbuf(stdout, NULL, _IONBF, 0);
}
