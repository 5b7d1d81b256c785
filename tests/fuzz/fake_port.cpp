/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * fake_port.cpp -- see fake_port.h.
 */
#include "fake_port.h"

#include "port.h"

#include <cstdlib>
#include <cstring>

// IniRs232 compares this with myport's entries by pointer, not by text, so a candidate is selected
// only by assigning an entry of myport itself.
const char *MODEMDEVICE = NULL;
int serialOpenFailure = kOpenSucceeded;

const char *const myport[] = {"fuzz0", "fuzz1", "fuzz2"};
const int myportCount = fakeport::kCandidates;

const char *const portListNames[kPortListSize] = {"fuzz0", "fuzz1", "fuzz2", "fuzz3", "fuzz4", "fuzz5"};

namespace fakeport {

void (*BeforeEachRead)(void) = NULL;

static const std::vector<Record> *script;
static size_t record; // the record being served
static size_t offset; // its next byte; at its length, its "no byte" is next
static size_t bytesServed;
static bool lastEmpty;
static unsigned openable;
static std::vector<int> opensTried;
static std::string written;
static bool held;

std::vector<Record> ParseScript(const uint8_t *data, size_t size)
{
    std::vector<Record> records;
    // Each record takes at least its two header bytes, so size / 2 is an upper bound and the
    // vector never regrows.
    records.reserve(size / 2);
    size_t at = 0;
    while (at + 1 < size) {
        // Low byte first: the bytes 03 80 give 0x8003, a record of 3 bytes whose closing read
        // returns -1.
        unsigned header = data[at] | data[at + 1] << 8;
        at += 2;
        size_t length = header & 0x1FFFu;
        if (length > size - at) {
            length = size - at;
        }
        records.push_back(Record{(const char *)data + at, length, (header & 0x8000u) != 0 ? -1 : 0});
        at += length;
    }
    return records;
}

std::string ScriptBytes(const std::vector<Record> &reads)
{
    size_t total = 0;
    for (const Record &r : reads) {
        total += r.length;
    }
    std::string bytes;
    bytes.reserve(total);
    for (const Record &r : reads) {
        bytes.append(r.bytes, r.length);
    }
    return bytes;
}

void Serve(const std::vector<Record> &reads)
{
    // Only the address is kept, and held and openable stay as they were: a port still held makes
    // the next IniRs232 abort.
    script = &reads;
    record = 0;
    offset = 0;
    bytesServed = 0;
    lastEmpty = false;
    opensTried.clear();
    written.clear();
}

bool ScriptUsedUp()
{
    // record moves on only when a record's "no byte" is served, so after the last data byte this
    // is still false for one more read.
    return script == NULL || record >= script->size();
}

size_t BytesServed()
{
    return bytesServed;
}

bool LastReadWasEmpty()
{
    return lastEmpty;
}

void SetOpenable(unsigned mask)
{
    openable = mask;
}

const std::vector<int> &OpensTried()
{
    return opensTried;
}

const std::string &Written()
{
    return written;
}

} // namespace fakeport

using namespace fakeport;

int IniRs232(void)
{
    /* The layer's contract: callers close before they open again. */
    if (held) {
        abort();
    }
    int index = -1;
    for (int i = 0; i < kCandidates; i++) {
        if (MODEMDEVICE == myport[i]) {
            index = i;
        }
    }
    opensTried.push_back(index);
    // Set even when the open fails, so the caller must call CloseRs232 before trying the next
    // candidate.
    held = true;
    // The index test comes first because shifting by -1 is undefined.
    const bool opened = index >= 0 && (openable & (1u << index)) != 0;
    serialOpenFailure = opened ? kOpenSucceeded : kOpenMissing;
    return opened ? 0 : -1;
}

int CloseRs232(void)
{
    held = false;
    return 0;
}

int PrintSerial(const char *text)
{
    if (held) {
        written += text;
    }
    return (int)strlen(text);
}

int ReadSerialByte(char *cell)
{
    if (BeforeEachRead != NULL) {
        BeforeEachRead();
    }
    // Reading without a held port consumes nothing from the script.
    if (!held || ScriptUsedUp()) {
        lastEmpty = true;
        return -1;
    }
    const Record &r = (*script)[record];
    // A record of 2 bytes with end 0 answers 1, 1, 0; an empty one comes here on its first read.
    if (offset == r.length) {
        record++;
        offset = 0;
        lastEmpty = true;
        return r.end;
    }
    lastEmpty = false;
    bytesServed++;
    cell[0] = r.bytes[offset++];
    return 1;
}

int SerialPortHeld(void)
{
    return held ? 1 : 0;
}

/* The scripted line never goes away: the targets fuzz reads, not the
 * reopening of a lost port, which the window and layer tests cover. */
int SerialLineLost(void)
{
    return 0;
}
