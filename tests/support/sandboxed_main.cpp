/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * sandboxed_main.cpp -- GoogleTest entry for test programs that open
 * candidate paths: they refuse to start outside the private /dev.
 */
#include "sandbox_guard.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    testsupport::RequireSandbox();
    return RUN_ALL_TESTS();
}
