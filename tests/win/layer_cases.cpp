/* SPDX-License-Identifier: GPL-3.0-or-later */
// See layer_cases.h.
#include "layer_cases.h"

#include "port.h"
#include "port_win.h"
#include "radio.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace layercases {

// Adds to a list and returns, so a case runs on after a failed check and can report several. Code
// that can't go on must return by itself.
void Checks::Fail(const char *file, int line, const std::string &what)
{
    std::ostringstream text;
    text << file << ":" << line << ": " << what;
    failures.push_back(text.str());
}

// Quotes and backslashes come out as \x22 and \x5c, so the closing quote is unambiguous. The bytes
// "a", 0x0d, 0xe9 show as "a\r\xe9" in quotes.
std::string Printable(const std::string &bytes)
{
    std::string text = "\"";
    for (size_t i = 0; i < bytes.size(); i++) {
        // Without the cast, a byte such as 0xe9 could be negative where char is signed and print
        // as more than two hex digits.
        unsigned char c = (unsigned char)bytes[i];
        if (c == '\n') {
            text += "\\n";
        } else if (c == '\r') {
            text += "\\r";
        } else if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
            char escaped[8];
            snprintf(escaped, sizeof(escaped), "\\x%02x", c);
            text += escaped;
        } else {
            text += (char)c;
        }
    }
    return text + "\"";
}

