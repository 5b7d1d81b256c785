/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * ctl_command.cpp -- ondivox-ctl's command line and output texts.
 */
#include "ctl_command.h"

#include "radio.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns the command line into a CtlRequest and builds the texts that answer it. Two tables drive
// both halves: kCtlCommands, defined beside the handlers, and kCtlOptions here, so the parser and
// --help read the same rows. ParseCtlCommand walks argv, lets FindOption match options and
// ParseArgument check the command's argument, and judges command-specific options last, once the
// command is known. A refused command line goes through Usage, which writes the message to the
// caller's buffer and returns kCtlUsage. The JSON and report formatters print nothing either: they
// fill a buffer and return 0, or -1 when it is too small.
static int Usage(char *error, size_t errorSize, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(error, errorSize, format, arguments);
    va_end(arguments);
    return kCtlUsage;
}

/* "--name value" or "--name=value" (name being the option's name or its
 * alias).  Returns 1 when argv[*i] is that option (its value in *value,
 * "" when the arguments end first; *i moved past it), 0 when argv[*i] is
 * another argument. */
static int OptionValue(int argc, char *const argv[], int *i, const char *name, const char **value)
{
    size_t length = strlen(name);
    const char *argument = argv[*i];
    if (strncmp(argument, name, length) != 0) {
        return 0;
    }
    // "--count=5" gives "5" and "--count=" gives "". *i stays put, since the value is part of the
    // same argument.
    if (argument[length] == '=') {
        *value = argument + length + 1;
        return 1;
    }
    // The name is only a prefix here: "--counter" must not pass for "--count".
    if (argument[length] != '\0') {
        return 0;
    }
    *value = *i + 1 < argc ? argv[++*i] : "";
    return 1;
}

/* Seconds as a user writes them ("3", "0.5"), at most a day. */
static int ParseSeconds(const char *text, long *ms)
{
    char *end = NULL;
    double seconds = strtod(text, &end);
    // An empty text leaves end at text, and "3s" leaves it at the "s". strtod also reads "inf" and
    // "nan"; NaN would slip through both range comparisons, so isfinite has to refuse it.
    if (end == text || *end != '\0' || !std::isfinite(seconds) || seconds < 0 ||
        seconds > kCtlTimeoutMaxSeconds) {
        return -1;
    }
    /* A limit under a millisecond is the shortest, never 0, which has none. */
    *ms = seconds > 0 && seconds < 0.001 ? 1 : (long)(seconds * 1000.0 + 0.5);
    return 0;
}

/* Decimal digits only, value within 1..max. */
static int ParseCount(const char *text, long max, long *value)
{
    // atol would take leading blanks and a sign, so the digits are checked first. Nine digits are
    // at most 999999999, which fits even a 32-bit long, so the conversion cannot overflow.
    size_t digits = strspn(text, "0123456789");
    if (digits == 0 || digits > 9 || text[digits] != '\0') {
        return -1;
    }
    *value = atol(text);
    return *value >= 1 && *value <= max ? 0 : -1;
}

/* Adds text to out at *used; what does not fit is cut, and *used then
 * passes outSize so that nothing more is added. */
static void Append(char *out, size_t outSize, size_t *used, const char *text)
{
    if (*used < outSize) {
        // snprintf returns the length it wanted, not what it wrote. With outSize 8 and *used 5,
        // "zero" is stored as "ze" and a NUL, *used becomes 9, and later calls add nothing.
        int written = snprintf(out + *used, outSize - *used, "%s", text);
        *used += written > 0 ? (size_t)written : 0;
    }
}

/* "up, down or zero", with "a number from 0 to 210" first for a number. */
static void ArgumentChoices(const CtlCommandRow *row, char *out, size_t outSize)
{
    // The words are counted first because the separator depends on how many are still to come.
    int count = 0;
    while (row->words[count] != NULL) {
        count++;
    }
    size_t used = 0;
    out[0] = '\0';
    if (row->argument == kCtlNumberOrWord) {
        char number[32];
        snprintf(number, sizeof(number), "a number from 0 to %d", kChannelMax);
        Append(out, outSize, &used, number);
        Append(out, outSize, &used, count > 0 ? ", " : "");
    }
    for (int i = 0; i < count; i++) {
        Append(out, outSize, &used, row->words[i]);
        // For up, down, zero the count is 3: i = 0 adds ", ", i = 1 adds " or " and i = 2 adds
        // nothing, which gives "up, down or zero".
        Append(out, outSize, &used, i + 2 == count ? " or " : i + 1 < count ? ", " : "");
    }
}

