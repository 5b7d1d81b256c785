// SPDX-License-Identifier: GPL-3.0-or-later
// ondivox-ctl's command line and output texts, in memory.
#include "ctl_command.h"
#include "port.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Carries one ParseCtlCommand result past the end of the words it was parsed from. In request,
// port and text survive only as "given" or null, so the cases can test whether they were set but
// not their value; row is still read later, so it has to point at the command table and not into
// the words.
struct Parsed {
    int status;
    CtlRequest request;
    std::string error;
};

// Takes the words by value because it puts the program name in front, as argv[0], and because the
// parser gets writable char pointers into them.
Parsed Parse(std::vector<std::string> words)
{
    words.insert(words.begin(), "ondivox-ctl");
    std::vector<char *> argv;
    for (std::string &word : words) {
        // The pointers stay good only while words neither grows nor reallocates, which is why the
        // insert above comes first. An empty word gives a pointer to its terminator, so {"send",
        // ""} reaches the parser as a real, empty argument.
        argv.push_back(&word[0]);
    }
    // The closing null is what main's argv has too, and it is not counted: {"find"} gives a count
    // of 2 and three pointers.
    argv.push_back(nullptr);
    Parsed parsed;
    char error[256];
    parsed.status = ParseCtlCommand((int)words.size(), argv.data(), &parsed.request, error, sizeof(error));
    // Copied whatever the status, so ParseCtlCommand has to leave a terminated string in error on
    // success as well.
    parsed.error = error;
    // The request points into words, which end here: keep only what the
    // cases compare by value.
    parsed.request.port = parsed.request.port ? "given" : nullptr;
    parsed.request.text = parsed.request.text ? "given" : nullptr;
    return parsed;
}

// What a command line that must be taken parses to. Options that are not given show as their
// defaults: 3000 for the time limit, 0 or false for the rest.
struct Accepted {
    std::vector<std::string> words;
    std::string command; // the row's name, or --help or --version
    int direction;
    int channel;
    long timeoutMs;
    long count;
    bool port;
    int json;
    int verbose;
};

// Options may stand before or after the command, with the value as the next word or after "=".
// --help wins over an unknown command: {"--help", "frobnicate"} is accepted with status 0.
TEST(CtlCommand, AcceptsEachCommandWithItsOptions)
{
    const Accepted cases[] = {
        {{"find"}, "find", 0, 0, 3000, 0, false, 0, 0},
        {{"--port", "/dev/ttyUSB3", "status"}, "status", 0, 0, 3000, 0, true, 0, 0},
        {{"status", "--port=/dev/x", "--json"}, "status", 0, 0, 3000, 0, true, 1, 0},
        {{"--timeout", "0.25", "watch", "--count", "7"}, "watch", 0, 0, 250, 7, false, 0, 0},
        {{"--timeout=0", "watch"}, "watch", 0, 0, 0, 0, false, 0, 0},
        // Rounded to the millisecond; a limit under one is one, never none.
        {{"--timeout", "0.0026", "status"}, "status", 0, 0, 3, 0, false, 0, 0},
        {{"--timeout", "0.0005", "status"}, "status", 0, 0, 1, 0, false, 0, 0},
        {{"--timeout", "0.0004", "status"}, "status", 0, 0, 1, 0, false, 0, 0},
        {{"--timeout", "1e-9", "status"}, "status", 0, 0, 1, 0, false, 0, 0},
        {{"--verbose", "volume", "up"}, "volume", kCtlUp, 0, 3000, 0, false, 0, 1},
        {{"volume", "down"}, "volume", kCtlDown, 0, 3000, 0, false, 0, 0},
        {{"volume", "zero"}, "volume", kCtlZero, 0, 3000, 0, false, 0, 0},
        {{"search", "up"}, "search", kCtlUp, 0, 3000, 0, false, 0, 0},
        {{"channel", "0"}, "channel", kCtlNumber, 0, 3000, 0, false, 0, 0},
        {{"channel", "210"}, "channel", kCtlNumber, 210, 3000, 0, false, 0, 0},
        {{"channel", "007"}, "channel", kCtlNumber, 7, 3000, 0, false, 0, 0},
        {{"channel", "down"}, "channel", kCtlDown, 0, 3000, 0, false, 0, 0},
        {{"--help", "frobnicate"}, "--help", 0, 0, 3000, 0, false, 0, 0},
        {{"-h"}, "--help", 0, 0, 3000, 0, false, 0, 0},
        {{"--version"}, "--version", 0, 0, 3000, 0, false, 0, 0},
    };
    for (const Accepted &c : cases) {
        Parsed parsed = Parse(c.words);
        // The trace shows the first two words at most, and needs every case to have at least one.
        SCOPED_TRACE(c.words[0] + (c.words.size() > 1 ? " " + c.words[1] : std::string()));
        ASSERT_EQ(parsed.status, 0) << parsed.error;
        EXPECT_EQ(parsed.request.help, c.command == "--help");
        EXPECT_EQ(parsed.request.version, c.command == "--version");
        // The rows for --help and --version name no command, so there is no table row to look at;
        // their leading '-' tells them apart.
        if (c.command[0] != '-') {
            ASSERT_NE(parsed.request.row, nullptr);
            EXPECT_EQ(parsed.request.row->name, c.command);
            // The direction is compared just for commands whose row lists words, such as up and
            // down; for the others it is left unchecked.
            if (parsed.request.row->words != nullptr) {
                EXPECT_EQ(parsed.request.direction, c.direction);
            }
        }
        EXPECT_EQ(parsed.request.channel, c.channel);
        EXPECT_EQ(parsed.request.timeoutMs, c.timeoutMs);
        EXPECT_EQ(parsed.request.count, c.count);
        // Parse has replaced the port's name by "given", so its presence is all that can be
        // compared here.
        EXPECT_EQ(parsed.request.port != nullptr, c.port);
        EXPECT_EQ(parsed.request.json, c.json);
        EXPECT_EQ(parsed.request.verbose, c.verbose);
    }
}

