/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * request_fuzzer.cpp -- libFuzzer target for the holder's request parser
 * (share_request.h): any bytes as one line, in a buffer of exactly their
 * size, so that a read past the line is found.
 *
 * What docs/protocol.md says of a request is checked for every input: a
 * line with a control byte (a CR just before the end aside) is refused as
 * not text; an accepted request names a verb, a word its verb takes and a
 * channel within 0..kChannelMax; send's TEXT is the line's rest, at most
 * kShareTextMax bytes; and the request written back in its plain form
 * reads as the same request.
 */
#include "checks.h"
#include "protocol.h"
#include "share_request.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char *const kVerbNames[] = {"volume", "search", "channel", "status", "watch", "send"};
const char *const kWordNames[] = {"up", "down", "zero"};

bool HasControlByte(const uint8_t *data, size_t size)
{
    if (size > 0 && data[size - 1] == '\r') {
        size--;
    }
    for (size_t i = 0; i < size; i++) {
        if (data[i] < 0x20 || data[i] == 0x7f) {
            return true;
        }
    }
    return false;
}

std::string PlainForm(const ShareRequest &request)
{
    std::string line = kVerbNames[request.verb];
    if (request.verb == kShareSend) {
        return line + " " + request.text;
    }
    if (request.word == kShareNumber) {
        return line + " " + std::to_string(request.channel);
    }
    if (request.word != kShareNoWord) {
        return line + " " + kWordNames[request.word];
    }
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > kShareLineMax) {
        return 0;
    }
    std::vector<char> line(data, data + size);
    ShareRequest request;
    int refusal = ParseShareRequest(line.data(), (int)size, &request);
    Require(refusal >= kShareAccepted && refusal <= kShareArgument, "a known result");
    Require(HasControlByte(data, size) == (refusal == kShareNotText),
            "control bytes, and only they, are not text");
    if (refusal != kShareAccepted) {
        Require(ShareRefusalText(refusal)[0] != '\0', "every refusal has its reason");
        return 0;
    }
    Require(request.verb >= kShareVolume && request.verb <= kShareSend, "a known verb");
    Require(request.channel >= 0 && request.channel <= kChannelMax, "a channel in range");
    bool worded =
        request.verb == kShareVolume || request.verb == kShareSearch || request.verb == kShareChannel;
    Require(worded == (request.word != kShareNoWord), "a word for the verbs that take one");
    Require(request.word != kShareZero || request.verb == kShareVolume, "zero is the volume's alone");
    Require(request.word != kShareNumber || request.verb == kShareChannel, "a number is the channel's alone");
    std::string text;
    if (request.verb == kShareSend) {
        size_t end = size - (size > 0 && data[size - 1] == '\r' ? 1 : 0);
        const char *start = request.text;
        Require(start >= line.data() + 5 && start <= line.data() + end, "the text is inside the line");
        text.assign(start, (size_t)(line.data() + end - start));
        Require(text.size() <= kShareTextMax, "the text fits a receiver's line");
        Require(std::string(line.data(), (size_t)(start - line.data())) == "send ",
                "the text follows send and one space");
        request.text = text.c_str();
    }
    std::string plain = PlainForm(request);
    ShareRequest again;
    Require(ParseShareRequest(plain.data(), (int)plain.size(), &again) == kShareAccepted,
            "its plain form reads");
    Require(again.verb == request.verb && again.word == request.word && again.channel == request.channel,
            "its plain form is the same request");
    return 0;
}
