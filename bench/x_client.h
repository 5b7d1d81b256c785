/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * x_client.h -- the measuring end of the X server: sees top-level windows
 * map, reads their pixels and clicks through the XTest extension, as
 * xdotool does, but without a process start between the time stamp and
 * the click.
 */
#ifndef ONDIVOX_BENCH_X_CLIENT_H
#define ONDIVOX_BENCH_X_CLIENT_H

#include "process.h"

#include <X11/Xlib.h>

#include <string>

class XServer
{
public:
    XServer();
    ~XServer();

    /* Connected, and the server has XTest. */
    bool Usable() const;

    /* Waits for the first ordinary top-level window to map; the time it
     * was seen, or false after timeoutMs.  Later calls are about that
     * window. */
    bool WaitForMap(int timeoutMs, Clock::time_point *seen);

    /* In the window's coordinates (no window manager under Xvfb, so the
     * client origin is the window's position). */
    void MovePointer(int x, int y);

    /* Presses and releases button 1 where the pointer is; returns the
     * moment the release, which makes the click, went to the server. */
    Clock::time_point Click();

    std::string Pixels(int x, int y, int width, int height);

private:
    Display *display;
    Window window;
    int originX, originY;
};

#endif
