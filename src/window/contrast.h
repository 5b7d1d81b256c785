/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * contrast.h -- how legible a text colour is on a background, by the
 * relative luminance of sRGB colours; no toolkit.
 */
#ifndef ONDIVOX_CONTRAST_H
#define ONDIVOX_CONTRAST_H

struct Rgb {
    unsigned char red, green, blue;
};

/* The least contrast at which body text counts as legible. */
const double kLegibleContrast = 4.5;

/* 0 for black to 1 for white, over linearised channels. */
double RelativeLuminance(Rgb colour);

/* (lighter + 0.05) / (darker + 0.05): 1 for equal colours, 21 for black
 * on white; the same whichever way round. */
double ContrastRatio(Rgb first, Rgb second);

/* Whether text reaches kLegibleContrast on background. */
bool IsLegible(Rgb text, Rgb background);

/* Black or white, whichever stands out more on background: on a light
 * one, black. */
Rgb StrongestTextColour(Rgb background);

#endif
