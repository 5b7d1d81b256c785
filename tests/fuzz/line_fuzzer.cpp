/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * line_fuzzer.cpp -- libFuzzer target for what the poll does with the
 * receiver's bytes: line assembly in both framings under the run's byte
 * budget, analizarIN and the display texts.  Everything is in memory: the
 * fake layer serves the bytes and discovery is left to discovery_fuzzer.
 *
 * Input: bytes 0..3 are two run budgets (16 bits each, little-endian,
 * taken modulo kRunByteLimit, plus 1) that the runs alternate; the rest
 * is the fake layer's script (fake_port.h).
 *
 * Every result is compared with the reference model (model.h); the state
 * is checked before every read, so after every byte.
 */
#include "checks.h"
#include "fake_port.h"
#include "model.h"
#include "port.h"
#include "radio.h"
#include "radio_state.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Input {
    int budgets[2] = {kRunByteLimit, kRunByteLimit};
    std::vector<fakeport::Record> script;
};

Input Decode(const uint8_t *data, size_t size)
{
    Input in;
    size_t at = 0;
    for (int i = 0; i < 2 && at + 1 < size; i++, at += 2) {
        in.budgets[i] = (data[at] | data[at + 1] << 8) % kRunByteLimit + 1;
    }
    in.script = fakeport::ParseScript(data + at, size - at);
    return in;
}

void CheckLine(model::Line expected)
{
    Require(ContadorI == 0, "ContadorI is 0 after a line");
    Require(memcmp(VARI, expected.text, expected.length) == 0 && VARI[expected.length] == '\0',
            "the finished line is the model's");
}

// Runs of reads as the poll (or a discovery pass) does them, until the
// script is used up.
void RunFraming(const Input &in, const std::vector<model::Line> &lines, LineFraming framing)
{
    testsupport::ResetRadioState();
    fakeport::Serve(in.script);
    MODEMDEVICE = myport[0];
    fakeport::SetOpenable(1);
    Require(IniRs232() == 0, "the fake port opens");

    size_t lineCount = 0;
    int channel = 0, frequency = 0;
    for (int run = 0; !fakeport::ScriptUsedUp(); run++) {
        int budget = in.budgets[run % 2];
        const int start = budget;
        const size_t bytesBefore = fakeport::BytesServed();
        while (ReadLine(framing, &budget)) {
            Require(lineCount < lines.size(), "no line beyond the model's");
            const model::Line line = lines[lineCount++];
            CheckState();
            if (framing == kDiscoveryFraming) {
                CheckLine(line);
                Require((strncmp(VARI, "OK", 2) == 0) == model::IsAnswer(line),
                        "exactly the lines starting OK answer");
                continue;
            }
            const model::Line text = model::PollText(line);
            CheckLine(text);
            analizarIN();
            model::Report(text, &channel, &frequency);
            Require(canal == channel && frecuencia == frequency, "the values are the model's");
            Require(canal >= -999 && canal <= 9999, "canal is what four characters spell");
            Require(frecuencia >= -999 && frecuencia <= 9999, "frecuencia is what four characters spell");
            FormatChannelText();
            Require(model::ChannelText(canal) == VARI, "the channel text is the value");
            FormatFrequencyText();
            Require(model::FrequencyText(frecuencia) == VARI, "the frequency text is the value in MHz");
            CheckState();
        }
        CheckState();
        Require(budget >= 0 && fakeport::BytesServed() - bytesBefore == (size_t)(start - budget),
                "every byte read takes one from the budget");
        Require(budget == 0 || fakeport::LastReadWasEmpty(), "a run ends at its budget or at no byte");
    }
    Require(lineCount == lines.size(), "every line the model sees is read");
    CloseRs232();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fakeport::BeforeEachRead = CheckState;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Input in = Decode(data, size);
    const std::string bytes = fakeport::ScriptBytes(in.script);
    const std::vector<model::Line> lines = model::Lines(bytes);
    RunFraming(in, lines, kPollFraming);
    RunFraming(in, lines, kDiscoveryFraming);
    return 0;
}
