/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * comm_termios.cpp -- the Win32 comm calls of the windows.h double over
 * termios.
 *
 * Each handle is a slot of a small fixed table that records the
 * descriptor and the time-outs.  The descriptor is non-blocking: ReadFile
 * and WriteFile do their own waiting with poll() so that the Windows
 * time-outs, not VMIN/VTIME, decide when a call ends.
 */
#include "windows.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

namespace {

enum { kMaxHandles = 32, kMaxPortNumber = 256 };

struct CommSlot {
    bool used;
    int fd;
    COMMTIMEOUTS timeouts;
};

CommSlot slots[kMaxHandles] = {};
thread_local DWORD lastError = 0;

/* Multiples of 4 starting at 4, like the handles Windows hands out: never
 * 0 and never INVALID_HANDLE_VALUE. */
HANDLE HandleOfSlot(int index)
{
    return (HANDLE)(intptr_t)((index + 1) * 4);
}

CommSlot *SlotOf(HANDLE handle)
{
    intptr_t value = (intptr_t)handle;
    if (value <= 0 || value % 4 != 0 || value / 4 > kMaxHandles) {
        return NULL;
    }
    CommSlot *slot = &slots[value / 4 - 1];
    return slot->used ? slot : NULL;
}

BOOL Fail(DWORD error)
{
    lastError = error;
    return 0;
}

DWORD OpenError(int err)
{
    switch (err) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EBUSY:
        return ERROR_ACCESS_DENIED;
    default:
        return ERROR_GEN_FAILURE;
    }
}

/* Reads a port number of 1..limit without leading zeros; -1 otherwise. */
int PortNumber(const char *digits, int limit)
{
    if (digits[0] < '1' || digits[0] > '9') {
        return -1;
    }
    int number = 0;
    for (const char *p = digits; *p != '\0'; p++) {
        if (*p < '0' || *p > '9') {
            return -1;
        }
        number = number * 10 + (*p - '0');
        if (number > limit) {
            return -1;
        }
    }
    return number;
}

struct SpeedEntry {
    DWORD baud;
    speed_t speed;
};

const SpeedEntry kSpeeds[] = {{110, B110},     {300, B300},     {600, B600},      {1200, B1200},
                              {2400, B2400},   {4800, B4800},   {9600, B9600},    {19200, B19200},
                              {38400, B38400}, {57600, B57600}, {115200, B115200}};
const int kSpeedCount = sizeof(kSpeeds) / sizeof(kSpeeds[0]);

typedef std::chrono::steady_clock Clock;

long long MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

/* Waits up to ms (-1: for ever) for events on fd.  Returns poll's revents,
 * 0 on time-out, -1 on error. */
int WaitFor(int fd, short events, long long ms)
{
    struct pollfd entry;
    entry.fd = fd;
    entry.events = events;
    entry.revents = 0;
    int wait = ms < 0 ? -1 : (ms > 0x7fffffff ? 0x7fffffff : (int)ms);
    int ready = poll(&entry, 1, wait);
    if (ready < 0) {
        return errno == EINTR ? 0 : -1;
    }
    return ready == 0 ? 0 : entry.revents;
}

/* The tighter of two limits measured from different starts; -1 = none. */
long long Remaining(long long limitMs, long long elapsedMs)
{
    if (limitMs < 0) {
        return -1;
    }
    long long left = limitMs - elapsedMs;
    return left > 0 ? left : 0;
}

long long Sooner(long long a, long long b)
{
    if (a < 0) {
        return b;
    }
    if (b < 0) {
        return a;
    }
    return a < b ? a : b;
}

/* Writes the device of a comm port name into path; 0, or -1 for any other
 * name (no leading zeros, no suffix). */
int CommDevicePath(const char *name, char *path, size_t size)
{
    int number = -1;
    if (name == NULL) {
        return -1;
    }
    if (strncmp(name, "\\\\.\\", 4) == 0 && strncasecmp(name + 4, "com", 3) == 0) {
        number = PortNumber(name + 7, kMaxPortNumber);
    } else if (strncasecmp(name, "com", 3) == 0) {
        /* Only COM1..COM9 are reserved names outside the device namespace. */
        number = PortNumber(name + 3, 9);
    }
    if (number < 0) {
        return -1;
    }
    int written = snprintf(path, size, "/dev/ttyS%d", number - 1);
    return (written > 0 && (size_t)written < size) ? 0 : -1;
}

