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
 * the program holds its port; a click on "+" writes one byte to it.  Keeps
 * to the API that wxWidgets 2.8, 3.0 and 3.2 share, like the program.
 */
#include "floor_port.h"

#include <wx/wx.h>

enum {
    kTimerId = 1000,
    kLabelId = 1010,
    kWritingButtonId = 1025,
    kIdleButtonId = 1020
};

class FloorFrame : public wxFrame
{
public:
    FloorFrame();

private:
    void OnTick(wxTimerEvent &event);
    void OnWritingButton(wxCommandEvent &event);

    wxTimer timer;

    DECLARE_EVENT_TABLE()
};

BEGIN_EVENT_TABLE(FloorFrame, wxFrame)
    EVT_TIMER(kTimerId, FloorFrame::OnTick)
    EVT_BUTTON(kWritingButtonId, FloorFrame::OnWritingButton)
END_EVENT_TABLE()

FloorFrame::FloorFrame()
    : wxFrame(NULL, -1, wxT("Ondivox"), wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxCLIP_CHILDREN | wxCLOSE_BOX | wxSYSTEM_MENU | wxMINIMIZE_BOX),
      timer(this, kTimerId)
{
    SetClientSize(291, 143);
    SetBackgroundColour(wxColour(255, 255, 128));
    const long display = wxTE_READONLY | wxTE_RIGHT;
    wxTextCtrl *frequency = new wxTextCtrl(this, kLabelId, wxT("No "), wxPoint(8, 8), wxSize(72, 32), display);
    frequency->SetFont(wxFont(14, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                              wxEmptyString, wxFONTENCODING_DEFAULT));
    new wxTextCtrl(this, kLabelId, wxT("--"), wxPoint(8, 40), wxSize(32, 24), display);
    new wxStaticText(this, kLabelId, wxT("MHz"), wxPoint(88, 24));
    new wxStaticText(this, kLabelId, wxT("Canal"), wxPoint(48, 48));
    new wxStaticText(this, kLabelId, wxT("Ondivox_wx"), wxPoint(176, 8));
    new wxStaticText(this, kLabelId, wxT("Vol"), wxPoint(216, 80), wxSize(24, 14));
    new wxButton(this, kWritingButtonId, wxT("+"), wxPoint(240, 72), wxSize(40, 24));
    new wxButton(this, kIdleButtonId, wxT("Exit"), wxPoint(216, 104), wxSize(64, 24));
    new wxButton(this, kIdleButtonId, wxT("Init"), wxPoint(168, 104), wxSize(40, 24));
    new wxButton(this, kIdleButtonId, wxT("-"), wxPoint(168, 72), wxSize(40, 24));
    new wxButton(this, kIdleButtonId, wxT("<"), wxPoint(8, 104), wxSize(64, 24));
    new wxButton(this, kIdleButtonId, wxT(">"), wxPoint(88, 104), wxSize(64, 24));
    new wxButton(this, kIdleButtonId, wxT(">>"), wxPoint(88, 72), wxSize(64, 24));
    new wxButton(this, kIdleButtonId, wxT("<<"), wxPoint(8, 72), wxSize(64, 24));
    wxArrayString names;
    names.Add(wxT("/dev/ttyUSB0"));
    names.Add(wxT("/dev/ttyUSB1"));
    names.Add(wxT("/dev/ttyUSB2"));
    names.Add(wxT("/dev/ttyACM0"));
    names.Add(wxT("/dev/ttyACM1"));
    names.Add(wxT("/dev/ttyACM2"));
    wxComboBox *ports = new wxComboBox(this, wxID_ANY, wxEmptyString, wxPoint(152, 32), wxSize(123, 27), names,
                                       wxCB_DROPDOWN);
    ports->SetSelection(0);
    Centre(wxBOTH);
    timer.Start(50, false);
}

void FloorFrame::OnTick(wxTimerEvent &WXUNUSED(event))
{
}

void FloorFrame::OnWritingButton(wxCommandEvent &WXUNUSED(event))
{
    /* A failed write is lost like a command with no port: the
     * measurement then sees no byte. */
    FloorSendByte();
}

class FloorApp : public wxApp
{
public:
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
    FloorFrame *frame = new FloorFrame();
    frame->Show(true);
    return true;
}
