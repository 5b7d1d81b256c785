/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * floor.cpp -- the cost the toolkit itself sets, for the benchmarks to
 * divide by: the program's window (client size, style, colour, the fifteen
 * controls at their places, the display font) and a 50 ms timer that does
 * nothing, with none of the program's own work behind them.
 *
 *   ondivox-floor [PORT]
 *
 * PORT (a pty path; com1 on Windows) is held open from start to end, as
 * the program holds its port; a click on "+" writes one byte to it.  The
 * window is the one the layout tests expect (tests/front_panel.tsv).  Keeps
 * to the API that wxWidgets 2.8, 3.0 and 3.2 share, like the program.
 */
#include "floor_port.h"
#include "front_panel.h"
#include "front_panel_text.h"
#include "toolkit.h"

#include <wx/wx.h>

#include <string>
#include <vector>

enum { kTimerId = 1000, kWritingButtonId = 1025 };

class FloorFrame : public wxFrame
{
public:
    explicit FloorFrame(const std::vector<frontpanel::Window> &panel);

private:
    void AddControl(const frontpanel::Window &control);
    void OnTick(wxTimerEvent &event);
    void OnWritingButton(wxCommandEvent &event);

    wxTimer timer;

    DECLARE_EVENT_TABLE()
};

BEGIN_EVENT_TABLE(FloorFrame, wxFrame)
    EVT_TIMER(kTimerId, FloorFrame::OnTick)
    EVT_BUTTON(kWritingButtonId, FloorFrame::OnWritingButton)
END_EVENT_TABLE()

static wxString FromUtf8(const std::string &text)
{
    return wxString(text.c_str(), wxConvUTF8);
}

/* The first window of the panel is the frame, the rest its controls. */
FloorFrame::FloorFrame(const std::vector<frontpanel::Window> &panel)
    : wxFrame(NULL, panel[0].id, FromUtf8(panel[0].text), wxDefaultPosition, wxDefaultSize, panel[0].style,
              FromUtf8(panel[0].name)),
      timer(this, kTimerId)
{
    SetClientSize(panel[0].w, panel[0].h);
    SetBackgroundColour(wxColour(255, 255, 128));
    for (size_t i = 1; i < panel.size(); i++) {
        AddControl(panel[i]);
    }
    Centre(wxBOTH);
    timer.Start(50, false);
}

void FloorFrame::AddControl(const frontpanel::Window &control)
{
    const wxPoint place(control.x, control.y);
    const wxSize size(control.w, control.h);
    const wxString text = FromUtf8(control.text), name = FromUtf8(control.name);
    if (control.className == "wxTextCtrl") {
        wxTextCtrl *display =
            new wxTextCtrl(this, control.id, text, place, size, control.style, wxDefaultValidator, name);
        if (control.role == "frequency display") {
            display->SetFont(wxFont(14, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                                    wxEmptyString, wxFONTENCODING_DEFAULT));
        }
    } else if (control.className == "wxStaticText") {
        new wxStaticText(this, control.id, text, place, size, control.style, name);
    } else if (control.className == "wxButton") {
        new wxButton(this, control.id, text, place, size, control.style, wxDefaultValidator, name);
    } else if (control.className == "wxComboBox") {
        wxArrayString names;
        names.Add(wxT("/dev/ttyUSB0"));
        names.Add(wxT("/dev/ttyUSB1"));
        names.Add(wxT("/dev/ttyUSB2"));
        names.Add(wxT("/dev/ttyACM0"));
        names.Add(wxT("/dev/ttyACM1"));
        names.Add(wxT("/dev/ttyACM2"));
        wxComboBox *ports = new wxComboBox(this, control.id, text, place, size, names, control.style,
                                           wxDefaultValidator, name);
        ports->SetSelection(0);
    }
}

void FloorFrame::OnTick(wxTimerEvent &WXUNUSED(event)) {}

void FloorFrame::OnWritingButton(wxCommandEvent &WXUNUSED(event))
{
    /* A failed write is lost like a command with no port: the
     * measurement then sees no byte. */
    FloorSendByte();
}

class FloorApp : public wxApp
{
public:
    /* The toolkit started as the program starts it. */
    FloorApp() { LeaveGlUnloaded(); }
    virtual bool OnInit();
};

IMPLEMENT_APP(FloorApp)

bool FloorApp::OnInit()
{
    if (argc > 1) {
        wxString name(argv[1]);
        if (!FloorHoldPort(name.mb_str(wxConvUTF8))) {
            wxPrintf(wxT("ondivox-floor: cannot open %s\n"), name.c_str());
            return false;
        }
    }
    std::vector<frontpanel::Window> panel = frontpanel::Read(frontPanelText);
    if (panel.empty()) {
        wxPrintf(wxT("ondivox-floor: no window in its front panel's table\n"));
        return false;
    }
    FloorFrame *frame = new FloorFrame(panel);
    frame->Show(true);
    return true;
}
