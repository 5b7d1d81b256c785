/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * mpris.h -- the window as a media player on the desktop's session bus
 * (MPRIS 2), so that the media keys, the desktop's media widget and a
 * phone's remote reach the receiver: Next and Previous are the channel
 * buttons, the title is what the frequency display shows.
 *
 * On the GTK ports through GIO's GDBus (mpris.cpp); Windows has no session
 * bus, and there these calls do nothing (toolkit.cpp).  Without a session
 * bus the window runs as it would without this file, silently.
 */
#ifndef ONDIVOX_MPRIS_H
#define ONDIVOX_MPRIS_H

class wxWindow;

/* The bus names: the first window takes the plain one, a second window
 * the plain one with ".instance<process id>", as the interface allows. */
#define ONDIVOX_MPRIS_NAME "org.mpris.MediaPlayer2.ondivox"

/* Asks for the bus name without waiting for the bus: the player's calls
 * come later, from the toolkit's main loop, as clicks on the window's
 * buttons (frame.h's ids).  Does nothing where no session bus is set. */
void OfferMediaPlayer(wxWindow *frame);

/* What the widget shows: the displays' texts, UTF-8, and whether the
 * receiver has reported on the port in use (portok tells whether one is
 * open).  Tells the bus only what changed. */
void ShowOnMediaPlayer(const char *frequency, const char *channel, bool reporting);

/* A volume step that reached the open port, whoever sent it: the level
 * the player's Volume reads back. */
void CountVolumeStep(int direction);

/* Gives the bus name up; the window goes, and is never pressed again. */
void WithdrawMediaPlayer();

#endif
