/* SPDX-License-Identifier: GPL-3.0-or-later */
// The window under a receiver that sends reports without pause, in process
// under Xvfb inside the private /dev: at the line's top speed (960 bytes a
// second) and with no speed limit at all.  Ticks and clicks must keep
// being handled and the last report must show.  The figures (longest gap
// between two ticks, resident memory) are printed; the bounds checked are
// loose on purpose.  ONDIVOX_LOAD_SECONDS sets the length (default 15);
// tests/robustness/run-load runs the long measurement.
#include "port.h"
#include "radio.h"
#include "radiosim.h"
#include "window_harness.h"

#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using harness::PumpUntil;
using harness::ResidentKiB;
using harness::TickWatch;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ONDIVOX_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(ONDIVOX_UNDER_ASAN)
#define ONDIVOX_UNDER_ASAN 1
#endif

int LoadSeconds()
{
    const char *text = getenv("ONDIVOX_LOAD_SECONDS");
    int seconds = text != NULL ? atoi(text) : 0;
    return seconds > 0 ? seconds : 15;
}

struct LoadCase {
    const char *name;
    int bytesPerSecond; // 0: as fast as the pseudo-terminal takes them
};

void PrintTo(const LoadCase &c, std::ostream *os)
{
    *os << c.name;
}

class Load : public harness::WindowTest, public ::testing::WithParamInterface<LoadCase>
{
};

TEST_P(Load, WindowKeepsHandlingTicksAndClicksAndShowsTheLastReport)
{
    radiosim::Behaviour behaviour;
    behaviour.reportOnChange = false;
    behaviour.bytesPerSecond = GetParam().bytesPerSecond;
    radiosim::Receiver &receiver = AddReceiver("/dev/ttyUSB0", behaviour);
    Build();
    frame->Show(true);
    ASSERT_EQ(1, portok);

    const long rssBefore = ResidentKiB();
    receiver.StartFlood("Canal=42\r\nFrecuencia=875\r\n");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(LoadSeconds());
    auto nextClick = std::chrono::steady_clock::now();
    TickWatch ticks;
    ticks.Start();
    int clicksQueued = 0;
    while (std::chrono::steady_clock::now() < end) {
        // Clicks queued as the toolkit queues a user's, handled by its loop.
        if (std::chrono::steady_clock::now() >= nextClick) {
            wxWindow *button = frame->FindWindow(kVolumeUpId);
            wxCommandEvent click(wxEVT_COMMAND_BUTTON_CLICKED, kVolumeUpId);
            click.SetEventObject(button);
            button->GetEventHandler()->AddPendingEvent(click);
            clicksQueued++;
            nextClick += std::chrono::milliseconds(250);
        }
        wxTheApp->Yield(true);
        ticks.Sample();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    receiver.StopFlood();
    // The flood may stop mid-line: the first line end closes that line.
    receiver.Send("\r\nCanal=123\r\nFrecuencia=1017\r\n");
    const bool lastShown = PumpUntil(
        [&] {
            ticks.Sample();
            return Channel() == "123" && Frequency() == "101.7";
        },
        120000);
    const long rssAfter = ResidentKiB();

    printf("load %s: %d s, %lld bytes sent, %ld ticks, longest tick gap %ld ms, RSS %ld KiB before, %ld KiB "
           "after, %d clicks\n",
           GetParam().name, LoadSeconds(), receiver.SentCount(), ticks.ticks(), ticks.longestGapMs(),
           rssBefore, rssAfter, clicksQueued);
    EXPECT_TRUE(lastShown) << Channel() << " " << Frequency();
    EXPECT_GT(receiver.SentCount(), (long long)LoadSeconds() * 500) << "the receiver really flooded";
    // Loose bounds: a frozen window, not a slow one, fails them.
    EXPECT_LT(ticks.longestGapMs(), 10000);
    EXPECT_GT(ticks.ticks(), (long)LoadSeconds() * 2);
    auto handled = [&] {
        std::string received = receiver.Received();
        int count = 0;
        for (size_t at = received.find("volume+\n"); at != std::string::npos;
             at = received.find("volume+\n", at + 1)) {
            count++;
        }
        return count;
    };
    EXPECT_TRUE(PumpUntil([&] { return handled() == clicksQueued; }, 10000))
        << handled() << " of " << clicksQueued << " clicks reached the receiver";
#ifndef ONDIVOX_UNDER_ASAN
    // No per-line allocation that stays: memory does not grow with the bytes.
    EXPECT_LT(rssAfter - rssBefore, 64L * 1024);
#endif
}

const LoadCase kLoads[] = {{"LineSpeed", 960}, {"NoSpeedLimit", 0}};
INSTANTIATE_TEST_SUITE_P(Receiver, Load, ::testing::ValuesIn(kLoads),
                         [](const ::testing::TestParamInfo<LoadCase> &row) {
                             return std::string(row.param.name);
                         });

} // namespace
