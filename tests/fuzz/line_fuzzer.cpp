/*
 * line_fuzzer.cpp -- libFuzzer target for everything the receiver's bytes
 * reach: line assembly in both framings under the run's byte budget,
 * analizarIN, the display texts, and the whole discovery over candidates.
 *
 * Input: byte 0 says which of the three candidates open (bits 0..2);
 * bytes 1..4 are two run budgets (16 bits each, little-endian, taken
 * modulo kRunByteLimit, plus 1) that the poll's runs alternate; then
 * records of a 16-bit little-endian header -- length in bits 0..12, bit 15
 * set for a failing read (-1) instead of end of file (0) -- followed by
 * that many line bytes and then that "no byte" result.
 *
 * Every result is compared with a reference model written from the
 * protocol's rules, not from radio.cpp; the state is checked before every
 * read, so after every byte.
 */
#include "link_state.h"
#include "fake_port.h"
#include "port.h"
#include "radio.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Input {
    unsigned openMask = 0;
    int budgets[2] = {kRunByteLimit, kRunByteLimit};
    std::vector<fakeport::Read> script;
    std::string bytes; // the line bytes alone, in order
};

Input Decode(const uint8_t *data, size_t size)
{
    Input in;
    size_t at = 0;
    if (at < size) {
        in.openMask = data[at++] & 7u;
    }
    for (int i = 0; i < 2 && at + 1 < size; i++, at += 2) {
        in.budgets[i] = (data[at] | data[at + 1] << 8) % kRunByteLimit + 1;
    }
    while (at + 1 < size) {
        unsigned header = data[at] | data[at + 1] << 8;
        at += 2;
        size_t length = header & 0x1FFFu;
        for (size_t i = 0; i < length && at < size; i++, at++) {
            in.script.push_back(fakeport::Read{true, (char)data[at], 1});
            in.bytes += (char)data[at];
        }
        in.script.push_back(fakeport::Read{false, 0, (header & 0x8000u) != 0 ? -1 : 0});
    }
    return in;
}

[[noreturn]] void Fail(const char *what)
{
    fprintf(stderr, "invariant broken: %s\n", what);
    abort();
}

void Require(bool holds, const char *what)
{
    if (!holds) {
        Fail(what);
    }
}

/* ---- reference model ---- */

const size_t kLineBytesMax = kTextSize; // a kept line, its LF included

// Complete lines as received (text without the LF) that fit the buffer.
std::vector<std::string> ModelLines(const std::string &bytes)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : bytes) {
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line.size() + 1 <= kLineBytesMax) {
            lines.push_back(line);
        }
        line.clear();
    }
    return lines;
}

std::string PollText(const std::string &line)
{
    if (!line.empty() && line.back() == '\r') {
        return line.substr(0, line.size() - 1);
    }
    return line;
}

bool IsAnswer(const std::string &line)
{
    return line.size() >= 2 && line[0] == 'O' && line[1] == 'K';
}

bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The number at the start of text as atoi reads it.
int LeadingNumber(const std::string &text)
{
    size_t i = 0;
    while (i < text.size() && IsCSpace(text[i])) {
        i++;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        i++;
    }
    int value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++) {
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

// What a report line does to canal and frecuencia.
void ModelReport(const std::string &text, int *channel, int *frequency)
{
    std::string c = text.substr(0, text.find('\0'));
    static const std::string kChannel = "Canal=", kFrequency = "Frecuencia=";
    if (c.compare(0, kChannel.size(), kChannel) == 0) {
        *channel = LeadingNumber(c.substr(kChannel.size(), kValueChars));
    } else if (c.compare(0, kFrequency.size(), kFrequency) == 0) {
        *frequency = LeadingNumber(c.substr(kFrequency.size(), kValueChars));
    }
}

// The frequency text: the integer with a point before its last digit.
std::string ModelFrequencyText(int tenths)
{
    int magnitude = tenths < 0 ? -tenths : tenths;
    return (tenths < 0 ? "-" : "") + std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10);
}

// The candidate discovery answers on, or -1, walking the reads as its
// passes take them.
int ModelSearch(const Input &in)
{
    size_t next = 0;
    for (int candidate = 0; candidate < fakeport::kCandidates; candidate++) {
        if ((in.openMask & (1u << candidate)) == 0) {
            continue;
        }
        std::string line;
        for (int pass = 0; pass < kProbePasses; pass++) {
            for (int budget = kRunByteLimit; budget > 0; budget--) {
                if (next >= in.script.size() || !in.script[next].isByte) {
                    next++;
                    break;
                }
                char c = in.script[next++].byte;
                if (c != '\n') {
                    line += c;
                    continue;
                }
                if (line.size() + 1 <= kLineBytesMax && IsAnswer(line)) {
                    return candidate;
                }
                line.clear();
            }
        }
    }
    return -1;
}

