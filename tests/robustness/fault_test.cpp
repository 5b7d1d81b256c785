/* SPDX-License-Identifier: GPL-3.0-or-later */
// Faults injected into a running window, in process under Xvfb inside the
// private /dev: a receiver that hangs up or never reads, a device node
// that goes away, ports that are no serial port, descriptor 0, Init over
// and over, and a message box with ticks arriving.  The window must stay
// responsive, keep showing true values and hold no stray descriptor.
#include "port.h"
#include "port_posix.h"
#include "radio.h"
#include "radiosim.h"
#include "sandbox_guard.h"
#include "window_harness.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

using harness::OpenDescriptors;
using harness::Pump;
using harness::PumpUntil;

const char kReceiverPath[] = "/dev/ttyUSB0";
const char kMissingPath[] = "/dev/ttyUSB2";
const int kCommandIds[] = {kSearchDownId, kSearchUpId,   kChannelDownId,
                           kChannelUpId,  kVolumeDownId, kVolumeUpId};

// Waits long enough for at least two runs of reads.
const int kTwoPollsMs = 1300;
const int kReportWaitMs = 5000;

class Faults : public harness::WindowTest
{
protected:
    // Starts with a receiver found at start-up and its first reports shown.
    radiosim::Receiver &Connected()
    {
        radiosim::Receiver &receiver = AddReceiver(kReceiverPath);
        Build();
        EXPECT_EQ(1, portok);
        receiver.Send("Canal=42\r\nFrecuencia=1017\r\n");
        EXPECT_TRUE(PumpUntil([&] { return Frequency() == "101.7"; }, kReportWaitMs));
        EXPECT_EQ("42", Channel());
        return receiver;
    }

    // True when ticks still reach the poll: the count-down moves.
    bool TicksArrive()
    {
        int before = tiempo2;
        return PumpUntil([&] { return tiempo2 != before; }, 2000);
    }

    void ExpectEveryCommandButtonHandled()
    {
        for (int id : kCommandIds) {
            EXPECT_TRUE(Click(id)) << id;
        }
    }
};

struct HangUpCase {
    const char *name;
    const char *partialLine; // sent just before the hang-up
};

void PrintTo(const HangUpCase &c, std::ostream *os)
{
    *os << c.name;
}

class HangUp : public Faults, public ::testing::WithParamInterface<HangUpCase>
{
};

TEST_P(HangUp, IsShownAndLeavesTheWindowWorking)
{
    const HangUpCase &c = GetParam();
    radiosim::Receiver &receiver = Connected();
    receiver.Send(c.partialLine);
    EXPECT_TRUE(receiver.WaitUntilSent(2000));
    Pump(kTwoPollsMs);
    EXPECT_EQ((int)strlen(c.partialLine), ContadorI) << "the partial line was read";
    receiver.HangUp();
    // The receiver's own ends of the pty are gone too: count from here.
    const int held = OpenDescriptors();

    // The poll notices, closes the port and shows that nothing is there.
    Pump(kTwoPollsMs);
    EXPECT_EQ("No port", Frequency());
    EXPECT_EQ("--", Channel());
    EXPECT_EQ(0, portok);
    EXPECT_EQ(0, ContadorI) << "the lost receiver's partial line is dropped";
    EXPECT_EQ(held - 1, OpenDescriptors()) << "the port is closed";
    ExpectEveryCommandButtonHandled();
    EXPECT_TRUE(TicksArrive());

    // A receiver plugged in elsewhere is taken up by Init, and its
    // reports show.
    radiosim::Receiver &replacement = AddReceiver("/dev/ttyACM0");
    InitOn("/dev/ttyACM0");
    EXPECT_EQ(1, portok);
    replacement.Send("Canal=7\r\nFrecuencia=875\r\n");
    EXPECT_TRUE(PumpUntil([&] { return Frequency() == "87.5"; }, kReportWaitMs));
    EXPECT_EQ("7", Channel());
    EXPECT_TRUE(boxes.shown.empty());
}

const HangUpCase kHangUps[] = {{"Idle", ""}, {"MidLine", "Frecuencia=99"}};
INSTANTIATE_TEST_SUITE_P(Receiver, HangUp, ::testing::ValuesIn(kHangUps),
                         [](const ::testing::TestParamInfo<HangUpCase> &row) {
                             return std::string(row.param.name);
                         });

