/*
 * app.cpp -- the application object and the process entry.
 */
#include "frame.h"
#include "toolkit.h"

#include <cstdio>

class MiAplicacion : public wxApp
{
public:
    virtual bool OnInit();
};

IMPLEMENT_APP(MiAplicacion)

bool MiAplicacion::OnInit()
{
    /* The diagnostic lines are the program's log: let each one reach a
     * pipe or file as it happens. */
    setvbuf(stdout, NULL, _IOLBF, BUFSIZ);
    MatchDesktopEntry(this);
    MiFrame *frame = new MiFrame(NULL, -1);
    frame->Show(true);
    return true;
}
