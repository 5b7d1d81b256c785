/* SPDX-License-Identifier: GPL-3.0-or-later */
// The Win32 serial layer natively, over the project's termios-backed comm
// API, inside the private /dev: comN is /dev/ttyS{N-1}, linked to a
// simulated receiver's pty.  The shared cases first, then the parts of the
// comm API that only this build has.
#include "layer_cases.h"
#include "port.h"
#include "port_win.h"
#include "radiosim.h"
#include "sandbox_guard.h"
#include "comm_termios.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

// One-shot switch: the tcsetattr below clears it on the call it fails, and WinLayer's TearDown
// clears it in case no such call came.
bool failSetAttributes = false;

}  // namespace

// Stands in for the C library's tcsetattr so one SetCommState can fail.
extern "C" int tcsetattr(int fd, int actions, const struct termios *attributes) noexcept
{
    typedef int (*Real)(int, int, const struct termios *);
    // RTLD_NEXT finds the next definition after this one in the search order. Looking the name up
    // in the ordinary way would find this function again and recurse without end.
    static Real real = (Real)dlsym(RTLD_NEXT, "tcsetattr");
    if (failSetAttributes) {
        failSetAttributes = false;
        errno = EIO;
        return -1;
    }
    return real(fd, actions, attributes);
}

namespace {

typedef std::chrono::steady_clock Clock;

// The index is the receiver number. By the comN rule these are com1, com2, com10 and com4; com3,
// which is ttyS2, is left for /dev/null in Start.
const char *const kDevices[layercases::kReceiverCount] = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS9", "/dev/ttyS3"};

class NativeRig : public layercases::Rig {
public:
    int Start()
    {
        radiosim::Behaviour quiet;
        quiet.reportOnChange = false;
        for (int i = 0; i < layercases::kReceiverCount; i++) {
            receivers[i].reset(new radiosim::Receiver(quiet));
            // The order inside the condition matters: Path() is asked for only once Start() has
            // returned 0, because || stops at the first failure.
            if (receivers[i]->Start() != 0 || testsupport::LinkCandidate(kDevices[i], receivers[i]->Path()) != 0) {
                return -1;
            }
        }
        // This gives com3 a device that opens but is no terminal, so termios calls on it fail with
        // ENOTTY.
        return testsupport::LinkCandidate("/dev/ttyS2", "/dev/null");
    }

    void Send(int receiver, const std::string &bytes) override { receivers[receiver]->Send(bytes); }
    bool WaitUntilSent(int receiver) override { return receivers[receiver]->WaitUntilSent(2000); }
    std::string Received(int receiver) override { return receivers[receiver]->Received(); }
    void ClearReceived(int receiver) override { receivers[receiver]->ClearReceived(); }
    bool WaitForReceived(int receiver, const std::string &needle) override
    {
        return receivers[receiver]->WaitForReceived(needle, 2000);
    }
    void HangUp(int receiver) override { receivers[receiver]->HangUp(); }
    // This answer, the next one and FailNextSetCommState are true here, while the rig for Wine
    // returns false for all three.
    bool RefusesSecondOpen() override { return true; }
    bool ReportsHangUp() override { return true; }
    // This only arms the switch. The failure lands on the next tcsetattr call anywhere in this
    // process, so nothing else may set terminal attributes between this call and the SetCommState
    // that is meant to fail.
    bool FailNextSetCommState() override
    {
        failSetAttributes = true;
        return true;
    }

    std::unique_ptr<radiosim::Receiver> receivers[layercases::kReceiverCount];
};

// The parameter is an index into layercases::kCases. GoogleTest builds a new fixture for each
// test, so every case gets its own rig and its own receivers.
class WinLayer : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, rig.Start());
        layercases::Reset(rig);
    }

    void TearDown() override
    {
        // The switch goes off first, so that one left armed by a case cannot fail a call made
        // during Reset or in the next test. The links are removed last, while Reset still finds
        // the devices in place.
        failSetAttributes = false;
        layercases::Reset(rig);
        testsupport::UnlinkCandidates();
    }

    NativeRig rig;
};

