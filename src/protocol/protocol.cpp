/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * protocol.cpp -- the line protocol over the link state, without I/O:
 * line framing, report parsing, the display and command texts, the
 * channel step and the poll's count-down.
 */
#include "protocol.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char kVolumeUp[] = "volume+\n";
const char kVolumeDown[] = "volume-\n";
const char kSearchUp[] = "buscar+\n";
const char kSearchDown[] = "buscar-\n";
const char kVolumeZero[] = "volume=0\n";

static const char kChannelPrefix[] = "Canal=";
static const char kFrequencyPrefix[] = "Frecuencia=";

/* A line too long for Binput is dropped whole, up to and including its LF:
 * ContadorI == kTextSize marks "dropping", so nothing beyond Binput is
 * ever written and the line after it starts clean. */
int AssembleLine(char byte, LineFraming framing)
{
    if (byte != '\n') {
        if (ContadorI < kTextSize - 1) {
            Binput[ContadorI++] = byte;
        } else {
            ContadorI = kTextSize;
        }
        return 0;
    }
    if (ContadorI >= kTextSize) {
        ContadorI = 0;
        return 0;
    }
    Binput[ContadorI++] = byte;
    int end = ContadorI - 1;
    /* Only a real CR goes: a report ending in a bare LF keeps its last character. */
    if (framing == kPollFraming && end > 0 && Binput[end - 1] == '\r') {
        end--;
    }
    Binput[end] = '\0';
    ContadorI = 0;
    memcpy(VARI, Binput, (size_t)end + 1);
    return 1;
}

/* Copies at most kValueChars characters after the prefix; the bytes of
 * Binput2 after them are never written, so the value field always ends
 * there. */
static int ReportValue(size_t prefixLength)
{
    const char *value = VARI + prefixLength;
    size_t length = 0;
    while (length < kValueChars && value[length] != '\0') {
        length++;
    }
    memset(Binput2, 0, kValueChars);
    memcpy(Binput2, value, length);
    return atoi(Binput2);
}

int ParseReport(void)
{
    if (strncmp(VARI, kChannelPrefix, sizeof(kChannelPrefix) - 1) == 0) {
        canal = ReportValue(sizeof(kChannelPrefix) - 1);
        return kChannelReport;
    }
    if (strncmp(VARI, kFrequencyPrefix, sizeof(kFrequencyPrefix) - 1) == 0) {
        frecuencia = ReportValue(sizeof(kFrequencyPrefix) - 1);
        return kFrequencyReport;
    }
    return kNoReport;
}

void analizarIN(void)
{
    ParseReport();
}

void FormatChannelText(void)
{
    snprintf(VARI, sizeof(VARI), "%d", canal);
}

void FormatFrequencyText(void)
{
    frecu = (float)frecuencia / 10.0f;
    snprintf(VARI, sizeof(VARI), "%.1f", frecu);
}

void FormatChannelCommand(void)
{
    snprintf(VARI, sizeof(VARI), "ncanal=%d\n", canal);
}

void StepChannelUp(void)
{
    if (canal < kChannelMax) {
        canal++;
    }
    FormatChannelCommand();
}

void StepChannelDown(void)
{
    if (canal > 0) {
        canal--;
    }
    FormatChannelCommand();
}

int PollTick(void)
{
    /* Falls for as long as no port is open; stops at INT_MIN instead of wrapping. */
    if (tiempo2 > INT_MIN) {
        tiempo2--;
    }
    if (portok == 1 && tiempo2 < 0) {
        tiempo2 = kPollReload;
        return 1;
    }
    return 0;
}
