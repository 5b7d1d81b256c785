/* SPDX-License-Identifier: GPL-3.0-or-later */
// The rules of the termios-backed comm API that have no Windows call to
// compare with: port names to devices, COMMTIMEOUTS to waits.
#include "comm_termios.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

TEST(CommDevicePath, MapsPortNamesAsWineDoes)
{
    struct Row {
        const char *name;
        const char *device; // NULL: not a port name
    };
    const Row rows[] = {
        {"com1", "/dev/ttyS0"},
        {"COM9", "/dev/ttyS8"},
        {"cOm5", "/dev/ttyS4"},
        {"\\\\.\\COM10", "/dev/ttyS9"},
        {"\\\\.\\com11", "/dev/ttyS10"},
        {"\\\\.\\COM1", "/dev/ttyS0"},
        {"\\\\.\\COM256", "/dev/ttyS255"},
        {"com10", NULL}, // outside the device namespace only 1..9 exist
        {"com0", NULL},
        {"\\\\.\\COM0", NULL},
        {"\\\\.\\COM257", NULL},
        {"com01", NULL},
        {"com", NULL},
        {"com1 ", NULL},
        {"com1:", NULL},
        {"\\\\.\\", NULL},
        {"\\\\?\\COM1", NULL},
        {"lpt1", NULL},
        {"/dev/ttyS0", NULL},
        {"", NULL},
        {"\\\\.\\COM99999999999", NULL},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        char path[32] = "untouched";
        int result = CommDevicePath(row.name, path, sizeof(path));
        if (row.device == NULL) {
            EXPECT_EQ(-1, result);
        } else {
            EXPECT_EQ(0, result);
            EXPECT_STREQ(row.device, path);
        }
    }
    EXPECT_EQ(-1, CommDevicePath(NULL, NULL, 0));
}

TEST(CommDevicePath, NeverOverrunsItsBuffer)
{
    char path[12];
    EXPECT_EQ(0, CommDevicePath("com1", path, 11)); // "/dev/ttyS0" and its NUL
    EXPECT_EQ(-1, CommDevicePath("com1", path, 10));
    EXPECT_EQ(-1, CommDevicePath("\\\\.\\COM100", path, 11)); // "/dev/ttyS99" needs 12
}

TEST(PlanRead, FollowsTheDocumentedTimeOuts)
{
    struct Row {
        COMMTIMEOUTS timeouts;
        DWORD count;
        long long totalMs, intervalMs;
        bool endWithFirstByte;
    };
    const Row rows[] = {
        {{20, 2, 50, 0, 0}, 1, 52, 20, false},   // the layer's one-byte read
        {{20, 2, 50, 0, 0}, 4, 58, 20, false},
        {{0, 0, 0, 0, 0}, 5, -1, -1, false},     // no time-outs: wait for the count
        {{20, 0, 0, 0, 0}, 5, -1, 20, false},    // interval only
        {{0, 0, 100, 0, 0}, 9, 100, -1, false},  // constant only
        {{0, 3, 0, 0, 0}, 9, 27, -1, false},     // multiplier only
        {{MAXDWORD, 0, 0, 0, 0}, 8, 0, -1, false},                  // return at once
        {{MAXDWORD, MAXDWORD, 250, 0, 0}, 8, 250, -1, true},        // first byte or 250 ms
        {{MAXDWORD, MAXDWORD, 0, 0, 0}, 8, 8LL * MAXDWORD, (long long)MAXDWORD, false}, // constant 0: plain
        {{MAXDWORD, 5, 0, 0, 0}, 2, 10, (long long)MAXDWORD, false}, // plain long interval
        {{0, MAXDWORD, MAXDWORD, 0, 0}, MAXDWORD, LLONG_MAX, -1, false}, // saturates
    };
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); i++) {
        SCOPED_TRACE(i);
        ReadLimits limits = PlanRead(rows[i].timeouts, rows[i].count);
        EXPECT_EQ(rows[i].totalMs, limits.totalMs);
        EXPECT_EQ(rows[i].intervalMs, limits.intervalMs);
        EXPECT_EQ(rows[i].endWithFirstByte, limits.endWithFirstByte);
    }
}

TEST(PlanWrite, FollowsTheDocumentedTimeOuts)
{
    struct Row {
        COMMTIMEOUTS timeouts;
        DWORD count;
        long long limitMs;
    };
    const Row rows[] = {
        {{0, 0, 0, 2, 50}, 8, 66},  // the layer's command line
        {{0, 0, 0, 2, 50}, 0, 50},
        {{0, 0, 0, 0, 0}, 8, -1},
        {{0, 0, 0, 0, 30}, 8, 30},
        {{0, 0, 0, 4, 0}, 8, 32},
        {{99, 99, 99, 0, 0}, 8, -1}, // read time-outs do not bound writes
    };
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].limitMs, PlanWrite(rows[i].timeouts, rows[i].count));
    }
}

}  // namespace
