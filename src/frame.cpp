/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * frame.cpp -- the main window: layout, event table, button handlers,
 * the status poll and the start-up connection.
 *
 * The radio logic lives in radio.cpp; this file only moves its results
 * into the controls and shows the one message box.
 */
#include "frame.h"

#include "port.h"
#include "radio.h"
#include "toolkit.h"

#include <cstdio>

BEGIN_EVENT_TABLE(MiFrame, wxFrame)
    EVT_BUTTON(kSearchDownId, MiFrame::buscarmenos)
    EVT_BUTTON(kSearchUpId, MiFrame::buscarmas)
    EVT_BUTTON(kChannelDownId, MiFrame::canalmenos)
    EVT_BUTTON(kChannelUpId, MiFrame::canalmas)
    EVT_BUTTON(kVolumeDownId, MiFrame::volumemenos)
    EVT_BUTTON(kVolumeUpId, MiFrame::volumemas)
    EVT_BUTTON(kInitId, MiFrame::init)
    EVT_TIMER(kPollTimerId, MiFrame::MiTimer)
    EVT_BUTTON(wxID_EXIT, MiFrame::OnQuit)
END_EVENT_TABLE()

static wxString FromUtf8(const char *text)
{
    return wxString(text, wxConvUTF8);
}

static wxString Translated(const char *text)
{
    return wxGetTranslation(FromUtf8(text));
}

MiFrame::MiFrame(wxWindow *parent, int id) : pollTimer(this, kPollTimerId)
{
    Create(parent, id, Translated("Ondivox"), wxDefaultPosition, wxDefaultSize,
           wxCAPTION | wxCLIP_CHILDREN | wxCLOSE_BOX | wxSYSTEM_MENU | wxMINIMIZE_BOX);
    BuildControls();
    KeepLabelsLegible(this);
    portok = 0;
    pollTimer.Start(kPollPeriodMs, false);
    ConnectAtStartup();
}

void MiFrame::BuildControls()
{
    SetClientSize(291, 143);
    SetBackgroundColour(wxColour(255, 255, 128));

    const long display = wxTE_READONLY | wxTE_RIGHT;
    frequencyDisplay = new wxTextCtrl(this, kDisplayId, Translated("No "), wxPoint(8, 8), wxSize(72, 32),
                                      display, wxDefaultValidator, wxT("ID_TEXTCTRL1"));
    frequencyDisplay->SetFont(wxFont(14, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                                     wxEmptyString, wxFONTENCODING_DEFAULT));
    channelDisplay = new wxTextCtrl(this, kDisplayId, Translated("--"), wxPoint(8, 40), wxSize(32, 24), display,
                                    wxDefaultValidator, wxT("ID_TEXTCTRL2"));
    mhzLabel = new wxStaticText(this, kDisplayId, Translated("MHz"), wxPoint(88, 24), wxDefaultSize, 0,
                                wxT("ID_STATICTEXT1"));
    canalLabel = new wxStaticText(this, kDisplayId, Translated("Canal"), wxPoint(48, 48), wxDefaultSize, 0,
                                  wxT("ID_STATICTEXT2"));
    bannerLabel = new wxStaticText(this, kDisplayId, Translated("Ondivox_wx"), wxPoint(176, 8), wxDefaultSize, 0,
                                   wxT("ID_STATICTEXT3"));
    volLabel = new wxStaticText(this, kDisplayId, Translated("Vol"), wxPoint(216, 80), wxSize(24, 14), 0,
                                wxT("ID_STATICTEXT4"));
    volumeUpButton = new wxButton(this, kVolumeUpId, Translated("+"), wxPoint(240, 72), wxSize(40, 24), 0,
                                  wxDefaultValidator, wxT("ID_BUTTON6"));
    exitButton = new wxButton(this, wxID_EXIT, Translated("Exit"), wxPoint(216, 104), wxSize(64, 24), 0,
                              wxDefaultValidator, wxT("ID_BUTTON8"));
    initButton = new wxButton(this, kInitId, Translated("Init"), wxPoint(168, 104), wxSize(40, 24), 0,
                              wxDefaultValidator, wxT("ID_BUTTON7"));
    volumeDownButton = new wxButton(this, kVolumeDownId, Translated("-"), wxPoint(168, 72), wxSize(40, 24), 0,
                                    wxDefaultValidator, wxT("ID_BUTTON5"));
    channelDownButton = new wxButton(this, kChannelDownId, Translated("<"), wxPoint(8, 104), wxSize(64, 24), 0,
                                     wxDefaultValidator, wxT("ID_BUTTON4"));
    channelUpButton = new wxButton(this, kChannelUpId, Translated(">"), wxPoint(88, 104), wxSize(64, 24), 0,
                                   wxDefaultValidator, wxT("ID_BUTTON3"));
    searchUpButton = new wxButton(this, kSearchUpId, Translated(">>"), wxPoint(88, 72), wxSize(64, 24), 0,
                                  wxDefaultValidator, wxT("ID_BUTTON2"));
    searchDownButton = new wxButton(this, kSearchDownId, Translated("<<"), wxPoint(8, 72), wxSize(64, 24), 0,
                                    wxDefaultValidator, wxT("ID_BUTTON1"));

    wxArrayString names;
    for (int i = 0; i < kPortListSize; i++) {
        names.Add(Translated(portListNames[i]));
    }
    portList = new wxComboBox(this, wxID_ANY, wxEmptyString, wxPoint(152, 32), wxSize(123, 27), names,
                              wxCB_DROPDOWN);
    portList->SetSelection(0);

    UseCompactEntry(frequencyDisplay);
    UseCompactEntry(channelDisplay);
    UseCompactEntry(portList);

    Centre(wxBOTH);
}

