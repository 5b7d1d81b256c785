/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * ctl_command.cpp -- ondivox-ctl's command line and output texts.
 */
#include "ctl_command.h"

#include "radio.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns ondivox-ctl's arguments into a CtlRequest, and reports into text or JSON lines, working
// only on memory the caller passes in. ParseCtlCommand walks the arguments once: options go
// through OptionValue and the value readers, the other words first pick a row of kCommands and
// then go to ParseArgument. A refusal ends in Usage, which fills error and returns kCtlUsage, and
// that status is handed up unchanged. The request keeps pointers into argv for the port and the
// text, so argv must outlive it. The formatting functions return -1 rather than pass off a cut
// line as whole.
static int Usage(char *error, size_t errorSize, const char *format, const char *detail)
{
    snprintf(error, errorSize, format, detail);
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
    // With "--port=" the value is the empty string and still counts as found, so each caller
    // decides whether empty is acceptable.
    if (argument[length] == '=') {
        *value = argument + length + 1;
        return 1;
    }
    // A longer word that merely starts with the name is another argument: "--portable" matches the
    // six characters of "--port" but goes on with 'a', so the result is 0.
    if (argument[length] != '\0') {
        return 0;
    }
    // *value is left untouched here, so a caller must not print it after -1.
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
    // end == text means no number was read, and *end catches trailing characters as in "3s". NaN
    // needs isfinite, because both range comparisons are false for it. The upper limit also keeps
    // the product at 86400000 ms, which fits a 32-bit long; adding 0.5 rounds to the nearest
    // millisecond, so "0.0126" gives 13.
    if (end == text || *end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > 86400) {
        return -1;
    }
    *ms = (long)(seconds * 1000.0 + 0.5);
    return 0;
}

/* Decimal digits only, value within 1..max. */
static int ParseCount(const char *text, long max, long *value)
{
    size_t digits = strspn(text, "0123456789");
    // The limit of nine digits is checked before atol runs, so the conversion cannot overflow a
    // 32-bit long. Signs and spaces are refused because strspn stops at them; leading zeros count
    // as digits.
    if (digits == 0 || digits > 9 || text[digits] != '\0') {
        return -1;
    }
    *value = atol(text);
    return *value >= 1 && *value <= max ? 0 : -1;
}

struct CommandName {
    const char *name;
    int command;
    int arguments; /* how many positional arguments follow it */
};

// ParseCtlCommand matches names exactly against this table, and the last number makes it refuse
// both missing and surplus arguments. A new row with an argument also needs a branch in
// ParseDirection or ParseArgument, since whatever is not matched there is treated as a search.
static const CommandName kCommands[] = {
    {"find", kCtlFind, 0},       {"status", kCtlStatus, 0},     {"watch", kCtlWatch, 0},
    {"volume", kCtlVolume, 1},   {"search", kCtlSearch, 1},     {"channel", kCtlChannel, 1},
    {"send", kCtlSend, 1},
};

// Tries the words first and the channel number after them, so "up" and "down" work for the three
// commands that come here. What is left over gets the message of its own command.
static int ParseDirection(const CommandName *command, const char *argument, CtlRequest *request, char *error,
                          size_t errorSize)
{
    if (strcmp(argument, "up") == 0) {
        request->direction = kCtlUp;
        return 0;
    }
    if (strcmp(argument, "down") == 0) {
        request->direction = kCtlDown;
        return 0;
    }
    if (command->command == kCtlVolume && strcmp(argument, "zero") == 0) {
        request->direction = kCtlZero;
        return 0;
    }
    if (command->command == kCtlChannel) {
        size_t digits = strspn(argument, "0123456789");
        // Three digits at most keep atoi in range and are tested before it is called. "007" is
        // accepted as channel 7, while "0007", "+7" and an empty argument are refused.
        if (digits == 0 || digits > 3 || argument[digits] != '\0' || atoi(argument) > kChannelMax) {
            return Usage(error, errorSize, "channel takes a number from 0 to 210, up or down, not '%s'",
                         argument);
        }
        request->direction = kCtlNumber;
        request->channel = atoi(argument);
        return 0;
    }
    if (command->command == kCtlVolume) {
        return Usage(error, errorSize, "volume takes up, down or zero, not '%s'", argument);
    }
    return Usage(error, errorSize, "search takes up or down, not '%s'", argument);
}

// Sends the argument to the check its command needs. Only a command whose row allows an argument
// gets here, because ParseCtlCommand has already compared the count.
static int ParseArgument(const CommandName *command, const char *argument, CtlRequest *request, char *error,
                         size_t errorSize)
{
    if (command->command != kCtlSend) {
        return ParseDirection(command, argument, request, error, errorSize);
    }
    /* One line on the wire: the LF is ours to add.  (A NUL cannot reach
     * us through the command line: it would end the argument.) */
    if (strpbrk(argument, "\r\n") != NULL) {
        return Usage(error, errorSize, "%s",
                     "send refuses a TEXT that holds a line feed or a carriage return");
    }
    // strlen counts bytes, so a letter that takes two bytes in UTF-8 uses up two of the 98.
    if (strlen(argument) > kCtlSendMax) {
        return Usage(error, errorSize, "%s", "send takes at most 98 characters of TEXT");
    }
    request->text = argument;
    return 0;
}

