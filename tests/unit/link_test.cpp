/* SPDX-License-Identifier: GPL-3.0-or-later */
// The link state as the program starts, and the chosen port's name
// refused before any open.
#include "port.h"
#include "radio.h"
#include "radio_state.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the link globals from two sides: a snapshot copied during static initialisation is
// compared with the expected start values, and OpenChosenPort is given names that cannot open. The
// fixture resets the shared state before each of its tests. The snapshot test needs no fixture,
// because it reads only the copy.
class LinkState : public ::testing::Test
{
protected:
    void SetUp() override { testsupport::ResetRadioState(); }
};

// Taken during static initialisation, before any test touches the state.
struct StateAtStart {
    int canal, frecuencia, ContadorI, tiempo2, portok;
    const char *MODEMDEVICE;
    bool buffersZero;
};

static StateAtStart Capture()
{
    bool zero = true;
    for (int i = 0; i < kTextSize; i++) {
        zero = zero && VARI[i] == 0 && Binput[i] == 0;
    }
    for (int i = 0; i < kCellSize; i++) {
        zero = zero && Binput2[i] == 0;
    }
    // Filled by position: the first five members are ints, so a swapped pair here would still
    // compile and compare the wrong globals.
    StateAtStart s = {canal, frecuencia, ContadorI, tiempo2, portok, MODEMDEVICE, zero};
    return s;
}

static const StateAtStart atStart = Capture();

TEST(ProgramStart, LinkStateHasItsInitialValues)
{
    EXPECT_EQ(0, atStart.canal);
    EXPECT_EQ(0, atStart.frecuencia);
    EXPECT_EQ(0, atStart.ContadorI);
    EXPECT_EQ(10, atStart.tiempo2);
    EXPECT_EQ(0, atStart.portok);
    EXPECT_EQ(nullptr, atStart.MODEMDEVICE);
    EXPECT_TRUE(atStart.buffersZero);
}

TEST_F(LinkState, PortNameThatDoesNotFitIsRefusedWithoutOpening)
{
    std::string longName = "/tmp/" + std::string(200, 'p');
    EXPECT_EQ(-1, OpenChosenPort(longName.c_str()));
    // Compares pointers, not text: even after a refusal MODEMDEVICE points at VARI, which holds
    // the start of the 205-character name, cut to leave room for its NUL.
    EXPECT_EQ(VARI, MODEMDEVICE);
    EXPECT_EQ(longName.substr(0, kTextSize - 1), std::string(VARI));
    EXPECT_EQ(0, SerialPortHeld());
}

TEST_F(LinkState, EmptyPortNameFailsToOpen)
{
    EXPECT_EQ(-1, OpenChosenPort(""));
    EXPECT_STREQ("", MODEMDEVICE);
    EXPECT_EQ(0, SerialPortHeld());
}

} // namespace
