/* SPDX-License-Identifier: GPL-3.0-or-later */
// The POSIX serial layer on real pseudo-terminals served by the simulated
// receiver: the bytes on the wire, raw mode, non-blocking reads, failures
// (each set-up step made to fail by a stand-in for its C library call) and
// descriptor hygiene.
#include "port.h"
#include "port_posix.h"
#include "radio.h"
#include "radiosim.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// A step of the line's set-up that fails at its next call, once.
enum SetupStep { kNoStep, kInputFlush, kOutputFlush, kAttributeChange };
int failingStep = kNoStep;

bool FailsNow(int step)
{
    if (failingStep != step) {
        return false;
    }
    failingStep = kNoStep;
    errno = EIO;
    return true;
}

// c_cflag of the layer's record as each speed call found it.
std::vector<tcflag_t> controlWordsAtSpeedCalls;

typedef int (*SpeedCall)(struct termios *, speed_t);

int RecordSpeedCall(const char *name, struct termios *attributes, speed_t speed)
{
    SpeedCall real = (SpeedCall)dlsym(RTLD_NEXT, name);
    if (attributes == &newtermios) {
        controlWordsAtSpeedCalls.push_back(attributes->c_cflag);
    }
    return real(attributes, speed);
}

} // namespace

// Stand in for the C library's, so that each set-up step can fail on a
// real pty.
extern "C" int tcflush(int fd, int queue) noexcept
{
    typedef int (*Real)(int, int);
    static Real real = (Real)dlsym(RTLD_NEXT, "tcflush");
    if (FailsNow(queue == TCIFLUSH ? kInputFlush : kOutputFlush)) {
        return -1;
    }
    return real(fd, queue);
}

extern "C" int tcsetattr(int fd, int actions, const struct termios *attributes) noexcept
{
    typedef int (*Real)(int, int, const struct termios *);
    static Real real = (Real)dlsym(RTLD_NEXT, "tcsetattr");
    if (FailsNow(kAttributeChange)) {
        return -1;
    }
    return real(fd, actions, attributes);
}

// Stand in for the C library's speed calls, to see the record they get.
extern "C" int cfsetospeed(struct termios *attributes, speed_t speed) noexcept
{
    return RecordSpeedCall("cfsetospeed", attributes, speed);
}

extern "C" int cfsetispeed(struct termios *attributes, speed_t speed) noexcept
{
    return RecordSpeedCall("cfsetispeed", attributes, speed);
}

namespace {

// What the two speed calls alone make of 8N1's control word at 9600 baud:
// the only right c_cflag, whatever the C library's speed codes are.
tcflag_t ControlWordAt9600()
{
    struct termios alone;
    memset(&alone, 0, sizeof(alone));
    alone.c_cflag = CS8 | CLOCAL | CREAD;
    cfsetospeed(&alone, B9600);
    cfsetispeed(&alone, B9600);
    return alone.c_cflag;
}

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

class PosixPort : public ::testing::Test
{
protected:
    void SetUp() override
    {
        radiosim::Behaviour quiet;
        quiet.reportOnChange = false;
        receiver.reset(new radiosim::Receiver(quiet));
        ASSERT_EQ(0, receiver->Start());
        path = receiver->Path();
    }

    void TearDown() override
    {
        failingStep = kNoStep;
        CloseRs232();
        receiver.reset();
    }

    // Opens path through the layer and returns what it printed.
    std::string Open(const std::string &name, int *result)
    {
        MODEMDEVICE = name.c_str();
        CaptureStdout();
        *result = IniRs232();
        fflush(stdout);
        return GetCapturedStdout();
    }

