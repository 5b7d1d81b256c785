/* SPDX-License-Identifier: GPL-3.0-or-later */
// ondivox-inspect: reads another program's windows from inside the same
// Wine prefix, for the Wine scenarios (AT-SPI does not reach Wine's
// windows).  A console program: one request a line on standard input, one
// JSON answer a line on standard output.
//
//   top TITLE        the visible top-level window titled TITLE: {"hwnd",
//                    "class", "pid", "xwindow", "client": [x, y, w, h]} or null
//   popup CLASS      the visible top-level window of class CLASS, the same way
//   tops TITLE       every window titled TITLE, topmost first: [{...}, ...]
//   children HWND    every descendant: [{"hwnd", "parent", "class", "id",
//                    "style", "visible", "text", "rect": [x, y, w, h]}]
//   text HWND        a window's text: "..."
//   list HWND        a list box's entries: [{"text", "rect"}]
//   measure HWND T1<TAB>T2...
//                    the texts' extents in the control's own font, and its
//                    formatting rectangle: {"format", "client",
//                    "extents": [[w, h], ...]}; needs ondivox-inspect-hook.dll
//                    beside this program
//   focus HWND       the window with the keyboard focus in HWND's thread:
//                    its handle, or null
//   msaa HWND        what a screen reader reads of a window through MSAA
//                    (its client object): {"name", "role", "description"}
//                    with null for what it lacks; role is the ROLE_SYSTEM_
//                    constant
//   file PATH        what Windows shows of an exe: {"icons": how many,
//                    "first_icon": the name of the icon Explorer shows,
//                    "FileVersion", "ProductName", ...: its version strings,
//                    "manifest": the text of its manifest resource}
//
// Rectangles are in screen coordinates, which under Wine without a window
// manager are the X screen's.  Text is UTF-8.
#include "inspect_hook.h"

#include <oleacc.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// Longest wait in milliseconds for each message sent to another program's window. Text, List and
// Measure send several in a row, so a stuck program delays one answer by more than a single
// timeout.
const UINT kTimeoutMs = 2000;

// Converts in two passes: the first call only returns the size, the second fills the string. The
// length is passed explicitly, so no terminator is counted and embedded NULs survive. Empty text
// returns early because the API treats a length of zero as an error.
std::string Utf8(const std::wstring &text)
{
    if (text.empty()) {
        return std::string();
    }
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), NULL, 0, NULL, NULL);
    std::string out((size_t)size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), &out[0], size, NULL, NULL);
    return out;
}

// The reverse of Utf8, with the same two passes and the same early return for empty text. The two
// bytes C3 A9, for example, become one wchar_t.
std::wstring Wide(const std::string &text)
{
    if (text.empty()) {
        return std::wstring();
    }
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), NULL, 0);
    std::wstring out((size_t)size, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), &out[0], size);
    return out;
}

std::string Quoted(const std::string &text)
{
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char c = (unsigned char)text[i];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20) {
            // An escape is six characters plus the terminator, so it fits in 8.
            char escape[8];
            snprintf(escape, sizeof(escape), "\\u%04x", c);
            out += escape;
        } else {
            out += (char)c;
        }
    }
    return out + "\"";
}

std::string Number(long long value)
{
    char text[32];
    snprintf(text, sizeof(text), "%lld", value);
    return text;
}

// Gives position and size: left 10, top 20, right 110, bottom 50 becomes [10, 20, 100, 30].
std::string Box(const RECT &r)
{
    return "[" + Number(r.left) + ", " + Number(r.top) + ", " + Number(r.right - r.left) + ", " +
           Number(r.bottom - r.top) + "]";
}

// Gives left, top, right, bottom as they stand, unlike Box. Measure uses it for rectangles that
// stay in the control's client coordinates.
std::string Corners(const RECT &r)
{
    return "[" + Number(r.left) + ", " + Number(r.top) + ", " + Number(r.right) + ", " + Number(r.bottom) +
           "]";
}

// Writes the handle as a decimal number, the form ParseHandle reads back, so a caller can pass a
// handle from one answer into the next request.
std::string Handle(HWND window)
{
    return Number((long long)(INT_PTR)window);
}

