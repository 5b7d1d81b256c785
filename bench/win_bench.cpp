/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * win_bench.cpp -- how long one run of reads of ondivox-win holds the
 * window: its reads wait for the port's read time-out (52 ms for one
 * byte) where the POSIX reads return at once.  The Linux build of the
 * Win32 layer opens "com1" as /dev/ttyS0, so this runs only inside
 * scripts/sandbox, with a simulated receiver linked there.
 */
#include "port.h"
#include "radio.h"
#include "radiosim.h"
#include "sandbox_guard.h"

#include <benchmark/benchmark.h>

#include <stdio.h>

#include <chrono>
#include <thread>

static radiosim::Receiver *receiver = NULL;

/* What the poll does on a reading tick, without the displays. */
static void RunOfReads()
{
    int budget = kRunByteLimit;
    while (ReadLine(kPollFraming, &budget)) {
        analizarIN();
    }
}

static void RunOfReadsSilent(benchmark::State &state)
{
    for (auto _ : state) {
        RunOfReads();
    }
}
BENCHMARK(RunOfReadsSilent)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

static void RunOfReadsOneReport(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        receiver->Send("Frecuencia=1017\r\n");
        receiver->WaitUntilSent(1000);
        /* A pty hands bytes over on a kernel work queue: let them land. */
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        state.ResumeTiming();
        RunOfReads();
    }
}
BENCHMARK(RunOfReadsOneReport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    testsupport::RequireSandbox();
    radiosim::Behaviour quiet;
    quiet.answerProbe = false;
    quiet.reportOnChange = false;
    radiosim::Receiver simulated(quiet);
    if (simulated.Start() != 0 || testsupport::LinkCandidate("/dev/ttyS0", simulated.Path()) != 0) {
        fputs("win_bench: cannot set up the receiver\n", stderr);
        return 1;
    }
    receiver = &simulated;
    MODEMDEVICE = "com1";
    if (IniRs232() != 0) {
        fputs("win_bench: com1 did not open\n", stderr);
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    CloseRs232();
    testsupport::UnlinkCandidates();
    return 0;
}
