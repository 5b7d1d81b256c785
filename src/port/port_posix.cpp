/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * port_posix.cpp -- the serial-port layer on termios (Linux builds).
 *
 * The descriptor is non-blocking and VMIN/VTIME are 0, so neither writes
 * nor the callers' one-byte reads ever wait: the poll can drain the line
 * from a 50 ms timer on the user-interface thread.
 */
#include "port_posix.h"
#include "port.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

const char *MODEMDEVICE = NULL;

/* -1 means "no port held".  It is also what a failed open leaves, and it
 * keeps descriptor 0 (standard input at start) out of reach of Init. */
int fdrs232 = -1;
struct termios newtermios;
int serialOpenFailure = kOpenSucceeded;
/* 1 once a read or write on the held port failed as only a line that is
 * gone fails (EIO: hung up, or the device went away). */
static int ioFailed = 0;

const char *const myport[] = {"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyACM0", "/dev/ttyACM1",
                              "/dev/ttyACM2", "/dev/ttyS0",   "/dev/ttyS1"};
const int myportCount = sizeof(myport) / sizeof(myport[0]);

const char *const portListNames[kPortListSize] = {"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2",
                                                  "/dev/ttyACM0", "/dev/ttyACM1", "/dev/ttyACM2"};

static int OpenFailureOf(int error)
{
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return kOpenMissing;
    case EACCES:
    case EPERM:
        return kOpenDenied;
    case EBUSY:
        return kOpenBusy;
    case EISDIR:
    case ENOTTY:
    case EINVAL:
        return kOpenNotSerial;
    default:
        return kOpenOtherError;
    }
}

/* The process that holds the lock on the device node: /proc/locks names
 * it to every user, as "N: FLOCK ADVISORY WRITE PID MAJ:MIN:INODE ...". */
static long LockHolder(const struct stat *node)
{
    FILE *locks = fopen("/proc/locks", "r");
    if (locks == NULL) {
        return -1;
    }
    long holder = -1;
    char line[256];
    while (holder < 0 && fgets(line, sizeof(line), locks) != NULL) {
        long pid = 0;
        unsigned major = 0, minor = 0;
        unsigned long inode = 0;
        if (strstr(line, "->") == NULL && strstr(line, "FLOCK") != NULL &&
            sscanf(strstr(line, "FLOCK"), "FLOCK %*s %*s %ld %x:%x:%lu", &pid, &major, &minor, &inode) == 4 &&
            makedev(major, minor) == node->st_dev && inode == node->st_ino) {
            holder = pid;
        }
    }
    fclose(locks);
    return holder;
}

/* A process with the device open (a holder that took no lock): only the
 * user's own processes, or all of them for root, show their descriptors. */
static long DescriptorHolder(const struct stat *node)
{
    DIR *processes = opendir("/proc");
    if (processes == NULL) {
        return -1;
    }
    long holder = -1;
    struct dirent *process;
    while (holder < 0 && (process = readdir(processes)) != NULL) {
        char *end = NULL;
        long pid = strtol(process->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') {
            continue;
        }
        char folder[64];
        snprintf(folder, sizeof(folder), "/proc/%ld/fd", pid);
        DIR *descriptors = opendir(folder);
        if (descriptors == NULL) {
            continue;
        }
        struct dirent *descriptor;
        while (holder < 0 && (descriptor = readdir(descriptors)) != NULL) {
            char path[128];
            struct stat open;
            snprintf(path, sizeof(path), "%s/%.32s", folder, descriptor->d_name);
            if (descriptor->d_name[0] != '.' && stat(path, &open) == 0 && S_ISCHR(open.st_mode) &&
                open.st_rdev == node->st_rdev) {
                holder = pid;
            }
        }
        closedir(descriptors);
    }
    closedir(processes);
    return holder;
}

/* The busy line, with the holder where the system tells it.  Only where
 * it is printed: the first read of /proc/locks in a process waits for the
 * kernel's lock list (tens of milliseconds), which a command through the
 * holder would otherwise pay for a line nobody sees. */
static void SayBusy(void)
{
    if (diagnosticOutput == NULL) {
        return;
    }
    struct stat node;
    long holder = -1;
    if (stat(MODEMDEVICE, &node) == 0 && S_ISCHR(node.st_mode)) {
        holder = LockHolder(&node);
        if (holder < 0) {
            holder = DescriptorHolder(&node);
        }
    }
    char program[64] = "";
    char path[64];
    snprintf(path, sizeof(path), "/proc/%ld/comm", holder);
    FILE *comm = holder > 0 ? fopen(path, "r") : NULL;
    if (comm != NULL) {
        if (fgets(program, sizeof(program), comm) != NULL) {
            program[strcspn(program, "\n")] = '\0';
        }
        fclose(comm);
    }
    PrintPortBusy(program, holder);
}

