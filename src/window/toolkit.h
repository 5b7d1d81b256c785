/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * toolkit.h -- the one place where toolkit releases and ports differ.
 *
 * The rest of src/ keeps to the API that wxWidgets 2.8, 3.0 and 3.2 share
 * (EVT_BUTTON, IMPLEMENT_APP, wxString(p, wxConvUTF8), no Bind).
 *
 * The desktop's media player (mpris.h) is on the GTK ports' session bus;
 * on Windows toolkit.cpp gives its calls, which do nothing.
 */
#ifndef ONDIVOX_TOOLKIT_H
#define ONDIVOX_TOOLKIT_H

class wxApp;
class wxKeyEvent;
class wxNavigationKeyEvent;
class wxString;
class wxWindow;

/* Text entries keep inner room that the window's fixed sizes predate: GTK
 * pads them (a 32-pixel display would show two digits, and the 72-pixel one
 * would clip "No port" at 14 points), and Windows gives edit controls
 * margins from their font.  Leaves the control and its children (a combo
 * box's entry) the least room that still frames the text; elsewhere a
 * no-op. */
void UseCompactEntry(wxWindow *control);

/* The resolution the toolkit draws text at, in dots per inch: on GTK the
 * screen's font resolution, which Xft.dpi, the desktop's text scale
 * (XSETTINGS) and GDK_DPI_SCALE set; on Windows the screen's LOGPIXELSY;
 * 96 where the toolkit tells none. */
double TextDpi();

/* GTK 3 probes GL as it opens the display, and on a desktop with Mesa that
 * loads the GL driver (about 57 MiB and 80 ms) for a window that draws
 * nothing with GL.  Tells GDK to leave GL alone, unless the user has said
 * otherwise in GDK_GL; must run before the toolkit opens the display.
 * Elsewhere (GTK 2 probes nothing, Windows) a no-op. */
void LeaveGlUnloaded();

/* The panel is the receiver's own: its frequency has a point and its
 * places run left to right in every locale, as ondivox-ctl and the
 * documents show them.  wx 3 keeps GTK from setting the user's locale at
 * start; wx 2.8 sets it itself (gtk_set_locale), and then printf writes
 * 96,8 in es_ES and GTK mirrors every widget in ar_EG.  There it takes
 * back the numbers' part of the locale and GTK's default direction; must
 * run after the toolkit starts and before the first window exists.
 * Elsewhere a no-op (wxMSW sets no locale). */
void KeepNeutralLocale();

/* Desktops find a running program's menu entry and icon by its window
 * class (X11) or application id (Wayland); GTK takes both from the program
 * name, which would be the executable's.  Names the program after its
 * desktop entry, org.ondivox.Ondivox; must run before the first window
 * exists.  Elsewhere a no-op. */
void MatchDesktopEntry(wxApp *app);

/* wxMessageBox(message, caption, style, parent), modal, at the default
 * position, named for a screen reader by its caption (GTK names a box by
 * its icon, "Information").  wx 2.8's GTK box presents its parent as it opens, which would
 * show a main window that is still hidden at start-up before the box; there
 * GTK runs the same box without that step. */
void ShowMessageBox(const wxString &message, const wxString &caption, long style, wxWindow *parent);

/* The window's labels draw on its background, which the window fixes, in
 * the theme's text colour, which the user picks: a dark GTK theme or a
 * Windows high-contrast scheme gives light text on the light background.
 * Gives each label whose default text colour is not legible there a dark
 * one that is, and leaves the others untouched, so the light themes look
 * as they always did.  The other controls draw their own backgrounds in
 * the theme's colours. */
void KeepLabelsLegible(wxWindow *window);

/* What a screen reader says of a control: GTK takes its name and
 * description on the widget's ATK object.  wxMSW 2.8 has no means: Windows
 * names a control after its text, or a field after the label just before
 * it in tab order, which the caller sees to. */
void NameForScreenReader(wxWindow *control, const wxString &name, const wxString &description);

/* Tells assistive technology, politely (after what it is saying), that
 * the display has changed to what text says.  GTK: ATK's notification
 * signal from ATK 2.50 (with its politeness), its announcement signal on
 * 2.46 to 2.48 (polite by definition), nothing before; asked of the ATK
 * the program runs with, since a build made on one release runs on the
 * next.  Windows: MSAA carries no text in an event, so the display
 * raises EVENT_OBJECT_VALUECHANGE and a reader fetches its value. */
void AnnounceChange(wxWindow *display, const wxString &text);

/* Makes Return in a combo box's entry (keypad Enter too) its text-enter
 * event, which wxGTK sends while the list is not dropped down (wx 3 sends
 * it only with wxTE_PROCESS_ENTER, which it reads as the key comes).  On
 * wxMSW 2.8 that style makes the entry want every key, Tab too, which
 * then never leaves it: there a no-op, see IsReturnMove. */
void LetReturnReach(wxWindow *comboBox);

/* Whether a navigation event is Return's: wxMSW 2.8 moves the focus to
 * the next control on Return where no button is the default (so a frame
 * whose first button became the default one on Windows would press it).
 * Never on GTK, whose navigation events are Tab's. */
bool IsReturnMove(const wxNavigationKeyEvent &event);

/* GTK 3 stops Tab on a combo box's entry and again on its arrow button:
 * the arrow is left to the pointer (Alt+Down opens the list from the
 * entry).  Elsewhere a no-op. */
void KeepOneTabStop(wxWindow *comboBox);

/* Windows reads a window's children (a screen reader's order, and the
 * label it names a field after) in their z-order, which wxMSW 2.8 leaves
 * in creation order when the tab order changes: makes it the tab order.
 * The controls do not overlap, so nothing drawn changes.  Elsewhere a
 * no-op. */
void MatchNativeOrder(wxWindow *parent);

/* The character a key press types, or 0 where the toolkit tells it only
 * in the character event that follows (wxMSW).  wxGTK sends none for a
 * read-only entry, whose input method takes the key; GTK's key value
 * tells. */
int TypedCharacter(const wxKeyEvent &event);

/* Runs turn(context) in the toolkit's loop, on the program's one thread,
 * as soon as one of the count descriptors has input, a hang-up or an
 * error; each call replaces the set watched before (count 0 watches
 * none).  A set that changes (a client comes or goes) is given again after
 * each turn.  GTK: a GLib watch per descriptor, at most kWatchedInputMax
 * (the rest wait for the caller's timer).  wxMSW: a no-op, the timer
 * serves. */
enum { kWatchedInputMax = 32 };
void WatchForInput(const int *descriptors, int count, void (*turn)(void *context), void *context);

#endif