// Text that does not start with a number gives a null handle; digits are read up to the first
// other character.
HWND ParseHandle(const std::string &text)
{
    return (HWND)(INT_PTR)strtoll(text.c_str(), NULL, 10);
}

// WM_GETTEXT crosses processes; GetWindowText would give only a caption.
std::wstring TextOf(HWND window)
{
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kTimeoutMs, &length)) {
        return std::wstring();
    }
    // One more than the reported length, because the size given to WM_GETTEXT includes the
    // terminator: a text of 5 needs a buffer of 6, and copied then comes back as 5.
    std::vector<wchar_t> buffer(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, (WPARAM)buffer.size(), (LPARAM)&buffer[0], SMTO_ABORTIFHUNG,
                        kTimeoutMs, &copied);
    return std::wstring(&buffer[0], copied);
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[256] = L"";
    GetClassNameW(window, name, 256);
    return name;
}

std::string ScreenRect(HWND window)
{
    RECT r;
    GetWindowRect(window, &r);
    return Box(r);
}

// GetClientRect puts its origin at 0, 0, so the rectangle is moved by the screen position of the
// client area: a 300 by 200 area at 50, 80 gives [50, 80, 300, 200].
std::string ClientOnScreen(HWND window)
{
    RECT r;
    GetClientRect(window, &r);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    OffsetRect(&r, origin.x, origin.y);
    return Box(r);
}

struct TopSearch {
    std::wstring wanted;
    bool byClass;
    bool all;
    std::vector<HWND> found;
};

BOOL CALLBACK MatchTop(HWND window, LPARAM data)
{
    TopSearch *search = (TopSearch *)data;
    if (!IsWindowVisible(window)) {
        return TRUE;
    }
    std::wstring have = search->byClass ? ClassOf(window) : TextOf(window);
    if (have == search->wanted) {
        search->found.push_back(window);
        return search->all;
    }
    return TRUE;
}

std::string TopOf(HWND window)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // Wine's X11 driver keeps the window's X id as a window property.
    HANDLE xwindow = GetPropW(window, L"__wine_x11_whole_window");
    return "{\"hwnd\": " + Handle(window) + ", \"class\": " + Quoted(Utf8(ClassOf(window))) +
           ", \"pid\": " + Number(pid) + ", \"xwindow\": " + Number((long long)(INT_PTR)xwindow) +
           ", \"client\": " + ClientOnScreen(window) + "}";
}

// The first match in Z order, or with all every match, as a list.
std::string Top(const std::string &wanted, bool byClass, bool all)
{
    TopSearch search = {Wide(wanted), byClass, all, std::vector<HWND>()};
    EnumWindows(MatchTop, (LPARAM)&search);
    if (!all) {
        return search.found.empty() ? "null" : TopOf(search.found[0]);
    }
    std::string out = "[";
    for (size_t i = 0; i < search.found.size(); i++) {
        out += (i ? ", " : "") + TopOf(search.found[i]);
    }
    return out + "]";
}

BOOL CALLBACK AddChild(HWND window, LPARAM data)
{
    std::vector<HWND> *children = (std::vector<HWND> *)data;
    children->push_back(window);
    return TRUE;
}

// Collects all handles first and queries them afterwards. EnumChildWindows also visits
// grandchildren, in one flat list; the parent field lets the caller rebuild the tree.
std::string Children(HWND parent)
{
    std::vector<HWND> children;
    EnumChildWindows(parent, AddChild, (LPARAM)&children);
    std::string out = "[";
    for (size_t i = 0; i < children.size(); i++) {
        HWND c = children[i];
        out += (i ? ", " : "");
        // The style goes through DWORD because GetWindowLongW returns a signed value: a style with
        // the top bit set, such as 0x80000000, would otherwise print as -2147483648.
        out += "{\"hwnd\": " + Handle(c) + ", \"parent\": " + Handle(GetParent(c)) +
               ", \"class\": " + Quoted(Utf8(ClassOf(c))) + ", \"id\": " + Number(GetDlgCtrlID(c)) +
               ", \"style\": " + Number((long long)(DWORD)GetWindowLongW(c, GWL_STYLE)) +
               ", \"visible\": " + (IsWindowVisible(c) ? "true" : "false") +
               ", \"text\": " + Quoted(Utf8(TextOf(c))) + ", \"rect\": " + ScreenRect(c) + "}";
    }
    return out + "]";
}

