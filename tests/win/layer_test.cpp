/* SPDX-License-Identifier: GPL-3.0-or-later */
// The Win32 serial layer as ondivox-win.exe has it, under Wine against
// simulated receivers.  run-layer-test maps the ports and serves the
// receivers from the Linux side, over a loopback socket named in
// ONDIVOX_LAYER_PEER:
//
//   com1      receiver 0          com3      /dev/null (not a serial device)
//   com2      receiver 1          com8, \\.\COM11   nothing
//   \\.\COM10 receiver 2          com4      receiver 3, hung up by one test
// Winsock first: it must come before <windows.h>, which port_win.h includes.
#include <winsock2.h>

#include "hex.h"
#include "port.h"
#include "port_win.h"
#include "radio.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

typedef std::chrono::steady_clock Clock;

// The receivers behind the ports, asked one text line at a time.
class Receivers
{
public:
    bool Connect()
    {
        const char *address = getenv("ONDIVOX_LAYER_PEER");
        const char *colon = address != NULL ? strchr(address, ':') : NULL;
        WSADATA data;
        if (colon == NULL || WSAStartup(MAKEWORD(2, 2), &data) != 0) {
            return false;
        }
        peer_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        struct sockaddr_in to;
        memset(&to, 0, sizeof(to));
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = inet_addr(std::string(address, colon).c_str());
        to.sin_port = htons((u_short)atoi(colon + 1));
        return peer_ != INVALID_SOCKET && connect(peer_, (struct sockaddr *)&to, sizeof(to)) == 0;
    }

    void Send(int receiver, const std::string &bytes) { Ask("send", receiver, hex::Encode(bytes)); }
    std::string Received(int receiver)
    {
        std::string reply = Ask("received", receiver, "");
        return reply.compare(0, 5, "data ") == 0 ? hex::Decode(reply.substr(5)) : "<no answer>";
    }
    void Clear(int receiver) { Ask("clear", receiver, ""); }
    void HangUp(int receiver) { Ask("hangup", receiver, ""); }
    // False when the bytes have not come after a generous wait.
    bool WaitFor(int receiver, const std::string &bytes)
    {
        return Ask("wait", receiver, hex::Encode(bytes)) == "ok";
    }

private:
    std::string Ask(const char *verb, int receiver, const std::string &argument)
    {
        std::string request = std::string(verb) + " " + std::to_string(receiver) + " " + argument + "\n";
        if (send(peer_, request.data(), (int)request.size(), 0) != (int)request.size()) {
            return "";
        }
        std::string reply;
        char c;
        while (recv(peer_, &c, 1, 0) == 1 && c != '\n') {
            reply += c;
        }
        return reply;
    }

    SOCKET peer_ = INVALID_SOCKET;
};

Receivers receivers;

long long MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

HANDLE OpenDirectly(const char *name)
{
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
}

class Layer : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(receivers.Connect()) << "no receivers at ONDIVOX_LAYER_PEER"; }

    void SetUp() override
    {
        for (int i = 0; i < 3; i++) {
            receivers.Clear(i);
        }
    }

    // Back to a process that holds no port, as at start.
    void TearDown() override
    {
        CloseRs232();
        hSerial = 0;
        MODEMDEVICE = NULL;
        ContadorI = 0;
    }

    // IniRs232 on name: its result, and what it printed.
    int Open(const char *name, std::string *printed)
    {
        MODEMDEVICE = name;
        testing::internal::CaptureStdout();
        int result = IniRs232();
        *printed = testing::internal::GetCapturedStdout();
        return result;
    }

    // com1 opened by the layer, with nothing waiting in its input queue.
    void OpenEmptyCom1()
    {
        std::string printed;
        ASSERT_EQ(0, Open("com1", &printed));
        ASSERT_TRUE(PurgeComm(hSerial, PURGE_RXCLEAR));
    }

    // Bytes from receiver 0, in com1's input queue on return.
    void Deliver(const std::string &bytes)
    {
        receivers.Send(0, bytes);
        Clock::time_point start = Clock::now();
        COMSTAT status;
        DWORD errors;
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_TRUE(ClearCommError(hSerial, &errors, &status));
        } while (status.cbInQue < bytes.size() && MillisecondsSince(start) < 2000);
        ASSERT_EQ(bytes.size(), status.cbInQue);
    }
};

struct PresentPort {
    const char *name;
    int receiver;
};

