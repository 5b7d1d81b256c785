/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * protocol_bench.cpp -- what the receive path costs per byte, to set
 * against the 960 bytes a second that 9600 baud can bring: line assembly
 * and report parsing in memory, and the same behind the one-byte reads
 * on a pty.
 */
#include "port.h"
#include "port_posix.h"
#include "radio.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

/* About one second of a talkative receiver: reports in both forms. */
static std::string ReportStream()
{
    std::string stream;
    for (int i = 0; stream.size() < 960; i++) {
        stream +=
            "Canal=" + std::to_string(i % 211) + "\r\nFrecuencia=" + std::to_string(875 + i % 200) + "\r\n";
    }
    return stream;
}

static void AssembleLine(benchmark::State &state)
{
    const std::string stream = ReportStream();
    for (auto _ : state) {
        for (size_t i = 0; i < stream.size(); i++) {
            benchmark::DoNotOptimize(::AssembleLine(stream[i], kPollFraming));
        }
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)stream.size());
}
BENCHMARK(AssembleLine);

static void AssembleLineAndAnalizarIN(benchmark::State &state)
{
    const std::string stream = ReportStream();
    for (auto _ : state) {
        for (size_t i = 0; i < stream.size(); i++) {
            if (::AssembleLine(stream[i], kPollFraming)) {
                analizarIN();
            }
        }
        benchmark::DoNotOptimize(frecuencia);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)stream.size());
}
BENCHMARK(AssembleLineAndAnalizarIN);

/* The serial layer holds the terminal end of a pty of our own, opened as
 * it opens a port; the bench writes to the other end. */
class PtyPort
{
public:
    PtyPort() : master(-1), terminal(-1)
    {
        char name[128];
        if (openpty(&master, &terminal, name, NULL, NULL) == 0) {
            path = name;
            MODEMDEVICE = path.c_str();
            opened = IniRs232() == 0;
        }
    }
    ~PtyPort()
    {
        CloseRs232();
        close(terminal);
        close(master);
    }

    /* Writes bytes and waits until all of them can be read: a pty hands
     * them over on a kernel work queue, not at once. */
    void Deliver(const std::string &bytes)
    {
        if (write(master, bytes.data(), bytes.size()) != (ssize_t)bytes.size()) {
            return;
        }
        int waiting = 0;
        while (ioctl(fdrs232, FIONREAD, &waiting) == 0 && waiting < (int)bytes.size()) {
            usleep(10);
        }
    }

    int master, terminal;
    std::string path;
    bool opened = false;
};

static void ReadLineOnPty(benchmark::State &state)
{
    PtyPort port;
    if (!port.opened) {
        state.SkipWithError("cannot open a pty");
        return;
    }
    const std::string stream = ReportStream();
    for (auto _ : state) {
        state.PauseTiming();
        port.Deliver(stream);
        state.ResumeTiming();
        int budget = kRunByteLimit;
        while (ReadLine(kPollFraming, &budget)) {
            analizarIN();
        }
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)stream.size());
}
BENCHMARK(ReadLineOnPty);

/* Every run of reads ends with one read that finds nothing. */
static void EmptyReadOnPty(benchmark::State &state)
{
    PtyPort port;
    if (!port.opened) {
        state.SkipWithError("cannot open a pty");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadSerialByte(Binput2));
    }
}
BENCHMARK(EmptyReadOnPty);

BENCHMARK_MAIN();
