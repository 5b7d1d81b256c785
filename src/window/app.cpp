/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * app.cpp -- the application object and the process entry.
 */
#include "frame.h"
#include "port.h"
#include "toolkit.h"

class MiAplicacion : public wxApp
{
public:
    /* wxWidgets makes the application object before it starts the toolkit. */
    MiAplicacion() { LeaveGlUnloaded(); }
    virtual bool OnInit();
};

IMPLEMENT_APP(MiAplicacion)

bool MiAplicacion::OnInit()
{
    /* The diagnostic lines are the program's log: each one must reach a
     * pipe or file as it happens. */
    UseImmediateOutput();
    MatchDesktopEntry(this);
    KeepNeutralLocale();
    MiFrame *frame = new MiFrame(NULL, -1);
    frame->Show(true);
    return true;
}
