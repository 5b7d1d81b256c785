/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * checks.h -- the invariants of the link state, checked by the fuzz
 * targets before every read and after every line.
 */
#ifndef ONDIVOX_FUZZ_CHECKS_H
#define ONDIVOX_FUZZ_CHECKS_H

// Reports what broke and aborts, so libFuzzer records the input.
void Require(bool holds, const char *what);

// Bytes 4..9 of Binput2 zero, ContadorI within 0..100, VARI terminated.
void CheckState(void);

#endif
