/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * radio.cpp -- link state, line protocol, poll count-down, discovery, the
 * reopening of a lost port.
 */
#include "radio.h"

#include "port.h"

#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

char VARI[kTextSize];
char Binput[kTextSize];
char Binput2[kCellSize];
int ContadorI = 0;
int canal = 0;
int frecuencia = 0;
float frecu = 0.0f;
unsigned char portok = 0;
int tiempo2 = kPollReload;

const char kVolumeUp[] = "volume+\n";
const char kVolumeDown[] = "volume-\n";
const char kSearchUp[] = "buscar+\n";
const char kSearchDown[] = "buscar-\n";
const char kVolumeZero[] = "volume=0\n";

static const char kChannelPrefix[] = "Canal=";
static const char kFrequencyPrefix[] = "Frecuencia=";
static const char kProbePreamble[] = "\n\n";
static const char kProbe[] = "RADIO1=\n";
static const char kAnswer[] = "OK";

static void SleepMilliseconds(unsigned long ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void (*SearchPortSleep)(unsigned long ms) = SleepMilliseconds;
void (*SearchPortOpenFailed)(void) = NULL;

FILE *diagnosticOutput = stdout;

void PrintDiagnostic(const char *format, ...)
{
    if (diagnosticOutput == NULL) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    vfprintf(diagnosticOutput, format, arguments);
    va_end(arguments);
}

void PrintPortOpened(void)
{
    PrintDiagnostic("YES-- %s \n", MODEMDEVICE);
}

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

/* Copies at most four characters after the prefix; bytes 4..9 of Binput2
 * are never written, so the value field always ends there. */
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
    reopenCountdown = portInUse[0] != '\0' ? kReopenTicks : -1;
    return 1;
}

int ReopeningLostPort(void)
{
    return reopenCountdown >= 0;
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

/* After the probe, listens for kProbePasses passes of 200 ms.  Lines that
 * are not the answer (echo, reports, noise) are passed over.  A pass also
 * ends after kRunByteLimit bytes, so a device that never stops sending
 * cannot hold start-up for ever. */
int ProbeAnswered(void)
{
    SearchPortSleep(1000);
    PrintSerial(kProbePreamble);
    SearchPortSleep(100);
    PrintSerial(kProbe);
    SearchPortSleep(100);
    ContadorI = 0;
    for (int pass = 0; pass < kProbePasses; pass++) {
        SearchPortSleep(200);
        int budget = kRunByteLimit;
        while (ReadLine(kDiscoveryFraming, &budget)) {
            if (strncmp(VARI, kAnswer, sizeof(kAnswer) - 1) == 0) {
                return 1;
            }
        }
    }
    return 0;
}

int SearchPort(void)
{
    PrintDiagnostic("Search serial\n");
    for (int i = 0; i < myportCount; i++) {
        MODEMDEVICE = myport[i];
        int opened = IniRs232() == 0;
        if (!opened && SearchPortOpenFailed != NULL) {
            SearchPortOpenFailed();
        }
        if (opened && ProbeAnswered()) {
            PrintDiagnostic("Radio found at %s\n", MODEMDEVICE);
            CloseRs232();
            return i;
        }
        CloseRs232();
    }
    PrintDiagnostic("Radio no found \n");
    return -1;
}
