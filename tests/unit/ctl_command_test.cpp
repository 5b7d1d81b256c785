// SPDX-License-Identifier: GPL-3.0-or-later
// ondivox-ctl's command line and output texts, in memory.
#include "ctl_command.h"
#include "port.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Parsed {
    int status;
    CtlRequest request;
    std::string error;
};

Parsed Parse(std::vector<std::string> words)
{
    words.insert(words.begin(), "ondivox-ctl");
    std::vector<char *> argv;
    for (std::string &word : words) {
        argv.push_back(&word[0]);
    }
    argv.push_back(nullptr);
    Parsed parsed;
    char error[256];
    parsed.status = ParseCtlCommand((int)words.size(), argv.data(), &parsed.request, error, sizeof(error));
    parsed.error = error;
    // The request points into words, which end here: keep only what the
    // cases compare by value.
    parsed.request.port = parsed.request.port ? "given" : nullptr;
    parsed.request.text = parsed.request.text ? "given" : nullptr;
    return parsed;
}

struct Accepted {
    std::vector<std::string> words;
    int command;
    int direction;
    int channel;
    long timeoutMs;
    long count;
    bool port;
    int json;
    int verbose;
};

TEST(CtlCommand, AcceptsEachCommandWithItsOptions)
{
    const Accepted cases[] = {
        {{"find"}, kCtlFind, 0, 0, 3000, 0, false, 0, 0},
        {{"--port", "/dev/ttyUSB3", "status"}, kCtlStatus, 0, 0, 3000, 0, true, 0, 0},
        {{"status", "--port=/dev/x", "--json"}, kCtlStatus, 0, 0, 3000, 0, true, 1, 0},
        {{"--timeout", "0.25", "watch", "--count", "7"}, kCtlWatch, 0, 0, 250, 7, false, 0, 0},
        {{"--timeout=0", "watch"}, kCtlWatch, 0, 0, 0, 0, false, 0, 0},
        {{"--verbose", "volume", "up"}, kCtlVolume, kCtlUp, 0, 3000, 0, false, 0, 1},
        {{"volume", "down"}, kCtlVolume, kCtlDown, 0, 3000, 0, false, 0, 0},
        {{"volume", "zero"}, kCtlVolume, kCtlZero, 0, 3000, 0, false, 0, 0},
        {{"search", "up"}, kCtlSearch, kCtlUp, 0, 3000, 0, false, 0, 0},
        {{"channel", "0"}, kCtlChannel, kCtlNumber, 0, 3000, 0, false, 0, 0},
        {{"channel", "210"}, kCtlChannel, kCtlNumber, 210, 3000, 0, false, 0, 0},
        {{"channel", "007"}, kCtlChannel, kCtlNumber, 7, 3000, 0, false, 0, 0},
        {{"channel", "down"}, kCtlChannel, kCtlDown, 0, 3000, 0, false, 0, 0},
        {{"--help", "frobnicate"}, kCtlHelp, 0, 0, 3000, 0, false, 0, 0},
        {{"-h"}, kCtlHelp, 0, 0, 3000, 0, false, 0, 0},
        {{"--version"}, kCtlVersion, 0, 0, 3000, 0, false, 0, 0},
    };
    for (const Accepted &c : cases) {
        Parsed parsed = Parse(c.words);
        SCOPED_TRACE(c.words[0] + (c.words.size() > 1 ? " " + c.words[1] : std::string()));
        ASSERT_EQ(parsed.status, 0) << parsed.error;
        EXPECT_EQ(parsed.request.command, c.command);
        if (c.command == kCtlVolume || c.command == kCtlSearch || c.command == kCtlChannel) {
            EXPECT_EQ(parsed.request.direction, c.direction);
        }
        EXPECT_EQ(parsed.request.channel, c.channel);
        EXPECT_EQ(parsed.request.timeoutMs, c.timeoutMs);
        EXPECT_EQ(parsed.request.count, c.count);
        EXPECT_EQ(parsed.request.port != nullptr, c.port);
        EXPECT_EQ(parsed.request.json, c.json);
        EXPECT_EQ(parsed.request.verbose, c.verbose);
    }
}

TEST(CtlCommand, ReconnectIsWatchsChoice)
{
    Parsed parsed = Parse({"--port", "/dev/ttyUSB0", "watch", "--reconnect", "--count", "2"});
    ASSERT_EQ(parsed.status, 0) << parsed.error;
    EXPECT_EQ(parsed.request.reconnect, 1);
    EXPECT_EQ(parsed.request.count, 2);
    EXPECT_EQ(Parse({"watch"}).request.reconnect, 0);
}

