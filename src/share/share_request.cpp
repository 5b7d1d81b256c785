/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * share_request.cpp -- reading the holder's requests.
 */
#include "share_request.h"

#include "protocol.h"

#include <string.h>

/* A request's verb, the words it takes (null-ended, an index is a
 * ShareWord) and whether a number may stand instead. */
struct ShareVerbRow {
    const char *name;
    int verb;
    // NULL for a verb without a word list: ReadArgument then accepts only an empty argument,
    // except for send, which it handles earlier.
    const char *const *words;
    int number;
};

// The order must follow ShareWord, because ReadArgument stores the index as the word: "zero" at 2
// is kShareZero.
static const char *const kUpDownZero[] = {"up", "down", "zero", NULL};
static const char *const kUpDown[] = {"up", "down", NULL};

static const ShareVerbRow kVerbs[] = {
    {"volume", kShareVolume, kUpDownZero, 0}, {"search", kShareSearch, kUpDown, 0},
    {"channel", kShareChannel, kUpDown, 1},   {"status", kShareStatus, NULL, 0},
    {"watch", kShareWatch, NULL, 0},          {"send", kShareSend, NULL, 0},
};

static int IsWord(const char *start, int length, const char *word)
{
    // The length is compared first because start has no NUL at its end, and so that a prefix such
    // as "vol" does not pass for "volume".
    return (int)strlen(word) == length && memcmp(start, word, (size_t)length) == 0;
}

/* A channel number as ondivox-ctl takes it: 1 to 3 digits, 0..kChannelMax. */
static int ReadChannel(const char *start, int length, int *channel)
{
    // Three digits at most keep the value within 999, so the sum below cannot overflow.
    if (length < 1 || length > 3) {
        return 0;
    }
    int value = 0;
    for (int i = 0; i < length; i++) {
        if (start[i] < '0' || start[i] > '9') {
            return 0;
        }
        value = value * 10 + (start[i] - '0');
    }
    *channel = value;
    return value <= kChannelMax;
}

static int ReadArgument(const ShareVerbRow &row, const char *start, int length, ShareRequest *request)
{
    if (row.verb == kShareSend) {
        if (length > kShareTextMax) {
            return kShareArgument;
        }
        request->text = start;
        return kShareAccepted;
    }
    if (row.words == NULL) {
        return length == 0 ? kShareAccepted : kShareArgument;
    }
    for (int i = 0; row.words[i] != NULL; i++) {
        if (IsWord(start, length, row.words[i])) {
            request->word = i;
            return kShareAccepted;
        }
    }
    if (row.number && ReadChannel(start, length, &request->channel)) {
        request->word = kShareNumber;
        return kShareAccepted;
    }
    return kShareArgument;
}

int ParseShareRequest(const char *line, int length, ShareRequest *request)
{
    // A refused line leaves these defaults or a partly filled request, so the result must be
    // checked before the verb.
    request->verb = kShareStatus;
    request->word = kShareNoWord;
    request->channel = 0;
    request->text = NULL;
    if (length > 0 && line[length - 1] == '\r') {
        length--;
    }
    for (int i = 0; i < length; i++) {
        // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, do not turn negative and count
        // as control bytes where char is signed.
        unsigned char byte = (unsigned char)line[i];
        if (byte < 0x20 || byte == 0x7f) {
            return kShareNotText;
        }
    }
    int nameLength = 0;
    while (nameLength < length && line[nameLength] != ' ') {
        nameLength++;
    }
    /* One space between the name and its argument; send's TEXT is the
     * rest of the line as it stands, spaces and all. */
    const char *argument = line + nameLength + (nameLength < length ? 1 : 0);
    // For "channel 12" the name is 7 bytes, the argument starts at 8 and 10 - 8 = 2 remain. A
    // second space would belong to the argument, so "volume  up" is refused.
    int argumentLength = length - (int)(argument - line);
    for (const ShareVerbRow &row : kVerbs) {
        if (IsWord(line, nameLength, row.name)) {
            request->verb = row.verb;
            // "send" without its space is refused; "send " passes with an empty text.
            if (row.verb == kShareSend && nameLength == length) {
                return kShareArgument;
            }
            return ReadArgument(row, argument, argumentLength, request);
        }
    }
    return kShareUnknown;
}

const char *ShareRefusalText(int refusal)
{
    switch (refusal) {
    case kShareNotText:
        return "not text";
    case kShareUnknown:
        return "unknown command";
    case kShareArgument:
        return "bad argument";
    default:
        return "";
    }
}
