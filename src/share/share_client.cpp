/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * share_client.cpp -- the client's side of the holder's socket.
 */
#include "share_client.h"

#include "endpoint.h"
#include "port.h"
#include "share_request.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

// Keeps one connection to the program that holds a port and cuts its byte stream into lines.
// ShareAttach connects and checks the greeting; ShareAttachWatching then asks for reports and
// waits for the ok. ShareSay and ShareHear carry lines each way over the shared descriptor, and
// either ends the attachment when the endpoint fails. The state is static and unlocked, so the
// calls belong on one thread.
static int holder = -1;
/* What arrived and is not yet a whole line; a holder's line is short, so
 * one past this size is cut (it is none of ours). */
static char pending[4 * kShareLineMax];
static int pendingLength = 0;
/* A copy: the name given may be scratch that a later line rewrites. */
static char attachedPort[512];

const char *ShareAttachedPort(void)
{
    return attachedPort;
}

int ShareAttached(void)
{
    return holder >= 0;
}

int ShareHolderDescriptor(void)
{
    return holder >= 0 ? EndpointDescriptor(holder) : -1;
}

void ShareDetach(void)
{
    EndpointClose(holder);
    holder = -1;
    // Left in place, the tail of one holder's stream would be read as the start of the next one's
    // greeting.
    pendingLength = 0;
}

static int TakeLine(char *line, int size)
{
    char *end = (char *)memchr(pending, '\n', (size_t)pendingLength);
    if (end == NULL) {
        // A full buffer without an LF would leave the next read no room (512 - 512 = 0 bytes), so
        // it is emptied.
        if (pendingLength == (int)sizeof(pending)) {
            pendingLength = 0;
        }
        return 0;
    }
    int length = (int)(end - pending);
    // A line too long for the caller is cut but consumed whole: 200 bytes into a size of 128 keep
    // 127 and a NUL, while 201 leave the buffer.
    int kept = length < size - 1 ? length : size - 1;
    memcpy(line, pending, (size_t)kept);
    line[kept] = '\0';
    pendingLength -= length + 1;
    memmove(pending, end + 1, (size_t)pendingLength);
    return 1;
}

int ShareHear(char *line, int size, long waitMs)
{
    typedef std::chrono::steady_clock Clock;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (TakeLine(line, size)) {
            return 1;
        }
        if (holder < 0) {
            return -1;
        }
        int got = EndpointRead(holder, pending + pendingLength, (int)sizeof(pending) - pendingLength);
        if (got < 0) {
            ShareDetach();
            return -1;
        }
        pendingLength += got;
        // The deadline counts only once a read brings nothing, so a waitMs of 0 still takes what
        // has already arrived.
        if (got == 0) {
            long leftMs =
                (long)std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (leftMs <= 0) {
                return 0;
            }
            /* Until the holder speaks, where the endpoint has a descriptor;
             * a named pipe is looked at again after a short pause. */
            int descriptor = EndpointDescriptor(holder);
            SerialWaitForInput(&descriptor, descriptor >= 0 ? 1 : 0, (int)leftMs);
        }
    }
}

int ShareSay(const char *line)
{
    char whole[kShareLineMax + 2];
    int length = (int)strlen(line);
    if (holder < 0 || length > kShareLineMax) {
        return -1;
    }
    memcpy(whole, line, (size_t)length);
    whole[length++] = '\n';
    // A write may take only part of the line; the rest is offered again from where it stopped,
    // since half a line would run into the next one.
    for (int sent = 0; sent < length;) {
        int wrote = EndpointWrite(holder, whole + sent, length - sent);
        if (wrote < 0) {
            ShareDetach();
            return -1;
        }
        sent += wrote;
        if (wrote == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return 0;
}

int ShareAttach(const char *port, char *greeting, int size, long waitMs)
{
    static const char kGreeting[] = "ondivox 1 ";
    char name[kEndpointNameSize];
    ShareDetach();
    if (EndpointName(port, name, (int)sizeof(name)) != 0) {
        return 0;
    }
    // Noted before the connect, so the name stays even when the attempt fails.
    snprintf(attachedPort, sizeof(attachedPort), "%s", port);
    holder = EndpointConnect(name);
    if (holder < 0) {
        return 0;
    }
    if (ShareHear(greeting, size, waitMs) != 1 || strncmp(greeting, kGreeting, sizeof(kGreeting) - 1) != 0) {
        ShareDetach();
        return 0;
    }
    return 1;
}

int ShareAttachWatching(const char *port, long waitMs)
{
    char greeting[kShareLineMax];
    char line[kShareLineMax];
    if (!ShareAttach(port, greeting, (int)sizeof(greeting), waitMs) || ShareSay("watch") != 0) {
        ShareDetach();
        return 0;
    }
    // Lines ahead of the ok are dropped, and each wait starts a fresh waitMs, so the whole may
    // take longer than one.
    while (ShareHear(line, (int)sizeof(line), waitMs) == 1) {
        if (strcmp(line, "ok") == 0) {
            /* "ondivox 1 <program> <pid> <port>" */
            char program[64] = "";
            long pid = 0;
            sscanf(greeting, "ondivox 1 %63s %ld", program, &pid);
            PrintDiagnostic("Sharing %s with %s (process %ld)\n", port, program, pid);
            return 1;
        }
    }
    ShareDetach();
    return 0;
}

int ShareCommand(const char *text)
{
    char line[kShareLineMax];
    // ShareSay adds its own LF, so the text stops before its first one.
    snprintf(line, sizeof(line), "send %.*s", (int)strcspn(text, "\n"), text);
    return ShareSay(line);
}
