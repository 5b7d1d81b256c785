/* SPDX-License-Identifier: GPL-3.0-or-later */
// The holder's request parser, in memory: each command and argument of
// docs/protocol.md's "Sharing the port", and what it refuses.
#include "protocol.h"
#include "share_request.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A single table-driven test feeds request lines to the parser and compares the result with the
// expected values in each row. The refusal code is compared for every row; verb, word and channel
// count just for accepted lines, so in refused rows they are filler. The line is a std::string
// because one row holds a NUL byte and two are built to a length.
struct Case {
    std::string line;
    int refusal;
    int verb;
    int word;
    int channel;
    const char *text; // send's TEXT, or null
};

// Rows sit in pairs around the limits: channel 210 passes and 211 is refused, kShareTextMax
// characters pass and one more is refused. "channel 012" gives 12, so a leading zero does not mean
// octal. One trailing CR is accepted, but a second one, or one inside the line, is kShareNotText
// even after a valid verb. The explicit length 8 keeps the NUL and the b after it.
const Case kCases[] = {
    {"volume up", kShareAccepted, kShareVolume, kShareUp, 0, NULL},
    {"volume down", kShareAccepted, kShareVolume, kShareDown, 0, NULL},
    {"volume zero\r", kShareAccepted, kShareVolume, kShareZero, 0, NULL},
    {"search up", kShareAccepted, kShareSearch, kShareUp, 0, NULL},
    {"search down", kShareAccepted, kShareSearch, kShareDown, 0, NULL},
    {"channel up", kShareAccepted, kShareChannel, kShareUp, 0, NULL},
    {"channel down", kShareAccepted, kShareChannel, kShareDown, 0, NULL},
    {"channel 0", kShareAccepted, kShareChannel, kShareNumber, 0, NULL},
    {"channel 012", kShareAccepted, kShareChannel, kShareNumber, 12, NULL},
    {"channel 210", kShareAccepted, kShareChannel, kShareNumber, 210, NULL},
    {"status", kShareAccepted, kShareStatus, kShareNoWord, 0, NULL},
    {"watch\r", kShareAccepted, kShareWatch, kShareNoWord, 0, NULL},
    {"send AT+FW=1  2;x", kShareAccepted, kShareSend, kShareNoWord, 0, "AT+FW=1  2;x"},
    {"send ", kShareAccepted, kShareSend, kShareNoWord, 0, ""},
    {"send " + std::string(kShareTextMax, 'x'), kShareAccepted, kShareSend, kShareNoWord, 0, ""},
    {"send " + std::string(kShareTextMax + 1, 'x'), kShareArgument, kShareSend, kShareNoWord, 0, NULL},
    {"send", kShareArgument, kShareSend, kShareNoWord, 0, NULL},
    {"channel 211", kShareArgument, kShareChannel, kShareNoWord, 0, NULL},
    {"channel -1", kShareArgument, kShareChannel, kShareNoWord, 0, NULL},
    {"channel 1000", kShareArgument, kShareChannel, kShareNoWord, 0, NULL},
    {"channel", kShareArgument, kShareChannel, kShareNoWord, 0, NULL},
    {"volume loud", kShareArgument, kShareVolume, kShareNoWord, 0, NULL},
    {"volume  up", kShareArgument, kShareVolume, kShareNoWord, 0, NULL},
    {"search zero", kShareArgument, kShareSearch, kShareNoWord, 0, NULL},
    {"status now", kShareArgument, kShareStatus, kShareNoWord, 0, NULL},
    {"Volume up", kShareUnknown, kShareStatus, kShareNoWord, 0, NULL},
    {"", kShareUnknown, kShareStatus, kShareNoWord, 0, NULL},
    {"frobnicate", kShareUnknown, kShareStatus, kShareNoWord, 0, NULL},
    {"volumeup", kShareUnknown, kShareStatus, kShareNoWord, 0, NULL},
    {std::string("send a\0b", 8), kShareNotText, kShareStatus, kShareNoWord, 0, NULL},
    {"send a\rb", kShareNotText, kShareStatus, kShareNoWord, 0, NULL},
    {"volume up\r\r", kShareNotText, kShareStatus, kShareNoWord, 0, NULL},
    {"\x1b[A", kShareNotText, kShareStatus, kShareNoWord, 0, NULL},
    {"send \x7f", kShareNotText, kShareStatus, kShareNoWord, 0, NULL},
};

TEST(ShareRequest, ReadsEachCommandAndRefusesTheRest)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.line);
        ShareRequest request;
        // The length is passed separately, so a NUL inside the line reaches the parser instead of
        // ending it.
        int refusal = ParseShareRequest(c.line.data(), (int)c.line.size(), &request);
        EXPECT_EQ(c.refusal, refusal);
        if (refusal != kShareAccepted) {
            EXPECT_NE(std::string(""), ShareRefusalText(refusal));
            continue;
        }
        EXPECT_EQ(c.verb, request.verb);
        EXPECT_EQ(c.word, request.word);
        EXPECT_EQ(c.channel, request.channel);
        // Here the row's text just says whether a pointer is expected; its characters are not
        // compared, which is why the kShareTextMax row can hold "".
        if (c.text == NULL) {
            EXPECT_TRUE(request.text == NULL);
        } else {
            // ASSERT leaves the test on a null pointer, before the string below is built from it.
            ASSERT_TRUE(request.text != NULL);
            // The text runs to the line's end, a CR before it not included.
            size_t end = c.line.size() - (c.line.back() == '\r' ? 1 : 0);
            // "send " is 5 characters, so "send AT+FW=1  2;x" has end 17 and 12 characters of
            // text. The pointer pair requires request.text to point into the caller's line, not to
            // a copy.
            EXPECT_EQ(c.line.substr(5, end - 5), std::string(request.text, c.line.data() + end));
        }
    }
}

} // namespace
