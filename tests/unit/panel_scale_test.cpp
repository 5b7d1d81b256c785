/* SPDX-License-Identifier: GPL-3.0-or-later */
// The front panel's growth with the desktop's text: one factor from the
// resolution text is drawn at, the table's rectangles at that factor.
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
    double dpi, scale;
};

TEST(PanelScale, IsTheResolutionAgainstTheDesignedOne)
{
    const ScaleCase cases[] = {
        {96, 1.0},                    // the default: the layout as drawn
        {120, 1.25},                  // Xft.dpi 120, GDK_DPI_SCALE 1.25, LogPixels 120
        {144, 1.5},                   //
        {192, 2.0},                   //
        {110, 110.0 / 96}, {72, 1.0}, // below 1 nothing shrinks
        {-1, 1.0},                    // a toolkit that tells nothing
        {0, 1.0},                     //
    };
    for (const ScaleCase &c : cases) {
        EXPECT_DOUBLE_EQ(c.scale, PanelScale(c.dpi)) << c.dpi << " dpi";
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
        {{152, 32, 123, 27}, 1.25, {190, 40, 154, 34}}, // right edge 343.75, bottom 73.75
        {{0, 0, 291, 143}, 1.25, {0, 0, 364, 179}},     // 363.75 and 178.75 rounded up
        {{0, 0, 291, 143}, 1.5, {0, 0, 437, 215}},      // 436.5 and 214.5: halves up
        {{152, 32, 123, 27}, 2.0, {304, 64, 246, 54}},
        {{88, 24, -1, -1}, 1.5, {132, 36, -1, -1}}, // a label fitted to its text
        {{3, 3, 3, 3}, 1.1, {3, 3, 4, 4}},          // the edges, not the size, rounded: 3.3 to 6.6
        {{0, 0, 14, 14}, 1.25, {0, 0, 18, 18}},     // 17.5: halves up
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
        EXPECT_LE(down.x + down.w, up.x) << scale;
    }
}

} // namespace