TEST_P(WinLayer, Case)
{
    const layercases::Case &c = layercases::kCases[GetParam()];
    // The shared cases know nothing of GoogleTest: they collect their results in Checks, and the
    // loops below turn these into test results. Failures are added before the skip, because
    // GTEST_SKIP returns from the function; a case that has both counts as failed.
    layercases::Checks checks;
    c.run(rig, checks);
    for (size_t i = 0; i < checks.notes.size(); i++) {
        printf("note: %s\n", checks.notes[i].c_str());
    }
    for (size_t i = 0; i < checks.failures.size(); i++) {
        ADD_FAILURE() << checks.failures[i];
    }
    if (!checks.skipped.empty()) {
        GTEST_SKIP() << checks.skipped;
    }
}

// Range leaves out its end, so the indexes run from 0 to kCaseCount - 1. The case names become
// test names, and GoogleTest accepts only unique ones made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Shared, WinLayer, ::testing::Range(0, layercases::kCaseCount),
                         [](const ::testing::TestParamInfo<int> &param) {
                             return std::string(layercases::kCases[param.param].name);
                         });

// The comm API itself, beyond what the layer asks of it.
class CommApi : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, rig.Start()); }
    void TearDown() override { testsupport::UnlinkCandidates(); }

    // Reading the state and setting it again unchanged puts the pty into raw mode at its present
    // speed, which the read cases need to get single bytes without waiting for a line end. The
    // checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    HANDLE OpenWith(const COMMTIMEOUTS &timeouts)
    {
        HANDLE port = CreateFileA("com1", GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
        EXPECT_NE(INVALID_HANDLE_VALUE, port);
        DCB dcb;
        EXPECT_TRUE(GetCommState(port, &dcb));
        EXPECT_TRUE(SetCommState(port, &dcb));
        COMMTIMEOUTS copy = timeouts;
        EXPECT_TRUE(SetCommTimeouts(port, &copy));
        return port;
    }

    NativeRig rig;
};

long long MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

struct ReadCase {
    const char *name;
    // In order: read interval, read multiplier, read constant, write multiplier, write constant,
    // all in milliseconds. A read's total limit is multiplier times bytes asked plus constant, so
    // {0, 10, 60, 0, 0} with 2 bytes asked allows 10 * 2 + 60 = 80 ms.
    COMMTIMEOUTS timeouts;
    std::string first;     // waiting before the call
    int laterMs;           // when the second part arrives after the call starts; -1 never
    std::string later;
    DWORD asked;
    std::string expected;  // what the call returns
    // Limits on how long the call may take; the upper one leaves room for a busy machine.
    long long minMs, maxMs;
};

// Where a late byte must be left out, maxMs lies below laterMs: 250 against 300 in the first case,
// 400 against 500 in the third. A read that waited for the byte would fail on its time as well as
// on its content.
const ReadCase kReadCases[] = {
    {"interval ends a read at a gap", {20, 0, 1000, 0, 0}, "ab", 300, "c", 3, "ab", 15, 250},
    {"a byte within the interval continues it", {200, 0, 1000, 0, 0}, "ab", 50, "c", 3, "abc", 30, 250},
    {"total ends a read with fewer bytes", {0, 10, 60, 0, 0}, "a", 500, "b", 2, "a", 60, 400},
    {"MAXDWORD/0/0 returns at once with none", {MAXDWORD, 0, 0, 0, 0}, "", -1, "", 1, "", 0, 30},
    {"MAXDWORD/0/0 returns at once with some", {MAXDWORD, 0, 0, 0, 0}, "xy", -1, "", 4, "xy", 0, 30},
    {"MAXDWORD/MAXDWORD/c waits for the first byte", {MAXDWORD, MAXDWORD, 1000, 0, 0}, "", 80, "q", 4, "q", 60,
     500},
    {"MAXDWORD/MAXDWORD/c times out", {MAXDWORD, MAXDWORD, 60, 0, 0}, "", -1, "", 4, "", 50, 400},
    {"no time-outs wait for the full count", {0, 0, 0, 0, 0}, "a", 100, "bc", 3, "abc", 80, 600},
};