// ExpectEqual picks this overload for int and long long operands alike, the int ones by
// conversion.
std::string Printable(long long value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

namespace {

// A steady clock, so a change of the system time during a case can't distort the measured waits.
typedef std::chrono::steady_clock Clock;

// What the layer prints to standard output while a call runs.
class Output {
public:
    Output()
    {
        // Flushed before descriptor 1 is switched, or text buffered earlier would end up in the
        // capture.
        fflush(stdout);
        file = tmpfile();
        saved = dup(1);
        if (file != NULL && saved >= 0) {
            dup2(fileno(file), 1);
        }
    }

    // Ends the capture, so it gives the text once; a second call returns the marker string. The
    // marker also makes a comparison with expected output fail when no capture could be set up.
    std::string Take()
    {
        std::string text;
        fflush(stdout);
        if (file == NULL || saved < 0) {
            return "<stdout could not be captured>";
        }
        // Comes after the flush above: the buffered text has to reach the temporary file while
        // descriptor 1 still points there.
        dup2(saved, 1);
        close(saved);
        saved = -1;
        // The duplicated descriptor shares its file offset with file, so after the writes it
        // stands at the end.
        rewind(file);
        char chunk[256];
        size_t n;
        while ((n = fread(chunk, 1, sizeof(chunk), file)) > 0) {
            text.append(chunk, n);
        }
        fclose(file);
        file = NULL;
        return text;
    }

    // Restores standard output when a case leaves without calling Take, which sets file to NULL
    // and so isn't run twice.
    ~Output()
    {
        if (file != NULL) {
            Take();
        }
    }

private:
    FILE *file;
    int saved;
};

long long MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// IniRs232 takes its port name from MODEMDEVICE, which stays set after the call until the next
// Open or Reset. The result is the layer's own: 0 on success, -1 on failure.
int Open(const char *name, std::string *printed)
{
    MODEMDEVICE = name;
    Output output;
    int result = IniRs232();
    *printed = output.Take();
    return result;
}

// Bypasses the layer: hSerial doesn't change and Reset knows nothing of this handle, so the case
// must close it. Share mode 0 asks for exclusive use.
HANDLE OpenDirectly(const char *name)
{
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
}

// Bytes sent by the receiver are in the port's input queue on return.
bool Deliver(Rig &rig, int receiver, const std::string &bytes)
{
    rig.Send(receiver, bytes);
    bool sent = rig.WaitUntilSent(receiver);
    // WaitUntilSent covers the sending side; the pause gives the bytes time to cross to the port.
    // Without it a timed read could measure their arrival as well.
    Pause(50);
    return sent;
}

struct PresentPort {
    const char *name;
    int receiver;
};

const PresentPort kPresentPorts[] = {{"com1", 0}, {"COM2", 1}, {"\\\\.\\COM10", 2}, {"\\\\.\\com1", 0}};

void FreePortOpensAndTalks(Rig &rig, Checks &checks)
{
    for (size_t i = 0; i < sizeof(kPresentPorts) / sizeof(kPresentPorts[0]); i++) {
        const PresentPort &port = kPresentPorts[i];
        std::string printed;
        LAYER_CHECK_EQ(0, Open(port.name, &printed));
        LAYER_CHECK_EQ(std::string("YES-- ") + port.name + " \n", printed);
        LAYER_CHECK_EQ(1, SerialPortHeld());
        LAYER_CHECK_EQ((long long)CBR_9600, (long long)dcbSerialParams.BaudRate);
        LAYER_CHECK_EQ(8, (int)dcbSerialParams.ByteSize);
        LAYER_CHECK_EQ((int)NOPARITY, (int)dcbSerialParams.Parity);
        LAYER_CHECK_EQ((int)ONESTOPBIT, (int)dcbSerialParams.StopBits);
        // The read cases below rest on these values: a read of n bytes may wait 50 + 2 * n ms in
        // total, and 20 ms between two bytes.
        LAYER_CHECK_EQ(20, (int)time_out.ReadIntervalTimeout);
        LAYER_CHECK_EQ(2, (int)time_out.ReadTotalTimeoutMultiplier);
        LAYER_CHECK_EQ(50, (int)time_out.ReadTotalTimeoutConstant);
        LAYER_CHECK_EQ(2, (int)time_out.WriteTotalTimeoutMultiplier);
        LAYER_CHECK_EQ(50, (int)time_out.WriteTotalTimeoutConstant);

        // The digit follows the table index, i = 3 giving "ncanal=4", so the totals after the loop
        // show which port carried which line. One digit is enough for up to nine entries.
        std::string line = std::string("ncanal=") + (char)('1' + i) + "\n";
        Output output;
        LAYER_CHECK_EQ(1, PrintSerial(line.c_str()));
        LAYER_CHECK_EQ(std::string(""), output.Take());
        // A finished write doesn't mean the receiver has the line yet; the exact totals after the
        // loop depend on this wait.
        LAYER_CHECK(rig.WaitForReceived(port.receiver, line));
        LAYER_CHECK_EQ(0, CloseRs232());
        LAYER_CHECK_EQ(0, SerialPortHeld());
    }
    // Each line reached only its own receiver, and nothing but the line.
    LAYER_CHECK_EQ(std::string("ncanal=1\nncanal=4\n"), rig.Received(0));
    LAYER_CHECK_EQ(std::string("ncanal=2\n"), rig.Received(1));
    LAYER_CHECK_EQ(std::string("ncanal=3\n"), rig.Received(2));
}

void AtStartNoPortIsHeld(Rig &, Checks &checks)
{
    // At start the handle is 0, while a close or a failed open leaves INVALID_HANDLE_VALUE. The
    // layer has to treat both as no port.
    LAYER_CHECK(hSerial == 0);
    LAYER_CHECK_EQ(0, SerialPortHeld());
    Output output;
    // PrintSerial returns 1 even when nothing was written; the failure shows just in the printed
    // line.
    LAYER_CHECK_EQ(1, PrintSerial(kVolumeUp));
    LAYER_CHECK_EQ(0, CloseRs232());
    LAYER_CHECK_EQ(std::string("Error mandado Bytes 0   \n"), output.Take());
    LAYER_CHECK_EQ(0, SerialPortHeld());
}

void MissingPortFailsSilently(Rig &, Checks &checks)
{
    const char *const missing[] = {"com8", "\\\\.\\COM11"};
    for (size_t i = 0; i < sizeof(missing) / sizeof(missing[0]); i++) {
        std::string printed;
        LAYER_CHECK_EQ(-1, Open(missing[i], &printed));
        LAYER_CHECK_EQ(std::string(""), printed);
        LAYER_CHECK(hSerial == INVALID_HANDLE_VALUE);
        LAYER_CHECK_EQ(0, SerialPortHeld());
        Output output;
        LAYER_CHECK_EQ(1, PrintSerial(kVolumeUp));
        LAYER_CHECK_EQ(0, CloseRs232());
        LAYER_CHECK_EQ(std::string("Error mandado Bytes 0   \n"), output.Take());
    }
}

void ReadWithNothingArrivingTimesOut(Rig &, Checks &checks)
{
    std::string printed;
    LAYER_CHECK_EQ(0, Open("com1", &printed));
    Binput2[0] = 'x';
    Clock::time_point start = Clock::now();
    // -2 means that the time ran out, as against -1 for a failed read.
    LAYER_CHECK_EQ(-2, ReadSerie(hSerial, Binput2, 1));
    long long waited = MillisecondsSince(start);
    // 50 + 2 * 1 ms; the window is wide so a loaded machine passes.
    LAYER_CHECK(waited >= 40);
    LAYER_CHECK(waited <= 500);
    LAYER_CHECK_EQ(-2, ReadSerialByte(Binput2));
    checks.Note("one-byte ReadSerie with nothing arriving took " + Printable(waited) + " ms");
}

void ReadWithAByteWaitingReturnsAtOnce(Rig &rig, Checks &checks)
{
    std::string printed;
    LAYER_CHECK_EQ(0, Open("com1", &printed));
    LAYER_CHECK(Deliver(rig, 0, "K"));
    Binput2[0] = 0;
    Clock::time_point start = Clock::now();
    LAYER_CHECK_EQ(1, ReadSerie(hSerial, Binput2, 1));
    long long waited = MillisecondsSince(start);
    LAYER_CHECK_EQ('K', Binput2[0]);
    // Far below the 52 ms that a read finding nothing waits.
    LAYER_CHECK(waited < 40);
    checks.Note("one-byte ReadSerie with a byte waiting took " + Printable(waited) + " ms");
}

void ReadOfFourWhenTwoArriveReturnsOne(Rig &rig, Checks &checks)
{
    std::string printed;
    LAYER_CHECK_EQ(0, Open("com1", &printed));
    LAYER_CHECK(Deliver(rig, 0, "ab"));
    char buffer[4] = {0, 0, 0, 0};
    Clock::time_point start = Clock::now();
    // The result 1 means success and is not a byte count: two bytes arrived. The read ends by the
    // 20 ms gap or at the latest by its total of 50 + 2 * 4 = 58 ms.
    LAYER_CHECK_EQ(1, ReadSerie(hSerial, buffer, 4));
    long long waited = MillisecondsSince(start);
    LAYER_CHECK_EQ(std::string("ab"), std::string(buffer, 2));
    LAYER_CHECK_EQ(0, (int)buffer[2]);
    LAYER_CHECK(waited <= 500);
    checks.Note("four-byte ReadSerie with two bytes waiting took " + Printable(waited) + " ms");
}

void PollReadsAReportLine(Rig &rig, Checks &checks)
{
    std::string printed;
    LAYER_CHECK_EQ(0, Open("com1", &printed));
    LAYER_CHECK(Deliver(rig, 0, "Frecuencia=875\r\nCanal="));
    // The unfinished "Canal=" must leave exactly 6 here, so the count has to start from 0.
    ContadorI = 0;
    int budget = kRunByteLimit;
    LAYER_CHECK_EQ(1, ReadLine(kPollFraming, &budget));
    LAYER_CHECK_EQ(std::string("Frecuencia=875"), std::string(VARI));
    // The rest of the run ends at the read that finds nothing.
    LAYER_CHECK_EQ(0, ReadLine(kPollFraming, &budget));
    LAYER_CHECK_EQ(6, ContadorI);
    // Line ends count against the budget too: 14 for "Frecuencia=875", 2 for "\r\n" and 6 for
    // "Canal=" make 22. The read that finds nothing costs nothing.
    LAYER_CHECK_EQ(kRunByteLimit - 22, budget);
}

void WriteOnAnUnusableHandleIsReported(Rig &, Checks &checks)
{
    void *const unusable[] = {INVALID_HANDLE_VALUE, NULL};
    for (size_t i = 0; i < sizeof(unusable) / sizeof(unusable[0]); i++) {
        Output output;
        LAYER_CHECK_EQ(1, WriteSerie(unusable[i], kVolumeUp, (int)strlen(kVolumeUp)));
        LAYER_CHECK_EQ(std::string("Error mandado Bytes 0   \n"), output.Take());
    }
}

// Windows may give a closed handle's value to the next object opened. A layer that kept the old
// value could then write to, or close, someone else's port.
void AfterCloseNothingReachesAnotherHandle(Rig &rig, Checks &checks)
{
    std::string printed;
    LAYER_CHECK_EQ(0, Open("com1", &printed));
    HANDLE closed = hSerial;
    LAYER_CHECK_EQ(0, CloseRs232());
    LAYER_CHECK(hSerial == INVALID_HANDLE_VALUE);

    // Another part of the process opens a port, possibly under the old value.
    HANDLE other = OpenDirectly("com2");
    LAYER_CHECK(other != INVALID_HANDLE_VALUE);
    if (other == closed) {
        checks.Note("the other port got the closed handle's value");
    }
    Output output;
    // A second close must do nothing and print nothing; the two expected lines come from the write
    // and the read that follow.
    LAYER_CHECK_EQ(0, CloseRs232());
    LAYER_CHECK_EQ(1, PrintSerial(kVolumeUp));
    LAYER_CHECK_EQ(-1, ReadSerialByte(Binput2));
    LAYER_CHECK_EQ(std::string("Error mandado Bytes 0   \nError leyendo Bytes 0 \n"), output.Take());

    DWORD written = 0;
    LAYER_CHECK(WriteFile(other, kSearchUp, (DWORD)strlen(kSearchUp), &written, NULL) != 0);
    LAYER_CHECK(rig.WaitForReceived(1, kSearchUp));
    // An exact match: if kVolumeUp had leaked through the old handle value, it would stand here
    // beside kSearchUp.
    LAYER_CHECK_EQ(std::string(kSearchUp), rig.Received(1));
    LAYER_CHECK_EQ(std::string(""), rig.Received(0));
    LAYER_CHECK(CloseHandle(other) != 0);
}

void HeldPortIsRefused(Rig &rig, Checks &checks)
{
    if (!rig.RefusesSecondOpen()) {
        // Skip just records the reason, so the return is needed to keep the checks from running.
        checks.Skip("Wine does not refuse a second open of a held COM port");
        return;
    }
    HANDLE holder = OpenDirectly("com1");
    LAYER_CHECK(holder != INVALID_HANDLE_VALUE);
    std::string printed;
    LAYER_CHECK_EQ(-1, Open("com1", &printed));
    LAYER_CHECK_EQ(std::string(""), printed);
    LAYER_CHECK_EQ((long long)ERROR_ACCESS_DENIED, (long long)GetLastError());
    LAYER_CHECK_EQ(0, SerialPortHeld());
    LAYER_CHECK(CloseHandle(holder) != 0);
    // Opening now works, which shows that the holder caused the refusal and that the failed
    // attempt left nothing behind.
    LAYER_CHECK_EQ(0, Open("com1", &printed));
}

// The device opens but its status can't be read, and the layer keeps the handle although it
// returns -1. A caller therefore has to call CloseRs232 after this failure too.
void NotASerialDeviceStaysHeldUntilClosed(Rig &, Checks &checks)
{
    std::string printed;
    LAYER_CHECK_EQ(-1, Open("com3", &printed));
    LAYER_CHECK_EQ(std::string("Error get Status!!\n"), printed);
    LAYER_CHECK_EQ(1, SerialPortHeld());
    HANDLE held = hSerial;
    LAYER_CHECK_EQ(0, CloseRs232());
    LAYER_CHECK_EQ(0, SerialPortHeld());
    // Really released: the old value no longer names an open handle.
    LAYER_CHECK(CloseHandle(held) == 0);
}

void FailedSetupReleasesThePort(Rig &rig, Checks &checks)
{
    // A true result has already armed the failure, so the next SetCommState must be the one inside
    // Open.
    if (!rig.FailNextSetCommState()) {
        checks.Skip("SetCommState cannot be made to fail here");
        return;
    }
    std::string printed;
    LAYER_CHECK_EQ(-1, Open("com1", &printed));
    LAYER_CHECK_EQ(std::string("Error get Status2!!\n"), printed);
    LAYER_CHECK(hSerial == INVALID_HANDLE_VALUE);
    LAYER_CHECK_EQ(0, SerialPortHeld());

    // The handle was closed once; the callers' close must not reach the next one.
    HANDLE next = OpenDirectly("com1");
    LAYER_CHECK(next != INVALID_HANDLE_VALUE);
    LAYER_CHECK_EQ(0, CloseRs232());
    // Succeeds just if CloseRs232 left this handle alone, even where it has the same value as the
    // one released during the failed setup.
    LAYER_CHECK(CloseHandle(next) != 0);
}

void ReadOnAHungUpLineFails(Rig &rig, Checks &checks)
{
    if (!rig.ReportsHangUp()) {
        checks.Skip("Wine ends a read on a hung-up line as a time-out");
        return;
    }
    std::string printed;
    LAYER_CHECK_EQ(0, Open("com4", &printed));
    // The port must be open first, since the case is about a line lost while in use. Receiver 3
    // serves no other case here, so the hang-up can't disturb them.
    rig.HangUp(3);
    Pause(50);
    Output output;
    LAYER_CHECK_EQ(-1, ReadSerie(hSerial, Binput2, 1));
    LAYER_CHECK_EQ(std::string("Error leyendo Bytes 0 \n"), output.Take());
}

}  // namespace

// Closing comes first because CloseRs232 needs hSerial to release the port; zeroing it earlier
// would leave the port held for the next case. The close leaves INVALID_HANDLE_VALUE, hence the 0
// afterwards.
void Reset(Rig &rig)
{
    CloseRs232();
    hSerial = 0;
    MODEMDEVICE = NULL;
    ContadorI = 0;
    for (int i = 0; i < kReceiverCount; i++) {
        rig.ClearReceived(i);
    }
}

// The case functions are local to this file, so the runners reach them through this table and a
// new case must be added here. The extern declarations in the header give both constants external
// linkage, which const would otherwise deny them.
const Case kCases[] = {
    {"AtStartNoPortIsHeld", AtStartNoPortIsHeld},
    {"FreePortOpensAndTalks", FreePortOpensAndTalks},
    {"MissingPortFailsSilently", MissingPortFailsSilently},
    {"ReadWithNothingArrivingTimesOut", ReadWithNothingArrivingTimesOut},
    {"ReadWithAByteWaitingReturnsAtOnce", ReadWithAByteWaitingReturnsAtOnce},
    {"ReadOfFourWhenTwoArriveReturnsOne", ReadOfFourWhenTwoArriveReturnsOne},
    {"PollReadsAReportLine", PollReadsAReportLine},
    {"WriteOnAnUnusableHandleIsReported", WriteOnAnUnusableHandleIsReported},
    {"AfterCloseNothingReachesAnotherHandle", AfterCloseNothingReachesAnotherHandle},
    {"HeldPortIsRefused", HeldPortIsRefused},
    {"NotASerialDeviceStaysHeldUntilClosed", NotASerialDeviceStaysHeldUntilClosed},
    {"FailedSetupReleasesThePort", FailedSetupReleasesThePort},
    {"ReadOnAHungUpLineFails", ReadOnAHungUpLineFails},
};
// Computed here because the header declares the array without a size, so other files can't apply
// sizeof to it.
const int kCaseCount = sizeof(kCases) / sizeof(kCases[0]);

}  // namespace layercases