static int ParseArgument(const CtlCommandRow *row, const char *argument, CtlRequest *request, char *error,
                         size_t errorSize)
{
    if (row->argument == kCtlText) {
        /* One line on the wire: the LF is ours to add.  (A NUL cannot reach
         * us through the command line: it would end the argument.) */
        if (strpbrk(argument, "\r\n") != NULL) {
            return Usage(error, errorSize, "%s refuses a TEXT that holds a line feed or a carriage return",
                         row->name);
        }
        // SendText's buffer is kCtlSendMax + 2 bytes, for the text, the LF and the NUL. A longer
        // TEXT would be cut there and lose its LF.
        if (strlen(argument) > kCtlSendMax) {
            return Usage(error, errorSize, "%s takes at most %d characters of TEXT", row->name,
                         (int)kCtlSendMax);
        }
        // The request keeps a pointer into argv rather than a copy, so argv must outlive it.
        request->text = argument;
        return 0;
    }
    // The word's index becomes the direction, so the order of a row's words must agree with kCtlUp
    // and kCtlDown, which the handlers compare it with. words is NULL for a command without an
    // argument, but ParseCtlCommand refuses the argument before it gets here, and TEXT has
    // returned above.
    for (int i = 0; row->words[i] != NULL; i++) {
        if (strcmp(argument, row->words[i]) == 0) {
            request->direction = i;
            return 0;
        }
    }
    // Three digits at most keep atoi in range before the comparison with kChannelMax. "007" is
    // channel 7, "0007" is refused, and "-1" fails because it does not start with a digit.
    size_t digits = strspn(argument, "0123456789");
    if (row->argument == kCtlNumberOrWord && digits > 0 && digits <= 3 && argument[digits] == '\0' &&
        atoi(argument) <= kChannelMax) {
        request->direction = kCtlNumber;
        request->channel = atoi(argument);
        return 0;
    }
    char choices[128];
    ArgumentChoices(row, choices, sizeof(choices));
    return Usage(error, errorSize, "%s takes %s, not '%s'", row->name, choices, argument);
}

// Only the whole name matches, no abbreviation; NULL when no row has it.
static const CtlCommandRow *FindRow(const char *name)
{
    for (int k = 0; k < kCtlCommandCount; k++) {
        if (strcmp(name, kCtlCommands[k].name) == 0) {
            return &kCtlCommands[k];
        }
    }
    return NULL;
}

// An empty value also stands for a --port that ends the command line, as OptionValue reports it.
// The length is not judged here: ConnectPort compares it with its own buffer.
static int TakePort(const char *value, CtlRequest *request, char *error, size_t errorSize)
{
    if (value[0] == '\0') {
        return Usage(error, errorSize, "%s", "--port needs a port name");
    }
    request->port = value;
    return 0;
}

// A value of 0 is accepted and stays 0, which WaitForReport takes as no limit.
static int TakeTimeout(const char *value, CtlRequest *request, char *error, size_t errorSize)
{
    if (ParseSeconds(value, &request->timeoutMs) != 0) {
        return Usage(error, errorSize, "--timeout takes seconds from 0 to %d, not '%s'",
                     (int)kCtlTimeoutMaxSeconds, value);
    }
    return 0;
}

// A count of 0 in the request means that --count was not given, and Watch then prints without end.
// That is why the smallest count a user may give is 1.
static int TakeCount(const char *value, CtlRequest *request, char *error, size_t errorSize)
{
    if (ParseCount(value, kCtlCountMax, &request->count) != 0) {
        return Usage(error, errorSize, "--count takes a number of reports from 1 up, not '%s'", value);
    }
    return 0;
}

// Each row has either a flag to set or a take function; a NULL take tells FindOption that the
// option has no value. Order matters for --help: a row without help shares the entry of the next
// row that has one, so --help must stand right before --version. The help texts are printf
// formats, given the waiting commands and then the default seconds.
const CtlOption kCtlOptions[] = {
    /* name, alias, value, own, answers, flag, take, help */
    {"--port", NULL, "PORT", 0, 0, NULL, TakePort,
     "open PORT directly instead of searching\n(a device path; com1 to com255 on Windows)"},
    {"--timeout", NULL, "SECONDS", 0, 0, NULL, TakeTimeout,
     "how long %s wait for a report\n(default %g; 0: no limit)"},
    {"--json", NULL, NULL, 0, 0, &CtlRequest::json, NULL, "print results as JSON objects, one a line"},
    {"--verbose", NULL, NULL, 0, 0, &CtlRequest::verbose, NULL,
     "print the diagnostic lines of the search and the port on standard error"},
    {"--help", "-h", NULL, 0, 1, &CtlRequest::help, NULL, NULL},
    {"--version", NULL, NULL, 0, 1, &CtlRequest::version, NULL, "print this help or the version, and exit"},
    {"--count", NULL, "N", kCtlCountOption, 0, NULL, TakeCount, NULL},
    {"--reconnect", NULL, NULL, kCtlReconnectOption, 0, &CtlRequest::reconnect, NULL, NULL},
};
const int kCtlOptionCount = (int)(sizeof(kCtlOptions) / sizeof(kCtlOptions[0]));

