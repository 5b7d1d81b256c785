/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * discovery.cpp -- the search for the receiver: the probe on each
 * candidate of myport in turn.
 */
#include "radio.h"

#include "port.h"

#include <chrono>
#include <cstring>
#include <thread>

static const char kProbePreamble[] = "\n\n";
static const char kProbe[] = "RADIO1=\n";
static const char kAnswer[] = "OK";

static void SleepMilliseconds(unsigned long ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void (*SearchPortSleep)(unsigned long ms) = SleepMilliseconds;
void (*SearchPortOpenFailed)(void) = NULL;
int (*SearchPortHeldElsewhere)(void) = NULL;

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
        if (opened && SearchPortHeldElsewhere != NULL && SearchPortHeldElsewhere()) {
            CloseRs232();
            serialOpenFailure = kOpenBusy;
            opened = 0;
        }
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