TEST_F(Layer, AtStartNoPortIsHeld)
{
    EXPECT_EQ(0, hSerial);
    EXPECT_EQ(0, SerialPortHeld());
    testing::internal::CaptureStdout();
    EXPECT_EQ(1, PrintSerial(kVolumeUp));
    EXPECT_EQ(0, CloseRs232());
    EXPECT_EQ("Error mandado Bytes 0   \n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(0, SerialPortHeld());
}

TEST_F(Layer, FreePortOpensAndTalks)
{
    const PresentPort ports[] = {{"com1", 0}, {"COM2", 1}, {"\\\\.\\COM10", 2}, {"\\\\.\\com1", 0}};
    int sent = 0;
    for (const PresentPort &port : ports) {
        SCOPED_TRACE(port.name);
        std::string printed;
        EXPECT_EQ(0, Open(port.name, &printed));
        EXPECT_EQ(std::string("YES-- ") + port.name + " \n", printed);
        EXPECT_EQ(1, SerialPortHeld());
        EXPECT_EQ((DWORD)CBR_9600, dcbSerialParams.BaudRate);
        EXPECT_EQ(8, dcbSerialParams.ByteSize);
        EXPECT_EQ(NOPARITY, dcbSerialParams.Parity);
        EXPECT_EQ(ONESTOPBIT, dcbSerialParams.StopBits);
        EXPECT_EQ(20u, time_out.ReadIntervalTimeout);
        EXPECT_EQ(2u, time_out.ReadTotalTimeoutMultiplier);
        EXPECT_EQ(50u, time_out.ReadTotalTimeoutConstant);
        EXPECT_EQ(2u, time_out.WriteTotalTimeoutMultiplier);
        EXPECT_EQ(50u, time_out.WriteTotalTimeoutConstant);
        // What the driver now holds, not only what the layer asked for.
        DCB applied;
        applied.DCBlength = sizeof(applied);
        ASSERT_TRUE(GetCommState(hSerial, &applied));
        EXPECT_EQ((DWORD)CBR_9600, applied.BaudRate);
        EXPECT_EQ(8, applied.ByteSize);
        EXPECT_EQ(NOPARITY, applied.Parity);
        EXPECT_EQ(ONESTOPBIT, applied.StopBits);
        COMMTIMEOUTS held;
        ASSERT_TRUE(GetCommTimeouts(hSerial, &held));
        EXPECT_EQ(0, memcmp(&held, &time_out, sizeof(held)));

        std::string line = std::string("ncanal=") + (char)('1' + sent++) + "\n";
        testing::internal::CaptureStdout();
        EXPECT_EQ(1, PrintSerial(line.c_str()));
        EXPECT_EQ("", testing::internal::GetCapturedStdout());
        EXPECT_TRUE(receivers.WaitFor(port.receiver, line));
        // The receiver reports the new channel at the line's pace, some
        // 30 ms: read it to its end, or its tail would reach the next
        // open of the port after that open's purge.
        std::string report;
        ContadorI = 0;
        for (Clock::time_point start = Clock::now(); MillisecondsSince(start) < 2000;) {
            int budget = kRunByteLimit;
            if (ReadLine(kPollFraming, &budget)) {
                report += std::string(VARI) + "|";
            }
            if (report.find("Frecuencia=") != std::string::npos) {
                break;
            }
        }
        EXPECT_EQ(0, report.find(std::string("Canal=") + line[7] + "|Frecuencia=")) << report;
        EXPECT_EQ(0, CloseRs232());
        EXPECT_EQ(0, SerialPortHeld());
    }
    // Each line reached only its own receiver, and nothing but the line.
    EXPECT_EQ("ncanal=1\nncanal=4\n", receivers.Received(0));
    EXPECT_EQ("ncanal=2\n", receivers.Received(1));
    EXPECT_EQ("ncanal=3\n", receivers.Received(2));
}

TEST_F(Layer, MissingPortFailsSilently)
{
    for (const char *missing : {"com8", "\\\\.\\COM11"}) {
        SCOPED_TRACE(missing);
        std::string printed;
        EXPECT_EQ(-1, Open(missing, &printed));
        EXPECT_EQ("", printed);
        EXPECT_EQ(INVALID_HANDLE_VALUE, hSerial);
        EXPECT_EQ(0, SerialPortHeld());
        testing::internal::CaptureStdout();
        EXPECT_EQ(1, PrintSerial(kVolumeUp));
        EXPECT_EQ(0, CloseRs232());
        EXPECT_EQ("Error mandado Bytes 0   \n", testing::internal::GetCapturedStdout());
    }
}

TEST_F(Layer, ReadWithNothingArrivingTimesOut)
{
    OpenEmptyCom1();
    Binput2[0] = 'x';
    Clock::time_point start = Clock::now();
    EXPECT_EQ(-2, ReadSerie(hSerial, Binput2, 1));
    long long waited = MillisecondsSince(start);
    // 50 + 2 * 1 ms; the window is wide so a loaded machine passes.
    EXPECT_GE(waited, 40);
    EXPECT_LE(waited, 500);
    EXPECT_EQ(-2, ReadSerialByte(Binput2));
    RecordProperty("one_byte_read_with_nothing_ms", (int)waited);
}

TEST_F(Layer, ReadWithAByteWaitingReturnsAtOnce)
{
    OpenEmptyCom1();
    Deliver("K");
    Binput2[0] = 0;
    Clock::time_point start = Clock::now();
    EXPECT_EQ(1, ReadSerie(hSerial, Binput2, 1));
    long long waited = MillisecondsSince(start);
    EXPECT_EQ('K', Binput2[0]);
    // Far below the 52 ms that a read finding nothing waits.
    EXPECT_LT(waited, 40);
}

TEST_F(Layer, ReadOfFourWhenTwoArriveReturnsOne)
{
    OpenEmptyCom1();
    Deliver("ab");
    char buffer[4] = {0, 0, 0, 0};
    Clock::time_point start = Clock::now();
    EXPECT_EQ(1, ReadSerie(hSerial, buffer, 4));
    EXPECT_LE(MillisecondsSince(start), 500);
    EXPECT_EQ("ab", std::string(buffer, 2));
    EXPECT_EQ(0, buffer[2]);
}

TEST_F(Layer, PollReadsAReportLine)
{
    OpenEmptyCom1();
    Deliver("Frecuencia=875\r\nCanal=");
    int budget = kRunByteLimit;
    EXPECT_EQ(1, ReadLine(kPollFraming, &budget));
    EXPECT_STREQ("Frecuencia=875", VARI);
    // The rest of the run ends at the read that finds nothing.
    EXPECT_EQ(0, ReadLine(kPollFraming, &budget));
    EXPECT_EQ(6, ContadorI);
    EXPECT_EQ(kRunByteLimit - 22, budget);
}

TEST_F(Layer, WriteOnAnUnusableHandleIsReported)
{
    for (void *unusable : {(void *)INVALID_HANDLE_VALUE, (void *)NULL}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(1, WriteSerie(unusable, kVolumeUp, (int)strlen(kVolumeUp)));
        EXPECT_EQ("Error mandado Bytes 0   \n", testing::internal::GetCapturedStdout());
    }
}

TEST_F(Layer, AfterCloseNothingReachesAnotherHandle)
{
    std::string printed;
    ASSERT_EQ(0, Open("com1", &printed));
    EXPECT_EQ(0, CloseRs232());
    EXPECT_EQ(INVALID_HANDLE_VALUE, hSerial);

    // Another part of the process opens a port, possibly under the old value.
    HANDLE other = OpenDirectly("com2");
    ASSERT_NE(INVALID_HANDLE_VALUE, other);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, CloseRs232());
    EXPECT_EQ(1, PrintSerial(kVolumeUp));
    EXPECT_EQ(-1, ReadSerialByte(Binput2));
    EXPECT_EQ("Error mandado Bytes 0   \nError leyendo Bytes 0 \n", testing::internal::GetCapturedStdout());

    DWORD written = 0;
    EXPECT_TRUE(WriteFile(other, kSearchUp, (DWORD)strlen(kSearchUp), &written, NULL));
    EXPECT_TRUE(receivers.WaitFor(1, kSearchUp));
    EXPECT_EQ(kSearchUp, receivers.Received(1));
    EXPECT_EQ("", receivers.Received(0));
    EXPECT_TRUE(CloseHandle(other));
}

