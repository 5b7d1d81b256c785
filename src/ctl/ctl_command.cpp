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

static int Usage(char *error, size_t errorSize, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(error, errorSize, format, arguments);
    va_end(arguments);
    return kCtlUsage;
}

/* "--name value" or "--name=value".  Returns 1 when argv[*i] is that
 * option (its value in *value, *i moved past it), -1 when the value is
 * missing, 0 when argv[*i] is another argument. */
static int OptionValue(int argc, char *const argv[], int *i, const char *name, const char **value)
{
    size_t length = strlen(name);
    const char *argument = argv[*i];
    if (strncmp(argument, name, length) != 0) {
        return 0;
    }
    if (argument[length] == '=') {
        *value = argument + length + 1;
        return 1;
    }
    if (argument[length] != '\0') {
        return 0;
    }
    if (*i + 1 >= argc) {
        return -1;
    }
    *value = argv[++*i];
    return 1;
}

/* Seconds as a user writes them ("3", "0.5"), at most a day. */
static int ParseSeconds(const char *text, long *ms)
{
    char *end = NULL;
    double seconds = strtod(text, &end);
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
        int written = snprintf(out + *used, outSize - *used, "%s", text);
        *used += written > 0 ? (size_t)written : 0;
    }
}

/* "up, down or zero", with "a number from 0 to 210" first for a number. */
static void ArgumentChoices(const CtlCommandRow *row, char *out, size_t outSize)
{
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
        if (strlen(argument) > kCtlSendMax) {
            return Usage(error, errorSize, "%s takes at most %d characters of TEXT", row->name,
                         (int)kCtlSendMax);
        }
        request->text = argument;
        return 0;
    }
    for (int i = 0; row->words[i] != NULL; i++) {
        if (strcmp(argument, row->words[i]) == 0) {
            request->direction = i;
            return 0;
        }
    }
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

static const CtlCommandRow *FindRow(const char *name)
{
    for (int k = 0; k < kCtlCommandCount; k++) {
        if (strcmp(name, kCtlCommands[k].name) == 0) {
            return &kCtlCommands[k];
        }
    }
    return NULL;
}

/* The rows' own options, for the synopsis and the check that an option
 * goes with its command. */
struct OwnOption {
    unsigned bit;
    const char *name;
    const char *value; /* its value's name, or null for a flag */
};
static const OwnOption kOwnOptions[] = {{kCtlCountOption, "--count", "N"},
                                        {kCtlReconnectOption, "--reconnect", NULL}};

static int OwnOptionRefused(unsigned given, const CtlCommandRow *row, char *error, size_t errorSize)
{
    for (size_t i = 0; i < sizeof(kOwnOptions) / sizeof(kOwnOptions[0]); i++) {
        const OwnOption &option = kOwnOptions[i];
        if ((given & option.bit) == 0 || (row->ownOptions & option.bit) != 0) {
            continue;
        }
        const char *owner = "";
        for (int k = 0; k < kCtlCommandCount; k++) {
            if (kCtlCommands[k].ownOptions & option.bit) {
                owner = kCtlCommands[k].name;
            }
        }
        return Usage(error, errorSize, "%s goes with %s only", option.name, owner);
    }
    return 0;
}

/* --help's first column, the synopses. */
enum { kSynopsisWidth = 22 };

