/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * window_harness.h -- the main window in process for the fault and load
 * tests: the toolkit started once per program, the window built as the
 * application builds it, clicks as the toolkit delivers them, every
 * message box answered with OK after the toolkit has run for a while.
 */
#ifndef ONDIVOX_WINDOW_HARNESS_H
#define ONDIVOX_WINDOW_HARNESS_H

#include "frame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace radiosim {
class Receiver;
struct Behaviour;
} // namespace radiosim

namespace harness {

// Lets the toolkit deliver events (timer ticks among them) for ms.
void Pump(int ms);
// Pumps until done() holds, for at most ms.  Returns done().
bool PumpUntil(const std::function<bool()> &done, int ms);

// Descriptors this process holds, from /proc/self/fd.
int OpenDescriptors();
// Resident set size in KiB, from /proc/self/statm.
long ResidentKiB();

// Watches the poll's count-down, which falls by one at every tick, and
// keeps the longest time between two ticks.  Call Sample() often.
class TickWatch
{
public:
    void Start();
    void Sample();
    long ticks() const;
    long longestGapMs() const;

private:
    int last_ = 0;
    long ticks_ = 0;
    std::chrono::steady_clock::time_point lastTick_;
    long longestGapMs_ = 0;
};

// Stands in for the user at every message box: records what it showed,
// lets the toolkit run for pumpMs as the box's own loop would, presses OK.
class MessageBoxes
{
public:
    struct Shown {
        std::string message;
        std::string caption;
        long style;
        wxWindow *parent;
        bool otherWindowShown; // a top-level window besides the box was on screen
        int tiempo2Before;     // the poll count-down when the box opened ...
        int tiempo2After;      // ... and when it closed
    };

    MessageBoxes();
    ~MessageBoxes();
    void Register();
    void Unregister();

    std::vector<std::string> Messages() const;

    std::function<void()> whileShown; // runs before the pumping, if set
    int pumpMs = 0;
    std::vector<Shown> shown;

private:
    class Watch; // how the toolkit release lets a test see a box (window_harness.cpp)
    std::unique_ptr<Watch> watch_;
};

class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A receiver that answers the probe and reports only when asked,
    // linked at path (a candidate name) when path is not empty.
    radiosim::Receiver &AddReceiver(const std::string &path);
    radiosim::Receiver &AddReceiver(const std::string &path, const radiosim::Behaviour &behaviour);

    // Builds the window as the application does; returns its standard output.
    std::string Build();
    // Delivers a click on the control with this identifier; true if handled.
    bool Click(int id);
    // Puts name in the port list (unless there) and selects it.
    void SelectPort(const std::string &name);
    // Selects name and presses Init; returns standard output meanwhile.
    std::string InitOn(const std::string &name);

    // A control of the window by its window name, and the port list.
    wxWindow *Named(const char *name);
    wxComboBox *PortList();

    std::string Frequency();
    std::string Channel();

    MiFrame *frame = nullptr;
    MessageBoxes boxes;
    std::vector<std::unique_ptr<radiosim::Receiver>> receivers;
};

} // namespace harness

#endif