// Refuses the first option, in table order, that was given but that the command does not own.
// Options open to every command have own 0 and never match the given bits. "status --count 3" ends
// in "--count goes with watch only".
static int OwnOptionRefused(unsigned given, const CtlCommandRow *row, char *error, size_t errorSize)
{
    for (int i = 0; i < kCtlOptionCount; i++) {
        const CtlOption &option = kCtlOptions[i];
        if ((given & option.own) == 0 || (row->ownOptions & option.own) != 0) {
            continue;
        }
        const char *owner = "";
        for (int k = 0; k < kCtlCommandCount; k++) {
            if (kCtlCommands[k].ownOptions & option.own) {
                owner = kCtlCommands[k].name;
            }
        }
        return Usage(error, errorSize, "%s goes with %s only", option.name, owner);
    }
    return 0;
}

/* " [--count N]", as the synopses show an option. */
static void AppendOptionSynopsis(const CtlOption &option, char *out, size_t outSize, size_t *used)
{
    char synopsis[32];
    snprintf(synopsis, sizeof(synopsis), " [%s%s%s]", option.name, option.value ? " " : "",
             option.value ? option.value : "");
    Append(out, outSize, used, synopsis);
}

/* --help's first column, the synopses. */
enum { kSynopsisWidth = 22 };

/* One entry of --help: column in the first column, each line of help
 * beside it. */
static void PrintEntry(FILE *out, const char *column, const char *help)
{
    /* A synopsis wider than its column stands on a line of its own. */
    if (strlen(column) >= kSynopsisWidth) {
        // "watch [--count N] [--reconnect]" is 31 characters against a width of 22, so its help
        // starts on the next line, under an empty column.
        fprintf(out, "  %s\n", column);
        column = "";
    }
    // The column text is printed beside the first line only; emptied after it, it leaves plain
    // padding that keeps the later lines aligned.
    for (const char *line = help; *line != '\0'; column = "") {
        size_t length = strcspn(line, "\n");
        fprintf(out, "  %-*s%.*s\n", (int)kSynopsisWidth, column, (int)length, line);
        // The LF is skipped only if there is one, so the last line stops at the NUL instead of
        // stepping past it.
        line += length + (line[length] == '\n');
    }
}

void PrintCtlCommands(FILE *out)
{
    for (int k = 0; k < kCtlCommandCount; k++) {
        const CtlCommandRow *row = &kCtlCommands[k];
        char synopsis[64];
        size_t used = 0;
        Append(synopsis, sizeof(synopsis), &used, row->name);
        for (int i = 0; i < kCtlOptionCount; i++) {
            if (row->ownOptions & kCtlOptions[i].own) {
                AppendOptionSynopsis(kCtlOptions[i], synopsis, sizeof(synopsis), &used);
            }
        }
        if (row->argument == kCtlText) {
            Append(synopsis, sizeof(synopsis), &used, " TEXT");
        } else if (row->argument != kCtlNoArgument) {
            // A number comes before the words, as in "channel N|up|down"; without one the first
            // word follows a blank, as in "volume up|down|zero".
            const char *between = row->argument == kCtlNumberOrWord ? " N|" : " ";
            for (int i = 0; row->words[i] != NULL; i++, between = "|") {
                Append(synopsis, sizeof(synopsis), &used, between);
                Append(synopsis, sizeof(synopsis), &used, row->words[i]);
            }
        }
        char help[256];
        // Every row's help is used as a format, though only the channel's has a %d; printf ignores
        // the spare argument for the others. A literal percent sign in a help text must be
        // doubled.
        snprintf(help, sizeof(help), row->help, kChannelMax);
        PrintEntry(out, synopsis, help);
    }
}

/* "status, watch and channel up|down": the commands that wait for a
 * report, and so for --timeout. */