/* A total time-out in ms, or -1 when both parts are 0 (no limit). */
long long TotalLimit(DWORD multiplier, DWORD count, DWORD constant)
{
    if (multiplier == 0 && constant == 0) {
        return -1;
    }
    return (long long)multiplier * count + constant;
}

} // namespace

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags, HANDLE templateFile)
{
    (void)shareMode; /* comm ports are exclusive whatever is asked */
    (void)security;
    char path[32];
    if (CommDevicePath(name, path, sizeof(path)) != 0) {
        lastError = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    /* Overlapped I/O and templates are not offered. */
    if (disposition != OPEN_EXISTING || flags != 0 || templateFile != NULL ||
        (access & (GENERIC_READ | GENERIC_WRITE)) == 0) {
        lastError = ERROR_INVALID_PARAMETER;
        return INVALID_HANDLE_VALUE;
    }
    int index = 0;
    while (index < kMaxHandles && slots[index].used) {
        index++;
    }
    if (index == kMaxHandles) {
        lastError = ERROR_GEN_FAILURE;
        return INVALID_HANDLE_VALUE;
    }

    int mode = O_RDWR;
    if ((access & GENERIC_WRITE) == 0) {
        mode = O_RDONLY;
    } else if ((access & GENERIC_READ) == 0) {
        mode = O_WRONLY;
    }
    /* O_NOCTTY: a port must never become the controlling terminal. */
    int fd = open(path, mode | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        lastError = OpenError(errno);
        return INVALID_HANDLE_VALUE;
    }
    /* flock belongs to the open file, so a second open of the same device,
     * in this process or another that uses this layer, finds it taken. */
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        lastError = ERROR_ACCESS_DENIED;
        return INVALID_HANDLE_VALUE;
    }
    slots[index].used = true;
    slots[index].fd = fd;
    memset(&slots[index].timeouts, 0, sizeof(slots[index].timeouts));
    return HandleOfSlot(index);
}

