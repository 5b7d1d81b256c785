/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * radiosim.cpp -- see radiosim.h.
 */
#include "radiosim.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>

namespace radiosim {

// Plays the receiver's end of a serial line on a pseudo-terminal. Start opens the pty and launches
// Serve, a loop on its own thread that does the reading and writing until Stop. Callers queue
// output and change state under mutex_, and Serve picks that up on its next round. Output moves
// from pending_ to a buffer private to Serve and then to the pty; input is logged in received_ and
// split at LF for HandleLineLocked, whose reply joins pending_. Methods ending in Locked expect
// the caller to hold mutex_, which is not recursive.
const int kStations[] = {875, 901, 934, 968, 1001, 1017, 1043, 1069};
const int kStationCount = sizeof(kStations) / sizeof(kStations[0]);

Receiver::Receiver(const Behaviour &behaviour)
    : behaviour_(behaviour), running_(false), reading_(true), frequency_(kStations[0])
{
}

Receiver::~Receiver()
{
    // The thread must be joined before the members it uses are destroyed; destroying a joinable
    // std::thread would also end the process.
    Stop();
}

int Receiver::Start()
{
    int terminal = -1;
    char name[128];
    if (openpty(&master_, &terminal, name, NULL, NULL) != 0) {
        return -1;
    }
    // Raw from the start: a cooked pty would echo our own reports back to us
    // before the program has set its own modes.
    struct termios raw;
    tcgetattr(terminal, &raw);
    cfmakeraw(&raw);
    tcsetattr(terminal, TCSANOW, &raw);
    // Non-blocking, so a program that stops reading cannot hold Serve inside write and keep Stop
    // waiting in join.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    heldTerminal_ = terminal;
    path_ = name;
    nextReport_ = Clock::now() + std::chrono::milliseconds(behaviour_.reportPeriodMs);
    // Must be set before the thread starts, or Serve could see false and return at once.
    running_ = true;
    thread_ = std::thread(&Receiver::Serve, this);
    return 0;
}

// Joins without holding mutex_, because Serve needs it to finish its round, and closes the
// descriptors only once the thread is gone. A second call finds nothing to join or close.
void Receiver::Stop()
{
    running_ = false;
    if (thread_.joinable()) {
        thread_.join();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    CloseLocked();
}

void Receiver::CloseLocked()
{
    if (master_ >= 0) {
        close(master_);
        master_ = -1;
    }
    if (heldTerminal_ >= 0) {
        close(heldTerminal_);
        heldTerminal_ = -1;
    }
}

std::string Receiver::Path() const
{
    return path_;
}

void Receiver::QueueLocked(const std::string &bytes)
{
    pending_ += bytes;
}

void Receiver::Send(const std::string &bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    QueueLocked(bytes);
}

// With the defaults, a fresh receiver yields "Canal=0\r\nFrecuencia=875\r\n".
std::string Receiver::ReportsLocked() const
{
    return "Canal=" + std::to_string(channel_) + behaviour_.lineEnd +
           "Frecuencia=" + std::to_string(frequency_) + behaviour_.lineEnd;
}

void Receiver::SendReports()
{
    std::lock_guard<std::mutex> lock(mutex_);
    QueueLocked(ReportsLocked());
}

void Receiver::StartFlood(const std::string &pattern)
{
    std::lock_guard<std::mutex> lock(mutex_);
    floodPattern_ = pattern;
}

// Copies of the pattern already queued or in flight still go out.
void Receiver::StopFlood()
{
    std::lock_guard<std::mutex> lock(mutex_);
    floodPattern_.clear();
}

void Receiver::HangUp()
{
    std::lock_guard<std::mutex> lock(mutex_);
    CloseLocked();
}

void Receiver::SetReading(bool reading)
{
    reading_ = reading;
}

std::string Receiver::Received() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::string all;
    for (size_t i = 0; i < received_.size(); i++) {
        all += received_[i].bytes;
    }
    return all;
}

std::vector<Chunk> Receiver::ReceivedChunks() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

// Leaves lineIn_ alone, so a command that has half arrived is still completed by its remaining
// bytes.
void Receiver::ClearReceived()
{
    std::lock_guard<std::mutex> lock(mutex_);
    received_.clear();
}

// Searches the joined chunks because needle may be split across two reads. Text that has already
// arrived satisfies the wait at once.
bool Receiver::WaitForReceived(const std::string &needle, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        std::string all;
        for (size_t i = 0; i < received_.size(); i++) {
            all += received_[i].bytes;
        }
        return all.find(needle) != std::string::npos;
    });
}

// Checks inFlight_ as well, since pending_ is already empty while Serve still holds unwritten
// bytes. Sent means written to the pty, not read by the program.
bool Receiver::WaitUntilSent(int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return pending_.empty() && inFlight_ == 0; });
}

long long Receiver::SentCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
}

int Receiver::channel() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return channel_;
}

int Receiver::frequency() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return frequency_;
}

int Receiver::volume() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return volume_;
}

int Receiver::probesAnswered() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return probesAnswered_;
}

