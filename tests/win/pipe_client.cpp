/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * pipe_client.cpp -- ondivox-pipe-client.exe NAME: what socat is to the
 * Unix socket, for the holder's named pipe under Wine.  Connects to the
 * pipe NAME, writes its standard input there as it is (binary), then
 * copies what the holder says to standard output until the holder has
 * been quiet for a second or closes.  Exit status 1 when nobody serves
 * NAME.
 */
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: ondivox-pipe-client NAME\n");
        return 2;
    }
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    HANDLE pipe = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (pipe == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "ondivox-pipe-client: %s: error %lu\n", argv[1], (unsigned long)GetLastError());
        return 1;
    }
    char bytes[4096];
    size_t got;
    while ((got = fread(bytes, 1, sizeof(bytes), stdin)) > 0) {
        DWORD written = 0;
        if (!WriteFile(pipe, bytes, (DWORD)got, &written, NULL)) {
            break;
        }
    }
    for (int quiet = 0; quiet < 100;) {
        DWORD waiting = 0;
        if (!PeekNamedPipe(pipe, NULL, 0, NULL, &waiting, NULL)) {
            break;
        }
        if (waiting == 0) {
            quiet++;
            Sleep(10);
            continue;
        }
        quiet = 0;
        DWORD read = 0;
        DWORD wanted = waiting < sizeof(bytes) ? waiting : (DWORD)sizeof(bytes);
        if (!ReadFile(pipe, bytes, wanted, &read, NULL)) {
            break;
        }
        fwrite(bytes, 1, read, stdout);
        fflush(stdout);
    }
    CloseHandle(pipe);
    return 0;
}