BOOL GetCommState(HANDLE port, LPDCB dcb)
{
    CommSlot *slot = SlotOf(port);
    if (slot == NULL || dcb == NULL) {
        return Fail(slot == NULL ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    }
    struct termios attributes;
    if (tcgetattr(slot->fd, &attributes) != 0) {
        return Fail(ERROR_INVALID_FUNCTION);
    }
    dcb->DCBlength = sizeof(DCB);
    dcb->BaudRate = 0;
    speed_t speed = cfgetospeed(&attributes);
    for (int i = 0; i < kSpeedCount; i++) {
        if (kSpeeds[i].speed == speed) {
            dcb->BaudRate = kSpeeds[i].baud;
        }
    }
    switch (attributes.c_cflag & CSIZE) {
    case CS5:
        dcb->ByteSize = 5;
        break;
    case CS6:
        dcb->ByteSize = 6;
        break;
    case CS7:
        dcb->ByteSize = 7;
        break;
    default:
        dcb->ByteSize = 8;
        break;
    }
    if ((attributes.c_cflag & PARENB) == 0) {
        dcb->Parity = NOPARITY;
    } else {
        dcb->Parity = (attributes.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
    }
    dcb->StopBits = (attributes.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
    return 1;
}

BOOL SetCommState(HANDLE port, LPDCB dcb)
{
    CommSlot *slot = SlotOf(port);
    if (slot == NULL || dcb == NULL) {
        return Fail(slot == NULL ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    }
    int speedIndex = -1;
    for (int i = 0; i < kSpeedCount; i++) {
        if (kSpeeds[i].baud == dcb->BaudRate) {
            speedIndex = i;
        }
    }
    static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    if (speedIndex < 0 || dcb->ByteSize < 5 || dcb->ByteSize > 8 || dcb->Parity > EVENPARITY ||
        (dcb->StopBits != ONESTOPBIT && dcb->StopBits != TWOSTOPBITS)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    struct termios attributes;
    if (tcgetattr(slot->fd, &attributes) != 0) {
        return Fail(ERROR_INVALID_FUNCTION);
    }
    /* Windows comm ports only do binary transfers: no line editing, echo,
     * signals or CR/LF translation.  Flow control (CRTSCTS, IXON, IXOFF)
     * and the special characters are the driver's and stay. */
    attributes.c_iflag &= ~(tcflag_t)(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL);
    attributes.c_oflag &= ~(tcflag_t)OPOST;
    attributes.c_lflag &= ~(tcflag_t)(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    attributes.c_cflag |= CREAD | CLOCAL;
    attributes.c_cflag &= ~(tcflag_t)(CSIZE | PARENB | PARODD | CSTOPB);
    attributes.c_cflag |= kSizes[dcb->ByteSize - 5];
    if (dcb->Parity != NOPARITY) {
        attributes.c_cflag |= PARENB;
    }
    if (dcb->Parity == ODDPARITY) {
        attributes.c_cflag |= PARODD;
    }
    if (dcb->StopBits == TWOSTOPBITS) {
        attributes.c_cflag |= CSTOPB;
    }
    attributes.c_cc[VMIN] = 0;
    attributes.c_cc[VTIME] = 0;
    cfsetospeed(&attributes, kSpeeds[speedIndex].speed);
    cfsetispeed(&attributes, kSpeeds[speedIndex].speed);
    if (tcsetattr(slot->fd, TCSANOW, &attributes) != 0) {
        return Fail(ERROR_GEN_FAILURE);
    }
    return 1;
}

BOOL SetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts)
{
    CommSlot *slot = SlotOf(port);
    if (slot == NULL || timeouts == NULL) {
        return Fail(slot == NULL ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    }
    slot->timeouts = *timeouts;
    return 1;
}

/* What ReadFile and WriteFile check first: the count of bytes done starts
 * at 0 whatever follows, and only synchronous I/O on a held port goes on.
 * Returns the port's slot, or NULL with the error set. */
static CommSlot *TransferSlot(HANDLE port, const void *buffer, LPDWORD done, LPOVERLAPPED overlapped)
{
    if (done != NULL) {
        *done = 0;
    }
    CommSlot *slot = SlotOf(port);
    if (slot == NULL) {
        Fail(ERROR_INVALID_HANDLE);
        return NULL;
    }
    if (buffer == NULL || done == NULL || overlapped != NULL) {
        Fail(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    return slot;
}

BOOL ReadFile(HANDLE port, LPVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped)
{
    CommSlot *slot = TransferSlot(port, buffer, done, overlapped);
    if (slot == NULL) {
        return 0;
    }
    const COMMTIMEOUTS &t = slot->timeouts;
    long long totalMs = TotalLimit(t.ReadTotalTimeoutMultiplier, count, t.ReadTotalTimeoutConstant);
    long long intervalMs = t.ReadIntervalTimeout == 0 ? -1 : (long long)t.ReadIntervalTimeout;
    unsigned char *bytes = (unsigned char *)buffer;
    Clock::time_point start = Clock::now();
    Clock::time_point lastByte = start;
    while (*done < count) {
        ssize_t n = read(slot->fd, bytes + *done, count - *done);
        if (n > 0) {
            *done += (DWORD)n;
            lastByte = Clock::now();
            continue;
        }
        /* A pty with no input reads 0 instead of EAGAIN; both mean "wait". */
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return Fail(ERROR_GEN_FAILURE);
        }
        long long wait = Remaining(totalMs, MillisecondsSince(start));
        /* The interval limit only runs once the first byte is in. */
        if (*done > 0) {
            wait = Sooner(wait, Remaining(intervalMs, MillisecondsSince(lastByte)));
        }
        if (wait == 0) {
            break;
        }
        int events = WaitFor(slot->fd, POLLIN, wait);
        if (events < 0 || (events & (POLLERR | POLLNVAL)) != 0) {
            return Fail(ERROR_GEN_FAILURE);
        }
        if ((events & POLLHUP) != 0 && (events & POLLIN) == 0) {
            return Fail(ERROR_GEN_FAILURE);
        }
    }
    return 1;
}

BOOL WriteFile(HANDLE port, LPCVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped)
{
    CommSlot *slot = TransferSlot(port, buffer, done, overlapped);
    if (slot == NULL) {
        return 0;
    }
    long long limit = TotalLimit(slot->timeouts.WriteTotalTimeoutMultiplier, count,
                                 slot->timeouts.WriteTotalTimeoutConstant);
    const unsigned char *bytes = (const unsigned char *)buffer;
    Clock::time_point start = Clock::now();
    while (*done < count) {
        ssize_t n = write(slot->fd, bytes + *done, count - *done);
        if (n > 0) {
            *done += (DWORD)n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return Fail(ERROR_GEN_FAILURE);
        }
        long long wait = Remaining(limit, MillisecondsSince(start));
        if (wait == 0) {
            break; /* cut short by the time-out: still a success */
        }
        int events = WaitFor(slot->fd, POLLOUT, wait);
        if (events < 0 || (events & (POLLERR | POLLNVAL | POLLHUP)) != 0) {
            return Fail(ERROR_GEN_FAILURE);
        }
    }
    return 1;
}

void Sleep(DWORD milliseconds)
{
    usleep((useconds_t)milliseconds * 1000);
}

BOOL ClearCommError(HANDLE port, LPDWORD errors, LPCOMSTAT status)
{
    CommSlot *slot = SlotOf(port);
    if (slot == NULL) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    /* A hung-up tty answers EIO to these, as a removed port fails on Windows. */
    int input = 0;
    int output = 0;
    if (ioctl(slot->fd, FIONREAD, &input) != 0 || ioctl(slot->fd, TIOCOUTQ, &output) != 0) {
        return Fail(ERROR_GEN_FAILURE);
    }
    if (errors != NULL) {
        *errors = 0;
    }
    if (status != NULL) {
        memset(status, 0, sizeof(*status));
        status->cbInQue = (DWORD)input;
        status->cbOutQue = (DWORD)output;
    }
    return 1;
}

BOOL CloseHandle(HANDLE handle)
{
    CommSlot *slot = SlotOf(handle);
    if (slot == NULL) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    close(slot->fd);
    slot->used = false;
    slot->fd = -1;
    return 1;
}

DWORD GetLastError(void)
{
    return lastError;
}