TEST_F(CommApi, ReadFileHonoursTheTimeOuts)
{
    for (const ReadCase &c : kReadCases) {
        SCOPED_TRACE(c.name);
        HANDLE port = OpenWith(c.timeouts);
        if (!c.first.empty()) {
            rig.Send(0, c.first);
            ASSERT_TRUE(rig.WaitUntilSent(0));
            // A margin for the bytes to reach the port's side of the pty, since they have to be
            // waiting when the read starts.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::thread later;
        if (c.laterMs >= 0) {
            // The thread uses c and rig by reference and must be joined before this turn of the
            // loop ends. Nothing may return early in between: destroying a joinable std::thread
            // ends the process.
            later = std::thread([&]() {
                std::this_thread::sleep_for(std::chrono::milliseconds(c.laterMs));
                rig.Send(0, c.later);
            });
        }
        char buffer[8] = {0};
        DWORD got = 99;
        Clock::time_point start = Clock::now();
        EXPECT_TRUE(ReadFile(port, buffer, c.asked, &got, NULL));
        long long took = MillisecondsSince(start);
        EXPECT_EQ(c.expected, std::string(buffer, got));
        EXPECT_GE(took, c.minMs);
        EXPECT_LE(took, c.maxMs);
        if (later.joinable()) {
            later.join();
        }
        // Whatever arrived after the call belongs to no later case.
        ASSERT_TRUE(rig.WaitUntilSent(0));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // With MAXDWORD/0/0 a read takes what is there and returns at once, so this does not block
        // when nothing is left over. In the first case it removes the late "c".
        COMMTIMEOUTS drain = {MAXDWORD, 0, 0, 0, 0};
        EXPECT_TRUE(SetCommTimeouts(port, &drain));
        char junk[64];
        EXPECT_TRUE(ReadFile(port, junk, sizeof(junk), &got, NULL));
        EXPECT_TRUE(CloseHandle(port));
    }
}

TEST_F(CommApi, WriteFileReturnsWithinItsTimeOutWhenTheLineIsStuck)
{
    // A write of 64 bytes may take 2 * 64 + 50 = 178 ms before it is cut short.
    HANDLE port = OpenWith(COMMTIMEOUTS{0, 0, 0, 2, 50});
    rig.receivers[0]->SetReading(false);
    char block[64];
    memset(block, 'w', sizeof(block));
    // Fill the pty until a write is cut short by its time-out.
    DWORD written = sizeof(block);
    Clock::time_point start;
    // A write that times out still succeeds but reports fewer bytes, and that ends the loop. The
    // limit of 100000 turns stops the test if the pty never fills. Since start is set anew each
    // turn, took covers the last write alone.
    for (int i = 0; i < 100000 && written == sizeof(block); i++) {
        start = Clock::now();
        ASSERT_TRUE(WriteFile(port, block, sizeof(block), &written, NULL));
    }
    long long took = MillisecondsSince(start);
    EXPECT_LT(written, (DWORD)sizeof(block));
    EXPECT_GE(took, 50);
    EXPECT_LE(took, 50 + 2 * 64 + 1000);
    rig.receivers[0]->SetReading(true);
    EXPECT_TRUE(CloseHandle(port));
}

TEST_F(CommApi, SetCommStateAppliesTheLineAndLeavesFlowControl)
{
    HANDLE port = CreateFileA("com2", GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, port);
    // The pty as some driver left it: two stop bits, hardware and software
    // flow control, cooked.  (A pty keeps 8 bits and no parity whatever is set.)
    int fd = open(rig.receivers[1]->Path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    struct termios before;
    ASSERT_EQ(0, tcgetattr(fd, &before));
    before.c_cflag |= CSTOPB | CRTSCTS;
    before.c_iflag |= IXON | ICRNL;
    before.c_lflag |= ICANON | ECHO;
    cfsetospeed(&before, B1200);
    // Terminal settings belong to the device and not to the descriptor, so what is set through fd
    // is what GetCommState reads through port, and the other way round further down.
    ASSERT_EQ(0, tcsetattr(fd, TCSANOW, &before));

    DCB dcb;
    ASSERT_TRUE(GetCommState(port, &dcb));
    EXPECT_EQ((DWORD)sizeof(DCB), dcb.DCBlength);
    EXPECT_EQ(1200u, dcb.BaudRate);
    EXPECT_EQ(8, dcb.ByteSize);
    EXPECT_EQ(NOPARITY, dcb.Parity);
    EXPECT_EQ(TWOSTOPBITS, dcb.StopBits);

    dcb.BaudRate = CBR_9600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    ASSERT_TRUE(SetCommState(port, &dcb));
    struct termios after;
    ASSERT_EQ(0, tcgetattr(fd, &after));
    EXPECT_EQ(B9600, cfgetospeed(&after));
    EXPECT_EQ((tcflag_t)CS8, after.c_cflag & (CSIZE | PARENB | CSTOPB));
    EXPECT_EQ((tcflag_t)CRTSCTS, after.c_cflag & CRTSCTS);
    // Of the two input flags only IXON may survive: flow control stays as it was found, while
    // ICRNL, which would turn a received CR into LF, has to go.
    EXPECT_EQ((tcflag_t)IXON, after.c_iflag & (IXON | ICRNL));
    EXPECT_EQ((tcflag_t)0, after.c_lflag & (ICANON | ECHO));
    EXPECT_EQ((tcflag_t)0, after.c_oflag & OPOST);

    // Each entry has one bad field: a speed without a termios constant, nine data bits, parity 3
    // (mark), and stop bits 1, which in Win32 means one and a half because ONESTOPBIT is 0.
    const DCB refused[] = {{sizeof(DCB), 12345, 8, NOPARITY, ONESTOPBIT},
                           {sizeof(DCB), 9600, 9, NOPARITY, ONESTOPBIT},
                           {sizeof(DCB), 9600, 8, 3, ONESTOPBIT},
                           {sizeof(DCB), 9600, 8, NOPARITY, 1}};
    for (const DCB &bad : refused) {
        DCB copy = bad;
        EXPECT_FALSE(SetCommState(port, &copy));
        EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    }
    close(fd);
    EXPECT_TRUE(CloseHandle(port));
}

TEST_F(CommApi, OpenFailuresSayWhy)
{
    struct OpenCase {
        const char *name;
        DWORD disposition, flags, error;
    };
    // com8 would be /dev/ttyS7, which the rig does not link. /dev/ttyS0 does exist, but it is not
    // a COM name and must be refused as not found.
    const OpenCase cases[] = {
        {"com8", OPEN_EXISTING, 0, ERROR_FILE_NOT_FOUND},
        {"/dev/ttyS0", OPEN_EXISTING, 0, ERROR_FILE_NOT_FOUND},
        {"com1", 1 /* CREATE_NEW */, 0, ERROR_INVALID_PARAMETER},
        {"com1", OPEN_EXISTING, 0x40000000 /* overlapped */, ERROR_INVALID_PARAMETER},
    };
    for (const OpenCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(INVALID_HANDLE_VALUE,
                  CreateFileA(c.name, GENERIC_READ | GENERIC_WRITE, 0, NULL, c.disposition, c.flags, NULL));
        EXPECT_EQ(c.error, GetLastError());
    }
    char byte;
    // Starting from 7 shows that a failed ReadFile sets the count to 0 instead of leaving it
    // alone. No CreateFileA call here returned the handle 8.
    DWORD done = 7;
    EXPECT_FALSE(ReadFile((HANDLE)(intptr_t)8, &byte, 1, &done, NULL));
    EXPECT_EQ(0u, done);
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(CloseHandle(NULL));
}

}  // namespace
