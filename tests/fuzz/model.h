/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * model.h -- the reference model the fuzz targets hold the program to,
 * written from the protocol's rules, not from the program's sources.
 */
#ifndef ONDIVOX_FUZZ_MODEL_H
#define ONDIVOX_FUZZ_MODEL_H

#include "fake_port.h"

#include <cstddef>
#include <string>
#include <vector>

namespace model {

// A line's text within the received bytes, without its LF.
struct Line {
    const char *text;
    size_t length;
};

// Complete lines of bytes that fit the buffer; they point into bytes.
std::vector<Line> Lines(const std::string &bytes);

// A line as the poll keeps it: without a CR just before the LF.
Line PollText(Line line);

// Whether a line answers the probe.
bool IsAnswer(Line line);

// What a report line does to canal and frecuencia.
void Report(Line line, int *channel, int *frequency);

// The channel text: the integer in decimal.
std::string ChannelText(int channel);

// The frequency text: the integer with a point before its last digit.
std::string FrequencyText(int tenths);

// The candidate discovery answers on, or -1, for the candidates that open
// (bit i for candidate i), walking the script as its passes take it.
int Search(const std::vector<fakeport::Record> &script, unsigned openMask);

} // namespace model

#endif