static void WaitingCommands(char *out, size_t outSize)
{
    size_t used = 0;
    out[0] = '\0';
    int waiting = 0;
    for (int k = 0; k < kCtlCommandCount; k++) {
        // The total is needed in advance to place " and " before the last name. With three waiting
        // commands, the first is followed by ", ", the second by " and " and the third by nothing.
        waiting += kCtlCommands[k].reading != kCtlActsAtOnce;
    }
    for (int k = 0, listed = 0; k < kCtlCommandCount; k++) {
        const CtlCommandRow *row = &kCtlCommands[k];
        if (row->reading == kCtlActsAtOnce) {
            continue;
        }
        listed++;
        Append(out, outSize, &used, row->name);
        /* Only its words read first: "channel up|down". */
        for (int i = 0; row->reading == kCtlReadsFirstForAWord && row->words[i] != NULL; i++) {
            Append(out, outSize, &used, i == 0 ? " " : "|");
            Append(out, outSize, &used, row->words[i]);
        }
        Append(out, outSize, &used, listed + 1 == waiting ? " and " : listed < waiting ? ", " : "");
    }
}

static const char kIntroduction[] =
    "Controls the FM receiver that Ondivox talks to, from a terminal or a script.\n"
    "\n"
    "Commands:\n";

static const char kExitStatus[] =
    "\n"
    "Exit status: 0 done; 1 no receiver, the port cannot be opened, no report in time,\n"
    "or the line hung up (watch --reconnect: never); 2 usage error.\n";

void PrintCtlHelp(FILE *out)
{
    fputs("Usage: ondivox-ctl", out);
    for (int i = 0; i < kCtlOptionCount; i++) {
        // Options that only print and exit, and those of a single command, stay out of the usage
        // line.
        if (kCtlOptions[i].own == 0 && !kCtlOptions[i].answers) {
            char synopsis[32];
            size_t used = 0;
            AppendOptionSynopsis(kCtlOptions[i], synopsis, sizeof(synopsis), &used);
            fputs(synopsis, out);
        }
    }
    fputs(" COMMAND [ARG]\n", out);
    fputs(kIntroduction, out);
    PrintCtlCommands(out);
    fputs("\nOptions:\n", out);
    char waiting[128];
    WaitingCommands(waiting, sizeof(waiting));
    char column[64] = "";
    size_t used = 0;
    /* The options of every command; the commands' own are in their synopses. */
    for (int i = 0; i < kCtlOptionCount; i++) {
        const CtlOption &option = kCtlOptions[i];
        if (option.own != 0) {
            continue;
        }
        char name[32];
        snprintf(name, sizeof(name), "%s%s%s%s", used > 0 ? ", " : "", option.name, option.value ? " " : "",
                 option.value ? option.value : "");
        Append(column, sizeof(column), &used, name);
        // Without help the name stays in column and used stays above 0, so the next name is added
        // after a comma: "--help, --version" becomes one entry.
        if (option.help != NULL) {
            char help[256];
            snprintf(help, sizeof(help), option.help, waiting, kCtlDefaultTimeoutMs / 1000.0);
            PrintEntry(out, column, help);
            used = 0;
            column[0] = '\0';
        }
    }
    fputs(kExitStatus, out);
}

static const CtlOption *FindOption(int argc, char *const argv[], int *i, const char **value)
{
    for (int k = 0; k < kCtlOptionCount; k++) {
        const CtlOption &option = kCtlOptions[k];
        const char *names[] = {option.name, option.alias};
        for (const char *name : names) {
            if (name == NULL) {
                continue;
            }
            // A flag must match exactly, so "--json=1" is an unknown option. OptionValue moves *i
            // only on a match, so a failed try leaves the same argument for the next name. A
            // separate value is taken whatever it looks like: "--port --json" names a port
            // "--json".
            if (option.take == NULL ? strcmp(argv[*i], name) == 0 : OptionValue(argc, argv, i, name, value)) {
                return &option;
            }
        }
    }
    return NULL;
}

