/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * panel_scale.h -- how much the front panel's fixed layout grows with the
 * size the desktop draws its text at; no toolkit.
 */
#ifndef ONDIVOX_PANEL_SCALE_H
#define ONDIVOX_PANEL_SCALE_H

/* The resolution the fixed layout was drawn at: 96 dots per inch, where
 * one point is 4/3 of a pixel. */
const double kDesignedDpi = 96.0;

/* The factor for text drawn at dpi: as much larger as every font is than
 * at kDesignedDpi, never below 1, so that nothing shrinks. */
double PanelScale(double dpi);

/* A rectangle of the layout, in client-area pixels; a w and h below 0
 * stand for the toolkit's default size and stay so. */
struct PanelBox {
    int x, y, w, h;
};

/* The box at scale: its edges rounded to the nearest pixel, so that
 * controls that touch or line up still do, and every pixel is unchanged
 * at 1. */
PanelBox ScaledBox(PanelBox box, double scale);

#endif
