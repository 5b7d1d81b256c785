/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * endpoint_win.cpp -- the endpoint as a named pipe, \\.\pipe\ondivox-com1
 * for com1, COM1 and \\.\COM1 alike.  Only this user may open it: a DACL
 * that grants the token's own user alone, no remote clients, and each
 * client's process checked for its user where the system tells it.  The
 * pipe goes with its holder's last handle, so no stale name is left; and
 * while a live holder has its first instance, nobody else may listen.
 *
 * The holder's instances are overlapped, so that listening, reading and
 * writing never wait: a handle is a place in a table of instances, each
 * with the one write it may have under way.
 */
#include "endpoint.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#ifndef PIPE_REJECT_REMOTE_CLIENTS
#define PIPE_REJECT_REMOTE_CLIENTS 0x00000008
#endif

enum {
    kPipeMax = 24,          /* the listener, the clients, and a refused one on its way out */
    kPipeBufferSize = 4096, /* the system's queue each way */
    kWriteUnderWay = 4096,  /* bytes of a write the system has not finished */
    kBusyWaitMs = 500       /* a connect's wait, in all, for a live holder's next instance */
};

static const char kPipePrefix[] = "\\\\.\\pipe\\ondivox-";

struct Pipe {
    HANDLE handle; /* NULL: a free place */
    OVERLAPPED io; /* the listener's wait for a client, or a client's write */
    int busy;      /* 1 while io is under way */
    OVERLAPPED reading;
    char written[kWriteUnderWay];
};

static Pipe pipes[kPipeMax];

static void CloseEvent(HANDLE event)
{
    if (event != NULL) {
        CloseHandle(event);
    }
}

static int Place(HANDLE handle)
{
    for (int i = 0; i < kPipeMax; i++) {
        if (pipes[i].handle == NULL) {
            Pipe &pipe = pipes[i];
            memset(&pipe.io, 0, sizeof(pipe.io));
            memset(&pipe.reading, 0, sizeof(pipe.reading));
            pipe.io.hEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
            pipe.reading.hEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
            if (pipe.io.hEvent == NULL || pipe.reading.hEvent == NULL) {
                CloseEvent(pipe.io.hEvent);
                CloseEvent(pipe.reading.hEvent);
                break;
            }
            pipe.handle = handle;
            pipe.busy = 0;
            return i;
        }
    }
    CloseHandle(handle);
    return -1;
}

static Pipe *Of(int handle)
{
    return handle >= 0 && handle < kPipeMax && pipes[handle].handle != NULL ? &pipes[handle] : NULL;
}

void EndpointClose(int handle)
{
    Pipe *pipe = Of(handle);
    if (pipe == NULL) {
        return;
    }
    /* A write under way is given up: its buffer is ours until it ends. */
    if (pipe->busy && CancelIo(pipe->handle)) {
        DWORD ignored;
        GetOverlappedResult(pipe->handle, &pipe->io, &ignored, TRUE);
    }
    CloseHandle(pipe->handle);
    CloseHandle(pipe->io.hEvent);
    CloseHandle(pipe->reading.hEvent);
    pipe->handle = NULL;
}

/* A pipe's handle is no descriptor: wxMSW's loop waits for messages only. */
int EndpointDescriptor(int)
{
    return -1;
}

/* The device's own name, so that every spelling of it meets the same
 * holder: the device namespace's prefix dropped, the letters made small. */
int EndpointName(const char *port, char *name, int size)
{
    static const char kDevicePrefix[] = "\\\\.\\";
    if (strncmp(port, kDevicePrefix, sizeof(kDevicePrefix) - 1) == 0) {
        port += sizeof(kDevicePrefix) - 1;
    }
    int used = snprintf(name, (size_t)size, "%s", kPipePrefix);
    if (used < 0 || used >= size) {
        return -1;
    }
    for (; *port != '\0'; port++) {
        if (used + 1 >= size) {
            return -1;
        }
        /* A backslash would end the pipe's name. */
        char c = *port == '\\' ? '-' : (char)tolower((unsigned char)*port);
        name[used++] = c;
    }
    name[used] = '\0';
    return 0;
}