// reconnect and count are both watch's own options and work together; reconnect stays 0 unless
// asked for. That find and status refuse it is among the refused cases further down.
TEST(CtlCommand, ReconnectIsWatchsChoice)
{
    Parsed parsed = Parse({"--port", "/dev/ttyUSB0", "watch", "--reconnect", "--count", "2"});
    ASSERT_EQ(parsed.status, 0) << parsed.error;
    EXPECT_EQ(parsed.request.reconnect, 1);
    EXPECT_EQ(parsed.request.count, 2);
    EXPECT_EQ(Parse({"watch"}).request.reconnect, 0);
}

// The limit is inclusive: kCtlSendMax characters pass here, and one more is refused in the next
// test.
TEST(CtlCommand, SendTakesTextAsItIsUpToTheLineLimit)
{
    EXPECT_EQ(Parse({"send", std::string(kCtlSendMax, 'x')}).status, 0);
    // After "--" a word that looks like an option is the text to send. The second parse proves it
    // was not taken as the flag as well.
    EXPECT_EQ(Parse({"send", "--", "--verbose"}).status, 0);
    EXPECT_EQ(Parse({"send", "--", "--verbose"}).request.verbose, 0);
    // Empty text is a valid thing to send, while an empty channel is refused.
    EXPECT_EQ(Parse({"send", ""}).status, 0);
}

// Each refusal has to give kCtlUsage and a message that is not empty and fits on one line.
TEST(CtlCommand, RefusesWhatIsNoCommandOrOption)
{
    // The cases sit next to accepted ones: 211 is one past the highest channel, and --count is
    // refused with status although watch takes it. "+5" and " 5" are there because strtol would
    // read both as 5, so the parser has to insist on digits.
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
            // Brackets make empty words, blanks and line breaks visible in a failure: {"channel",
            // ""} shows as [channel][]. The case with no words shows as nothing.
            shown += "[" + word + "]";
        }
        EXPECT_EQ(parsed.status, kCtlUsage) << shown;
        EXPECT_FALSE(parsed.error.empty()) << shown;
        // This matters for {"send", "two\nlines"}: the message must not carry the refused word's
        // line break along.
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << shown;
    }
}