TEST_F(Faults, DeviceNodeRemovedWhileOpen)
{
    radiosim::Receiver &receiver = Connected();
    testsupport::UnlinkCandidates();

    // The open descriptor still reaches the receiver.
    receiver.Send("Frecuencia=968\r\n");
    EXPECT_TRUE(PumpUntil([&] { return Frequency() == "96.8"; }, kReportWaitMs));
    receiver.ClearReceived();
    EXPECT_TRUE(Click(kVolumeUpId));
    EXPECT_TRUE(receiver.WaitForReceived("volume+\n", 2000));

    // Opening the name again fails like any missing port.
    const int held = OpenDescriptors();
    std::string output = InitOn(kReceiverPath);
    EXPECT_EQ("NO /dev/ttyUSB0\n", output);
    EXPECT_EQ(std::vector<std::string>{"No existe puerto"}, boxes.Messages());
    EXPECT_EQ("No port", Frequency());
    EXPECT_EQ(0, portok);
    EXPECT_EQ(held - 1, OpenDescriptors()) << "the old port is closed, nothing new is held";
    receiver.Send("Frecuencia=1069\r\n");
    Pump(kTwoPollsMs);
    EXPECT_EQ("No port", Frequency());
}

TEST_F(Faults, ReceiverThatNeverReadsBlocksNothing)
{
    radiosim::Receiver &receiver = Connected();
    receiver.SetReading(false);
    // Far more than the pseudo-terminal buffers: later writes fail with
    // EAGAIN and their commands are lost, but no click waits.
    const int clicks = 40000;
    for (int i = 0; i < clicks; i++) {
        ASSERT_TRUE(Click(kVolumeUpId)) << i;
        if (i % 1000 == 0) {
            wxTheApp->Yield(true);
        }
    }
    EXPECT_TRUE(TicksArrive());
    receiver.Send("Canal=9\r\n");
    EXPECT_TRUE(PumpUntil([&] { return Channel() == "9"; }, kReportWaitMs)) << "reports still show";

    receiver.SetReading(true);
    EXPECT_TRUE(receiver.WaitForReceived("volume+\n", 5000));
    receiver.WaitUntilSent(2000);
    Pump(500);
    EXPECT_LT(receiver.Received().size(), (size_t)clicks * 8) << "some commands are lost";
    receiver.ClearReceived();
    EXPECT_TRUE(Click(kSearchUpId));
    EXPECT_TRUE(receiver.WaitForReceived("buscar+\n", 5000)) << "the line works again once read";
}

struct NotAPortCase {
    const char *name;
    std::string path;
    const char *diagnostic; // the serial layer's line, if any
    bool held;              // a descriptor stays held until the next close
};

TEST_F(Faults, PortsThatAreNoSerialPortAreRefused)
{
    char base[] = "/tmp/ondivox-faults-XXXXXX";
    ASSERT_TRUE(mkdtemp(base) != NULL);
    const std::string dir = base;
    const std::string fifo = dir + "/fifo", file = dir + "/file", directory = dir + "/dir";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    ASSERT_EQ(0, mkdir(directory.c_str(), 0700));
    int fileFd = open(file.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fileFd, 0);
    ASSERT_EQ(9, write(fileFd, "Canal=5\r\n", 9));
    close(fileFd);
    // A writer on the FIFO, so bytes wait there for a reader.
    int fifoWriter = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fifoWriter, 0);
    ASSERT_EQ(9, write(fifoWriter, "Canal=5\r\n", 9));
    const std::string longName = "/tmp/" + std::string(295, 'n');

    const NotAPortCase cases[] = {
        {"FIFO", fifo, "Error RS 1\n", true},
        {"directory", directory, "", false},
        {"plain file", file, "Error RS 1\n", true},
        {"character device that is no terminal", "/dev/null", "Error RS 1\n", true},
        {"300-byte name", longName, "", false},
    };
    Build();
    const int none = OpenDescriptors();
    for (const NotAPortCase &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.shown.clear();
        std::string output = InitOn(c.path);
        EXPECT_EQ(std::string(c.diagnostic) + "NO " + c.path.substr(0, kTextSize - 1) + "\n", output);
        EXPECT_EQ(std::vector<std::string>{"No existe puerto"}, boxes.Messages());
        EXPECT_EQ("No port", Frequency());
        EXPECT_EQ(0, portok);
        EXPECT_EQ(none + (c.held ? 1 : 0), OpenDescriptors());
        EXPECT_EQ(c.held ? 1 : 0, SerialPortHeld());
        Pump(kTwoPollsMs);
        EXPECT_EQ("--", Channel()) << "nothing is read from a refused port";
        EXPECT_EQ(0, ContadorI);
    }
    InitOn(kMissingPath);
    EXPECT_EQ(none, OpenDescriptors()) << "the last refused port was closed";
    close(fifoWriter);
    std::string cleanup = "rm -rf " + dir;
    EXPECT_EQ(0, system(cleanup.c_str()));
}

