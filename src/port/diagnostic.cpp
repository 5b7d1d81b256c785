/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * diagnostic.cpp -- the diagnostic lines that port.h declares, beside the
 * serial layers that print most of them.
 */
#include "port.h"

#include <cstdarg>
#include <cstdio>

FILE *diagnosticOutput = stdout;

void PrintDiagnostic(const char *format, ...)
{
    if (diagnosticOutput == NULL) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    vfprintf(diagnosticOutput, format, arguments);
    va_end(arguments);
}

void PrintPortOpened(void)
{
    PrintDiagnostic("YES-- %s \n", MODEMDEVICE);
}

void PrintPortBusy(const char *program, long pid)
{
    if (program != NULL && program[0] != '\0') {
        PrintDiagnostic("Busy %s, held by %s (process %ld)\n", MODEMDEVICE, program, pid);
    } else {
        PrintDiagnostic("Busy %s\n", MODEMDEVICE);
    }
}