    // Reads what has arrived, waiting up to a second for want bytes.
    std::string ReadAvailable(size_t want)
    {
        std::string got;
        for (int i = 0; i < 200 && got.size() < want; i++) {
            char c;
            while (ReadSerialByte(&c) > 0) {
                got += c;
            }
            if (got.size() < want) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        return got;
    }

    std::unique_ptr<radiosim::Receiver> receiver;
    std::string path;
};

TEST_F(PosixPort, OpenPrintsTheSuccessLineAndSetsRaw9600)
{
    int result = -9;
    EXPECT_EQ("YES-- " + path + " \n", Open(path, &result));
    ASSERT_EQ(0, result);
    EXPECT_EQ(1, SerialPortHeld());

    struct termios applied;
    ASSERT_EQ(0, tcgetattr(fdrs232, &applied));
    EXPECT_EQ((tcflag_t)(CS8 | CLOCAL | CREAD),
              applied.c_cflag & (CSIZE | CLOCAL | CREAD | PARENB | CSTOPB | HUPCL));
    EXPECT_EQ((tcflag_t)0, applied.c_cflag & CRTSCTS);
    EXPECT_EQ(B9600, cfgetospeed(&applied));
    EXPECT_EQ(B9600, cfgetispeed(&applied));
    EXPECT_EQ((tcflag_t)0, applied.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_EQ((tcflag_t)0, applied.c_oflag & OPOST);
    EXPECT_EQ((tcflag_t)0, applied.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP));
    EXPECT_EQ(0, applied.c_cc[VMIN]);
    EXPECT_EQ(0, applied.c_cc[VTIME]);
    EXPECT_NE(0, fcntl(fdrs232, F_GETFL) & O_NONBLOCK);

    // The record is built from zero, not from the device's settings.
    EXPECT_EQ(ControlWordAt9600(), newtermios.c_cflag);
    EXPECT_EQ((tcflag_t)IGNPAR, newtermios.c_iflag);
    EXPECT_EQ((tcflag_t)0, newtermios.c_oflag);
    EXPECT_EQ((tcflag_t)0, newtermios.c_lflag);
    for (int i = 0; i < NCCS; i++) {
        EXPECT_EQ(0, newtermios.c_cc[i]) << "c_cc[" << i << "]";
    }
}

// A B9600 OR-ed into c_cflag gives the same word as the speed calls where
// B9600 is a CBAUD code (glibc before 2.42), and sets PARENB and HUPCL
// where it is the number 9600: only the speed calls may hold the speed.
TEST_F(PosixPort, TheSpeedIsSetByTheSpeedCallsAlone)
{
    controlWordsAtSpeedCalls.clear();
    int result = -9;
    Open(path, &result);
    ASSERT_EQ(0, result);

    // The first speed call finds no speed in the record.
    ASSERT_EQ(2u, controlWordsAtSpeedCalls.size());
    EXPECT_EQ((tcflag_t)(CS8 | CLOCAL | CREAD), controlWordsAtSpeedCalls[0])
        << std::oct << controlWordsAtSpeedCalls[0];
    EXPECT_EQ(ControlWordAt9600(), newtermios.c_cflag) << std::oct << newtermios.c_cflag;
    EXPECT_EQ((tcflag_t)0, newtermios.c_cflag & (PARENB | PARODD | CSTOPB | HUPCL | CRTSCTS));
}

TEST_F(PosixPort, CommandsGoOutAsWrittenWithoutCR)
{
    int result = -9;
    Open(path, &result);
    ASSERT_EQ(0, result);
    EXPECT_EQ(8, PrintSerial("volume+\n"));
    EXPECT_EQ(0, PrintSerial(""));
    EXPECT_EQ(10, PrintSerial("ncanal=5\n\n"));
    ASSERT_TRUE(receiver->WaitForReceived("ncanal=5\n\n", 2000));
    EXPECT_EQ("volume+\nncanal=5\n\n", receiver->Received());
}

TEST_F(PosixPort, ReceivedBytesArriveUnchangedAndReadsNeverWait)
{
    int result = -9;
    Open(path, &result);
    ASSERT_EQ(0, result);

    // Linux answers an empty non-blocking raw read with 0 rather than EAGAIN;
    // either way no byte, and at once.
    char c = 0;
    auto before = std::chrono::steady_clock::now();
    EXPECT_LE(ReadSerialByte(&c), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));

