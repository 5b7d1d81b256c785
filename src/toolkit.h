/*
 * toolkit.h -- the one place where toolkit releases and ports differ.
 *
 * The rest of src/ keeps to the API that wxWidgets 2.8, 3.0 and 3.2 share
 * (EVT_BUTTON, IMPLEMENT_APP, wxString(p, wxConvUTF8), no Bind).
 */
#ifndef ONDIVOX_TOOLKIT_H
#define ONDIVOX_TOOLKIT_H

class wxWindow;

/* Text entries keep inner room that the window's fixed sizes predate: GTK 3
 * pads them (a 32-pixel display would show two digits), and Windows gives
 * edit controls margins from their font (the 72-pixel display would cut
 * "No port").  Trims that room on the control and its children (a combo
 * box's entry); elsewhere a no-op. */
void UseCompactEntry(wxWindow *control);

#endif