/* This process's user, from its token: into user (size bytes). */
static int OwnUser(TOKEN_USER *user, DWORD size)
{
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return -1;
    }
    DWORD needed = 0;
    BOOL told = GetTokenInformation(token, TokenUser, user, size, &needed);
    CloseHandle(token);
    return told ? 0 : -1;
}

enum { kTokenUserSize = sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE };

/* One instance of the pipe, waiting for a client; the first one also
 * claims the name. */
static HANDLE NewInstance(const char *name, int first)
{
    union {
        TOKEN_USER user;
        char bytes[kTokenUserSize];
    } own;
    char acl[sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE];
    SECURITY_DESCRIPTOR descriptor;
    if (OwnUser(&own.user, sizeof(own)) != 0 || !InitializeAcl((ACL *)acl, sizeof(acl), ACL_REVISION) ||
        !AddAccessAllowedAce((ACL *)acl, ACL_REVISION, GENERIC_ALL, own.user.User.Sid) ||
        !InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor, TRUE, (ACL *)acl, FALSE)) {
        return INVALID_HANDLE_VALUE;
    }
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), &descriptor, FALSE};
    DWORD open = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    return CreateNamedPipeA(name, open, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_REJECT_REMOTE_CLIENTS,
                            PIPE_UNLIMITED_INSTANCES, kPipeBufferSize, kPipeBufferSize, 0, &attributes);
}

/* The instance at handle starts waiting for a client.  0, or -1. */
static int Listen(int handle)
{
    Pipe &pipe = pipes[handle];
    ResetEvent(pipe.io.hEvent);
    pipe.busy = 0;
    DWORD error = ConnectNamedPipe(pipe.handle, &pipe.io) ? ERROR_PIPE_CONNECTED : GetLastError();
    if (error == ERROR_IO_PENDING) {
        pipe.busy = 1;
        return 0;
    }
    /* A client that came between the instance and the wait. */
    if (error == ERROR_PIPE_CONNECTED) {
        SetEvent(pipe.io.hEvent);
        return 0;
    }
    return -1;
}

static char listenedName[kEndpointNameSize];

int EndpointListen(const char *name)
{
    /* A holder that answers is alive.  Asked first, since Wine creates a
     * first instance beside a live one. */
    int served = EndpointConnect(name);
    if (served >= 0) {
        EndpointClose(served);
        return kEndpointServedElsewhere;
    }
    /* Refused while any instance is there: one created since, or another
     * user's. */
    HANDLE instance = NewInstance(name, 1);
    if (instance == INVALID_HANDLE_VALUE) {
        return -1;
    }
    int listener = Place(instance);
    if (listener < 0 || Listen(listener) != 0) {
        EndpointClose(listener);
        return -1;
    }
    snprintf(listenedName, sizeof(listenedName), "%s", name);
    return listener;
}

void EndpointStopListening(int listener, const char *)
{
    /* The name goes with the last instance. */
    EndpointClose(listener);
}

/* The process at the pipe's other end runs as this user.  Where the
 * system does not tell that process, the DACL alone answers for it; a
 * process that cannot be asked is not ours. */
static int SameUser(HANDLE instance, BOOL (*OtherEnd)(HANDLE, PULONG))
{
    ULONG pid = 0;
    if (!OtherEnd(instance, &pid)) {
        return 1;
    }
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == NULL) {
        return 0;
    }
    HANDLE token;
    BOOL opened = OpenProcessToken(process, TOKEN_QUERY, &token);
    CloseHandle(process);
    if (!opened) {
        return 0;
    }
    union {
        TOKEN_USER user;
        char bytes[kTokenUserSize];
    } client, own;
    DWORD needed = 0;
    BOOL told = GetTokenInformation(token, TokenUser, &client, sizeof(client), &needed);
    CloseHandle(token);
    return told && OwnUser(&own.user, sizeof(own)) == 0 && EqualSid(client.user.User.Sid, own.user.User.Sid);
}

