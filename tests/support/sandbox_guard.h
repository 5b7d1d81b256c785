/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * sandbox_guard.h -- tests that run discovery or open candidate paths must
 * run inside scripts/sandbox, where /dev is private; this refuses to go on
 * anywhere else, so no test ever reaches the machine's real serial ports.
 */
#ifndef ONDIVOX_SANDBOX_GUARD_H
#define ONDIVOX_SANDBOX_GUARD_H

#include <string>

namespace testsupport {

// True inside the private /dev of scripts/sandbox.
bool InsideSandbox();

// Aborts the test program with a message unless InsideSandbox().
void RequireSandbox();

// Makes path (a candidate name such as /dev/ttyUSB1) a link to target;
// removes any earlier link there.  Only inside the sandbox.  0 or -1.
int LinkCandidate(const std::string &path, const std::string &target);

// Removes every candidate link that LinkCandidate made.
void UnlinkCandidates();

} // namespace testsupport

#endif
