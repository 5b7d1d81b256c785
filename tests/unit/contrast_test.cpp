/* SPDX-License-Identifier: GPL-3.0-or-later */
// Contrast of text colours on backgrounds, against figures computed apart
// from the same sRGB luminance formula.
#include "contrast.h"

#include <gtest/gtest.h>

namespace {

const Rgb kBlack = {0, 0, 0};
const Rgb kWhite = {255, 255, 255};
// The main window's fixed background.
const Rgb kPanel = {255, 255, 128};

struct ContrastRow {
    Rgb text;
    Rgb background;
    double ratio;
    bool legible;
};

TEST(Contrast, RatiosOfKnownPairs)
{
    const ContrastRow rows[] = {
        {kBlack, kWhite, 21.0, true},
        {kWhite, kBlack, 21.0, true},
        {kPanel, kPanel, 1.0, false},
        // GTK's Adwaita label text, light and dark, on the panel.
        {{46, 52, 54}, kPanel, 11.96, true},
        {{238, 238, 236}, kPanel, 1.10, false},
        {kBlack, kPanel, 19.87, true},
        {kWhite, kPanel, 1.06, false},
        // Either side of the threshold: #777777 and #767676 on white.
        {{119, 119, 119}, kWhite, 4.48, false},
        {{118, 118, 118}, kWhite, 4.54, true},
        // Pure primaries on black: green weighs most, blue least.
        {{255, 0, 0}, kBlack, 5.25, true},
        {{0, 255, 0}, kBlack, 15.30, true},
        {{0, 0, 255}, kBlack, 2.44, false},
        // A channel in the linear segment of the curve (10/255 < 0.03928).
        {{10, 10, 10}, kBlack, 1.06, false},
    };
    for (const ContrastRow &row : rows) {
        SCOPED_TRACE(testing::Message() << int(row.text.red) << "," << int(row.text.green) << ","
                                        << int(row.text.blue) << " on " << int(row.background.red) << ","
                                        << int(row.background.green) << "," << int(row.background.blue));
        EXPECT_NEAR(row.ratio, ContrastRatio(row.text, row.background), 0.005);
        EXPECT_EQ(row.legible, IsLegible(row.text, row.background));
    }
}

TEST(Contrast, LuminanceRunsFromBlackToWhite)
{
    EXPECT_DOUBLE_EQ(0.0, RelativeLuminance(kBlack));
    EXPECT_NEAR(1.0, RelativeLuminance(kWhite), 1e-12);
    EXPECT_NEAR(0.2126, RelativeLuminance(Rgb{255, 0, 0}), 1e-12);
    EXPECT_NEAR(0.7152, RelativeLuminance(Rgb{0, 255, 0}), 1e-12);
    EXPECT_NEAR(0.0722, RelativeLuminance(Rgb{0, 0, 255}), 1e-12);
}

TEST(Contrast, StrongestTextIsBlackOnLightAndWhiteOnDark)
{
    struct Row {
        Rgb background;
        Rgb expected;
    };
    const Row rows[] = {
        {kPanel, kBlack},      {kWhite, kBlack},          {kBlack, kWhite},
        {{0, 0, 128}, kWhite}, {{128, 128, 128}, kBlack},
    };
    for (const Row &row : rows) {
        const Rgb got = StrongestTextColour(row.background);
        EXPECT_EQ(row.expected.red, got.red);
        EXPECT_EQ(row.expected.green, got.green);
        EXPECT_EQ(row.expected.blue, got.blue);
        EXPECT_TRUE(IsLegible(got, row.background));
    }
}

} // namespace