TEST_F(Faults, DescriptorZeroServesAsThePort)
{
    radiosim::Receiver &receiver = AddReceiver(kReceiverPath);
    Build();
    CloseRs232();
    portok = 0;
    const int savedInput = dup(0);
    ASSERT_GE(savedInput, 0);

    SelectPort(kReceiverPath);
    close(0);
    EXPECT_TRUE(Click(kInitId));
    EXPECT_EQ(0, fdrs232);
    EXPECT_EQ(1, portok);
    receiver.ClearReceived();
    EXPECT_TRUE(Click(kChannelUpId));
    EXPECT_TRUE(receiver.WaitForReceived("ncanal=1\n", 2000));
    receiver.Send("Frecuencia=1043\r\n");
    EXPECT_TRUE(PumpUntil([&] { return Frequency() == "104.3"; }, kReportWaitMs));

    // Init closes descriptor 0 like any port before it opens the next.
    InitOn(kMissingPath);
    EXPECT_EQ(-1, fcntl(0, F_GETFD)) << "descriptor 0 was closed";
    ASSERT_EQ(0, dup2(savedInput, 0));
    close(savedInput);
}

struct RepeatedInitCase {
    const char *name;
    const char *path;
    bool opens;
    bool held; // a descriptor held after the presses
};

TEST_F(Faults, InitTwentyTimesHoldsAtMostOneDescriptor)
{
    char plain[] = "/tmp/ondivox-plain-XXXXXX";
    int plainFd = mkstemp(plain);
    ASSERT_GE(plainFd, 0);
    close(plainFd);
    const RepeatedInitCase cases[] = {
        {"present port", kReceiverPath, true, true},
        {"missing port", kMissingPath, false, false},
        {"plain file", plain, false, true},
    };
    radiosim::Receiver &receiver = AddReceiver(kReceiverPath);
    Build();
    ASSERT_EQ(1, portok);
    CloseRs232();
    const int none = OpenDescriptors();
    for (const RepeatedInitCase &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.shown.clear();
        for (int i = 0; i < 20; i++) {
            InitOn(c.path);
            EXPECT_EQ(c.opens ? 1 : 0, portok) << i;
        }
        EXPECT_EQ(c.opens ? 0u : 20u, boxes.shown.size());
        EXPECT_EQ(none + (c.held ? 1 : 0), OpenDescriptors());
    }
    InitOn(kReceiverPath);
    receiver.Send("Canal=123\r\n");
    EXPECT_TRUE(PumpUntil([&] { return Channel() == "123"; }, kReportWaitMs)) << "the last open still works";
    unlink(plain);
}

TEST_F(Faults, InitFailureBoxWithTicksArrivingReadsNothing)
{
    radiosim::Receiver &receiver = Connected();
    int reloads = 0;
    boxes.whileShown = [&] {
        receiver.Send("Canal=77\r\n");
        // The poll still runs with portok 1 but finds no port to read.
        int before = tiempo2;
        PumpUntil(
            [&] {
                if (tiempo2 > before) {
                    reloads++;
                }
                before = tiempo2;
                return false;
            },
            1500);
    };
    std::string output = InitOn(kMissingPath);
    EXPECT_EQ("NO /dev/ttyUSB2\n", output);
    EXPECT_GE(reloads, 1) << "runs of reads came while the box was shown";
    EXPECT_EQ("No port", Frequency());
    EXPECT_EQ("42", Channel()) << "nothing was read while the box was shown";
    EXPECT_EQ(0, portok);
    EXPECT_EQ(0, SerialPortHeld());
}

TEST_F(Faults, StartupBoxWithTicksArrivingThenInitWorks)
{
    radiosim::Behaviour vanishing;
    vanishing.reportOnChange = false;
    vanishing.unlinkOnAnswer = kReceiverPath;
    AddReceiver(kReceiverPath, vanishing);
    boxes.pumpMs = kTwoPollsMs;
    const int before = tiempo2;
    Build();
    EXPECT_EQ(std::vector<std::string>{"No existe puerto"}, boxes.Messages());
    EXPECT_LT(tiempo2, before - 5) << "ticks were handled while the box was shown";
    EXPECT_EQ(0, portok);
    EXPECT_EQ("No port", Frequency());
    EXPECT_EQ(0, SerialPortHeld());

    radiosim::Receiver &receiver = AddReceiver("/dev/ttyUSB1");
    InitOn("/dev/ttyUSB1");
    EXPECT_EQ(1, portok);
    receiver.Send("Canal=5\r\nFrecuencia=901\r\n");
    EXPECT_TRUE(PumpUntil([&] { return Frequency() == "90.1"; }, kReportWaitMs));
    EXPECT_EQ("5", Channel());
}

} // namespace