// Options may stand before or after the command, so whatever depends on both is checked after the
// loop. On a usage error the request may be partly filled and should not be used.
int ParseCtlCommand(int argc, char *const argv[], CtlRequest *request, char *error, size_t errorSize)
{
    // Zero is the "not given" state of port, text, count and the flags, but as a direction it
    // equals kCtlUp. direction therefore means something only for commands that set it.
    memset(request, 0, sizeof(*request));
    request->timeoutMs = kCtlDefaultTimeoutMs;
    error[0] = '\0';
    const CommandName *command = NULL;
    int arguments = 0;
    int countGiven = 0;
    int optionsEnded = 0;
    for (int i = 1; i < argc; i++) {
        const char *argument = argv[i];
        const char *value = NULL;
        // A lone "-" is an ordinary argument, and so is everything after "--". Without "--",
        // "channel -5" fails as an unknown option before the channel check sees it.
        if (!optionsEnded && argument[0] == '-' && argument[1] != '\0') {
            int found;
            if (strcmp(argument, "--") == 0) {
                optionsEnded = 1;
            } else if (strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0) {
                // Returns before the final checks, so "send --help" needs no TEXT. An error
                // earlier on the line still wins, as the arguments are read in order.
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
            } else if ((found = OptionValue(argc, argv, &i, "--port", &value)) != 0) {
                // found is tested first because value is still null when the option ends the
                // command line.
                if (found < 0 || value[0] == '\0') {
                    return Usage(error, errorSize, "%s", "--port needs a port name");
                }
                request->port = value;
            } else if ((found = OptionValue(argc, argv, &i, "--timeout", &value)) != 0) {
                if (found < 0 || ParseSeconds(value, &request->timeoutMs) != 0) {
                    return Usage(error, errorSize, "--timeout takes seconds from 0 to 86400, not '%s'",
                                 found < 0 ? "" : value);
                }
            } else if ((found = OptionValue(argc, argv, &i, "--count", &value)) != 0) {
                if (found < 0 || ParseCount(value, 1000000000L, &request->count) != 0) {
                    return Usage(error, errorSize, "--count takes a number of reports from 1 up, not '%s'",
                                 found < 0 ? "" : value);
                }
                // Remembered apart from the value because the command may not be known yet: in
                // "--count 5 watch" the option comes first.
                countGiven = 1;
            } else {
                return Usage(error, errorSize, "unknown option '%s'", argument);
            }
            continue;
        }
        if (command == NULL) {
            for (size_t k = 0; k < sizeof(kCommands) / sizeof(kCommands[0]); k++) {
                if (strcmp(argument, kCommands[k].name) == 0) {
                    command = &kCommands[k];
                }
            }
            if (command == NULL) {
                return Usage(error, errorSize, "unknown command '%s'", argument);
            }
            request->command = command->command;
            continue;
        }
        // command is set by now, since the first word that is no option has to be its name. For
        // "find x" the count is 0 on both sides, so x is refused here.
        if (arguments == command->arguments) {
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
    // Needed because the loop only sees arguments that exist: "volume" alone ends it with 0 of 1
    // read.
    if (arguments < command->arguments) {
        return Usage(error, errorSize, "%s needs an argument", command->name);
    }
    if (countGiven && command->command != kCtlWatch) {
        return Usage(error, errorSize, "%s", "--count goes with watch only");
    }
    if (request->reconnect && command->command != kCtlWatch) {
        return Usage(error, errorSize, "%s", "--reconnect goes with watch only");
    }
    return 0;
}

// Escapes the quote, the backslash and control characters, and copies other bytes as they are, so
// UTF-8 text passes through unchanged. The bytes are read as unsigned, because a signed char from
// 0x80 up would be negative and fall into the control branch. After -1, out may hold a piece
// without a closing NUL.
int JsonString(const char *value, char *out, size_t outSize)
{
    size_t used = 0;
    // The shortest result, for an empty value, is two quotes and the NUL.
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
        // The 2 keeps room for the closing quote and the NUL, so the writes after the loop need no
        // check. The value a"b becomes six characters with its quotes and escape, and needs
        // outSize 7.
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

// snprintf returns the length the whole text would have, without the NUL. "channel 3" gives 9, so
// a buffer of 9 is refused and one of 10 is enough.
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
    // Only the port is escaped. name and value go in as they are, and value stands without quotes,
    // so it must already be valid JSON, such as a number.
    return Fits(snprintf(out, outSize, "{\"port\": %s, \"%s\": %s}", quoted, name, value), outSize);
}

// Follows FormatReportLine: port is used only for JSON, and both values are inserted unquoted. The
// text form has a line feed between its two lines but none at the end.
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
