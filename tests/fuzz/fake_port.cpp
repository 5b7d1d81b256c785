/*
 * fake_port.cpp -- see fake_port.h.
 */
#include "fake_port.h"

#include "port.h"

#include <cstdlib>
#include <cstring>

const char *MODEMDEVICE = NULL;

const char *const myport[] = {"fuzz0", "fuzz1", "fuzz2"};
const int myportCount = fakeport::kCandidates;

const char *const portListNames[kPortListSize] = {"fuzz0", "fuzz1", "fuzz2", "fuzz3", "fuzz4", "fuzz5"};

namespace fakeport {

void (*BeforeEachRead)(void) = NULL;

static std::vector<Read> script;
static size_t next;
static size_t bytesServed;
static bool lastEmpty;
static unsigned openable;
static std::vector<int> opensTried;
static std::string written;
static bool held;

void Serve(const std::vector<Read> &reads)
{
    script = reads;
    next = 0;
    bytesServed = 0;
    lastEmpty = false;
    opensTried.clear();
    written.clear();
}

size_t ReadsServed()
{
    return next;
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
    held = true;
    return index >= 0 && (openable & (1u << index)) != 0 ? 0 : -1;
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
    if (!held || next >= script.size()) {
        lastEmpty = true;
        return -1;
    }
    const Read &read = script[next++];
    lastEmpty = !read.isByte;
    if (!read.isByte) {
        return read.result;
    }
    bytesServed++;
    cell[0] = read.byte;
    return 1;
}

int SerialPortHeld(void)
{
    return held ? 1 : 0;
}
