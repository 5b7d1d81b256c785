/* SPDX-License-Identifier: GPL-3.0-or-later */
// The Win32 serial layer where Wine cannot show what Windows does: Wine
// lets a second open of a held port through, ends a read on a hung-up line
// as a time-out, and offers no way to make SetCommState fail; a removed
// port fails ClearCommError, ReadFile and WriteFile alike, and a driver
// may fail a read or a write alone while ClearCommError passes.  Here the
// layer runs over the termios double (double/windows.h) inside the private
// /dev, com1 being /dev/ttyS0, linked to a simulated receiver.
#include "port.h"
#include "port_win.h"
#include "radio.h"
#include "radiosim.h"
#include "sandbox_guard.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

bool failSetAttributes = false;

// The next read or write of this thread fails as on a removed port, while
// the line itself stays up (the receiver's threads read and write too).
enum FailingCall { kNoCall, kRead, kWrite };
thread_local int failingCall = kNoCall;

bool CallFailsNow(int call)
{
    if (failingCall != call) {
        return false;
    }
    failingCall = kNoCall;
    errno = EIO;
    return true;
}

} // namespace

// Stand in for the C library's, so that ReadFile or WriteFile alone can
// fail while ClearCommError passes.
extern "C" ssize_t read(int fd, void *buffer, size_t count)
{
    typedef ssize_t (*Real)(int, void *, size_t);
    static Real real = (Real)dlsym(RTLD_NEXT, "read");
    return CallFailsNow(kRead) ? -1 : real(fd, buffer, count);
}

extern "C" ssize_t write(int fd, const void *buffer, size_t count)
{
    typedef ssize_t (*Real)(int, const void *, size_t);
    static Real real = (Real)dlsym(RTLD_NEXT, "write");
    return CallFailsNow(kWrite) ? -1 : real(fd, buffer, count);
}

// Stands in for the C library's tcsetattr so one SetCommState can fail.
extern "C" int tcsetattr(int fd, int actions, const struct termios *attributes) noexcept
{
    typedef int (*Real)(int, int, const struct termios *);
    static Real real = (Real)dlsym(RTLD_NEXT, "tcsetattr");
    if (failSetAttributes) {
        failSetAttributes = false;
        errno = EIO;
        return -1;
    }
    return real(fd, actions, attributes);
}

namespace {

class DoubleOnly : public ::testing::Test
{
protected:
    void SetUp() override
    {
        radiosim::Behaviour quiet;
        quiet.reportOnChange = false;
        receiver.reset(new radiosim::Receiver(quiet));
        ASSERT_EQ(0, receiver->Start());
        ASSERT_EQ(0, testsupport::LinkCandidate("/dev/ttyS0", receiver->Path()));
        hSerial = 0;
        MODEMDEVICE = "com1";
    }

    void TearDown() override
    {
        failSetAttributes = false;
        CloseRs232();
        testsupport::UnlinkCandidates();
    }

    // IniRs232's result, and what it printed.
    int Open(std::string *printed)
    {
        fflush(stdout);
        testing::internal::CaptureStdout();
        int result = IniRs232();
        fflush(stdout);
        *printed = testing::internal::GetCapturedStdout();
        return result;
    }

    std::unique_ptr<radiosim::Receiver> receiver;
};

HANDLE OpenDirectly(const char *name)
{
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
}

// Windows refuses a second open of a comm port, as the double does (Wine
// does not); the layer says it is busy, not by whom (Windows does not tell).
TEST_F(DoubleOnly, HeldPortIsRefusedWithTheBusyLine)
{
    HANDLE holder = OpenDirectly("com1");
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    std::string printed;
    EXPECT_EQ(-1, Open(&printed));
    EXPECT_EQ("Busy com1\n", printed);
    EXPECT_EQ(kOpenBusy, serialOpenFailure);
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    EXPECT_EQ(0, SerialPortHeld());
    EXPECT_TRUE(CloseHandle(holder));
    EXPECT_EQ(0, Open(&printed));
    EXPECT_EQ("YES-- com1 \n", printed);
}

TEST_F(DoubleOnly, FailedSetupReleasesThePort)
{
    failSetAttributes = true;
    std::string printed;
    EXPECT_EQ(-1, Open(&printed));
    EXPECT_EQ("Error get Status2!!\n", printed);
    EXPECT_EQ(INVALID_HANDLE_VALUE, hSerial);
    EXPECT_EQ(0, SerialPortHeld());

    // Closed once, and free again: the callers' close must not reach the
    // handle that the next open gets (handle values are reused).
    HANDLE next = OpenDirectly("com1");
    ASSERT_NE(INVALID_HANDLE_VALUE, next);
    EXPECT_EQ(0, CloseRs232());
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(next, kVolumeUp, 8, &written, NULL));
    EXPECT_TRUE(receiver->WaitForReceived(kVolumeUp, 2000));
    EXPECT_TRUE(CloseHandle(next));
}

// What the layer is given (the line hung up, or one call failing on a
// line that is up), and what it prints.
struct LostLineCase {
    const char *what;
    bool hangUp;
    int failing;      // the C library call that fails once, or kNoCall
    int (*act)(void); // a read or a write first, or null
    const char *printed;
    int lost;
};

int ReadAByte(void)
{
    return ReadSerialByte(Binput2);
}

int WriteALine(void)
{
    return PrintSerial(kVolumeUp);
}

TEST_F(DoubleOnly, LostLineIsToldFromWhatTheLayerSees)
{
    const LostLineCase cases[] = {
        {"silent line", false, kNoCall, ReadAByte, "", 0},
        {"ClearCommError alone", true, kNoCall, NULL, "", 1},
        {"a failed ReadFile", true, kNoCall, ReadAByte, "Error leyendo Bytes 0 \n", 1},
        {"a failed WriteFile", true, kNoCall, WriteALine, "Error mandado Bytes 0   \n", 1},
        {"a failed ReadFile alone", false, kRead, ReadAByte, "Error leyendo Bytes 0 \n", 1},
        {"a failed WriteFile alone", false, kWrite, WriteALine, "Error mandado Bytes 0   \n", 1},
    };
    for (const LostLineCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::string printed;
        receiver.reset(new radiosim::Receiver());
        ASSERT_EQ(0, receiver->Start());
        ASSERT_EQ(0, testsupport::LinkCandidate("/dev/ttyS0", receiver->Path()));
        ASSERT_EQ(0, Open(&printed));
        EXPECT_EQ(0, SerialLineLost());
        if (c.hangUp) {
            receiver->HangUp();
            // The pty ends only once the receiver's serving thread has let go of it.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        testing::internal::CaptureStdout();
        failingCall = c.failing;
        if (c.act != NULL) {
            c.act();
        }
        EXPECT_EQ(kNoCall, failingCall) << "the call was never made";
        EXPECT_EQ(c.lost, SerialLineLost());
        fflush(stdout);
        EXPECT_EQ(c.printed, testing::internal::GetCapturedStdout());
        CloseRs232();
        EXPECT_EQ(0, SerialLineLost()) << "no port held, nothing lost";
    }
}

TEST_F(DoubleOnly, ReadOnAHungUpLineFails)
{
    std::string printed;
    ASSERT_EQ(0, Open(&printed));
    receiver->HangUp();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    testing::internal::CaptureStdout();
    int result = ReadSerialByte(Binput2);
    fflush(stdout);
    EXPECT_EQ(-1, result);
    EXPECT_EQ("Error leyendo Bytes 0 \n", testing::internal::GetCapturedStdout());
}

} // namespace