// Asks the list box entry by entry. Windows carries the text and rectangle of these standard
// messages across the process boundary, so local buffers can be passed.
std::string List(HWND list)
{
    DWORD_PTR count = 0;
    SendMessageTimeoutW(list, LB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, kTimeoutMs, &count);
    POINT origin = {0, 0};
    ClientToScreen(list, &origin);
    std::string out = "[";
    // LB_GETCOUNT reports failure as -1, which is a huge number in the unsigned count; the signed
    // test keeps the loop from running then.
    for (DWORD_PTR i = 0; i < count && (LONG_PTR)count > 0; i++) {
        DWORD_PTR length = 0;
        SendMessageTimeoutW(list, LB_GETTEXTLEN, i, 0, SMTO_ABORTIFHUNG, kTimeoutMs, &length);
        std::vector<wchar_t> buffer(length + 1, L'\0');
        DWORD_PTR copied = 0;
        SendMessageTimeoutW(list, LB_GETTEXT, i, (LPARAM)&buffer[0], SMTO_ABORTIFHUNG, kTimeoutMs, &copied);
        RECT item = {0, 0, 0, 0};
        SendMessageTimeoutW(list, LB_GETITEMRECT, i, (LPARAM)&item, SMTO_ABORTIFHUNG, kTimeoutMs, &copied);
        // LB_GETITEMRECT answers in client coordinates; adding the list's origin makes them screen
        // coordinates.
        OffsetRect(&item, origin.x, origin.y);
        out += (i ? ", " : "");
        out += "{\"text\": " + Quoted(Utf8(std::wstring(&buffer[0]))) + ", \"rect\": " + Box(item) + "}";
    }
    return out + "]";
}

// Keeps the program's own path up to and including the last separator, so C:\t\inspect.exe leads
// to C:\t\ondivox-inspect-hook.dll whatever the current directory is.
std::wstring HookPath()
{
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(NULL, path, MAX_PATH);
    std::wstring own(path, length);
    return own.substr(0, own.find_last_of(L"\\/") + 1) + L"ondivox-inspect-hook.dll";
}

