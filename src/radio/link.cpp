/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * link.cpp -- the link's use of the serial layer: reading lines, opening
 * the chosen port, and reopening a port whose line was lost.
 */
#include "radio.h"

#include "port.h"

#include <cstdio>
#include <cstring>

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

/* MODEMDEVICE may name VARI, which the next received line rewrites: the
 * lost port's name must be a copy of its own. */
static char portInUse[kPortNameSize];
/* Ticks to the next reopening try; -1 while no port is lost. */
static int reopenCountdown = -1;

int OpenPortInUse(void)
{
    if (MODEMDEVICE != portInUse) {
        int written = snprintf(portInUse, sizeof(portInUse), "%s", MODEMDEVICE);
        if (written < 0 || (size_t)written >= sizeof(portInUse)) {
            portInUse[0] = '\0';
        }
    }
    return IniRs232();
}

void StartReopening(void)
{
    reopenCountdown = portInUse[0] != '\0' ? kReopenTicks : -1;
}

int ReleaseLostLine(void)
{
    if (!SerialLineLost()) {
        return 0;
    }
    CloseRs232();
    portok = 0;
    /* The rest of a line from a receiver that is gone would spoil the first
     * line of the one that comes back. */
    ContadorI = 0;
    PrintDiagnostic("Radio lost at %s\n", portInUse);
    StartReopening();
    return 1;
}

int ReopenTick(void)
{
    if (reopenCountdown < 0) {
        return 0;
    }
    if (reopenCountdown > 0) {
        reopenCountdown--;
        return 0;
    }
    reopenCountdown = kReopenTicks;
    MODEMDEVICE = portInUse;
    /* A try that fails says nothing: the loss was said once. */
    FILE *output = diagnosticOutput;
    diagnosticOutput = NULL;
    int opened = IniRs232() == 0;
    diagnosticOutput = output;
    if (!opened) {
        CloseRs232();
        return 0;
    }
    PrintPortOpened();
    reopenCountdown = -1;
    portok = 1;
    return 1;
}

void StopReopening(void)
{
    reopenCountdown = -1;
}

int OpenChosenPort(const char *name)
{
    StopReopening();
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
    return OpenPortInUse();
}
