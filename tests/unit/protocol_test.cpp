/* SPDX-License-Identifier: GPL-3.0-or-later */
// The line protocol on in-memory input: line assembly with both framings,
// report parsing, display texts, channel stepping and the poll count-down.
#include "link_state.h"
#include "protocol.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives the line protocol without a port, through the globals its functions share. A test sets or
// feeds these, calls a function, and reads the outcome back: text from VARI, the assembly position
// from ContadorI, numbers from canal and frecuencia, the poll's state from tiempo2. Since every
// step leaves its result in that shared state, the fixture resets it before each test, and loops
// over cases set again what an earlier case may have changed.
class LinkState : public ::testing::Test
{
protected:
    void SetUp() override { testsupport::ResetLinkState(); }

    // Feeds bytes one by one and collects every finished line from VARI.
    std::vector<std::string> Feed(const std::string &bytes, LineFraming framing)
    {
        std::vector<std::string> lines;
        for (size_t i = 0; i < bytes.size(); i++) {
            // The text has to be copied out as soon as a line is finished, because the following
            // bytes are assembled in the same buffer.
            if (AssembleLine(bytes[i], framing)) {
                lines.push_back(std::string(VARI));
            }
            EXPECT_GE(ContadorI, 0);
            // The upper bound is inclusive: ContadorI rests at kTextSize while an overlong line is
            // being dropped, so it is not always a valid index into VARI.
            EXPECT_LE(ContadorI, kTextSize);
        }
        return lines;
    }
};

typedef std::vector<std::string> Lines;

struct FramingCase {
    const char *what;
    // A std::string rather than a C string, so that a case can carry a NUL byte; that case passes
    // its length, 10, explicitly.
    std::string bytes;
    LineFraming framing;
    Lines lines;
    int unfinished; // ContadorI afterwards
};

// Poll framing takes off a CR only where it stands right before the LF, so "Canal=123\n" keeps its
// 3 and "a\rb\r\n" keeps its inner CR. Discovery framing leaves the CR in the text, giving "OK\r".
TEST_F(LinkState, AssemblesLinesWithEachReadersFraming)
{
    const std::string a98(98, 'a');
    const std::string a99(99, 'a');
    const std::string x150(150, 'x');
    const FramingCase cases[] = {
        {"report with CR LF", "Canal=7\r\n", kPollFraming, {"Canal=7"}, 0},
        {"bare LF keeps the last character", "Canal=123\n", kPollFraming, {"Canal=123"}, 0},
        {"lone LF is an empty line", "\n", kPollFraming, {""}, 0},
        {"lone CR LF is an empty line", "\r\n", kPollFraming, {""}, 0},
        {"inner CR stays", "a\rb\r\n", kPollFraming, {"a\rb"}, 0},
        {"two lines in order",
         "Canal=1\r\nFrecuencia=875\r\n",
         kPollFraming,
         {"Canal=1", "Frecuencia=875"},
         0},
        {"unfinished line waits", "Canal=4", kPollFraming, {}, 7},
        {"discovery keeps the CR", "OK\r\n", kDiscoveryFraming, {"OK\r"}, 0},
        {"discovery lone LF", "\n", kDiscoveryFraming, {""}, 0},
        {"discovery bare LF", "OK\n", kDiscoveryFraming, {"OK"}, 0},
        {"100 bytes with CR LF: poll keeps 98", a98 + "\r\n", kPollFraming, {a98}, 0},
        {"100 bytes with LF: discovery keeps 99", a99 + "\n", kDiscoveryFraming, {a99}, 0},
        {"101 bytes: dropped whole, next line read", a99 + "b\r\nCanal=5\r\n", kPollFraming, {"Canal=5"}, 0},
        {"overlong line dropped in discovery too", x150 + "\r\nOK\r\n", kDiscoveryFraming, {"OK\r"}, 0},
        {"overlong unfinished line waits for its LF", x150, kPollFraming, {}, kTextSize},
        {"NUL bytes end the text early", std::string("Can\0al=3\r\n", 10), kPollFraming, {"Can"}, 0},
    };
    for (const FramingCase &c : cases) {
        // The framework runs SetUp once per test, not per case. Without this call the 7 characters
        // left by "Canal=4" would be put in front of the next case's first line.
        SetUp();
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.lines, Feed(c.bytes, c.framing));
        EXPECT_EQ(c.unfinished, ContadorI);
    }
}

