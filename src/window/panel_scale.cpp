/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * panel_scale.cpp -- see panel_scale.h.
 */
#include "panel_scale.h"

#include <cmath>

double PanelScale(double dpi)
{
    /* A toolkit that knows no resolution gives 0 or less: the layout as
     * drawn. */
    const double scale = dpi / kDesignedDpi;
    return scale > 1.0 ? scale : 1.0;
}

/* To the nearest pixel, halves up. */
static int ScaledLength(int length, double scale)
{
    return static_cast<int>(std::floor(length * scale + 0.5));
}

PanelBox ScaledBox(PanelBox box, double scale)
{
    PanelBox scaled = {ScaledLength(box.x, scale), ScaledLength(box.y, scale), box.w, box.h};
    if (box.w >= 0) {
        scaled.w = ScaledLength(box.x + box.w, scale) - scaled.x;
    }
    if (box.h >= 0) {
        scaled.h = ScaledLength(box.y + box.h, scale) - scaled.y;
    }
    return scaled;
}