// Wine lets a read on a hung-up line end as a time-out, after spinning
// through it; the lost line shows through ClearCommError (tests/win's
// double shows the failures of a removed port that Wine cannot make).
TEST_F(Layer, HungUpLineIsLostWhereASilentOneIsNot)
{
    std::string printed;
    ASSERT_EQ(0, Open("com4", &printed));
    EXPECT_EQ(-2, ReadSerialByte(Binput2));
    EXPECT_EQ(0, SerialLineLost()) << "a silent line is not lost";
    receivers.HangUp(3);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    testing::internal::CaptureStdout();
    Clock::time_point start = Clock::now();
    int read = ReadSerialByte(Binput2);
    long long waited = MillisecondsSince(start);
    EXPECT_EQ(1, SerialLineLost());
    std::string lines = testing::internal::GetCapturedStdout();
    RecordProperty("read_on_a_hung_up_line",
                   std::to_string(read) + " after " + std::to_string(waited) + " ms");
    EXPECT_LE(read, 0);
    EXPECT_EQ(0, CloseRs232());
    EXPECT_EQ(0, SerialLineLost());
    printf("read on the hung-up line: %d after %lld ms, printing %s\n", read, waited, lines.c_str());
}

TEST_F(Layer, NotASerialDeviceStaysHeldUntilClosed)
{
    std::string printed;
    EXPECT_EQ(-1, Open("com3", &printed));
    EXPECT_EQ("Error get Status!!\n", printed);
    EXPECT_EQ(1, SerialPortHeld());
    HANDLE held = hSerial;
    EXPECT_EQ(0, CloseRs232());
    EXPECT_EQ(0, SerialPortHeld());
    // Really released: the old value no longer names an open handle.
    EXPECT_FALSE(CloseHandle(held));
}

} // namespace
