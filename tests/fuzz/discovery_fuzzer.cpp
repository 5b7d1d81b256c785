/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * discovery_fuzzer.cpp -- libFuzzer target for the search for the
 * receiver at start-up over three candidates on the fake layer, with
 * discovery's waits skipped.
 *
 * Input: byte 0 says which of the three candidates open (bits 0..2); the
 * rest is the fake layer's script (fake_port.h), which the candidates'
 * listening passes take in turn.
 *
 * The answer is compared with the reference model (model.h); the state is
 * checked before every read, so after every byte.
 */
#include "checks.h"
#include "fake_port.h"
#include "model.h"
#include "port.h"
#include "radio.h"
#include "radio_state.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void NoSleep(unsigned long) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    /* Discovery's diagnostic lines would only slow the fuzzer down. */
    if (freopen("/dev/null", "w", stdout) == NULL) {
        abort();
    }
    fakeport::BeforeEachRead = CheckState;
    SearchPortSleep = NoSleep;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const unsigned openMask = size > 0 ? data[0] & 7u : 0;
    const std::vector<fakeport::Record> script =
        size > 0 ? fakeport::ParseScript(data + 1, size - 1) : std::vector<fakeport::Record>();

    testsupport::ResetRadioState();
    fakeport::Serve(script);
    fakeport::SetOpenable(openMask);
    const int expected = model::Search(script, openMask);
    const int found = SearchPort();
    Require(found == expected, "discovery answers where the model does");
    Require(!SerialPortHeld(), "discovery leaves no port held");
    const int last = found >= 0 ? found : fakeport::kCandidates - 1;
    Require(MODEMDEVICE == myport[last], "MODEMDEVICE names the last candidate tried");

    std::string probes;
    std::vector<int> tried;
    for (int i = 0; i <= last; i++) {
        tried.push_back(i);
        if ((openMask & (1u << i)) != 0) {
            probes += "\n\nRADIO1=\n";
        }
    }
    Require(fakeport::OpensTried() == tried, "every candidate is tried once, in order");
    Require(fakeport::Written() == probes, "each opened candidate gets the preamble and the probe");
    CheckState();
    return 0;
}