// Has the measuring done inside the control's process. The texts go into a shared mapping named
// after this process's id, a hook on the control's thread is triggered by one message, and the
// extents are read back from the same mapping. The mapping must therefore stay open until the
// answer is built.
std::string Measure(HWND control, const std::string &texts)
{
    wchar_t name[64];
    MeasureMappingName(GetCurrentProcessId(), name, 64);
    HANDLE mapping =
        CreateFileMappingW(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, sizeof(MeasureRequest), name);
    MeasureRequest *request =
        mapping ? (MeasureRequest *)MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(MeasureRequest))
                : NULL;
    if (request == NULL) {
        return "{\"error\": \"no file mapping\"}";
    }
    // The loop below appends at count, and done is tested later without being set here, so both
    // must start at zero.
    ZeroMemory(request, sizeof(*request));
    size_t start = 0;
    // The <= lets an empty last field count: "a<TAB>" gives "a" and "", and an empty argument
    // gives one empty text. Texts beyond kMeasureTexts are dropped.
    while (start <= texts.size() && request->count < kMeasureTexts) {
        size_t tab = texts.find('\t', start);
        std::wstring text =
            Wide(texts.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        // Cuts a longer text to kMeasureLength - 1 characters and always terminates it.
        lstrcpynW(request->texts[request->count++], text.c_str(), kMeasureLength);
        if (tab == std::string::npos) {
            break;
        }
        start = tab + 1;
    }
    std::string answer;
    HMODULE hook = LoadLibraryW(HookPath().c_str());
    HOOKPROC proc = hook ? (HOOKPROC)(void *)GetProcAddress(hook, "InspectHook") : NULL;
    // A hook on another process's thread must live in a DLL, hence the module handle. Naming the
    // thread keeps the hook out of all other programs.
    HHOOK installed =
        proc ? SetWindowsHookExW(WH_CALLWNDPROC, proc, hook, GetWindowThreadProcessId(control, NULL)) : NULL;
    DWORD_PTR result = 0;
    if (installed != NULL) {
        // A registered message has the same number in every process that registers the same
        // string. The process id tells the receiving side which mapping name to build. The call
        // waits for the reply, so the hook can be removed right after it.
        SendMessageTimeoutW(control, RegisterWindowMessageW(kMeasureMessage), GetCurrentProcessId(), 0,
                            SMTO_ABORTIFHUNG, kTimeoutMs, &result);
        UnhookWindowsHookEx(installed);
    }
    // A missing DLL, a refused hook and a timed-out message all end here, because each leaves done
    // at zero.
    if (!request->done) {
        answer = "{\"error\": \"the hook did not run in the control's process\"}";
    } else {
        RECT format = {0, 0, 0, 0};
        SendMessageTimeoutW(control, EM_GETRECT, 0, (LPARAM)&format, SMTO_ABORTIFHUNG, kTimeoutMs, &result);
        RECT client;
        GetClientRect(control, &client);
        answer = "{\"format\": " + Corners(format) + ", \"client\": " + Corners(client) + ", \"extents\": [";
        for (int i = 0; i < request->count; i++) {
            const SIZE &extent = request->extents[i];
            answer += (i ? ", [" : "[") + Number(extent.cx) + ", " + Number(extent.cy) + "]";
        }
        answer += "]}";
    }
    if (hook != NULL) {
        FreeLibrary(hook);
    }
    UnmapViewOfFile(request);
    CloseHandle(mapping);
    return answer;
}

// A resource name is either a string or a small integer stored in the pointer itself, which must
// not be dereferenced; the integer 1 becomes "#1". Returning FALSE stops after the first name.
BOOL CALLBACK FirstName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR data)
{
    *(std::wstring *)data =
        IS_INTRESOURCE(name) ? L"#" + std::to_wstring((ULONG_PTR)name) : std::wstring(name);
    return FALSE;
}

std::string File(const std::string &path)
{
    std::wstring wide = Wide(path);
    // Index -1 with no icon arrays asks only for the number of icons.
    std::string out = "{\"icons\": " + Number(ExtractIconExW(wide.c_str(), -1, NULL, NULL, 0));
    // Loaded as data, the exe is mapped for its resources and none of its code runs.
    HMODULE image = LoadLibraryExW(wide.c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
    std::wstring first;
    std::string manifest;
    if (image != NULL) {
        EnumResourceNamesW(image, MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, FirstName, (LONG_PTR)&first);
        HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */);
        HGLOBAL loaded = found != NULL ? LoadResource(image, found) : NULL;
        if (loaded != NULL) {
            // Copied now, since the locked pointer refers to the mapped image and dies with
            // FreeLibrary.
            manifest.assign((const char *)LockResource(loaded), SizeofResource(image, found));
        }
        FreeLibrary(image);
    }
    out += ", \"first_icon\": " + Quoted(Utf8(first));
    out += ", \"manifest\": " + Quoted(manifest);
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &ignored);
    // At least one element, so that taking &info[0] is valid even when the file has no version
    // data.
    std::vector<char> info(size ? size : 1);
    if (size != 0 && GetFileVersionInfoW(wide.c_str(), 0, size, &info[0])) {
        const wchar_t *names[] = {L"CompanyName",    L"FileDescription",  L"FileVersion", L"InternalName",
                                  L"LegalCopyright", L"OriginalFilename", L"ProductName", L"ProductVersion"};
        for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); i++) {
            wchar_t *value = NULL;
            UINT length = 0;
            // Only this one language and code page block is searched; strings stored under another
            // block do not appear.
            std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + names[i];
            // The value points into info and is not freed. A string that is not found leaves its
            // key out of the answer altogether, rather than giving null.
            if (VerQueryValueW(&info[0], key.c_str(), (void **)&value, &length) && value != NULL) {
                out += ", " + Quoted(Utf8(names[i])) + ": " + Quoted(Utf8(value));
            }
        }
    }
    return out + "}";
}

