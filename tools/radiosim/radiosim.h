/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * radiosim.h -- a simulated FM receiver module on a pseudo-terminal.
 *
 * It speaks the receiver's side of the line protocol: answers the probe
 * "RADIO1=" with "OK", acts on every command (volume, search, channel)
 * and reports "Canal=" and "Frecuencia=" after each change and, if asked,
 * periodically.  Tests script what it sends, read what it received with
 * time stamps, and inject faults (bare LF, overlong lines, garbage, NUL
 * bytes, silence, flooding, hang-up).
 *
 * One background thread serves the pty; every public call is thread-safe.
 */
#ifndef RADIOSIM_H
#define RADIOSIM_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace radiosim {

typedef std::chrono::steady_clock Clock;

struct Behaviour {
    bool answerProbe = true;   // silence on the probe when false
    std::string answer = "OK"; // the answer line's text
    int answerDelayMs = 0;     // delay before answering the probe
    // A path (the receiver's link) removed as soon as the probe is answered:
    // a receiver unplugged before the program opens its port again.  Closing
    // the pty instead would lose the answer before the program reads it.
    std::string unlinkOnAnswer;
    bool reportOnChange = true;   // report after each command
    int reportPeriodMs = 0;       // periodic reports; 0 = none
    std::string lineEnd = "\r\n"; // "\n" for a receiver that sends bare LF
    int bytesPerSecond = 0;       // pace output like a real line (960 at 9600 baud); 0 = no limit
    int maxVolume = 15;
};

struct Chunk {
    Clock::time_point at; // when the bytes were read off the pty
    std::string bytes;
};

class Receiver
{
public:
    explicit Receiver(const Behaviour &behaviour = Behaviour());
    ~Receiver();

    // Creates the pty in raw mode and starts serving it.  0 or -1.
    int Start();
    // Stops serving and closes the pty (the program's end sees a hang-up).
    void Stop();

    // Path of the pty's terminal end, the one the program opens.
    std::string Path() const;

    // Queues bytes to send as they stand (faults: garbage, NUL, no LF ...).
    void Send(const std::string &bytes);
    // Queues the two reports with the current channel and frequency.
    void SendReports();
    // Sends the given bytes over and over until StopFlood.
    void StartFlood(const std::string &pattern);
    void StopFlood();
    // Closes the pty at once, as a receiver that is unplugged.
    void HangUp();
    // Stops or resumes reading the pty, so the program's writes back up.
    void SetReading(bool reading);

    // Everything received so far, and the same in arrival chunks.
    std::string Received() const;
    std::vector<Chunk> ReceivedChunks() const;
    void ClearReceived();
    // Waits until Received() contains needle.  False after timeoutMs.
    bool WaitForReceived(const std::string &needle, int timeoutMs) const;
    // Waits until the send queue is empty.  False after timeoutMs.
    bool WaitUntilSent(int timeoutMs) const;
    // Bytes sent so far.
    long long SentCount() const;

    int channel() const;
    int frequency() const;
    int volume() const;
    int probesAnswered() const;

private:
    void Serve();
    std::string HandleLineLocked(const std::string &line);
    void QueueLocked(const std::string &bytes);
    std::string ReportsLocked() const;
    void CloseLocked();

    Behaviour behaviour_;
    int master_ = -1;
    int heldTerminal_ = -1; // keeps the pty alive while the program has it closed
    std::string path_;
    std::thread thread_;
    std::atomic<bool> running_;
    std::atomic<bool> reading_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::string pending_; // to send
    size_t inFlight_ = 0; // taken from pending_, not yet written
    std::string floodPattern_;
    std::string lineIn_; // partial received line
    std::vector<Chunk> received_;
    long long sent_ = 0;
    int channel_ = 0;
    int station_ = 0;
    int frequency_;
    int volume_ = 5;
    int probesAnswered_ = 0;
    Clock::time_point answerAt_;
    bool answerDue_ = false;
    Clock::time_point nextReport_;
};

// The built-in station list, in tenths of a MHz, lowest first.
extern const int kStations[];
extern const int kStationCount;

} // namespace radiosim

#endif
