/* SPDX-License-Identifier: GPL-3.0-or-later */
// Discovery over the candidate table, inside the private /dev, against
// simulated receivers linked at candidate names, with the real waits.
#include "port.h"
#include "radio.h"
#include "radiosim.h"
#include "sandbox_guard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The waits that SearchPort asked for, in milliseconds and in order. Shared by the whole file
// because RecordAndSleep has no object to keep them in.
std::vector<unsigned long> waits;

// Records the wait and then really sleeps, since the simulated receivers answer in real time.
void RecordAndSleep(unsigned long ms)
{
    waits.push_back(ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

class Discovery : public ::testing::Test
{
protected:
    // AnswersThatAreNotSeen calls this and TearDown itself for each case, so both have to bear
    // being run again within one test.
    void SetUp() override
    {
        waits.clear();
        SearchPortSleep = RecordAndSleep;
        ContadorI = 0;
    }

    void TearDown() override
    {
        // The links go before the receivers they lead to, so no candidate name is left pointing at
        // a device that has gone.
        testsupport::UnlinkCandidates();
        receivers.clear();
    }

    radiosim::Receiver &ReceiverAt(int index, const radiosim::Behaviour &behaviour = radiosim::Behaviour())
    {
        // The fixture owns the receivers through pointers, so a reference returned here stays good
        // when the vector grows, until TearDown.
        receivers.emplace_back(new radiosim::Receiver(behaviour));
        radiosim::Receiver &r = *receivers.back();
        EXPECT_EQ(0, r.Start());
        EXPECT_EQ(0, testsupport::LinkCandidate(myport[index], r.Path()));
        return r;
    }

    int Search(std::string *output)
    {
        CaptureStdout();
        int result = SearchPort();
        // Pushes what is still in the stdio buffer into the capture before it is read.
        fflush(stdout);
        *output = GetCapturedStdout();
        return result;
    }

    std::vector<std::unique_ptr<radiosim::Receiver>> receivers;
};

// The waits spent on each candidate that opens, before the first pass of reading; the passes then
// take 200 ms each.
const std::vector<unsigned long> kProbeWaits = {1000, 100, 100};

// The full record for one candidate: ProbeThenPasses(2) is 1000, 100, 100, 200, 200.
std::vector<unsigned long> ProbeThenPasses(int passes)
{
    std::vector<unsigned long> w = kProbeWaits;
    w.insert(w.end(), passes, 200);
    return w;
}

TEST_F(Discovery, ReceiverOnTheFirstCandidateAnsweringAtOnce)
{
    radiosim::Receiver &receiver = ReceiverAt(0);
    std::string output;
    EXPECT_EQ(0, Search(&output));
    EXPECT_EQ("Search serial\nYES-- /dev/ttyUSB0 \nRadio found at /dev/ttyUSB0\n", output);
    EXPECT_EQ("\n\nRADIO1=\n", receiver.Received());
    // An answer that is already there costs a single pass, 1400 ms of waiting in all.
    EXPECT_EQ(ProbeThenPasses(1), waits);
    EXPECT_STREQ("/dev/ttyUSB0", MODEMDEVICE);
    EXPECT_EQ(0, SerialPortHeld());
    EXPECT_EQ(0, ContadorI);

    // The preamble goes 100 ms before the probe.
    std::vector<radiosim::Chunk> chunks = receiver.ReceivedChunks();
    ASSERT_EQ(2u, chunks.size());
    EXPECT_EQ("\n\n", chunks[0].bytes);
    long gap =
        (long)std::chrono::duration_cast<std::chrono::milliseconds>(chunks[1].at - chunks[0].at).count();
    // The lower bound leaves 10 ms of slack below the wait of 100 ms; the upper one allows for a
    // busy machine.
    EXPECT_GE(gap, 90);
    EXPECT_LT(gap, 1000);
}

TEST_F(Discovery, ReceiverOnTheThirdCandidateWithNothingBefore)
{
    ReceiverAt(2);
    std::string output;
    EXPECT_EQ(2, Search(&output));
    EXPECT_EQ("Search serial\nYES-- /dev/ttyACM0 \nRadio found at /dev/ttyACM0\n", output);
    EXPECT_EQ(myport[2], MODEMDEVICE);
    EXPECT_EQ(ProbeThenPasses(1), waits) << "absent candidates cost no waits";
}

TEST_F(Discovery, NoCandidateAtAll)
{
    std::string output;
    EXPECT_EQ(-1, Search(&output));
    EXPECT_EQ("Search serial\nRadio no found \n", output);
    EXPECT_TRUE(waits.empty());
    // A failed search leaves the last candidate's name behind, not the one set before it.
    EXPECT_EQ(myport[myportCount - 1], MODEMDEVICE);
    EXPECT_EQ(0, SerialPortHeld());
}

TEST_F(Discovery, AnswerSplitOverTwoPasses)
{
    radiosim::Behaviour silent;
    silent.answerProbe = false;
    radiosim::Receiver &receiver = ReceiverAt(0, silent);
    // Starts only once the probe has arrived. The 450 ms between "O" and "K" are more than two
    // passes of 200 ms, so the start of the line has to be kept from one pass to the next.
    std::thread answer([&] {
        if (receiver.WaitForReceived("RADIO1=\n", 10000)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            receiver.Send("O");
            std::this_thread::sleep_for(std::chrono::milliseconds(450));
            receiver.Send("K\r\n");
        }
    });
    std::string output;
    EXPECT_EQ(0, Search(&output));
    // Joined before the fixture destroys the receiver that the thread uses. The check above must
    // not be an ASSERT, which would return past the join.
    answer.join();
    EXPECT_GE(waits.size(), kProbeWaits.size() + 2) << "the answer came in one pass";
}

TEST_F(Discovery, ReportBeforeTheAnswerIsPassedOver)
{
    radiosim::Behaviour chatty;
    // The reports before the answer neither count as one nor end the search, and OK may have more
    // text after it on its line.
    chatty.answer = "Canal=5\r\nFrecuencia=875\r\nOK, RADIO1";
    ReceiverAt(0, chatty);
    std::string output;
    EXPECT_EQ(0, Search(&output));
}

// A pass takes every line that waits: reports enough to outlast the
// passes, were each to take one line, still leave the answer found in the
// first.
TEST_F(Discovery, ManyLinesBeforeTheAnswerAreReadInOnePass)
{
    radiosim::Behaviour chatty;
    chatty.answer.clear();
    // Three times as many lines as there are passes, so reading one line a pass would run out
    // before OK.
    for (int i = 0; i < 3 * kProbePasses; i++) {
        chatty.answer += "Canal=" + std::to_string(i) + "\r\n";
    }
    chatty.answer += "OK";
    ReceiverAt(0, chatty);
    std::string output;
    EXPECT_EQ(0, Search(&output));
    EXPECT_EQ(ProbeThenPasses(1), waits);
}

struct NotFoundCase {
    const char *what;
    std::string answer;
    int answerDelayMs;
};

TEST_F(Discovery, AnswersThatAreNotSeen)
{
    // The passes are over well before 2600 ms, so that OK comes too late although its text is
    // right.
    const NotFoundCase cases[] = {
        {"lower-case ok", "ok", 0},
        {"empty line", "", 0},
        {"OK after the tenth pass", "OK", 2600},
    };
    for (const NotFoundCase &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        radiosim::Behaviour behaviour;
        behaviour.answer = c.answer;
        behaviour.answerDelayMs = c.answerDelayMs;
        ReceiverAt(0, behaviour);
        std::string output;
        EXPECT_EQ(-1, Search(&output));
        EXPECT_EQ("Search serial\nYES-- /dev/ttyUSB0 \nRadio no found \n", output);
        // Without an answer every pass is used up before the candidate is given up.
        EXPECT_EQ(ProbeThenPasses(kProbePasses), waits);
        TearDown();
    }
}

TEST_F(Discovery, DeviceThatNeverStopsSendingDoesNotHoldTheSearch)
{
    radiosim::Behaviour silent;
    silent.answerProbe = false;
    // The flood already runs when the search opens the first candidate. Result 1 shows that
    // reading there is bounded and that the next candidate still gets its turn.
    ReceiverAt(0, silent).StartFlood("Canal=1 noise noise noise ");
    ReceiverAt(1);
    std::string output;
    EXPECT_EQ(1, Search(&output));
    EXPECT_EQ("Search serial\nYES-- /dev/ttyUSB0 \nYES-- /dev/ttyUSB1 \nRadio found at /dev/ttyUSB1\n",
              output);
}

TEST_F(Discovery, OverlongLineBeforeTheAnswerIsDropped)
{
    radiosim::Behaviour noisy;
    // The 300 characters are discarded up to their line end, and the line that follows has to be
    // read from its start for OK to be seen.
    noisy.answer = std::string(300, '#') + "\r\nOK";
    ReceiverAt(0, noisy);
    std::string output;
    EXPECT_EQ(0, Search(&output));
}

} // namespace
