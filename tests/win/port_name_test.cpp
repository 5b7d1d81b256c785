// SPDX-License-Identifier: GPL-3.0-or-later
// The Win32 layer's port names as a user types them for ondivox-ctl (in
// layer_test.exe, under Wine).
#include "port.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A non-zero return from SerialPortPath becomes a fixed text, so a failed conversion compares like
// any other result.
std::string PathOf(const char *typed)
{
    char path[32];
    if (SerialPortPath(typed, path, sizeof(path)) != 0) {
        return "(does not fit)";
    }
    return path;
}

TEST(WinPortName, ComTenAndUpTakeTheDeviceNamespace)
{
    // Only one to three digits are covered as numbers: com10, Com12 and com255 gain the prefix and
    // an upper-case COM, the other rows come back as typed.
    const struct {
        const char *typed;
        const char *opened;
    } cases[] = {
        {"com1", "com1"},
        {"COM9", "COM9"},
        {"com10", "\\\\.\\COM10"},
        {"Com12", "\\\\.\\COM12"},
        {"com255", "\\\\.\\COM255"},
        {"\\\\.\\COM3", "\\\\.\\COM3"},
        {"com", "com"},
        {"co", "co"},
        {"com1x", "com1x"},
        {"com1000", "com1000"},
        {"lpt12", "lpt12"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PathOf(c.typed), c.opened) << c.typed;
    }
    // These 38 characters cannot fit in PathOf's 32 bytes.
    EXPECT_EQ(PathOf("\\\\.\\a-name-far-too-long-for-the-buffer"), "(does not fit)");
}

} // namespace
