/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * link.cpp -- the process-wide link state, and the link's own use of the
 * serial layer: reading lines and opening the chosen port.
 */
#include "radio.h"

#include "port.h"

#include <cstring>

char VARI[kTextSize];
char Binput[kTextSize];
char Binput2[kCellSize];
int ContadorI = 0;
int canal = 0;
int frecuencia = 0;
float frecu = 0.0f;
unsigned char portok = 0;
int tiempo2 = kPollReload;

int ReadLine(LineFraming framing, int *budget)
{
    while (*budget > 0) {
        if (ReadSerialByte(Binput2) <= 0) {
            return 0;
        }
        --*budget;
        if (AssembleLine(Binput2[0], framing)) {
            return 1;
        }
    }
    return 0;
}

int OpenChosenPort(const char *name)
{
    if (SerialPortHeld()) {
        CloseRs232();
    }
    size_t length = strlen(name);
    MODEMDEVICE = VARI;
    if (length >= sizeof(VARI)) {
        /* Refused like a port that does not open; VARI keeps what fits so
         * the failure line still says which name it was. */
        memcpy(VARI, name, sizeof(VARI) - 1);
        VARI[sizeof(VARI) - 1] = '\0';
        return -1;
    }
    memcpy(VARI, name, length + 1);
    return IniRs232();
}
