/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * radio_state.h -- the link state at its program-start values, and no lost
 * port being reopened, for tests of the radio code over a port.
 */
#ifndef ONDIVOX_RADIO_STATE_H
#define ONDIVOX_RADIO_STATE_H

#include "link_state.h"
#include "radio.h"

namespace testsupport {

inline void ResetRadioState()
{
    ResetLinkState();
    StopReopening();
}

} // namespace testsupport

#endif
