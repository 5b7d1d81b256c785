/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * hex.h -- bytes as hex digits, for the line protocol between the Wine-side
 * test program and its Linux peer (any byte, NUL and LF included, fits in
 * one text line).
 */
#ifndef ONDIVOX_TESTS_HEX_H
#define ONDIVOX_TESTS_HEX_H

#include <stdlib.h>

#include <string>

namespace hex {

inline std::string Encode(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i++) {
        unsigned char c = (unsigned char)bytes[i];
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

inline std::string Decode(const std::string &text)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes += (char)strtol(text.substr(i, 2).c_str(), NULL, 16);
    }
    return bytes;
}

} // namespace hex

#endif
