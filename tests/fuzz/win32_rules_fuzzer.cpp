/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * win32_rules_fuzzer.cpp -- libFuzzer target for the parts of the Linux
 * Win32 comm layer that need no device and no clock: how COMMTIMEOUTS
 * become the limits of one ReadFile or WriteFile (PlanRead, PlanWrite),
 * and how a port name becomes a device path (CommDevicePath).
 *
 * The waits themselves (ReadFile's poll loop, and so ReadSerie's results
 * over arrival patterns) run on the real clock against a real descriptor
 * that only a comN name opens, so they are not fuzzed here.
 *
 * Input (FuzzedDataProvider): from the end, the five time-outs, the read
 * and the write byte counts (32 bits each) and the path buffer's size
 * (0..40); the rest, from the front, is the port name.
 */
#include "comm_termios.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Require(bool holds, const char *what)
{
    if (!holds) {
        fprintf(stderr, "invariant broken: %s\n", what);
        abort();
    }
}

/* ---- reference model, from the documented COMMTIMEOUTS rules ---- */

long long ModelTotal(DWORD multiplier, DWORD count, DWORD constant)
{
    if (multiplier == 0 && constant == 0) {
        return -1;
    }
    unsigned __int128 total = (unsigned __int128)multiplier * count + constant;
    return total > (unsigned __int128)LLONG_MAX ? LLONG_MAX : (long long)total;
}

void CheckRead(const COMMTIMEOUTS &t, DWORD count)
{
    ReadLimits limits = PlanRead(t, count);
    if (t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
        t.ReadTotalTimeoutConstant == 0) {
        Require(limits.totalMs == 0 && !limits.endWithFirstByte, "MAXDWORD/0/0 returns at once");
        return;
    }
    if (t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == MAXDWORD &&
        t.ReadTotalTimeoutConstant != 0 && t.ReadTotalTimeoutConstant != MAXDWORD) {
        Require(limits.endWithFirstByte && limits.totalMs == t.ReadTotalTimeoutConstant && limits.intervalMs == -1,
                "MAXDWORD/MAXDWORD/c waits c for the first byte");
        return;
    }
    Require(!limits.endWithFirstByte, "only MAXDWORD/MAXDWORD/c ends with the first byte");
    Require(limits.totalMs == ModelTotal(t.ReadTotalTimeoutMultiplier, count, t.ReadTotalTimeoutConstant),
            "the total read limit is multiplier * count + constant");
    Require(limits.intervalMs == (t.ReadIntervalTimeout == 0 ? -1 : (long long)t.ReadIntervalTimeout),
            "the interval limit is the interval time-out, 0 for none");
}

void CheckWrite(const COMMTIMEOUTS &t, DWORD count)
{
    Require(PlanWrite(t, count) == ModelTotal(t.WriteTotalTimeoutMultiplier, count, t.WriteTotalTimeoutConstant),
            "the write limit is multiplier * count + constant, 0/0 for none");
}

bool IsAllDigits(const std::string &text)
{
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return !text.empty();
}

bool StartsWithIgnoringCase(const std::string &text, const std::string &prefix)
{
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); i++) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = (char)(c - 'A' + 'a');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

// The port number a name designates, or -1.
int ModelPortNumber(const std::string &name)
{
    static const std::string kDeviceNamespace = "\\\\.\\";
    std::string digits;
    int limit;
    if (name.compare(0, kDeviceNamespace.size(), kDeviceNamespace) == 0 &&
        StartsWithIgnoringCase(name.substr(kDeviceNamespace.size()), "com")) {
        digits = name.substr(kDeviceNamespace.size() + 3);
        limit = 256;
    } else if (StartsWithIgnoringCase(name, "com")) {
        digits = name.substr(3);
        limit = 9;
    } else {
        return -1;
    }
    if (!IsAllDigits(digits) || digits[0] == '0' || digits.size() > 3) {
        return -1;
    }
    int number = atoi(digits.c_str());
    return number <= limit ? number : -1;
}

void CheckDevicePath(const std::string &name, size_t size)
{
    // Exactly size bytes, so AddressSanitizer sees any write past them.
    std::vector<char> path(size);
    char *buffer = size > 0 ? path.data() : NULL;
    int result = CommDevicePath(name.c_str(), buffer, size);
    int number = ModelPortNumber(name.substr(0, name.find('\0')));
    std::string expected = number > 0 ? "/dev/ttyS" + std::to_string(number - 1) : "";
    bool fits = number > 0 && expected.size() < size;
    Require(result == (fits ? 0 : -1), "a name maps exactly when it designates a port and its path fits");
    if (fits) {
        Require(expected == std::string(buffer), "comN and \\\\.\\COMN become /dev/ttyS{N-1}");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    COMMTIMEOUTS t;
    t.ReadIntervalTimeout = in.ConsumeIntegral<DWORD>();
    t.ReadTotalTimeoutMultiplier = in.ConsumeIntegral<DWORD>();
    t.ReadTotalTimeoutConstant = in.ConsumeIntegral<DWORD>();
    t.WriteTotalTimeoutMultiplier = in.ConsumeIntegral<DWORD>();
    t.WriteTotalTimeoutConstant = in.ConsumeIntegral<DWORD>();
    const DWORD readCount = in.ConsumeIntegral<DWORD>();
    const DWORD writeCount = in.ConsumeIntegral<DWORD>();
    const size_t pathSize = in.ConsumeIntegralInRange<size_t>(0, 40);
    const std::string name = in.ConsumeRemainingBytesAsString();

    CheckRead(t, readCount);
    CheckWrite(t, writeCount);
    CheckDevicePath(name, pathSize);
    return 0;
}
