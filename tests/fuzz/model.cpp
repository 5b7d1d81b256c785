/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * model.cpp -- see model.h.
 */
#include "model.h"

#include <cstring>

namespace model {

namespace {

// The limits as docs/protocol.md gives them, not as the program's
// constants say: a wrong constant must fail against these.
const size_t kLineBytesMax = 100; // a kept line, its LF included
const size_t kValueChars = 4;     // read after a report's prefix
const int kProbePasses = 10;      // listening passes per candidate
const int kRunByteLimit = 4096;   // bytes one read takes before yielding

bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The number at the start of text as atoi reads it.
int LeadingNumber(const char *text, size_t length)
{
    size_t i = 0;
    while (i < length && IsCSpace(text[i])) {
        i++;
    }
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        i++;
    }
    int value = 0;
    // The caller passes at most four characters, so the value cannot overflow. Text without digits
    // gives 0.
    for (; i < length && text[i] >= '0' && text[i] <= '9'; i++) {
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

// The value of a report after its prefix: at most four characters, up to
// a NUL in the line.
bool ReportValue(Line line, const char *prefix, int *value)
{
    const size_t prefixLength = strlen(prefix);
    if (line.length < prefixLength || memcmp(line.text, prefix, prefixLength) != 0) {
        return false;
    }
    const char *field = line.text + prefixLength;
    size_t length = 0;
    while (length < kValueChars && prefixLength + length < line.length && field[length] != '\0') {
        length++;
    }
    *value = LeadingNumber(field, length);
    return true;
}

std::string Decimal(unsigned magnitude)
{
    std::string digits;
    // The body runs once even for zero, so 0 gives "0" and not an empty text.
    do {
        digits.insert(digits.begin(), (char)('0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    return digits;
}

} // namespace

std::vector<Line> Lines(const std::string &bytes)
{
    std::vector<Line> lines;
    lines.reserve(bytes.size());
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); i++) {
        if (bytes[i] != '\n') {
            continue;
        }
        // The 1 counts the LF. A longer line is dropped whole, and so are bytes after the last LF.
        if (i - start + 1 <= kLineBytesMax) {
            lines.push_back(Line{bytes.data() + start, i - start});
        }
        start = i + 1;
    }
    return lines;
}

Line PollText(Line line)
{
    if (line.length > 0 && line.text[line.length - 1] == '\r') {
        line.length--;
    }
    return line;
}

bool IsAnswer(Line line)
{
    return line.length >= 2 && line.text[0] == 'O' && line.text[1] == 'K';
}

void Report(Line line, int *channel, int *frequency)
{
    // A line with neither prefix leaves both integers as they were.
    if (!ReportValue(line, "Canal=", channel)) {
        ReportValue(line, "Frecuencia=", frequency);
    }
}

std::string ChannelText(int channel)
{
    // Negating after the cast to unsigned keeps the lowest int defined.
    return (channel < 0 ? "-" : "") + Decimal(channel < 0 ? -(unsigned)channel : (unsigned)channel);
}

std::string FrequencyText(int tenths)
{
    unsigned magnitude = tenths < 0 ? -(unsigned)tenths : (unsigned)tenths;
    // The sign is written apart because -5 / 10 would lose it: -5 gives "-0.5", -12 gives "-1.2".
    return (tenths < 0 ? "-" : "") + Decimal(magnitude / 10) + "." + Decimal(magnitude % 10);
}

int Search(const std::vector<fakeport::Record> &script, unsigned openMask)
{
    // The position outlives each candidate: bytes one has taken are gone for the next.
    size_t record = 0, offset = 0;
    for (int candidate = 0; candidate < fakeport::kCandidates; candidate++) {
        if ((openMask & (1u << candidate)) == 0) {
            continue;
        }
        // A partial line survives from pass to pass, but not to the next candidate.
        std::string line;
        for (int pass = 0; pass < kProbePasses && record < script.size(); pass++) {
            for (int budget = kRunByteLimit; budget > 0; budget--) {
                if (offset == script[record].length) {
                    // The end of a record ends the pass, even with budget left.
                    record++;
                    offset = 0;
                    break;
                }
                char c = script[record].bytes[offset++];
                if (c != '\n') {
                    line += c;
                    continue;
                }
                if (line.size() + 1 <= kLineBytesMax && IsAnswer(Line{line.data(), line.size()})) {
                    return candidate;
                }
                line.clear();
            }
        }
    }
    return -1;
}

} // namespace model
