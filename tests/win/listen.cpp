/* SPDX-License-Identifier: GPL-3.0-or-later */
// ondivox-listen: what a Windows screen reader is told when a window's
// value changes, heard from inside the same Wine prefix.  Hooks
// EVENT_OBJECT_VALUECHANGE out of context, as screen readers do, and prints
// one line per event on a window's client object: its handle, then its
// value as the reader fetches it (MSAA's event carries none), tab-separated,
// UTF-8.  The first line, "ready", says the hook is in place.
#include <windows.h>

#include <oleacc.h>

#include <stdio.h>

namespace {

/* The value as a reader fetches it on the event: the object's accValue
 * through oleacc. */
void CALLBACK Heard(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD, DWORD)
{
    if (window == NULL || object != OBJID_CLIENT || child != CHILDID_SELF) {
        return;
    }
    IAccessible *accessible = NULL;
    VARIANT self;
    VariantInit(&self);
    BSTR value = NULL;
    if (FAILED(AccessibleObjectFromEvent(window, object, child, &accessible, &self)) ||
        FAILED(accessible->get_accValue(self, &value)) || value == NULL) {
        printf("%lu\t(no value)\n", (unsigned long)(ULONG_PTR)window);
    } else {
        char utf8[1024] = "";
        WideCharToMultiByte(CP_UTF8, 0, value, -1, utf8, (int)sizeof(utf8), NULL, NULL);
        utf8[sizeof(utf8) - 1] = '\0';
        printf("%lu\t%s\n", (unsigned long)(ULONG_PTR)window, utf8);
    }
    fflush(stdout);
    SysFreeString(value);
    VariantClear(&self);
    if (accessible != NULL) {
        accessible->Release();
    }
}

} // namespace

int main()
{
    CoInitialize(NULL);
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_VALUECHANGE, EVENT_OBJECT_VALUECHANGE, NULL, Heard, 0,
                                         0, WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
    if (hook == NULL) {
        fprintf(stderr, "ondivox-listen: SetWinEventHook failed (%lu)\n", (unsigned long)GetLastError());
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    MSG message;
    while (GetMessageW(&message, NULL, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
    UnhookWinEvent(hook);
    return 0;
}
