/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * contrast.cpp -- see contrast.h.
 */
#include "contrast.h"

#include <cmath>

// Turns sRGB colours into relative luminance and compares two of them by contrast ratio. Linear
// undoes the gamma of one channel, RelativeLuminance weighs the three results, and ContrastRatio
// serves both IsLegible and StrongestTextColour.
static double Linear(unsigned char channel)
{
    double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double RelativeLuminance(Rgb colour)
{
    return 0.2126 * Linear(colour.red) + 0.7152 * Linear(colour.green) + 0.0722 * Linear(colour.blue);
}

double ContrastRatio(Rgb first, Rgb second)
{
    double a = RelativeLuminance(first);
    double b = RelativeLuminance(second);
    return a > b ? (a + 0.05) / (b + 0.05) : (b + 0.05) / (a + 0.05);
}

bool IsLegible(Rgb text, Rgb background)
{
    return ContrastRatio(text, background) >= kLegibleContrast;
}

Rgb StrongestTextColour(Rgb background)
{
    const Rgb black = {0, 0, 0};
    const Rgb white = {255, 255, 255};
    // A tie goes to black. Grey 128 has luminance about 0.216, so black gives about 5.3, white
    // 3.9, and black is chosen.
    return ContrastRatio(black, background) >= ContrastRatio(white, background) ? black : white;
}
