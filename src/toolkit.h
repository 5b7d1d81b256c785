/*
 * toolkit.h -- the one place where toolkit releases and ports differ.
 *
 * The rest of src/ keeps to the API that wxWidgets 2.8, 3.0 and 3.2 share
 * (EVT_BUTTON, IMPLEMENT_APP, wxString(p, wxConvUTF8), no Bind).
 */
#ifndef ONDIVOX_TOOLKIT_H
#define ONDIVOX_TOOLKIT_H

class wxWindow;

/* GTK 3 gave text entries inner padding that the window's fixed sizes
 * predate: a 32-pixel display would show two digits.  Trims that padding
 * on the control and its children (a combo box's entry); elsewhere a no-op. */
void UseCompactEntry(wxWindow *control);

#endif
