/* SPDX-License-Identifier: GPL-3.0-or-later */
// The front panel's growth with the desktop's text: one factor from the
// font's size and resolution, the table's rectangles at that factor.
#include "panel_scale.h"

#include <gtest/gtest.h>

#include <ostream>

// Where ADL finds them for PanelBox.
static bool operator==(const PanelBox &a, const PanelBox &b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

static std::ostream &operator<<(std::ostream &out, const PanelBox &box)
{
    return out << box.x << "," << box.y << " " << box.w << "x" << box.h;
}

namespace {

struct ScaleCase {
    double points, dpi, designedPoints, scale;
};

TEST(PanelScale, IsTheFontsEmAgainstTheDesignedOne)
{
    const ScaleCase cases[] = {
        {10, 96, 10, 1.0},     // GTK's default: the layout as drawn
        {8, 96, 8, 1.0},       // Windows' default
        {10, 120, 10, 1.25},   // Xft.dpi 120, GDK_DPI_SCALE 1.25, LogPixels 120
        {8, 144, 8, 1.5},      //
        {10, 192, 10, 2.0},    //
        {12, 96, 10, 1.2},     // a larger default font at 96 dpi
        {9, 120, 10, 1.125},   // both
        {10, 72, 10, 1.0},     // below 1 nothing shrinks
        {8, 96, 10, 1.0},      //
        {10, -1, 10, 1.0},     // a toolkit that tells nothing
        {0, 96, 10, 1.0},      //
    };
    for (const ScaleCase &c : cases) {
        EXPECT_DOUBLE_EQ(c.scale, PanelScale(c.points, c.dpi, c.designedPoints))
            << c.points << " points at " << c.dpi << " dpi, drawn for " << c.designedPoints;
    }
}

struct BoxCase {
    PanelBox box;
    double scale;
    PanelBox scaled;
};

TEST(ScaledBox, RoundsTheEdgesAndKeepsDefaultSizes)
{
    const BoxCase cases[] = {
        {{8, 8, 72, 32}, 1.0, {8, 8, 72, 32}},
        {{152, 32, 123, 27}, 1.0, {152, 32, 123, 27}},
        {{0, 0, 291, 143}, 1.0, {0, 0, 291, 143}},
        {{8, 8, 72, 32}, 1.25, {10, 10, 90, 40}},
        {{152, 32, 123, 27}, 1.25, {190, 40, 154, 34}},   // right edge 343.75, bottom 73.75
        {{0, 0, 291, 143}, 1.25, {0, 0, 364, 179}},       // 363.75 and 178.75 rounded up
        {{0, 0, 291, 143}, 1.5, {0, 0, 437, 215}},        // 436.5 and 214.5: halves up
        {{152, 32, 123, 27}, 2.0, {304, 64, 246, 54}},
        {{88, 24, -1, -1}, 1.5, {132, 36, -1, -1}},       // a label fitted to its text
        {{3, 3, 3, 3}, 1.1, {3, 3, 4, 4}},                // the edges, not the size, rounded: 3.3 to 6.6
    };
    for (const BoxCase &c : cases) {
        EXPECT_EQ(c.scaled, ScaledBox(c.box, c.scale)) << c.box << " at " << c.scale;
    }
}

TEST(ScaledBox, NeighboursStillTouch)
{
    // "Vol" ends where "+" begins; "<<" and ">>" keep their gap.
    for (double scale = 1.0; scale <= 3.0; scale += 0.05) {
        const PanelBox vol = ScaledBox({216, 80, 24, 14}, scale);
        const PanelBox plus = ScaledBox({240, 72, 40, 24}, scale);
        EXPECT_EQ(vol.x + vol.w, plus.x) << scale;
        const PanelBox down = ScaledBox({8, 72, 64, 24}, scale);
        const PanelBox up = ScaledBox({88, 72, 64, 24}, scale);
        EXPECT_EQ(ScaledLength(88, scale), up.x) << scale;
        EXPECT_LE(down.x + down.w, up.x) << scale;
    }
}

TEST(ScaledLength, RoundsToTheNearest)
{
    EXPECT_EQ(14, ScaledLength(14, 1.0));
    EXPECT_EQ(18, ScaledLength(14, 1.25)); // 17.5 up
    EXPECT_EQ(21, ScaledLength(14, 1.5));
    EXPECT_EQ(17, ScaledLength(14, 1.2));  // 16.8
    EXPECT_EQ(28, ScaledLength(14, 2.0));
}

} // namespace