int EndpointAccept(int listener, int *sameUser)
{
    *sameUser = 0;
    Pipe *pipe = Of(listener);
    if (pipe == NULL || WaitForSingleObject(pipe->io.hEvent, 0) != WAIT_OBJECT_0) {
        return -1;
    }
    DWORD ignored;
    if (pipe->busy && !GetOverlappedResult(pipe->handle, &pipe->io, &ignored, FALSE)) {
        /* The client left before it was taken: wait for the next. */
        DisconnectNamedPipe(pipe->handle);
        Listen(listener);
        return -1;
    }
    /* The connected instance becomes the client's; a new one listens in
     * its place, under the listener's handle. */
    HANDLE next = NewInstance(listenedName, 0);
    if (next == INVALID_HANDLE_VALUE) {
        return -1;
    }
    int client = Place(pipe->handle);
    pipe = &pipes[listener];
    if (client < 0) {
        pipe->handle = next;
        Listen(listener);
        return -1;
    }
    pipe->handle = next;
    Listen(listener);
    pipes[client].busy = 0;
    *sameUser = SameUser(pipes[client].handle, GetNamedPipeClientProcessId);
    return client;
}

int EndpointConnect(const char *name)
{
    /* SECURITY_IDENTIFICATION: the holder may learn who we are, never act
     * as us. */
    const DWORD flags = FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;
    /* Every instance taken: the holder makes the next at its next tick,
     * and a client that comes at the same moment may take it first. */
    const DWORD start = GetTickCount();
    HANDLE handle;
    for (;;) {
        handle = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, flags, NULL);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_PIPE_BUSY) {
            break;
        }
        const DWORD waited = GetTickCount() - start;
        if (waited >= kBusyWaitMs || !WaitNamedPipeA(name, kBusyWaitMs - waited)) {
            break;
        }
    }
    if (handle == INVALID_HANDLE_VALUE) {
        return -1;
    }
    /* Another user's pipe of the same name would hear our commands. */
    if (!SameUser(handle, GetNamedPipeServerProcessId)) {
        CloseHandle(handle);
        return -1;
    }
    return Place(handle);
}

int EndpointRead(int handle, char *buffer, int size)
{
    Pipe *pipe = Of(handle);
    DWORD waiting = 0;
    if (pipe == NULL || !PeekNamedPipe(pipe->handle, NULL, 0, NULL, &waiting, NULL)) {
        return -1;
    }
    if (waiting == 0) {
        return 0;
    }
    /* What waits is read at once, so the wait below ends at once. */
    DWORD got = 0;
    DWORD wanted = waiting < (DWORD)size ? waiting : (DWORD)size;
    ResetEvent(pipe->reading.hEvent);
    if (!ReadFile(pipe->handle, buffer, wanted, &got, &pipe->reading)) {
        if (GetLastError() != ERROR_IO_PENDING ||
            !GetOverlappedResult(pipe->handle, &pipe->reading, &got, TRUE)) {
            return -1;
        }
    }
    return (int)got;
}

int EndpointWrite(int handle, const char *bytes, int count)
{
    Pipe *pipe = Of(handle);
    if (pipe == NULL) {
        return -1;
    }
    DWORD done = 0;
    if (pipe->busy) {
        if (!GetOverlappedResult(pipe->handle, &pipe->io, &done, FALSE)) {
            return GetLastError() == ERROR_IO_INCOMPLETE ? 0 : -1;
        }
        pipe->busy = 0;
    }
    /* The bytes are copied: the write may end after this call. */
    int taken = count < kWriteUnderWay ? count : kWriteUnderWay;
    memcpy(pipe->written, bytes, (size_t)taken);
    ResetEvent(pipe->io.hEvent);
    if (!WriteFile(pipe->handle, pipe->written, (DWORD)taken, &done, &pipe->io)) {
        if (GetLastError() != ERROR_IO_PENDING) {
            return -1;
        }
        pipe->busy = 1;
    }
    return taken;
}

void EndpointProgram(char *name, int size)
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(NULL, path, sizeof(path));
    if (length == 0 || length >= sizeof(path)) {
        name[0] = '\0';
        return;
    }
    const char *base = strrchr(path, '\\');
    base = base != NULL ? base + 1 : path;
    /* As Linux names it: without the ".exe". */
    int stem = (int)strcspn(base, ".");
    snprintf(name, (size_t)size, "%.*s", stem, base);
}

long EndpointProcessId(void)
{
    return (long)GetCurrentProcessId();
}