// The quotes around the string are part of the output, so each result is at least two characters
// longer than its input.
TEST(CtlCommand, JsonStringEscapesWhatJsonMust)
{
    char out[64];
    // The three backslashes of the Windows name come out as six, and the nine characters become
    // fourteen with the quotes.
    ASSERT_EQ(JsonString("\\\\.\\COM10", out, sizeof(out)), 0);
    EXPECT_STREQ(out, "\"\\\\\\\\.\\\\COM10\"");
    ASSERT_EQ(JsonString("a\"b\tc\x01", out, sizeof(out)), 0);
    EXPECT_STREQ(out, "\"a\\\"b\\u0009c\\u0001\"");
    ASSERT_EQ(JsonString("", out, sizeof(out)), 0);
    EXPECT_STREQ(out, "\"\"");
    // Every write stays inside the buffer; a name that does not fit is refused.
    char small[6];
    // Four letters, two quotes and the terminator need 7 bytes and the buffer has 6; "abc" needs
    // exactly 6 and fits.
    EXPECT_EQ(JsonString("abcd", small, sizeof(small)), -1);
    EXPECT_EQ(JsonString("abc", small, sizeof(small)), 0);
    EXPECT_STREQ(small, "\"abc\"");
}

// The plain form leaves the port out and the JSON form names it. Channel and frequency go into
// JSON as numbers without quotes, sign included, so the texts passed in have to be valid numbers
// already.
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
    // The plain text is 24 characters and a terminator, more than the 12 bytes given, and is
    // refused as a whole.
    EXPECT_EQ(FormatStatus("/dev/ttyUSB0", "3", "96.8", 0, small, sizeof(small)), -1);
}

