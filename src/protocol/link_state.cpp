/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * link_state.cpp -- the process-wide link state that every reader and
 * writer of the line shares, with its values at start.
 */
#include "protocol.h"

char VARI[kTextSize];
char Binput[kTextSize];
char Binput2[kCellSize];
int ContadorI = 0;
int canal = 0;
int frecuencia = 0;
float frecu = 0.0f;
unsigned char portok = 0;
int tiempo2 = kPollReload;
