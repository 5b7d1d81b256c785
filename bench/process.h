/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * process.h -- the program under measurement as a process: started and
 * ended by its pid, its output read as it arrives, its CPU time and memory
 * read from /proc.
 */
#ifndef ONDIVOX_BENCH_PROCESS_H
#define ONDIVOX_BENCH_PROCESS_H

#include "radiosim.h"

#include <sys/types.h>

#include <string>
#include <vector>

typedef radiosim::Clock Clock;

double MillisecondsBetween(Clock::time_point from, Clock::time_point to);
void SleepMs(double ms);

/* utime + stime of all a process's threads, in milliseconds (10 ms ticks). */
double ProcessCpuMs(pid_t pid);

/* Time on a processor of all a process's threads, in milliseconds: the
 * scheduler's nanoseconds, finer than the ticks of utime. */
double ProcessRuntimeMs(pid_t pid);

/* A "Key:" line of /proc/PID/status in kB, or -1. */
long ProcessStatusKb(pid_t pid, const char *key);

class Child
{
public:
    Child() : pid(-1), output(-1) {}
    ~Child() { End(); }

    /* captureOutput: its standard output comes to output, else it goes
     * to /dev/null with the diagnostic lines it carries. */
    bool Start(const std::vector<std::string> &argv, bool captureOutput);
    void End();

    /* Waits up to timeoutMs for the output to end; what it printed, and
     * when the last of it came in *ended. */
    std::string OutputOf(int timeoutMs, Clock::time_point *ended);

    pid_t pid;
    int output;
};

#endif