/* Ours alone while we hold it: the lock that serial tools agree on, and
 * TIOCEXCL, which makes every further open fail with EBUSY (root's
 * excepted).  0, or -1 with the port released when another holds it. */
static int TakeExclusively(void)
{
    if (flock(fdrs232, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        close(fdrs232);
        fdrs232 = -1;
        serialOpenFailure = kOpenBusy;
        SayBusy();
        return -1;
    }
    ioctl(fdrs232, TIOCEXCL);
    return 0;
}

int IniRs232(void)
{
    serialOpenFailure = kOpenSucceeded;
    ioFailed = 0;
    /* O_NOCTTY: a serial port must never become our controlling terminal. */
    fdrs232 = open(MODEMDEVICE, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fdrs232 < 0) {
        serialOpenFailure = OpenFailureOf(errno);
        fdrs232 = -1;
        if (serialOpenFailure == kOpenBusy) {
            SayBusy();
        }
        return -1;
    }
    /* Before the flush: another holder's waiting input is not ours to drop. */
    if (TakeExclusively() != 0) {
        return -1;
    }

    /* Built from zero, never from the device's current settings: raw
     * 8N1, no flow control, no CR/LF translation, no echo.  HUPCL stays
     * clear so closing does not drop the modem lines.  The speed goes in
     * through the speed calls alone: where the C library's B9600 is not a
     * CBAUD code (glibc 2.42 makes it 9600), OR-ing it into c_cflag sets
     * PARENB and HUPCL. */
    memset(&newtermios, 0, sizeof(newtermios));
    newtermios.c_cflag = CS8 | CLOCAL | CREAD;
    newtermios.c_iflag = IGNPAR;
    newtermios.c_oflag = 0;
    newtermios.c_lflag = 0;
    newtermios.c_cc[VMIN] = 0;
    newtermios.c_cc[VTIME] = 0;
    cfsetospeed(&newtermios, B9600);
    cfsetispeed(&newtermios, B9600);

    /* Whatever arrived before we owned the line is not ours to parse. */
    if (tcflush(fdrs232, TCIFLUSH) == -1) {
        serialOpenFailure = OpenFailureOf(errno);
        PrintDiagnostic("Error RS 1\n");
        return -1;
    }
    if (tcflush(fdrs232, TCOFLUSH) == -1) {
        serialOpenFailure = OpenFailureOf(errno);
        PrintDiagnostic("Error RS 2\n");
        return -1;
    }
    if (tcsetattr(fdrs232, TCSANOW, &newtermios) == -1) {
        serialOpenFailure = OpenFailureOf(errno);
        PrintDiagnostic("Error RS 3\n");
        return -1;
    }
    fcntl(fdrs232, F_SETFL, O_NONBLOCK);

    PrintPortOpened();
    return 0;
}

int CloseRs232(void)
{
    if (fdrs232 >= 0) {
        /* A pty's flag outlives the close while its other end is open. */
        ioctl(fdrs232, TIOCNXCL);
        close(fdrs232);
    }
    fdrs232 = -1;
    return 0;
}

static int NoteFailure(ssize_t result)
{
    if (result < 0 && errno == EIO && fdrs232 >= 0) {
        ioFailed = 1;
    }
    return (int)result;
}

int PrintSerial(const char *text)
{
    return NoteFailure(write(fdrs232, text, strlen(text)));
}

int ReadSerialByte(char *cell)
{
    return NoteFailure(read(fdrs232, cell, 1));
}

void SerialWaitForInput(const int *others, int count, int ms)
{
    enum { kWatchedMax = 32 };
    struct pollfd watched[kWatchedMax];
    int n = 0;
    if (fdrs232 >= 0) {
        watched[n++] = {fdrs232, POLLIN, 0};
    }
    for (int i = 0; i < count && n < kWatchedMax; i++) {
        watched[n++] = {others[i], POLLIN, 0};
    }
    poll(watched, (nfds_t)n, ms);
}

/* A pty whose other end closed answers EIO, and poll says POLLHUP there
 * and on a tty that hung up; a read alone cannot tell a hung-up tty from
 * a quiet one, since both read 0. */
int SerialLineLost(void)
{
    if (fdrs232 < 0) {
        return 0;
    }
    if (ioFailed) {
        return 1;
    }
    struct pollfd port = {fdrs232, POLLIN, 0};
    if (poll(&port, 1, 0) < 0) {
        return 0;
    }
    return (port.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

int SerialPortPath(const char *typed, char *path, int size)
{
    int written = snprintf(path, (size_t)size, "%s", typed);
    return written >= 0 && written < size ? 0 : -1;
}

int SerialPortHeld(void)
{
    return fdrs232 >= 0;
}

void UseImmediateOutput(void)
{
    setvbuf(stdout, NULL, _IOLBF, BUFSIZ);
}
