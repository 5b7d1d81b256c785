/* SPDX-License-Identifier: GPL-3.0-or-later */
// What ondivox-inspect and its hook DLL share: the request message, the
// file mapping's name and layout.
#ifndef ONDIVOX_INSPECT_HOOK_H
#define ONDIVOX_INSPECT_HOOK_H

#include <windows.h>

#include <stdio.h>

const wchar_t kMeasureMessage[] = L"ondivox-inspect-measure";
enum { kMeasureTexts = 16, kMeasureLength = 64 };

struct MeasureRequest {
    int count;
    wchar_t texts[kMeasureTexts][kMeasureLength];
    SIZE extents[kMeasureTexts];
    LONG done;
};

inline void MeasureMappingName(DWORD pid, wchar_t *name, int size)
{
    _snwprintf(name, (size_t)size, L"ondivox-inspect-%lu", (unsigned long)pid);
    name[size - 1] = L'\0';
}

#endif
