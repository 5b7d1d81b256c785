/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * endpoint_posix.cpp -- the endpoint as a Unix socket: in $XDG_RUNTIME_DIR/ondivox,
 * or where that is unset in /tmp/ondivox-<uid>, a 0700 folder of the
 * user's own as terminal multiplexers keep; the socket is 0600 and each
 * client's user is checked (SO_PEERCRED), since root passes the modes.
 */
#include "endpoint.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

static int Folder(char *folder, size_t size)
{
    const char *runtime = getenv("XDG_RUNTIME_DIR");
    int written = runtime != NULL && runtime[0] == '/'
                      ? snprintf(folder, size, "%s/ondivox", runtime)
                      : snprintf(folder, size, "/tmp/ondivox-%lu", (unsigned long)getuid());
    return written >= 0 && (size_t)written < size ? 0 : -1;
}

/* The device's own path, so that every name of it (a link in
 * /dev/serial/by-id, say) meets the same holder; its slashes become
 * dashes: /dev/ttyUSB0 is dev-ttyUSB0. */
int EndpointName(const char *port, char *name, int size)
{
    char folder[kEndpointNameSize];
    char device[PATH_MAX];
    if (Folder(folder, sizeof(folder)) != 0) {
        return -1;
    }
    if (realpath(port, device) == NULL) {
        snprintf(device, sizeof(device), "%s", port);
    }
    int used = snprintf(name, (size_t)size, "%s/", folder);
    if (used < 0 || used >= size) {
        return -1;
    }
    const char *from = device[0] == '/' ? device + 1 : device;
    for (; *from != '\0'; from++) {
        if (used + 1 >= size) {
            return -1;
        }
        char c = *from;
        name[used++] = c == '/' ? '-' : c;
    }
    name[used] = '\0';
    return 0;
}

static int NonBlocking(int fd)
{
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

static int Address(const char *name, struct sockaddr_un *address)
{
    memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    int written = snprintf(address->sun_path, sizeof(address->sun_path), "%s", name);
    return written >= 0 && (size_t)written < sizeof(address->sun_path) ? 0 : -1;
}

/* The folder, made if it is missing, and refused unless it is ours
 * alone: another user's folder could hand our clients to them. */
static int SafeFolder(void)
{
    char folder[kEndpointNameSize];
    if (Folder(folder, sizeof(folder)) != 0) {
        return -1;
    }
    if (mkdir(folder, 0700) != 0 && errno != EEXIST) {
        return -1;
    }
    struct stat status;
    if (lstat(folder, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != geteuid() ||
        (status.st_mode & 077) != 0) {
        return -1;
    }
    return 0;
}

/* The socket file this program bound, so that it removes only its own:
 * while its line is lost, another holder may have taken the name. */
static dev_t boundDevice = 0;
static ino_t boundInode = 0;

int EndpointListen(const char *name)
{
    struct sockaddr_un address;
    if (Address(name, &address) != 0 || SafeFolder() != 0) {
        return -1;
    }
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    if (listener < 0) {
        return -1;
    }
    /* We hold the port, so whatever listens there is a holder that is
     * gone (killed, its socket left behind). */
    unlink(name);
    mode_t mask = umask(0177);
    int bound = bind(listener, (struct sockaddr *)&address, sizeof(address));
    umask(mask);
    if (bound != 0 || listen(listener, 8) != 0 || NonBlocking(listener) != 0) {
        close(listener);
        return -1;
    }
    struct stat boundFile;
    if (stat(name, &boundFile) == 0) {
        boundDevice = boundFile.st_dev;
        boundInode = boundFile.st_ino;
    }
    return listener;
}

void EndpointStopListening(int listener, const char *name)
{
    if (listener < 0) {
        return;
    }
    close(listener);
    struct stat status;
    if (stat(name, &status) == 0 && status.st_dev == boundDevice && status.st_ino == boundInode) {
        unlink(name);
    }
}

int EndpointAccept(int listener, int *sameUser)
{
    int client = accept(listener, NULL, NULL);
    if (client < 0) {
        return -1;
    }
    NonBlocking(client);
    struct ucred peer;
    socklen_t size = sizeof(peer);
    *sameUser = getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
    return client;
}

int EndpointConnect(const char *name)
{
    struct sockaddr_un address;
    if (Address(name, &address) != 0) {
        return -1;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) {
        return -1;
    }
    if (connect(fd, (struct sockaddr *)&address, sizeof(address)) != 0 || NonBlocking(fd) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int EndpointRead(int handle, char *buffer, int size)
{
    ssize_t got = read(handle, buffer, (size_t)size);
    if (got > 0) {
        return (int)got;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return 0;
    }
    return -1;
}

int EndpointWrite(int handle, const char *bytes, int count)
{
    /* MSG_NOSIGNAL: a client that went away must not kill the holder. */
    ssize_t sent = send(handle, bytes, (size_t)count, MSG_NOSIGNAL);
    if (sent >= 0) {
        return (int)sent;
    }
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
}

void EndpointClose(int handle)
{
    if (handle >= 0) {
        close(handle);
    }
}

int EndpointDescriptor(int handle)
{
    return handle;
}

void EndpointProgram(char *name, int size)
{
    name[0] = '\0';
    FILE *comm = fopen("/proc/self/comm", "r");
    if (comm != NULL) {
        if (fgets(name, size, comm) != NULL) {
            name[strcspn(name, "\n")] = '\0';
        }
        fclose(comm);
    }
}

long EndpointProcessId(void)
{
    return (long)getpid();
}
