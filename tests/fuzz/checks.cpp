/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * checks.cpp -- see checks.h.  Runs for every byte, so it is kept cheap.
 */
#include "checks.h"

#include "radio.h"

#include <cstdio>
#include <cstdlib>

void Require(bool holds, const char *what)
{
    if (!holds) {
        fprintf(stderr, "invariant broken: %s\n", what);
        abort();
    }
}

void CheckState(void)
{
    for (int i = kValueChars; i < kCellSize; i++) {
        Require(Binput2[i] == 0, "bytes 4..9 of Binput2 stay zero");
    }
    Require(ContadorI >= 0 && ContadorI <= kTextSize, "ContadorI within 0..100");
    /* VARI rarely changes between reads: look where its NUL was last time
     * before scanning it all. */
    static int lastNul = 0;
    if (VARI[lastNul] != '\0') {
        int i = 0;
        while (i < kTextSize && VARI[i] != '\0') {
            i++;
        }
        Require(i < kTextSize, "VARI holds a terminated text");
        lastNul = i;
    }
}
