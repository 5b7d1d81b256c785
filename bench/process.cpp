/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * process.cpp -- see process.h.
 */
#include "process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

// Runs a program as a child process and reads its cost from /proc. Start forks and execs, with
// standard output on a pipe if asked; OutputOf reads that pipe until it ends or time runs out, and
// End stops the process, reaps it and closes the pipe. The CPU readers give running totals, so a
// caller measures a span by reading twice and subtracting.
double MillisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void SleepMs(double ms)
{
    std::this_thread::sleep_for(std::chrono::microseconds((long long)(ms * 1000)));
}

double ProcessCpuMs(pid_t pid)
{
    std::ifstream in(("/proc/" + std::to_string(pid) + "/stat").c_str());
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name in parentheses may itself hold spaces or a ")", so fields are counted from the last
    // one: "7 (a) b) S 1" goes on at "S", field 3.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    /* Fields 3 to 13 come before utime (14) and stime (15). */
    for (int i = 3; i <= 13; i++) {
        fields >> field;
    }
    fields >> utime >> stime;
    return (double)(utime + stime) * 1000.0 / (double)sysconf(_SC_CLK_TCK);
}

double ProcessRuntimeMs(pid_t pid)
{
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    double total = 0;
    DIR *dir = opendir(tasks.c_str());
    if (dir == NULL) {
        return 0;
    }
    while (struct dirent *entry = readdir(dir)) {
        std::ifstream in((tasks + "/" + entry->d_name + "/schedstat").c_str());
        unsigned long long ns = 0;
        // Skips "." and ".."; a thread that has ended since the listing fails to open and adds
        // nothing.
        if (entry->d_name[0] != '.' && in >> ns) {
            total += (double)ns / 1e6;
        }
    }
    closedir(dir);
    return total;
}

long ProcessStatusKb(pid_t pid, const char *key)
{
    std::ifstream in(("/proc/" + std::to_string(pid) + "/status").c_str());
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, strlen(key), key) == 0) {
            return atol(line.c_str() + strlen(key));
        }
    }
    return -1;
}

bool Child::Start(const std::vector<std::string> &argv, bool captureOutput)
{
    int pipeEnds[2] = {-1, -1};
    if (captureOutput && pipe(pipeEnds) != 0) {
        return false;
    }
    pid = fork();
    if (pid == 0) {
        int target = captureOutput ? pipeEnds[1] : open("/dev/null", O_WRONLY);
        dup2(target, 1);
        std::vector<char *> args;
        for (size_t i = 0; i < argv.size(); i++) {
            args.push_back(const_cast<char *>(argv[i].c_str()));
        }
        args.push_back(NULL);
        // No PATH search, so argv[0] must be a path. On failure the child exits with 127, although
        // Start has returned true.
        execv(args[0], &args[0]);
        _exit(127);
    }
    if (captureOutput) {
        // While the parent held this end open, OutputOf would never see the end of the output.
        close(pipeEnds[1]);
        output = pipeEnds[0];
    }
    return pid > 0;
}

void Child::End()
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        for (int i = 0; i < 200 && waitpid(pid, NULL, WNOHANG) == 0; i++) {
            SleepMs(10);
        }
        // If the loop has reaped the child, this returns -1 and not 0, so no SIGKILL goes to a pid
        // that is no longer ours.
        if (waitpid(pid, NULL, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, NULL, 0);
        }
        pid = -1;
    }
    if (output >= 0) {
        close(output);
        output = -1;
    }
}

std::string Child::OutputOf(int timeoutMs, Clock::time_point *ended)
{
    std::string text;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        struct pollfd p = {output, POLLIN, 0};
        // The short wait lets the deadline be checked while the program is silent.
        if (poll(&p, 1, 10) <= 0) {
            continue;
        }
        char buffer[256];
        ssize_t n = read(output, buffer, sizeof(buffer));
        *ended = Clock::now();
        if (n <= 0) {
            break;
        }
        text.append(buffer, (size_t)n);
    }
    return text;
}
