/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * x_client.cpp -- see x_client.h.
 */
#include "x_client.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <poll.h>

// Selects for map events on the root window as soon as it connects, so a window that maps before
// WaitForMap is called is still found in the queue. WaitForMap records that window and its origin
// on the root; MovePointer and Pixels work from these, so they come after a successful wait. A
// failed connection leaves display null, which Usable reports and the destructor allows for.
XServer::XServer() : display(XOpenDisplay(NULL)), window(0), originX(0), originY(0)
{
    if (display != NULL) {
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        XSync(display, False);
    }
}

XServer::~XServer()
{
    if (display != NULL) {
        XCloseDisplay(display);
    }
}

bool XServer::Usable() const
{
    int eventBase, errorBase, major, minor;
    return display != NULL && XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor);
}

bool XServer::WaitForMap(int timeoutMs, Clock::time_point *seen)
{
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            // Menus and tooltips usually set override_redirect; they are passed over.
            if (event.type == MapNotify && !event.xmap.override_redirect) {
                *seen = Clock::now();
                window = event.xmap.window;
                Window child;
                XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &originX, &originY,
                                      &child);
                return true;
            }
        }
        // Sleeps until the server sends something, 10 ms at most, so that the deadline is looked
        // at again.
        struct pollfd p = {ConnectionNumber(display), POLLIN, 0};
        poll(&p, 1, 10);
    }
    return false;
}

void XServer::MovePointer(int x, int y)
{
    XTestFakeMotionEvent(display, -1, originX + x, originY + y, 0);
    XSync(display, False);
}

Clock::time_point XServer::Click()
{
    XTestFakeButtonEvent(display, 1, True, 0);
    // The press is through before the time is taken, so the stamp belongs to the release alone.
    XSync(display, False);
    Clock::time_point at = Clock::now();
    XTestFakeButtonEvent(display, 1, False, 0);
    XFlush(display);
    return at;
}

std::string XServer::Pixels(int x, int y, int width, int height)
{
    XImage *image = XGetImage(display, window, x, y, width, height, AllPlanes, ZPixmap);
    if (image == NULL) {
        return std::string();
    }
    // bytes_per_line counts any padding at the end of a row, so the string can be longer than the
    // visible pixels need.
    std::string pixels(image->data, (size_t)image->bytes_per_line * (size_t)height);
    XDestroyImage(image);
    return pixels;
}
