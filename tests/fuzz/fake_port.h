/*
 * fake_port.h -- a serial layer (port.h) for the fuzz targets: no device,
 * no time.  The "line" is a script of read results; each ReadSerialByte
 * takes the next one, a byte or a "no byte" that ends the caller's run of
 * reads, and "no byte" for ever once the script is used up.
 */
#ifndef ONDIVOX_FAKE_PORT_H
#define ONDIVOX_FAKE_PORT_H

#include <string>
#include <vector>

namespace fakeport {

struct Read {
    bool isByte;
    char byte;  // when isByte
    int result; // the call's result when !isByte: 0 (end of file) or -1
};

// Replaces the script and starts serving it from its first read.
void Serve(const std::vector<Read> &script);

// Reads served so far, bytes and "no byte" results alike.
size_t ReadsServed();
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
