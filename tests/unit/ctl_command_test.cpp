// SPDX-License-Identifier: GPL-3.0-or-later
// ondivox-ctl's command line and output texts, in memory.
#include "ctl_command.h"
#include "port.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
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
        // Rounded to the millisecond; a limit under one is one, never none.
        {{"--timeout", "0.0026", "status"}, kCtlStatus, 0, 0, 3, 0, false, 0, 0},
        {{"--timeout", "0.0005", "status"}, kCtlStatus, 0, 0, 1, 0, false, 0, 0},
        {{"--timeout", "0.0004", "status"}, kCtlStatus, 0, 0, 1, 0, false, 0, 0},
        {{"--timeout", "1e-9", "status"}, kCtlStatus, 0, 0, 1, 0, false, 0, 0},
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

std::string SourceFile(const char *path)
{
    std::ifstream in(std::string(ONDIVOX_SOURCE_DIR "/") + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Words(const std::string &text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

std::vector<std::string> RowWords(const CtlCommandRow &row)
{
    std::vector<std::string> words;
    for (int i = 0; row.words != nullptr && row.words[i] != nullptr; i++) {
        words.push_back(row.words[i]);
    }
    return words;
}

// The man page's COMMANDS section: each entry's heading, the line after
// its .TP, as plain words ("volume", "up", "down", "zero").
std::vector<std::vector<std::string>> ManPageCommands(const std::string &page)
{
    size_t start = page.find("\n.SH COMMANDS\n");
    size_t end = page.find("\n.SH ", start + 1);
    std::string section = page.substr(start, end - start);
    std::vector<std::vector<std::string>> headings;
    for (size_t at = section.find("\n.TP\n"); at != std::string::npos; at = section.find("\n.TP\n", at + 1)) {
        size_t line = at + 5;
        std::string heading = section.substr(line, section.find('\n', line) - line);
        heading = std::regex_replace(heading, std::regex(R"(\\f[BIPR]|^\.[BIR]+ )"), " ");
        heading = std::regex_replace(heading, std::regex(R"(\\-)"), "-");
        heading = std::regex_replace(heading, std::regex(R"([|"\[\]])"), " ");
        headings.push_back(Words(heading));
    }
    return headings;
}

TEST(CtlCommand, EveryRowIsInTheManPage)
{
    std::vector<std::vector<std::string>> headings = ManPageCommands(SourceFile("data/ondivox-ctl.1"));
    ASSERT_EQ(headings.size(), (size_t)kCtlCommandCount) << "one entry a row, in the rows' order";
    for (int k = 0; k < kCtlCommandCount; k++) {
        const CtlCommandRow &row = kCtlCommands[k];
        const std::vector<std::string> &heading = headings[k];
        SCOPED_TRACE(row.name);
        ASSERT_FALSE(heading.empty());
        EXPECT_EQ(heading[0], row.name);
        std::set<std::string> shown(heading.begin(), heading.end());
        for (const std::string &word : RowWords(row)) {
            EXPECT_EQ(shown.count(word), 1u) << word;
        }
        // n: a channel number, or the value of --count.
        EXPECT_EQ(shown.count("n"),
                  row.argument == kCtlNumberOrWord || (row.ownOptions & kCtlCountOption) ? 1u : 0u);
        EXPECT_EQ(shown.count("text"), row.argument == kCtlText ? 1u : 0u);
        EXPECT_EQ(shown.count("--count"), row.ownOptions & kCtlCountOption ? 1u : 0u);
        EXPECT_EQ(shown.count("--reconnect"), row.ownOptions & kCtlReconnectOption ? 1u : 0u);
    }
}

TEST(CtlCommand, EveryRowIsInTheBashCompletion)
{
    std::string completion = SourceFile("data/ondivox-ctl.bash-completion");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(
        completion, found,
        std::regex(R"re(\[\[ -z \$command \]\]; then\s+COMPREPLY=\(\$\(compgen -W "([^"]*)")re")));
    std::vector<std::string> names;
    for (int k = 0; k < kCtlCommandCount; k++) {
        names.push_back(kCtlCommands[k].name);
    }
    EXPECT_EQ(Words(found[1]), names) << "the command names offered first";

    // Each case arm that names commands: what it offers after them.
    std::map<std::string, std::vector<std::string>> offered;
    std::regex arm(R"re(\n +([a-z]+(?: \| [a-z]+)*)\)\n +(?:COMPREPLY=\(\$\(compgen -W "([^"]*)"|return))re");
    for (std::sregex_iterator i(completion.begin(), completion.end(), arm), end; i != end; ++i) {
        for (const std::string &name : Words(std::regex_replace((*i)[1].str(), std::regex(R"(\|)"), " "))) {
            offered[name] = Words((*i)[2]);
        }
    }
    for (int k = 0; k < kCtlCommandCount; k++) {
        const CtlCommandRow &row = kCtlCommands[k];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(offered.count(row.name), row.argument == kCtlNoArgument ? 0u : 1u);
        EXPECT_EQ(offered[row.name], RowWords(row)) << "the words it takes";
        std::string own = std::string(row.ownOptions & kCtlCountOption ? " --count" : "") +
                          (row.ownOptions & kCtlReconnectOption ? " --reconnect" : "");
        std::string ownOptions =
            std::string("[[ $command == ") + row.name + " ]] && options+=\"" + own + "\"";
        EXPECT_EQ(completion.find(ownOptions) != std::string::npos, !own.empty()) << ownOptions;
    }
}

TEST(CtlCommand, EveryRowHasItsScenarios)
{
    for (const char *path : {"tests/e2e/test_ctl.py", "tests/win/test_ctl_wine.py"}) {
        std::string scenarios = SourceFile(path);
        ASSERT_FALSE(scenarios.empty()) << path;
        for (int k = 0; k < kCtlCommandCount; k++) {
            EXPECT_NE(scenarios.find(std::string("\"") + kCtlCommands[k].name + "\""), std::string::npos)
                << path << " runs no " << kCtlCommands[k].name;
        }
    }
}

TEST(CtlCommand, HelpListsEveryRow)
{
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    PrintCtlCommands(out);
    fclose(out);
    std::string help(text, size);
    free(text);
    EXPECT_EQ(help.substr(0, help.find('\n')),
              "  find                  probe the candidate ports as Ondivox does at start;");
    EXPECT_NE(
        help.find("\n  channel N|up|down     send ncanal=N (N from 0 to 210); up and down step from the "
                  "channel\n                        the receiver reports next\n"),
        std::string::npos);
    for (int k = 0; k < kCtlCommandCount; k++) {
        EXPECT_NE(help.find(std::string("\n  ") + kCtlCommands[k].name + " "), k == 0 ? 0 : std::string::npos)
            << kCtlCommands[k].name;
    }
}

TEST(CtlCommand, PosixPortNamesOpenAsTyped)
{
    char path[16];
    ASSERT_EQ(SerialPortPath("/dev/ttyUSB0", path, sizeof(path)), 0);
    EXPECT_STREQ(path, "/dev/ttyUSB0");
    EXPECT_EQ(SerialPortPath("/dev/serial/by-id/x", path, sizeof(path)), -1);
}

} // namespace