std::string Focus(HWND window)
{
    GUITHREADINFO info;
    ZeroMemory(&info, sizeof(info));
    // GetGUIThreadInfo fails unless the structure's size is filled in first.
    info.cbSize = sizeof(info);
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, NULL), &info) || info.hwndFocus == NULL) {
        return "null";
    }
    return Handle(info.hwndFocus);
}

// Takes ownership: the BSTR is freed here, so the caller must not use it afterwards. Its length
// comes from SysStringLen, as a BSTR may contain NULs.
std::string Text(BSTR text)
{
    if (text == NULL) {
        return "null";
    }
    std::string out = Quoted(Utf8(std::wstring(text, SysStringLen(text))));
    SysFreeString(text);
    return out;
}

// mingw-w64's import library takes IID_IAccessible from oleacc.dll, which
// Wine's does not export: the documented value.
const IID kIAccessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

std::string Msaa(HWND window)
{
    IAccessible *accessible = NULL;
    HRESULT result =
        AccessibleObjectFromWindow(window, (DWORD)OBJID_CLIENT, kIAccessible, (void **)&accessible);
    if (FAILED(result) || accessible == NULL) {
        // Through unsigned long the code prints as a positive number: 0x80004005 becomes
        // 2147500037.
        return "{\"error\": " + Number((long long)(unsigned long)result) + "}";
    }
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = NULL, description = NULL;
    VARIANT role;
    VariantInit(&role);
    std::string out = "{\"name\": ";
    // A getter can succeed and still leave the string NULL, when the object has no such property;
    // Text turns that into null as well.
    out += SUCCEEDED(accessible->get_accName(self, &name)) ? Text(name) : "null";
    out += ", \"description\": ";
    out += SUCCEEDED(accessible->get_accDescription(self, &description)) ? Text(description) : "null";
    out += ", \"role\": ";
    // MSAA allows a role to be a string too; only the integer form is reported, the rest becomes
    // null.
    out += SUCCEEDED(accessible->get_accRole(self, &role)) && role.vt == VT_I4 ? Number(role.lVal) : "null";
    accessible->Release();
    return out + "}";
}

std::string Answer(const std::string &request)
{
    size_t space = request.find(' ');
    std::string verb = request.substr(0, space);
    std::string argument = space == std::string::npos ? "" : request.substr(space + 1);
    if (verb == "top") {
        return Top(argument, false, false);
    }
    if (verb == "tops") {
        return Top(argument, false, true);
    }
    if (verb == "popup") {
        return Top(argument, true, false);
    }
    if (verb == "children") {
        return Children(ParseHandle(argument));
    }
    if (verb == "text") {
        return Quoted(Utf8(TextOf(ParseHandle(argument))));
    }
    if (verb == "list") {
        return List(ParseHandle(argument));
    }
    if (verb == "focus") {
        return Focus(ParseHandle(argument));
    }
    if (verb == "msaa") {
        return Msaa(ParseHandle(argument));
    }
    if (verb == "file") {
        return File(argument);
    }
    if (verb == "measure") {
        size_t space2 = argument.find(' ');
        return Measure(ParseHandle(argument.substr(0, space2)),
                       space2 == std::string::npos ? "" : argument.substr(space2 + 1));
    }
    return "{\"error\": " + Quoted("unknown request: " + request) + "}";
}

} // namespace

int main()
{
    // The program under test is DPI-aware; a reader that is not gets its
    // windows' rectangles scaled back to 96 dpi (Windows does so, and Wine
    // from 10), not the pixels they take on the screen.
    SetProcessDPIAware();
    CoInitialize(NULL);
    char line[4096];
    while (fgets(line, sizeof(line), stdin)) {
        std::string request(line);
        while (!request.empty() && (request.back() == '\n' || request.back() == '\r')) {
            request.pop_back();
        }
        fputs((Answer(request) + "\n").c_str(), stdout);
        fflush(stdout);
    }
    return 0;
}