// Acts on one command line (without its LF); returns what the receiver
// sends back.
std::string Receiver::HandleLineLocked(const std::string &line)
{
    if (line == "RADIO1=") {
        if (behaviour_.answerProbe) {
            // Only schedules the answer; Serve queues it when due, even with a zero delay. There
            // is one slot, so a second probe before then restarts the delay and both get a single
            // answer.
            answerDue_ = true;
            answerAt_ = Clock::now() + std::chrono::milliseconds(behaviour_.answerDelayMs);
        }
        return std::string();
    }
    // Means the command was recognised, not that a value moved: "volume+" at the maximum still
    // triggers a report.
    bool changed = true;
    if (line == "volume+") {
        volume_ = std::min(volume_ + 1, behaviour_.maxVolume);
    } else if (line == "volume-") {
        volume_ = std::max(volume_ - 1, 0);
    } else if (line == "volume=0") {
        volume_ = 0;
    } else if (line == "buscar+") {
        station_ = (station_ + 1) % kStationCount;
        channel_ = station_;
        frequency_ = kStations[station_];
    } else if (line == "buscar-") {
        // Adding the count first keeps the index from going negative: from 0, (0 + 8 - 1) % 8
        // gives 7.
        station_ = (station_ + kStationCount - 1) % kStationCount;
        channel_ = station_;
        frequency_ = kStations[station_];
    } else if (line.compare(0, 7, "ncanal=") == 0) {
        channel_ = atoi(line.c_str() + 7);
        // The channel is kept as given while the station wraps into the list. Channel 10 gives
        // station 2 (934); channel -3 gives -3, then 5, so station 5 (1017).
        station_ = ((channel_ % kStationCount) + kStationCount) % kStationCount;
        frequency_ = kStations[station_];
    } else {
        changed = false; // empty lines, noise
    }
    if (changed && behaviour_.reportOnChange) {
        return ReportsLocked();
    }
    return std::string();
}

void Receiver::Serve()
{
    std::string out; // bytes taken from pending_ but not yet written
    Clock::time_point paceStart = Clock::now();
    long long pacedBytes = 0;
    while (running_) {
        int fd;
        bool wantRead = reading_;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            fd = master_;
            Clock::time_point now = Clock::now();
            if (answerDue_ && now >= answerAt_) {
                answerDue_ = false;
                probesAnswered_++;
                QueueLocked(behaviour_.answer + behaviour_.lineEnd);
                if (!behaviour_.unlinkOnAnswer.empty()) {
                    unlink(behaviour_.unlinkOnAnswer.c_str());
                }
            }
            if (behaviour_.reportPeriodMs > 0 && now >= nextReport_) {
                // Counted from now rather than from the missed due time, so a late round does not
                // cause a burst of reports.
                nextReport_ = now + std::chrono::milliseconds(behaviour_.reportPeriodMs);
                QueueLocked(ReportsLocked());
            }
            // The pattern is added only when nothing else waits, so queued answers and reports
            // still get their turn during a flood.
            if (pending_.empty() && !floodPattern_.empty()) {
                pending_ = floodPattern_;
            }
            // Refills only once the previous batch is fully written, which keeps the bytes in
            // order.
            if (out.empty() && !pending_.empty()) {
                out.swap(pending_);
            }
            // Updated under the same lock as the swap, so WaitUntilSent cannot see the bytes as
            // gone from both places.
            inFlight_ = out.size();
        }
        if (fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        struct pollfd p;
        p.fd = fd;
        // POLLOUT is requested only with data to send; an idle pty is normally writable, and poll
        // would return at once every round.
        p.events = (short)((wantRead ? POLLIN : 0) | (out.empty() ? 0 : POLLOUT));
        p.revents = 0;
        // The 5 ms limit bounds how long a stop request, newly queued bytes or a due timer goes
        // unnoticed.
        poll(&p, 1, 5);
        if (p.revents & POLLIN) {
            char buffer[4096];
            ssize_t n = read(fd, buffer, sizeof(buffer));
            if (n > 0) {
                std::lock_guard<std::mutex> lock(mutex_);
                Chunk chunk;
                chunk.at = Clock::now();
                chunk.bytes.assign(buffer, (size_t)n);
                received_.push_back(chunk);
                // lineIn_ outlives the read, so "volu" followed by "me+\n" forms one command. Past
                // 4096 bytes the rest of a line is dropped until its LF.
                for (ssize_t i = 0; i < n; i++) {
                    if (buffer[i] == '\n') {
                        QueueLocked(HandleLineLocked(lineIn_));
                        lineIn_.clear();
                    } else if (lineIn_.size() < 4096) {
                        lineIn_ += buffer[i];
                    }
                }
                changed_.notify_all();
            }
        }
        if (!out.empty()) {
            size_t allowed = out.size();
            if (behaviour_.bytesPerSecond > 0) {
                double elapsed = std::chrono::duration<double>(Clock::now() - paceStart).count();
                // Budget is the total earned since paceStart minus what was written, so fractions
                // are not lost. At 960 bytes per second, 5 ms earns 4 bytes; at 10 ms the total is
                // 9, leaving 5 more.
                long long budget = (long long)(elapsed * behaviour_.bytesPerSecond) - pacedBytes;
                if (budget <= 0) {
                    continue;
                }
                allowed = std::min(allowed, (size_t)budget);
            }
            ssize_t n = write(fd, out.data(), allowed);
            if (n > 0) {
                pacedBytes += n;
                // A short write leaves the remainder at the front of out for the next round.
                out.erase(0, (size_t)n);
                std::lock_guard<std::mutex> lock(mutex_);
                sent_ += n;
                inFlight_ = out.size();
                changed_.notify_all();
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                // Other errors discard the batch, and clearing inFlight_ lets WaitUntilSent
                // finish. EAGAIN and EINTR keep it for another try.
                out.clear();
                std::lock_guard<std::mutex> lock(mutex_);
                inFlight_ = 0;
                changed_.notify_all();
            }
        } else if (behaviour_.bytesPerSecond > 0) {
            // An idle line does not bank time for a later burst.
            paceStart = Clock::now();
            pacedBytes = 0;
        }
    }
}

} // namespace radiosim