/* ---- checks on the program's state ---- */

void CheckState()
{
    for (int i = kValueChars; i < kCellSize; i++) {
        Require(Binput2[i] == 0, "bytes 4..9 of Binput2 stay zero");
    }
    Require(ContadorI >= 0 && ContadorI <= kTextSize, "ContadorI within 0..100");
    Require(memchr(VARI, '\0', sizeof(VARI)) != NULL, "VARI holds a terminated text");
}

void CheckLine(const std::string &expected)
{
    Require(ContadorI == 0, "ContadorI is 0 after a line");
    Require(memcmp(VARI, expected.data(), expected.size()) == 0 && VARI[expected.size()] == '\0',
            "the finished line is the model's");
}

// Runs of reads as the poll (or a discovery pass) does them, until the
// script is used up.
void RunFraming(const Input &in, LineFraming framing)
{
    testsupport::ResetLinkState();
    fakeport::Serve(in.script);
    MODEMDEVICE = myport[0];
    fakeport::SetOpenable(1);
    Require(IniRs232() == 0, "the fake port opens");

    std::vector<std::string> lines = ModelLines(in.bytes);
    size_t lineCount = 0;
    int channel = 0, frequency = 0;
    for (int run = 0; fakeport::ReadsServed() < in.script.size(); run++) {
        int budget = in.budgets[run % 2];
        const int start = budget;
        const size_t bytesBefore = fakeport::BytesServed();
        while (ReadLine(framing, &budget)) {
            Require(lineCount < lines.size(), "no line beyond the model's");
            const std::string &line = lines[lineCount++];
            CheckState();
            if (framing == kDiscoveryFraming) {
                CheckLine(line);
                Require((strncmp(VARI, "OK", 2) == 0) == IsAnswer(line), "exactly the lines starting OK answer");
                continue;
            }
            CheckLine(PollText(line));
            analizarIN();
            ModelReport(PollText(line), &channel, &frequency);
            Require(canal == channel && frecuencia == frequency, "the values are the model's");
            Require(canal >= -999 && canal <= 9999, "canal is what four characters spell");
            Require(frecuencia >= -999 && frecuencia <= 9999, "frecuencia is what four characters spell");
            FormatChannelText();
            Require(std::to_string(canal) == VARI, "the channel text is the value");
            FormatFrequencyText();
            Require(ModelFrequencyText(frecuencia) == VARI, "the frequency text is the value in MHz");
            CheckState();
        }
        CheckState();
        Require(budget >= 0 && fakeport::BytesServed() - bytesBefore == (size_t)(start - budget),
                "every byte read takes one from the budget");
        Require(budget == 0 || fakeport::LastReadWasEmpty(), "a run ends at its budget or at no byte");
    }
    Require(lineCount == lines.size(), "every line the model sees is read");
    CloseRs232();
}

void NoSleep(unsigned long)
{
}

void RunDiscovery(const Input &in)
{
    testsupport::ResetLinkState();
    fakeport::Serve(in.script);
    fakeport::SetOpenable(in.openMask);
    SearchPortSleep = NoSleep;
    const int expected = ModelSearch(in);
    const int found = SearchPort();
    Require(found == expected, "discovery answers where the model does");
    Require(!SerialPortHeld(), "discovery leaves no port held");
    const int last = found >= 0 ? found : fakeport::kCandidates - 1;
    Require(MODEMDEVICE == myport[last], "MODEMDEVICE names the last candidate tried");

    std::string probes;
    std::vector<int> tried;
    for (int i = 0; i <= last; i++) {
        tried.push_back(i);
        if ((in.openMask & (1u << i)) != 0) {
            probes += "\n\nRADIO1=\n";
        }
    }
    Require(fakeport::OpensTried() == tried, "every candidate is tried once, in order");
    Require(fakeport::Written() == probes, "each opened candidate gets the preamble and the probe");
    CheckState();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    /* Discovery's diagnostic lines would only slow the fuzzer down. */
    if (freopen("/dev/null", "w", stdout) == NULL) {
        abort();
    }
    fakeport::BeforeEachRead = CheckState;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input in = Decode(data, size);
    RunFraming(in, kPollFraming);
    RunFraming(in, kDiscoveryFraming);
    RunDiscovery(in);
    return 0;
}
