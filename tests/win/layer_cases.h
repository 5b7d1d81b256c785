/* SPDX-License-Identifier: GPL-3.0-or-later */
// The Win32 serial layer's cases, written once and run twice: natively
// (GoogleTest, the project's termios-backed comm API, inside the private
// /dev) and under Wine (a plain program cross-compiled with mingw-w64,
// the receivers served from the Linux side).  Both runners give the same
// port map:
//
//   com1      receiver 0          com3      /dev/null (not a serial device)
//   com2      receiver 1          com4      receiver 3 (the one hung up)
//   \\.\COM10 receiver 2          com8, \\.\COM11   nothing
#ifndef ONDIVOX_LAYER_CASES_H
#define ONDIVOX_LAYER_CASES_H

#include <sstream>
#include <string>
#include <vector>

namespace layercases {

enum { kReceiverCount = 4 };

// The simulated receivers behind the ports, however the runner reaches them.
class Rig {
public:
    virtual ~Rig() {}
    virtual void Send(int receiver, const std::string &bytes) = 0;
    // False when the bytes are not out after a generous wait.
    virtual bool WaitUntilSent(int receiver) = 0;
    virtual std::string Received(int receiver) = 0;
    virtual void ClearReceived(int receiver) = 0;
    virtual bool WaitForReceived(int receiver, const std::string &needle) = 0;
    virtual void HangUp(int receiver) = 0;
    // Whether a second open of a held port fails here (Wine lets it through).
    virtual bool RefusesSecondOpen() = 0;
    // Whether a read on a hung-up line fails here (Wine lets it time out).
    virtual bool ReportsHangUp() = 0;
    // Makes the next SetCommState fail; false where that cannot be done.
    virtual bool FailNextSetCommState() = 0;
};

class Checks {
public:
    void Fail(const char *file, int line, const std::string &what);
    void Skip(const std::string &why) { skipped = why; }
    void Note(const std::string &text) { notes.push_back(text); }

    std::vector<std::string> failures;
    std::vector<std::string> notes;
    std::string skipped;
};

// Shows control bytes, so "\n" and "\r" differences are visible.
std::string Printable(const std::string &bytes);
std::string Printable(long long value);

template <typename A, typename B>
void ExpectEqual(Checks &checks, const A &expected, const B &actual, const char *text, const char *file, int line)
{
    if (!(expected == actual)) {
        checks.Fail(file, line,
                    std::string(text) + ": expected " + Printable(expected) + ", got " + Printable(actual));
    }
}

#define LAYER_CHECK(condition)                               \
    do {                                                     \
        if (!(condition)) {                                  \
            checks.Fail(__FILE__, __LINE__, #condition);     \
        }                                                    \
    } while (0)

#define LAYER_CHECK_EQ(expected, actual) \
    layercases::ExpectEqual(checks, expected, actual, #actual, __FILE__, __LINE__)

struct Case {
    const char *name;
    void (*run)(Rig &rig, Checks &checks);
};

extern const Case kCases[];
extern const int kCaseCount;

// Puts the layer back to "no port held" and forgets what the receivers
// got, between cases run in one process.
void Reset(Rig &rig);

}  // namespace layercases

#endif
