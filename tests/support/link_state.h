/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * link_state.h -- puts the radio link state back to its program-start
 * values, so each test case starts from what the program starts from.
 * Protocol only; radio_state.h adds the link's own state.
 */
#ifndef ONDIVOX_LINK_STATE_H
#define ONDIVOX_LINK_STATE_H

#include "protocol.h"

#include <string.h>

namespace testsupport {

inline void ResetLinkState()
{
    memset(VARI, 0, sizeof(VARI));
    memset(Binput, 0, sizeof(Binput));
    memset(Binput2, 0, sizeof(Binput2));
    ContadorI = 0;
    canal = 0;
    frecuencia = 0;
    frecu = 0.0f;
    portok = 0;
    tiempo2 = kPollReload;
}

} // namespace testsupport

#endif
