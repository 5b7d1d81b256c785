/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * fake_port.h -- a serial layer (port.h) for the fuzz targets: no device,
 * no time.  The "line" is a script of read results; each ReadSerialByte
 * takes the next one, a byte or a "no byte" that ends the caller's run of
 * reads, and "no byte" for ever once the script is used up.
 */
#ifndef ONDIVOX_FAKE_PORT_H
#define ONDIVOX_FAKE_PORT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fakeport {

// A run of bytes, then one "no byte": the read that ends the caller's run
// of reads, returning end (0 for end of file or -1 for a failing read).
struct Record {
    const char *bytes; // into the fuzz input, which outlives the serving
    size_t length;
    int end;
};

// A script from fuzz input: records of a 16-bit little-endian header --
// length in bits 0..12, bit 15 set for a failing read instead of end of
// file -- followed by that many bytes (fewer if the input ends first).
std::vector<Record> ParseScript(const uint8_t *data, size_t size);

// The bytes of a script alone, in order.
std::string ScriptBytes(const std::vector<Record> &script);

// Starts serving script from its first read; it must outlive the serving.
void Serve(const std::vector<Record> &script);

// True once every read of the script has been served.
bool ScriptUsedUp();
// Bytes served so far.
size_t BytesServed();
// True when the last read served was a "no byte".
bool LastReadWasEmpty();

// Called before every read is served, so a caller can check its state
// after every byte; null for none.
extern void (*BeforeEachRead)(void);

// Which candidates of myport open: bit i for myport[i].
void SetOpenable(unsigned mask);
// Opens attempted since the last Serve, by candidate index (-1: other names).
const std::vector<int> &OpensTried();
// Everything PrintSerial wrote while a port was held, since the last Serve.
const std::string &Written();

enum { kCandidates = 3 };

} // namespace fakeport

#endif