// Reads a file of the source tree by its path from the top. A file that cannot be opened gives an
// empty string and no error, so it is up to the caller to notice.
std::string SourceFile(const char *path)
{
    std::ifstream in(std::string(ONDIVOX_SOURCE_DIR "/") + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Splits at any run of white space and never yields an empty word. The callers rely on this when
// they replace markup by blanks: extra blanks do no harm.
std::vector<std::string> Words(const std::string &text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// The row's words end with a null pointer, and the list itself is null for a command that has
// none; that gives an empty vector.
std::vector<std::string> RowWords(const CtlCommandRow &row)
{
    std::vector<std::string> words;
    for (int i = 0; row.words != nullptr && row.words[i] != nullptr; i++) {
        words.push_back(row.words[i]);
    }
    return words;
}

// A section of the man page (COMMANDS, OPTIONS): each entry's heading,
// the line after its .TP, as plain words ("volume", "up", "down", "zero").
std::vector<std::vector<std::string>> ManPageEntries(const std::string &page, const std::string &name)
{
    // The section has to exist: with start at npos, substr below throws on any real page.
    size_t start = page.find("\n.SH " + name + "\n");
    // The search starts one past the section's own heading so as not to find it again. In the last
    // section end is npos, and substr then runs to the end of the page.
    size_t end = page.find("\n.SH ", start + 1);
    std::string section = page.substr(start, end - start);
    std::vector<std::vector<std::string>> headings;
    for (size_t at = section.find("\n.TP\n"); at != std::string::npos; at = section.find("\n.TP\n", at + 1)) {
        // Skips the five characters of "\n.TP\n" to the start of the heading line.
        size_t line = at + 5;
        std::string heading = section.substr(line, section.find('\n', line) - line);
        // The three replacements turn a line such as .BR volume " up|down" into volume, up and
        // down. Font changes and the macro name become blanks, not nothing, so that the words on
        // either side stay apart.
        heading = std::regex_replace(heading, std::regex(R"(\\f[BIPR]|^\.[BIR]+ )"), " ");
        // The page writes an option's dashes as \-; they become plain ones to compare equal to the
        // names in the table.
        heading = std::regex_replace(heading, std::regex(R"(\\-)"), "-");
        // Commas are left alone, so one between two spellings is a word of its own, which the
        // check of OPTIONS expects.
        heading = std::regex_replace(heading, std::regex(R"([|"\[\]])"), " ");
        headings.push_back(Words(heading));
    }
    return headings;
}

TEST(CtlCommand, EveryRowIsInTheManPage)
{
    std::vector<std::vector<std::string>> headings =
        ManPageEntries(SourceFile("data/ondivox-ctl.1"), "COMMANDS");
    // An assertion that stops the test, as the loop below indexes headings by row.
    ASSERT_EQ(headings.size(), (size_t)kCtlCommandCount) << "one entry a row, in the rows' order";
    for (int k = 0; k < kCtlCommandCount; k++) {
        const CtlCommandRow &row = kCtlCommands[k];
        const std::vector<std::string> &heading = headings[k];
        SCOPED_TRACE(row.name);
        ASSERT_FALSE(heading.empty());
        EXPECT_EQ(heading[0], row.name);
        // As a set, the heading may give its words in any order, but each has to be there.
        std::set<std::string> shown(heading.begin(), heading.end());
        for (const std::string &word : RowWords(row)) {
            EXPECT_EQ(shown.count(word), 1u) << word;
        }
        // n: a channel number, or the value of an own option (--count).
        bool ownN = false;
        for (int i = 0; i < kCtlOptionCount; i++) {
            const CtlOption &option = kCtlOptions[i];
            if (option.own != 0) {
                // Checked both ways: a command's own option has to be in its heading, and one that
                // belongs to another command must not be. own is a bit to test against the row's
                // mask, and 0 for options of every command.
                EXPECT_EQ(shown.count(option.name), row.ownOptions & option.own ? 1u : 0u) << option.name;
                ownN |= (row.ownOptions & option.own) && option.value && std::string(option.value) == "N";
            }
        }
        // The page writes the placeholders in lower case, and they too must be absent where the
        // row has no use for them.
        EXPECT_EQ(shown.count("n"), row.argument == kCtlNumberOrWord || ownN ? 1u : 0u);
        EXPECT_EQ(shown.count("text"), row.argument == kCtlText ? 1u : 0u);
    }
}

TEST(CtlCommand, EveryRowIsInTheBashCompletion)
{
    std::string completion = SourceFile("data/ondivox-ctl.bash-completion");
    std::smatch found;
    // Finds the words offered while no command has been typed yet. found refers into completion,
    // so that string has to stay unchanged while found is in use.
    ASSERT_TRUE(std::regex_search(
        completion, found,
        std::regex(R"re(\[\[ -z \$command \]\]; then\s+COMPREPLY=\(\$\(compgen -W "([^"]*)")re")));
    std::vector<std::string> names;
    for (int k = 0; k < kCtlCommandCount; k++) {
        names.push_back(kCtlCommands[k].name);
    }
    // Compared as lists, so the order of the table's rows counts too.
    EXPECT_EQ(Words(found[1]), names) << "the command names offered first";

    // Each case arm that names commands: what it offers after them.
    std::map<std::string, std::vector<std::string>> offered;
    // An arm is one name, or several joined by " | ", followed by the words it offers or by a
    // plain return.
    std::regex arm(R"re(\n +([a-z]+(?: \| [a-z]+)*)\)\n +(?:COMPREPLY=\(\$\(compgen -W "([^"]*)"|return))re");
    for (std::sregex_iterator i(completion.begin(), completion.end(), arm), end; i != end; ++i) {
        for (const std::string &name : Words(std::regex_replace((*i)[1].str(), std::regex(R"(\|)"), " "))) {
            // With return the second group has not matched and reads as empty, so the name is
            // recorded with no words. Names that share an arm get the same words.
            offered[name] = Words((*i)[2]);
        }
    }
    for (int k = 0; k < kCtlCommandCount; k++) {
        const CtlCommandRow &row = kCtlCommands[k];
        SCOPED_TRACE(row.name);
        // The count has to come before offered[row.name] in the next check, since operator[] adds
        // an empty entry for a name that is not there.
        EXPECT_EQ(offered.count(row.name), row.argument == kCtlNoArgument ? 0u : 1u);
        EXPECT_EQ(offered[row.name], RowWords(row)) << "the words it takes";
        std::string own;
        for (int i = 0; i < kCtlOptionCount; i++) {
            // An option of every command has own 0, so the mask test fails and it adds nothing.
            // Each name brings its leading blank, as the completion's options+= text needs.
            own += row.ownOptions & kCtlOptions[i].own ? std::string(" ") + kCtlOptions[i].name : "";
        }
        std::string ownOptions =
            std::string("[[ $command == ") + row.name + " ]] && options+=\"" + own + "\"";
        // Also fails when a command without own options has such a line, since the two sides have
        // to agree.
        EXPECT_EQ(completion.find(ownOptions) != std::string::npos, !own.empty()) << ownOptions;
    }
}

TEST(CtlCommand, EveryOptionIsInTheManPageAndTheBashCompletion)
{
    // OPTIONS: the options of every command, each heading with its
    // spellings and its value's name.
    std::vector<std::vector<std::string>> headings =
        ManPageEntries(SourceFile("data/ondivox-ctl.1"), "OPTIONS");
    std::vector<std::vector<std::string>> expected;
    for (int i = 0; i < kCtlOptionCount; i++) {
        const CtlOption &option = kCtlOptions[i];
        // A command's own options are left out here because they belong to its heading under
        // COMMANDS.
        if (option.own == 0) {
            std::vector<std::string> heading;
            if (option.alias != nullptr) {
                heading.push_back(option.alias);
                heading.push_back(","); // .BR \-h ", " \-\-help
            }
            heading.push_back(option.name);
            if (option.value != nullptr) {
                std::string value = option.value;
                for (char &c : value) {
                    // SECONDS in the table is seconds in the page. The cast is needed because
                    // tolower is undefined for a negative char.
                    c = (char)tolower((unsigned char)c);
                }
                heading.push_back(value);
            }
            expected.push_back(heading);
        }
    }
    EXPECT_EQ(headings, expected) << "one entry an option of every command, in the table's order";
    // --timeout's entry names the commands that wait for a report, as its
    // --help does.
    std::string page = SourceFile("data/ondivox-ctl.1");
    // Looks for the page's raw text, where the dashes are still written as \-.
    size_t timeout = page.find("\n.BI \\-\\-timeout ");
    ASSERT_NE(timeout, std::string::npos);
    // The entry ends at the next .TP, or with the page if none follows.
    std::string entry = page.substr(timeout, page.find("\n.TP\n", timeout) - timeout);
    for (int k = 0; k < kCtlCommandCount; k++) {
        if (kCtlCommands[k].reading != kCtlActsAtOnce) {
            // The name has to open a .B or .BR line of the entry, and \b keeps it from matching
            // the start of a longer word. A command that acts at once is not looked for, so naming
            // one would go unnoticed.
            EXPECT_TRUE(std::regex_search(
                entry, std::regex(std::string("\n\\.BR? \"?") + kCtlCommands[k].name + "\\b")))
                << kCtlCommands[k].name << " in\n"
                << entry;
        }
    }

    std::string completion = SourceFile("data/ondivox-ctl.bash-completion");
    std::string general;
    std::set<std::string> valued;
    for (int i = 0; i < kCtlOptionCount; i++) {
        // The blank goes before each name but the first, which gives exactly the text between the
        // quotes of local options; the table's order counts.
        general +=
            kCtlOptions[i].own == 0 ? std::string(general.empty() ? "" : " ") + kCtlOptions[i].name : "";
        if (kCtlOptions[i].value != nullptr) {
            valued.insert(kCtlOptions[i].name);
        }
    }
    EXPECT_NE(completion.find("local options=\"" + general + "\""), std::string::npos) << general;
    // The options whose value follows: skipped when looking for the
    // command, and completed as themselves (--port) or not at all.
    std::smatch found;
    // This arm steps over an option's value with ((i++)), so that the value is not mistaken for
    // the command. It is compared as a set, so its order is free.
    ASSERT_TRUE(std::regex_search(completion, found, std::regex(R"(\n +([-a-z |]+)\) \(\(i\+\+\)\) ;;)")));
    std::vector<std::string> skipped = Words(std::regex_replace(found[1].str(), std::regex(R"(\|)"), " "));
    EXPECT_EQ(std::set<std::string>(skipped.begin(), skipped.end()), valued);
    std::set<std::string> completed;
    // The line has to end right after the bracket, which keeps out the ((i++)) arm matched above.
    std::regex arm(R"(\n +(--[-a-z]+(?: \| --[-a-z]+)*)\)\n)");
    for (std::sregex_iterator i(completion.begin(), completion.end(), arm), end; i != end; ++i) {
        for (const std::string &name : Words(std::regex_replace((*i)[1].str(), std::regex(R"(\|)"), " "))) {
            completed.insert(name);
        }
    }
    EXPECT_EQ(completed, valued) << "an arm for each option's value";
}

// The elements of the Python call or list whose bracket opens at open,
// as written, split at its own commas.
std::vector<std::string> PythonElements(const std::string &text, size_t open)
{
    // Starts with one empty element, so back() is valid from the first character on.
    std::vector<std::string> elements(1);
    int depth = 0;
    for (size_t at = open + 1; at < text.size(); at++) {
        char c = text[at];
        // A string literal is copied whole, so brackets and commas inside it do not count. A
        // backslash takes the next character with it, and an escaped quote does not end the
        // literal.
        if (c == '"' || c == '\'') {
            size_t end = at + 1;
            while (end < text.size() && text[end] != c) {
                end += text[end] == '\\' ? 2 : 1;
            }
            elements.back() += text.substr(at, end + 1 - at);
            at = end;
            continue;
        }
        if (c == '(' || c == '[' || c == '{') {
            depth++;
        } else if (c == ')' || c == ']' || c == '}') {
            // At depth 0 the bracket is the one that closes the call or list itself: stop without
            // copying it. Deeper ones are kept in the element and bring the depth down by one.
            if (depth-- == 0) {
                break;
            }
        } else if (c == ',' && depth == 0) {
            elements.emplace_back();
            continue;
        }
        elements.back() += c;
    }
    for (std::string &element : elements) {
        element = std::regex_replace(element, std::regex(R"(^\s+|\s+$)"), "");
    }
    // An empty call or list also ends here, with its single empty element removed, and gives no
    // elements at all.
    if (elements.back().empty()) {
        elements.pop_back(); // a trailing comma
    }
    return elements;
}

// The command line those elements give ondivox-ctl, when the scenario
// states it: string literals as the words, keyword arguments left out,
// and an expression only where an option's value goes, read as "1" (a
// port name, seconds and a count alike).  false for anything else (a
// starred list, an expression as a command's word).
bool CommandLine(const std::vector<std::string> &elements, std::vector<std::string> *words)
{
    // Has to match the whole element, so "x" * 99 and b"volume+\n" are expressions and not
    // literals.
    static const std::regex literal(R"re(^"((?:[^"\\]|\\.)*)"$|^'((?:[^'\\]|\\.)*)'$)re");
    // The character after "=" must not be another "=", so a comparison is not taken for a keyword
    // argument.
    static const std::regex keyword(R"(^\w+=[^=])");
    for (const std::string &element : elements) {
        std::smatch found;
        if (std::regex_match(element, found, literal)) {
            std::string quoted = found[1].matched ? found[1].str() : found[2].str();
            std::string word;
            for (size_t i = 0; i < quoted.size(); i++) {
                char c = quoted[i];
                if (c == '\\' && i + 1 < quoted.size()) {
                    c = quoted[++i];
                    // Turns \n, \r and \t into the characters Python would make of them; after any
                    // other backslash the character stands for itself.
                    c = c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
                }
                word += c;
            }
            words->push_back(word);
            continue;
        }
        if (std::regex_search(element, keyword)) {
            continue;
        }
        bool optionsValue = false;
        for (int i = 0; i < kCtlOptionCount && !words->empty(); i++) {
            // take is set for options that read a value, so port.name after "--port" becomes "1".
            // The loop's test for empty words protects back() when an expression comes first, as
            // in ctl.run(*args).
            optionsValue |= kCtlOptions[i].take != nullptr && words->back() == kCtlOptions[i].name;
        }
        if (!optionsValue) {
            return false;
        }
        words->push_back("1");
    }
    return true;
}

// The names of the commands that a scenario file runs: each run of the
// program (ctl.run, ctl.start) and each list of its arguments that the
// command line reads as a command, options and argument and all.
std::set<std::string> CommandsRun(const std::string &scenarios)
{
    // Any "[" is tried as well as the calls. The scan goes on right behind each opening bracket,
    // so lists inside lists are tried on their own.
    std::set<std::string> run;
    std::regex opening(R"(\bctl\.(?:run|start)\(|\[)");
    for (std::sregex_iterator i(scenarios.begin(), scenarios.end(), opening), end; i != end; ++i) {
        // The match ends with the bracket in either form, so its last character is where the
        // elements open.
        size_t open = (size_t)(i->position() + i->length() - 1);
        std::vector<std::string> words;
        if (!CommandLine(PythonElements(scenarios, open), &words) || words.empty()) {
            continue;
        }
        Parsed parsed = Parse(words);
        // The real parser decides: a line it refuses proves no run, and --help or --version alone
        // has no row to record.
        if (parsed.status == 0 && parsed.request.row != nullptr) {
            run.insert(parsed.request.row->name);
        }
    }
    return run;
}

// channel must not count because str(channel) is an expression where a word goes; search, send and
// find --count are lines the program refuses. The raw string keeps \n as two characters, as a
// Python file has them, and CommandLine makes the line break.
TEST(CtlCommand, ScenarioRunsAreReadAsTheProgramReadsThem)
{
    std::set<std::string> run = CommandsRun(R"py(
    ctl.run("--port", port.name, "status")
    watch = ctl.start("--port", port.name, "--timeout", "0", "watch", "--count", "4", trace=True)
    COMMANDS = [(["volume", "up"], b"volume+\n"), (["volume", "--", "zero"], b"volume=0\n")]
    found = ctl.run("--json", 'find')
    refused = [["search", "zero"], ["send", "two\nlines"], ["send", "x" * 99], ["find", "status"]]
    ctl.run("--port", port.name, "channel", str(channel))
    ctl.run(*args, "--port", port.name)
    assert "channel" in helped.stdout and ctl.run("find", "--count", "1").status == 2
    )py");
    EXPECT_EQ(run, (std::set<std::string>{"status", "watch", "volume", "find"}));
}

TEST(CtlCommand, EveryRowHasItsScenarios)
{
    // Each file has to run every command by itself; one does not make up for the other.
    for (const char *path : {"tests/e2e/test_ctl.py", "tests/win/test_ctl_wine.py"}) {
        std::string scenarios = SourceFile(path);
        // SourceFile returns nothing for a file it cannot open, and this reports that once instead
        // of once for every command.
        ASSERT_FALSE(scenarios.empty()) << path;
        std::set<std::string> run = CommandsRun(scenarios);
        for (int k = 0; k < kCtlCommandCount; k++) {
            EXPECT_EQ(run.count(kCtlCommands[k].name), 1u)
                << path << " runs no " << kCtlCommands[k].name
                << " (a ctl.run, a ctl.start or a list of its arguments that ondivox-ctl takes)";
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
    // text and size are settled only once the stream is flushed or closed, so fclose has to come
    // before they are read. The buffer is then the caller's to free.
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

// Gives the whole help text as a string, or an empty one if the memory stream cannot be opened,
// which the tests of its contents then report.
std::string Help()
{
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    if (out == nullptr) {
        return "";
    }
    PrintCtlHelp(out);
    fclose(out);
    std::string help(text, size);
    free(text);
    return help;
}

TEST(CtlCommand, HelpsUsageLineAndOptionsComeFromTheOptionTable)
{
    std::string help = Help();
    EXPECT_EQ(help.substr(0, help.find('\n')),
              "Usage: ondivox-ctl [--port PORT] [--timeout SECONDS] [--json] [--verbose] COMMAND [ARG]");
    size_t options = help.find("\nOptions:\n");
    ASSERT_NE(options, std::string::npos);
    // Cut off before the exit codes, so that an option named elsewhere in the help does not pass
    // for an entry here.
    std::string section = help.substr(options, help.find("\nExit status:") - options);
    // The commands that read a report first, from their rows.
    EXPECT_NE(section.find("\n  --timeout SECONDS     how long status, watch and channel up|down wait for a "
                           "report\n                        (default 3; 0: no limit)\n"),
              std::string::npos)
        << section;
    EXPECT_NE(section.find("\n  --help, --version     print this help or the version, and exit\n"),
              std::string::npos)
        << section;
    for (int i = 0; i < kCtlOptionCount; i++) {
        const CtlOption &option = kCtlOptions[i];
        SCOPED_TRACE(option.name);
        // A flag is set, a value read: one or the other.
        EXPECT_NE(option.flag == nullptr, option.take == nullptr);
        // The name of a value is there exactly when the option reads one, so the help never shows
        // a value for a plain flag.
        EXPECT_EQ(option.value == nullptr, option.take == nullptr);
        std::string entry = std::string(option.name) + (option.value ? std::string(" ") + option.value : "");
        // A command's own option is in its synopsis only.
        EXPECT_EQ(section.find(entry) != std::string::npos, option.own == 0) << entry;
    }
    // The options that the loop requires to be absent from the list are found here, in watch's
    // synopsis.
    EXPECT_NE(help.find("\n  watch [--count N] [--reconnect]\n"), std::string::npos);
}

// The name is copied unchanged, and one that does not fit is refused, not cut: the first needs 13
// of the 16 bytes, the second 20.
TEST(CtlCommand, PosixPortNamesOpenAsTyped)
{
    char path[16];
    ASSERT_EQ(SerialPortPath("/dev/ttyUSB0", path, sizeof(path)), 0);
    EXPECT_STREQ(path, "/dev/ttyUSB0");
    EXPECT_EQ(SerialPortPath("/dev/serial/by-id/x", path, sizeof(path)), -1);
}

} // namespace