int ParseCtlCommand(int argc, char *const argv[], CtlRequest *request, char *error, size_t errorSize)
{
    // Zero is the meaningful default: a NULL port asks for the search, count 0 sets no limit and
    // the flags are off. Only the timeout needs a value of its own. The memset requires CtlRequest
    // to stay plain data.
    memset(request, 0, sizeof(*request));
    request->timeoutMs = kCtlDefaultTimeoutMs;
    error[0] = '\0';
    const CtlCommandRow *command = NULL;
    int arguments = 0;
    unsigned ownOptionsGiven = 0;
    int optionsEnded = 0;
    for (int i = 1; i < argc; i++) {
        const char *argument = argv[i];
        // A lone "-" counts as an ordinary argument. After "--" so does anything else, which lets
        // "send -- -x" send a text that begins with a dash.
        if (!optionsEnded && argument[0] == '-' && argument[1] != '\0') {
            if (strcmp(argument, "--") == 0) {
                optionsEnded = 1;
                continue;
            }
            const char *value = NULL;
            const CtlOption *option = FindOption(argc, argv, &i, &value);
            if (option == NULL) {
                return Usage(error, errorSize, "unknown option '%s'", argument);
            }
            if (option->take == NULL) {
                request->*option->flag = 1;
            } else {
                int status = option->take(value, request, error, errorSize);
                if (status != 0) {
                    return status;
                }
            }
            // --help and --version end the parsing at once, with no command required, so row may
            // still be NULL; CtlMain tests both before it runs the row. An error earlier on the
            // line still wins, and what follows is not read.
            if (option->answers) {
                return 0;
            }
            // Options may come before the command, as in "--count 3 watch", so whether they belong
            // to it can only be judged after the loop.
            ownOptionsGiven |= option->own;
            continue;
        }
        if (command == NULL) {
            command = FindRow(argument);
            if (command == NULL) {
                return Usage(error, errorSize, "unknown command '%s'", argument);
            }
            request->row = command;
            continue;
        }
        // The comparison yields 1 for a command that takes an argument and 0 for one that does
        // not, which is the number allowed. "find x" is refused at its first argument, "volume up
        // down" at its second.
        if (arguments == (command->argument != kCtlNoArgument)) {
            return Usage(error, errorSize, "too many arguments, from '%s' on", argument);
        }
        arguments++;
        int status = ParseArgument(command, argument, request, error, errorSize);
        if (status != 0) {
            return status;
        }
    }
    if (command == NULL) {
        return Usage(error, errorSize, "%s", "no command given");
    }
    if (arguments < (command->argument != kCtlNoArgument)) {
        return Usage(error, errorSize, "%s needs an argument", command->name);
    }
    return OwnOptionRefused(ownOptionsGiven, command, error, errorSize);
}

int JsonString(const char *value, char *out, size_t outSize)
{
    size_t used = 0;
    // Even an empty value needs three bytes: two quotes and the NUL.
    if (outSize < 3) {
        return -1;
    }
    out[used++] = '"';
    // Read as unsigned, bytes from 0x80 up do not turn negative and fall under the
    // control-character test; they are copied unchanged, so UTF-8 names survive.
    for (const unsigned char *c = (const unsigned char *)value; *c != '\0'; c++) {
        char escaped[8];
        if (*c == '"' || *c == '\\') {
            snprintf(escaped, sizeof(escaped), "\\%c", *c);
        } else if (*c < 0x20) {
            snprintf(escaped, sizeof(escaped), "\\u%04x", *c);
        } else {
            escaped[0] = (char)*c;
            escaped[1] = '\0';
        }
        size_t length = strlen(escaped);
        // The 2 keeps room for the closing quote and the NUL, so the two writes after the loop
        // cannot overrun. "com1" needs exactly 7 bytes. On -1 the output has neither of them and
        // is not a usable string.
        if (used + length + 2 > outSize) {
            return -1;
        }
        memcpy(out + used, escaped, length);
        used += length;
    }
    out[used++] = '"';
    out[used] = '\0';
    return 0;
}

static int Fits(int written, size_t outSize)
{
    // snprintf's result leaves out the NUL, so a length equal to outSize has already lost its last
    // character: 8 bytes hold 7 characters.
    return written >= 0 && (size_t)written < outSize ? 0 : -1;
}

// In JSON only the port is quoted and escaped. name goes in as it is and value stands as a bare
// number, so callers must pass a plain word and numeric text. The plain form leaves the port out.
int FormatReportLine(const char *port, const char *name, const char *value, int json, char *out,
                     size_t outSize)
{
    if (!json) {
        return Fits(snprintf(out, outSize, "%s %s", name, value), outSize);
    }
    char quoted[kCtlQuotedSize];
    if (JsonString(port, quoted, sizeof(quoted)) != 0) {
        return -1;
    }
    return Fits(snprintf(out, outSize, "{\"port\": %s, \"%s\": %s}", quoted, name, value), outSize);
}

// The plain form is two lines and the JSON form one object on one line. channel and frequency go
// into the JSON unquoted, so both must be numeric text.
int FormatStatus(const char *port, const char *channel, const char *frequency, int json, char *out,
                 size_t outSize)
{
    if (!json) {
        return Fits(snprintf(out, outSize, "channel %s\nfrequency %s", channel, frequency), outSize);
    }
    char quoted[kCtlQuotedSize];
    if (JsonString(port, quoted, sizeof(quoted)) != 0) {
        return -1;
    }
    return Fits(snprintf(out, outSize, "{\"port\": %s, \"channel\": %s, \"frequency\": %s}", quoted, channel,
                         frequency),
                outSize);
}
