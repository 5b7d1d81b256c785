/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * port_win.cpp -- the serial-port layer on the Win32 comm functions
 * (ondivox-win).
 *
 * The port is opened for synchronous I/O; its time-outs, not a
 * non-blocking mode, bound every read and write: a one-byte read that
 * finds nothing returns after 50 + 2 ms.
 */
#include "port.h"
#include "port_win.h"

#include <stdio.h>
#include <string.h>

const char *MODEMDEVICE = NULL;

HANDLE hSerial = 0;
DCB dcbSerialParams;
COMMTIMEOUTS time_out;

/* Ports from 10 up exist only in the device namespace. */
const char *const myport[] = {"com1", "com2", "com3", "com4", "com5", "com6",
                              "com7", "com8", "com9", "\\\\.\\COM10", "\\\\.\\COM11"};
const int myportCount = sizeof(myport) / sizeof(myport[0]);

const char *const portListNames[kPortListSize] = {"com1", "com2", "com3", "com4", "com5", "com6"};

int IniRs232(void)
{
    /* Share mode 0: nobody else may open the port while we hold it. */
    hSerial = CreateFileA(MODEMDEVICE, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (hSerial == INVALID_HANDLE_VALUE) {
        return -1;
    }

    /* Only the line settings change: flow control and the special
     * characters stay as the driver has them. */
    if (!GetCommState(hSerial, &dcbSerialParams)) {
        puts("Error get Status!!");
        return -1;
    }
    dcbSerialParams.BaudRate = CBR_9600;
    dcbSerialParams.ByteSize = 8;
    dcbSerialParams.StopBits = ONESTOPBIT;
    dcbSerialParams.Parity = NOPARITY;
    if (!SetCommState(hSerial, &dcbSerialParams)) {
        CloseHandle(hSerial);
        /* Forget the handle: Windows reuses handle values, and a later
         * close or write must not reach whatever gets this one next. */
        hSerial = INVALID_HANDLE_VALUE;
        puts("Error get Status2!!");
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
        puts("Error SetCommTimeouts ");
    }

    printf("YES-- %s \n", MODEMDEVICE);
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
        printf("Error mandado Bytes %lu   \n", (unsigned long)written);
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
        printf("Error leyendo Bytes %lu \n", (unsigned long)got);
        return -1;
    }
    if (got == 0) {
        return -2;
    }
    return 1;
}

int ReadSerialByte(char *cell)
{
    return ReadSerie(hSerial, cell, 1);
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
