/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * sandbox_guard.cpp -- see sandbox_guard.h.
 */
#include "sandbox_guard.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

namespace testsupport {

// Keeps the paths linked so far, so that UnlinkCandidates removes those and no others. A marker
// file in /dev shows the private /dev; without it, LinkCandidate exits before touching a path.
static std::vector<std::string> linked;

bool InsideSandbox()
{
    return access("/dev/.ondivox-sandbox", F_OK) == 0;
}

void RequireSandbox()
{
    if (!InsideSandbox()) {
        fprintf(stderr, "This test opens candidate serial paths: run it through scripts/sandbox.\n");
        exit(2);
    }
}

int LinkCandidate(const std::string &path, const std::string &target)
{
    RequireSandbox();
    // symlink fails on a name that exists, so an earlier link goes first.
    unlink(path.c_str());
    if (symlink(target.c_str(), path.c_str()) != 0) {
        return -1;
    }
    linked.push_back(path);
    return 0;
}

void UnlinkCandidates()
{
    for (size_t i = 0; i < linked.size(); i++) {
        unlink(linked[i].c_str());
    }
    linked.clear();
}

} // namespace testsupport