TEST_F(LinkState, LineSplitAcrossFeedsIsAssembledWhole)
{
    // No reset between the two calls: the 7 characters of "Frecuen" must stay in VARI, with
    // ContadorI at 7, for the second call to complete them.
    EXPECT_EQ(Lines(), Feed("Frecuen", kPollFraming));
    EXPECT_EQ(Lines{"Frecuencia=1017"}, Feed("cia=1017\r\n", kPollFraming));
}

struct ReportCase {
    const char *line;
    int canal;
    int frecuencia;
};

// At most four characters after the "=" count, and a sign is one of them: "12345" gives 1234, but
// "-1234" gives -123. A known prefix with no number after it still stores 0, while an unknown
// prefix changes neither global.
TEST_F(LinkState, ParsesReportsLikeAtoiOnFourCharacters)
{
    // No case yields this value, so a global that was left alone can be told from one that was set
    // to 0.
    const int untouched = 4242;
    const ReportCase cases[] = {
        {"Canal=7", 7, untouched},
        {"Canal=210", 210, untouched},
        {"Canal=12345", 1234, untouched},
        {"Canal= 42", 42, untouched},
        {"Canal=+5", 5, untouched},
        {"Canal=4x", 4, untouched},
        {"Canal=", 0, untouched},
        {"Canal=abc", 0, untouched},
        {"Canal=-5", -5, untouched},
        {"Canal=-1234", -123, untouched},
        {"Frecuencia=875", untouched, 875},
        {"Frecuencia=-12", untouched, -12},
        {"Frecuencia=10175", untouched, 1017},
        {"Frecuencia=", untouched, 0},
        {"canal=7", untouched, untouched},
        {" Canal=7", untouched, untouched},
        {"FRECUENCIA=875", untouched, untouched},
        {"OK", untouched, untouched},
        {"", untouched, untouched},
    };
    for (const ReportCase &c : cases) {
        SCOPED_TRACE(c.line);
        canal = untouched;
        frecuencia = untouched;
        snprintf(VARI, sizeof(VARI), "%s", c.line);
        analizarIN();
        EXPECT_EQ(c.canal, canal);
        EXPECT_EQ(c.frecuencia, frecuencia);
        // Nothing may be written past the first kValueChars bytes, even by values with more
        // characters such as "12345". The loop over cases does not clear Binput2, so a stray byte
        // would also show in later cases.
        for (int i = kValueChars; i < kCellSize; i++) {
            EXPECT_EQ(0, Binput2[i]) << "byte " << i;
        }
    }
}

TEST_F(LinkState, FrequencyTextIsTheValueWithADecimalPointBeforeItsLastDigit)
{
    // Every value four characters can spell.
    for (int value = -999; value <= 9999; value++) {
        frecuencia = value;
        FormatFrequencyText();
        // The sign is handled apart from the digits, because integer division turns -5 / 10 into 0
        // and would lose it; -5 has to read "-0.5".
        int magnitude = value < 0 ? -value : value;
        std::string expected =
            (value < 0 ? "-" : "") + std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10);
        // ASSERT stops at the first wrong value, where EXPECT could report thousands.
        ASSERT_EQ(expected, std::string(VARI)) << value;
        ASSERT_FLOAT_EQ((float)value / 10.0f, frecu);
    }
}

TEST_F(LinkState, ChannelTextIsDecimal)
{
    const int values[] = {0, 7, 210, -5, 9999, -999};
    for (int value : values) {
        canal = value;
        FormatChannelText();
        EXPECT_EQ(std::to_string(value), std::string(VARI));
    }
}

struct StepCase {
    int start;
    const char *up;
    int afterUp;
    const char *down;
    int afterDown;
};

