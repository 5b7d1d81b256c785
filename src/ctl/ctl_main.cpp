/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * ctl_main.cpp -- ondivox-ctl's entry; the program is ctl.cpp, where the
 * tests reach its rows and handlers.
 */
#include "ctl_command.h"

int main(int argc, char **argv)
{
    return CtlMain(argc, argv);
}