TEST(CtlCommand, SendTakesTextAsItIsUpToTheLineLimit)
{
    EXPECT_EQ(Parse({"send", std::string(kCtlSendMax, 'x')}).status, 0);
    EXPECT_EQ(Parse({"send", "--", "--verbose"}).status, 0);
    EXPECT_EQ(Parse({"send", "--", "--verbose"}).request.verbose, 0);
    EXPECT_EQ(Parse({"send", ""}).status, 0);
}

TEST(CtlCommand, RefusesWhatIsNoCommandOrOption)
{
    const std::vector<std::string> refused[] = {
        {},
        {"frobnicate"},
        {"--bogus", "status"},
        {"--port"},
        {"--port=", "status"},
        {"--timeout", "soon", "status"},
        {"--timeout", "-1", "status"},
        {"--timeout", "86401", "status"},
        {"--timeout", "nan", "status"},
        {"watch", "--count", "0"},
        {"watch", "--count", "3x"},
        {"--count", "3", "status"},
        {"--reconnect", "status"},
        {"find", "--reconnect"},
        {"status", "now"},
        {"volume"},
        {"volume", "loud"},
        {"search", "zero"},
        {"channel", "211"},
        {"channel", "1000"},
        {"channel", "+5"},
        {"channel", " 5"},
        {"channel", ""},
        {"send", "two\nlines"},
        {"send", "carriage\rreturn"},
        {"send", std::string(kCtlSendMax + 1, 'x')},
        {"send", "a", "b"},
    };
    for (const std::vector<std::string> &words : refused) {
        Parsed parsed = Parse(words);
        std::string shown;
        for (const std::string &word : words) {
            shown += "[" + word + "]";
        }
        EXPECT_EQ(parsed.status, kCtlUsage) << shown;
        EXPECT_FALSE(parsed.error.empty()) << shown;
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << shown;
    }
}

TEST(CtlCommand, JsonStringEscapesWhatJsonMust)
{
    char out[64];
    ASSERT_EQ(JsonString("\\\\.\\COM10", out, sizeof(out)), 0);
    EXPECT_STREQ(out, "\"\\\\\\\\.\\\\COM10\"");
    ASSERT_EQ(JsonString("a\"b\tc\x01", out, sizeof(out)), 0);
    EXPECT_STREQ(out, "\"a\\\"b\\u0009c\\u0001\"");
    ASSERT_EQ(JsonString("", out, sizeof(out)), 0);
    EXPECT_STREQ(out, "\"\"");
    // Every write stays inside the buffer; a name that does not fit is refused.
    char small[6];
    EXPECT_EQ(JsonString("abcd", small, sizeof(small)), -1);
    EXPECT_EQ(JsonString("abc", small, sizeof(small)), 0);
    EXPECT_STREQ(small, "\"abc\"");
}

TEST(CtlCommand, ReportAndStatusLines)
{
    char out[kCtlLineSize];
    ASSERT_EQ(FormatReportLine("/dev/ttyUSB0", "channel", "3", 0, out, sizeof(out)), 0);
    EXPECT_STREQ(out, "channel 3");
    ASSERT_EQ(FormatReportLine("com1", "frequency", "-1.2", 1, out, sizeof(out)), 0);
    EXPECT_STREQ(out, "{\"port\": \"com1\", \"frequency\": -1.2}");
    ASSERT_EQ(FormatStatus("/dev/ttyUSB0", "3", "96.8", 0, out, sizeof(out)), 0);
    EXPECT_STREQ(out, "channel 3\nfrequency 96.8");
    ASSERT_EQ(FormatStatus("/dev/ttyUSB0", "3", "96.8", 1, out, sizeof(out)), 0);
    EXPECT_STREQ(out, "{\"port\": \"/dev/ttyUSB0\", \"channel\": 3, \"frequency\": 96.8}");
    char small[12];
    EXPECT_EQ(FormatStatus("/dev/ttyUSB0", "3", "96.8", 0, small, sizeof(small)), -1);
}

TEST(CtlCommand, PosixPortNamesOpenAsTyped)
{
    char path[16];
    ASSERT_EQ(SerialPortPath("/dev/ttyUSB0", path, sizeof(path)), 0);
    EXPECT_STREQ(path, "/dev/ttyUSB0");
    EXPECT_EQ(SerialPortPath("/dev/serial/by-id/x", path, sizeof(path)), -1);
}

} // namespace