void PrintCtlCommands(FILE *out)
{
    for (int k = 0; k < kCtlCommandCount; k++) {
        const CtlCommandRow *row = &kCtlCommands[k];
        char synopsis[64];
        size_t used = 0;
        Append(synopsis, sizeof(synopsis), &used, row->name);
        for (size_t i = 0; i < sizeof(kOwnOptions) / sizeof(kOwnOptions[0]); i++) {
            if (row->ownOptions & kOwnOptions[i].bit) {
                char option[32];
                const OwnOption &own = kOwnOptions[i];
                snprintf(option, sizeof(option), " [%s%s%s]", own.name, own.value ? " " : "",
                         own.value ? own.value : "");
                Append(synopsis, sizeof(synopsis), &used, option);
            }
        }
        if (row->argument == kCtlText) {
            Append(synopsis, sizeof(synopsis), &used, " TEXT");
        } else if (row->argument != kCtlNoArgument) {
            const char *between = row->argument == kCtlNumberOrWord ? " N|" : " ";
            for (int i = 0; row->words[i] != NULL; i++, between = "|") {
                Append(synopsis, sizeof(synopsis), &used, between);
                Append(synopsis, sizeof(synopsis), &used, row->words[i]);
            }
        }
        char help[256];
        snprintf(help, sizeof(help), row->help, kChannelMax);
        const char *line = help;
        const char *column = synopsis;
        /* A synopsis wider than its column stands on a line of its own. */
        if (used >= kSynopsisWidth) {
            fprintf(out, "  %s\n", synopsis);
            column = "";
        }
        for (; *line != '\0'; column = "") {
            size_t length = strcspn(line, "\n");
            fprintf(out, "  %-*s%.*s\n", (int)kSynopsisWidth, column, (int)length, line);
            line += length + (line[length] == '\n');
        }
    }
}

int ParseCtlCommand(int argc, char *const argv[], CtlRequest *request, char *error, size_t errorSize)
{
    memset(request, 0, sizeof(*request));
    request->timeoutMs = kCtlDefaultTimeoutMs;
    error[0] = '\0';
    const CtlCommandRow *command = NULL;
    int arguments = 0;
    unsigned ownOptionsGiven = 0;
    int optionsEnded = 0;
    for (int i = 1; i < argc; i++) {
        const char *argument = argv[i];
        const char *value = NULL;
        if (!optionsEnded && argument[0] == '-' && argument[1] != '\0') {
            int found;
            if (strcmp(argument, "--") == 0) {
                optionsEnded = 1;
            } else if (strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0) {
                request->command = kCtlHelp;
                return 0;
            } else if (strcmp(argument, "--version") == 0) {
                request->command = kCtlVersion;
                return 0;
            } else if (strcmp(argument, "--json") == 0) {
                request->json = 1;
            } else if (strcmp(argument, "--verbose") == 0) {
                request->verbose = 1;
            } else if (strcmp(argument, "--reconnect") == 0) {
                request->reconnect = 1;
                ownOptionsGiven |= kCtlReconnectOption;
            } else if ((found = OptionValue(argc, argv, &i, "--port", &value)) != 0) {
                if (found < 0 || value[0] == '\0') {
                    return Usage(error, errorSize, "%s", "--port needs a port name");
                }
                request->port = value;
            } else if ((found = OptionValue(argc, argv, &i, "--timeout", &value)) != 0) {
                if (found < 0 || ParseSeconds(value, &request->timeoutMs) != 0) {
                    return Usage(error, errorSize, "--timeout takes seconds from 0 to %d, not '%s'",
                                 (int)kCtlTimeoutMaxSeconds, found < 0 ? "" : value);
                }
            } else if ((found = OptionValue(argc, argv, &i, "--count", &value)) != 0) {
                if (found < 0 || ParseCount(value, kCtlCountMax, &request->count) != 0) {
                    return Usage(error, errorSize, "--count takes a number of reports from 1 up, not '%s'",
                                 found < 0 ? "" : value);
                }
                ownOptionsGiven |= kCtlCountOption;
            } else {
                return Usage(error, errorSize, "unknown option '%s'", argument);
            }
            continue;
        }
        if (command == NULL) {
            command = FindRow(argument);
            if (command == NULL) {
                return Usage(error, errorSize, "unknown command '%s'", argument);
            }
            request->command = command->command;
            request->row = command;
            continue;
        }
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
    if (outSize < 3) {
        return -1;
    }
    out[used++] = '"';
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
    return written >= 0 && (size_t)written < outSize ? 0 : -1;
}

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