/* Shared by Init and the start-up connection: a failed open is the only
 * failure the user ever sees. */
void MiFrame::ShowOpenResult(int result, const wxString &name)
{
    if (result != 0) {
        printf("NO %s\n", MODEMDEVICE);
        ShowMessageBox(Translated("No existe puerto"), Translated("ERROR"), wxOK | wxICON_INFORMATION, this);
        frequencyDisplay->SetValue(Translated("No port"));
        portok = 0;
    } else {
        frequencyDisplay->SetValue(name);
        portok = 1;
    }
}

void MiFrame::ConnectAtStartup()
{
    if (SearchPort() < 0) {
        return;
    }
    ShowOpenResult(IniRs232(), FromUtf8(MODEMDEVICE));
}

void MiFrame::buscarmenos(wxCommandEvent &WXUNUSED(event))
{
    PrintSerial(kSearchDown);
}

void MiFrame::buscarmas(wxCommandEvent &WXUNUSED(event))
{
    PrintSerial(kSearchUp);
}

void MiFrame::canalmenos(wxCommandEvent &WXUNUSED(event))
{
    StepChannelDown();
    PrintSerial(VARI);
}

void MiFrame::canalmas(wxCommandEvent &WXUNUSED(event))
{
    StepChannelUp();
    PrintSerial(VARI);
}

void MiFrame::volumemenos(wxCommandEvent &WXUNUSED(event))
{
    PrintSerial(kVolumeDown);
}

void MiFrame::volumemas(wxCommandEvent &WXUNUSED(event))
{
    PrintSerial(kVolumeUp);
}

void MiFrame::init(wxCommandEvent &WXUNUSED(event))
{
    wxString name = portList->GetStringSelection();
    ShowOpenResult(OpenChosenPort(name.mb_str(wxConvUTF8)), name);
}

void MiFrame::OnQuit(wxCommandEvent &WXUNUSED(event))
{
    PrintSerial(kVolumeZero);
    CloseRs232();
    Close(false);
}

void MiFrame::MiTimer(wxTimerEvent &WXUNUSED(event))
{
    if (!PollTick()) {
        return;
    }
    int budget = kRunByteLimit;
    while (ReadLine(kPollFraming, &budget)) {
        analizarIN();
        FormatChannelText();
        channelDisplay->SetValue(FromUtf8(VARI));
        FormatFrequencyText();
        frequencyDisplay->SetValue(FromUtf8(VARI));
    }
}