// At 210 a step up sends the unchanged channel again, and so does a step down at 0. A channel
// already outside the range is not pulled to the limit: 300 stays 300 going up and becomes 299
// going down, and -5 becomes -4 going up.
TEST_F(LinkState, ChannelButtonsStepWithinTheRangeAndAlwaysSend)
{
    const StepCase cases[] = {
        {0, "ncanal=1\n", 1, "ncanal=0\n", 0},         {210, "ncanal=210\n", 210, "ncanal=209\n", 209},
        {100, "ncanal=101\n", 101, "ncanal=99\n", 99}, {300, "ncanal=300\n", 300, "ncanal=299\n", 299},
        {-5, "ncanal=-4\n", -4, "ncanal=-5\n", -5},
    };
    for (const StepCase &c : cases) {
        SCOPED_TRACE(c.start);
        canal = c.start;
        StepChannelUp();
        EXPECT_STREQ(c.up, VARI);
        EXPECT_EQ(c.afterUp, canal);
        // The step up has changed canal; from 100, stepping down without this would send 100
        // instead of 99.
        canal = c.start;
        StepChannelDown();
        EXPECT_STREQ(c.down, VARI);
        EXPECT_EQ(c.afterDown, canal);
    }
}

TEST_F(LinkState, TenPressesUpFrom205StopAt210)
{
    canal = 205;
    std::vector<std::string> sent;
    for (int i = 0; i < 10; i++) {
        StepChannelUp();
        sent.push_back(VARI);
    }
    const std::vector<std::string> expected = {"ncanal=206\n", "ncanal=207\n", "ncanal=208\n", "ncanal=209\n",
                                               "ncanal=210\n", "ncanal=210\n", "ncanal=210\n", "ncanal=210\n",
                                               "ncanal=210\n", "ncanal=210\n"};
    EXPECT_EQ(expected, sent);
}

TEST_F(LinkState, CommandTextsAreExact)
{
    EXPECT_STREQ("volume+\n", kVolumeUp);
    EXPECT_STREQ("volume-\n", kVolumeDown);
    EXPECT_STREQ("buscar+\n", kSearchUp);
    EXPECT_STREQ("buscar-\n", kSearchDown);
    EXPECT_STREQ("volume=0\n", kVolumeZero);
}

// Ticks until the poll reads, at most limit; returns the tick count or -1.
static int TicksUntilRead(int limit)
{
    // Counting starts at 1 so that the result includes the tick that reads.
    for (int tick = 1; tick <= limit; tick++) {
        if (PollTick()) {
            return tick;
        }
    }
    return -1;
}

TEST_F(LinkState, PollReadsEveryEleventhTickWhileAPortIsOpen)
{
    portok = 1;
    EXPECT_EQ(11, TicksUntilRead(100));
    EXPECT_EQ(kPollReload, tiempo2);
    // The second count starts from the reloaded tiempo2 instead of the reset one, so it proves
    // that the reload gives the same interval.
    EXPECT_EQ(11, TicksUntilRead(100));
}

TEST_F(LinkState, PollOnlyCountsDownWithoutAPort)
{
    EXPECT_EQ(-1, TicksUntilRead(1000));
    // The count goes on below zero while no port is open, one per tick, and is not reloaded.
    EXPECT_EQ(kPollReload - 1000, tiempo2);
    // A port opened after the count-down ran out is read at the next tick.
    portok = 1;
    EXPECT_EQ(1, TicksUntilRead(1));
}

TEST_F(LinkState, PollCountDownNeverWraps)
{
    // One tick above the lowest int: the first call reaches INT_MIN and the second must stay
    // there, since a further decrement would be signed overflow. The count is still overdue, so
    // the first tick with a port open reads and reloads it.
    tiempo2 = INT_MIN + 1;
    EXPECT_EQ(0, PollTick());
    EXPECT_EQ(INT_MIN, tiempo2);
    EXPECT_EQ(0, PollTick());
    EXPECT_EQ(INT_MIN, tiempo2);
    portok = 1;
    EXPECT_EQ(1, PollTick());
    EXPECT_EQ(kPollReload, tiempo2);
}

} // namespace
