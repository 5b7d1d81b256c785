/* SPDX-License-Identifier: GPL-3.0-or-later */
// ondivox-inspect-hook.dll: ondivox-inspect's measuring hook.  Wine loads it
// into the program under test when ondivox-inspect sets it on the
// program's window thread; there, on the request message, it measures
// texts with a control's own font in the control's own device context
// (font handles mean nothing outside the process that made them).  Request
// and answer pass through a file mapping that ondivox-inspect names after
// its process id, given as the message's wParam.
#include "inspect_hook.h"

extern "C" __declspec(dllexport) LRESULT CALLBACK InspectHook(int code, WPARAM wParam, LPARAM lParam)
{
    const CWPSTRUCT *call = (const CWPSTRUCT *)lParam;
    if (code == HC_ACTION && call->message == RegisterWindowMessageW(kMeasureMessage)) {
        wchar_t name[64];
        MeasureMappingName((DWORD)call->wParam, name, 64);
        HANDLE mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, name);
        MeasureRequest *request = NULL;
        if (mapping != NULL) {
            request = (MeasureRequest *)MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(MeasureRequest));
        }
        if (request != NULL) {
            HFONT font = (HFONT)SendMessageW(call->hwnd, WM_GETFONT, 0, 0);
            HDC dc = GetDC(call->hwnd);
            // A control with no font of its own draws with the system font.
            HGDIOBJ old = SelectObject(dc, font != NULL ? (HGDIOBJ)font : GetStockObject(SYSTEM_FONT));
            for (int i = 0; i < request->count && i < kMeasureTexts; i++) {
                GetTextExtentPoint32W(dc, request->texts[i], lstrlenW(request->texts[i]),
                                      &request->extents[i]);
            }
            SelectObject(dc, old);
            ReleaseDC(call->hwnd, dc);
            request->done = 1;
            UnmapViewOfFile(request);
        }
        if (mapping != NULL) {
            CloseHandle(mapping);
        }
    }
    return CallNextHookEx(NULL, code, wParam, lParam);
}