    const std::string sent("Canal=7\r\n\r\x00\xff\x11\x13\n", 14);
    receiver->Send(sent);
    EXPECT_EQ(sent, ReadAvailable(sent.size()));
}

TEST_F(PosixPort, InputWaitingBeforeTheOpenIsDiscarded)
{
    receiver->Send("stale\r\n");
    ASSERT_TRUE(receiver->WaitUntilSent(2000));
    int result = -9;
    Open(path, &result);
    ASSERT_EQ(0, result);
    receiver->Send("fresh\n");
    EXPECT_EQ("fresh\n", ReadAvailable(6));
}

TEST_F(PosixPort, MissingPathFailsSilently)
{
    int result = -9;
    EXPECT_EQ("", Open("/nonexistent/ttyUSB9", &result));
    EXPECT_EQ(-1, result);
    EXPECT_EQ(-1, fdrs232);
    EXPECT_EQ(0, SerialPortHeld());
    EXPECT_EQ(-1, PrintSerial("volume+\n"));
    EXPECT_EQ(0, CloseRs232());
}

TEST_F(PosixPort, PlainFileFailsAtTheFirstFlushAndStaysHeldUntilClosed)
{
    char name[] = "/tmp/ondivox-plainXXXXXX";
    int file = mkstemp(name);
    ASSERT_GE(file, 0);
    close(file);
    int result = -9;
    EXPECT_EQ("Error RS 1\n", Open(name, &result));
    EXPECT_EQ(-1, result);
    EXPECT_EQ(1, SerialPortHeld());
    int held = fdrs232;
    EXPECT_NE(-1, fcntl(held, F_GETFD));
    EXPECT_EQ(0, CloseRs232());
    EXPECT_EQ(-1, fcntl(held, F_GETFD));
    EXPECT_EQ(0, SerialPortHeld());
    unlink(name);
}

// On a terminal that opens, each step of the set-up can still fail: its
// line, -1, and the descriptor held until the callers close it (Init does
// before its next open).
TEST_F(PosixPort, FailedSetupStepLeavesThePortHeldUntilClosed)
{
    const struct {
        int step;
        const char *printed;
    } cases[] = {
        {kInputFlush, "Error RS 1\n"},
        {kOutputFlush, "Error RS 2\n"},
        {kAttributeChange, "Error RS 3\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.printed);
        failingStep = c.step;
        int result = -9;
        EXPECT_EQ(c.printed, Open(path, &result));
        EXPECT_EQ(-1, result);
        EXPECT_EQ(kNoStep, failingStep) << "the step was never taken";
        EXPECT_EQ(1, SerialPortHeld());
        int held = fdrs232;
        EXPECT_NE(-1, fcntl(held, F_GETFD));

        CaptureStdout();
        EXPECT_EQ(0, OpenChosenPort(path.c_str()));
        fflush(stdout);
        EXPECT_EQ("YES-- " + path + " \n", GetCapturedStdout());
        // Closed first: the new open took its number, or (when another
        // thread freed a lower one meanwhile) it is closed.
        EXPECT_TRUE(fdrs232 == held || fcntl(held, F_GETFD) == -1)
            << "Init did not close the held descriptor first";
        EXPECT_EQ(0, CloseRs232());
        EXPECT_EQ(-1, fcntl(held, F_GETFD));
    }
}

// Init's name goes into VARI with its NUL: one character less than the
// buffer opens, its size and one more are refused unopened (an off-by-one
// here writes past VARI, which the sanitizer build sees).
TEST_F(PosixPort, InitTakesANameUpToItsBuffer)
{
    char base[] = "/tmp/ondivox-nameXXXXXX";
    ASSERT_TRUE(mkdtemp(base) != NULL);
    const struct {
        int over;
        int result;
    } cases[] = {{-1, 0}, {0, -1}, {1, -1}};
    for (const auto &c : cases) {
        // A link to the receiver, so a name wrongly let through opens.
        std::string name = std::string(base) + "/";
        name += std::string(kTextSize + c.over - name.size(), 'p');
        SCOPED_TRACE(name.size());
        ASSERT_EQ(0, symlink(path.c_str(), name.c_str()));
        CaptureStdout();
        EXPECT_EQ(c.result, OpenChosenPort(name.c_str()));
        fflush(stdout);
        GetCapturedStdout();
        EXPECT_EQ(c.result == 0 ? 1 : 0, SerialPortHeld());
        EXPECT_EQ(name.substr(0, kTextSize - 1), std::string(VARI));
        CloseRs232();
        unlink(name.c_str());
    }
    rmdir(base);
}

TEST_F(PosixPort, AfterCloseNothingReachesTheNextDescriptor)
{
    int result = -9;
    Open(path, &result);
    ASSERT_EQ(0, result);
    int old = fdrs232;
    EXPECT_EQ(0, CloseRs232());

    // The process reuses the number for something else.
    char name[] = "/tmp/ondivox-otherXXXXXX";
    int file = mkstemp(name);
    ASSERT_GE(file, 0);
    int other = dup2(file, old);
    ASSERT_EQ(old, other);
    close(file);

    EXPECT_EQ(0, CloseRs232());
    EXPECT_EQ(-1, PrintSerial("volume+\n"));
    char c;
    EXPECT_EQ(-1, ReadSerialByte(&c));
    EXPECT_NE(-1, fcntl(other, F_GETFD)) << "the other file was closed";
    EXPECT_EQ(0, lseek(other, 0, SEEK_END)) << "the other file was written";
    close(other);
    unlink(name);
}

TEST_F(PosixPort, DescriptorZeroIsAPortLikeAnyOtherAndInitClosesIt)
{
    int savedStdin = dup(0);
    ASSERT_GE(savedStdin, 0);
    close(0);
    MODEMDEVICE = path.c_str();
    EXPECT_EQ(0, IniRs232());
    EXPECT_EQ(0, fdrs232);
    EXPECT_EQ(1, SerialPortHeld());

    // Init on a missing name closes the held descriptor 0 first.
    EXPECT_EQ(-1, OpenChosenPort("/nonexistent/ttyACM9"));
    EXPECT_EQ(-1, fcntl(0, F_GETFD));
    EXPECT_EQ(0, SerialPortHeld());

    dup2(savedStdin, 0);
    close(savedStdin);
}

TEST_F(PosixPort, InitBeforeAnyOpenClosesNothing)
{
    // At program start the layer holds no port: standard input must survive.
    ASSERT_EQ(0, SerialPortHeld());
    EXPECT_EQ(-1, OpenChosenPort("/nonexistent/ttyUSB7"));
    EXPECT_NE(-1, fcntl(0, F_GETFD));
}

TEST_F(PosixPort, InitReopensTheOpenPort)
{
    int result = -9;
    Open(path, &result);
    ASSERT_EQ(0, result);
    int first = fdrs232;
    CaptureStdout();
    EXPECT_EQ(0, OpenChosenPort(path.c_str()));
    fflush(stdout);
    EXPECT_EQ("YES-- " + path + " \n", GetCapturedStdout());
    EXPECT_EQ(first, fdrs232) << "the old descriptor was not closed first";
    EXPECT_EQ(VARI, MODEMDEVICE);
}

TEST_F(PosixPort, OneRunOfReadsStopsAtItsByteBudget)
{
    int result = -9;
    Open(path, &result);
    ASSERT_EQ(0, result);
    receiver->StartFlood(std::string(64, 'z'));
    // Wait until more than a run's worth is waiting.
    for (int i = 0; i < 200 && receiver->SentCount() < 3 * kRunByteLimit; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ContadorI = 0;
    int budget = kRunByteLimit;
    EXPECT_EQ(0, ReadLine(kPollFraming, &budget));
    EXPECT_EQ(0, budget);
    EXPECT_EQ(kTextSize, ContadorI) << "the endless line is being dropped";

    receiver->StopFlood();
    ASSERT_TRUE(receiver->WaitUntilSent(2000));
    receiver->Send("\r\nCanal=9\r\n");
    std::string line;
    for (int i = 0; i < 400 && line != "Canal=9"; i++) {
        budget = kRunByteLimit;
        if (ReadLine(kPollFraming, &budget)) {
            line = VARI;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    EXPECT_EQ("Canal=9", line);
}

// The line of a port opened by name is lost (a write fails in the moment
// before the poll sees it), then the receiver comes back under the same
// name: the loss is told by the name Init gave, the port is taken back
// once, and the returning line is watched afresh.
TEST_F(PosixPort, LostPortIsTakenBackOnceByItsOwnName)
{
    char base[] = "/tmp/ondivox-lostXXXXXX";
    ASSERT_TRUE(mkdtemp(base) != NULL);
    const std::string name = std::string(base) + "/ttyUSB0";
    ASSERT_EQ(0, symlink(path.c_str(), name.c_str()));
    CaptureStdout();
    ASSERT_EQ(0, OpenChosenPort(name.c_str()));
    GetCapturedStdout();

    // The next line lands in VARI, which MODEMDEVICE now names.
    receiver->Send("Frecuencia=875\r\n");
    std::string line;
    for (int i = 0; i < 400 && line.empty(); i++) {
        int budget = kRunByteLimit;
        if (ReadLine(kPollFraming, &budget)) {
            line = VARI;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ASSERT_EQ("Frecuencia=875", line);

    receiver->HangUp();
    for (int i = 0; i < 400 && !SerialLineLost(); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_LT(PrintSerial(kVolumeUp), 0);
    CaptureStdout();
    EXPECT_EQ(1, ReleaseLostLine());
    fflush(stdout);
    EXPECT_EQ("Radio lost at " + name + "\n", GetCapturedStdout());
    EXPECT_EQ(0, SerialPortHeld());

    radiosim::Behaviour quiet;
    quiet.reportOnChange = false;
    receiver.reset(new radiosim::Receiver(quiet));
    ASSERT_EQ(0, receiver->Start());
    ASSERT_EQ(0, unlink(name.c_str()));
    ASSERT_EQ(0, symlink(receiver->Path().c_str(), name.c_str()));
    CaptureStdout();
    int ticks = 0;
    while (!ReopenTick() && ticks < 2 * kReopenTicks) {
        ticks++;
    }
    fflush(stdout);
    EXPECT_EQ("YES-- " + name + " \n", GetCapturedStdout());
    EXPECT_EQ(kReopenTicks, ticks);
    EXPECT_EQ(1, portok);
    EXPECT_EQ(0, SerialLineLost()) << "the failed write belonged to the lost line";
    EXPECT_EQ(0, ReleaseLostLine());

    // Well past the return: no more tries on the port in use.
    const int held = fdrs232;
    CaptureStdout();
    for (int i = 0; i < 3 * kReopenTicks; i++) {
        EXPECT_EQ(0, ReopenTick()) << "tick " << i;
    }
    fflush(stdout);
    EXPECT_EQ("", GetCapturedStdout());
    EXPECT_EQ(held, fdrs232);
    EXPECT_EQ(0, SerialLineLost());

    StopReopening();
    unlink(name.c_str());
    rmdir(base);
}

// What the kernel says of a descriptor of the port: whether another open
// may take its lock, and whether TIOCEXCL is set on the terminal.
struct Exclusion {
    bool lockFree;
    int exclusive;
};

Exclusion ExclusionSeenFrom(const std::string &path)
{
    int other = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    Exclusion seen = {false, -1};
    if (other < 0) {
        return seen;
    }
    seen.lockFree = flock(other, LOCK_EX | LOCK_NB) == 0;
    ioctl(other, TIOCGEXCL, &seen.exclusive);
    close(other);
    return seen;
}

TEST_F(PosixPort, ThePortIsExclusiveWhileHeldAndFreeAfterTheClose)
{
    int result = -9;
    Open(path, &result);
    ASSERT_EQ(0, result);
    Exclusion held = ExclusionSeenFrom(path);
    EXPECT_FALSE(held.lockFree);
    EXPECT_EQ(1, held.exclusive);

    // A pty keeps TIOCEXCL after the close while its other end is open.
    EXPECT_EQ(0, CloseRs232());
    Exclusion released = ExclusionSeenFrom(path);
    EXPECT_TRUE(released.lockFree);
    EXPECT_EQ(0, released.exclusive);
}

// Root's open passes TIOCEXCL, the lock stops it; the line names the lock's
// holder (this process) as /proc tells it.
TEST_F(PosixPort, APortLockedByAnotherIsRefusedWithItsHolder)
{
    int holder = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(0, flock(holder, LOCK_EX | LOCK_NB));
    receiver->Send("Canal=4\r\n");
    ASSERT_TRUE(receiver->WaitUntilSent(2000));

    char program[64] = "";
    FILE *comm = fopen("/proc/self/comm", "r");
    ASSERT_TRUE(comm != NULL);
    ASSERT_TRUE(fgets(program, sizeof(program), comm) != NULL);
    fclose(comm);
    program[strcspn(program, "\n")] = '\0';

    int result = -9;
    EXPECT_EQ("Busy " + path + ", held by " + program + " (process " + std::to_string(getpid()) + ")\n",
              Open(path, &result));
    EXPECT_EQ(-1, result);
    EXPECT_EQ(kOpenBusy, serialOpenFailure);
    EXPECT_EQ(0, SerialPortHeld());

    // The holder's waiting input was left to it.
    char got[16] = "";
    ssize_t count = read(holder, got, sizeof(got) - 1);
    EXPECT_EQ(9, count);
    close(holder);

    EXPECT_EQ("YES-- " + path + " \n", Open(path, &result));
    EXPECT_EQ(0, result);
}

} // namespace
