/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * toolkit.cpp -- see toolkit.h.
 */
#include "toolkit.h"

#include "contrast.h"

#include <wx/wx.h>

#include <algorithm>
#include <clocale>

#ifdef __WXGTK20__
#include <gtk/gtk.h>
#else
#include "mpris.h"
#endif

#ifdef __WXGTK3__

static void ApplyCompactStyle(GtkWidget *widget, gpointer provider)
{
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(GTK_CONTAINER(widget), ApplyCompactStyle, provider);
    }
}

void UseCompactEntry(wxWindow *control)
{
    static GtkCssProvider *provider = NULL;
    if (provider == NULL) {
        provider = gtk_css_provider_new();
        gtk_css_provider_load_from_data(provider,
                                        "entry { padding: 0; min-height: 0; }"
                                        " button { padding: 0 2px; min-height: 0; min-width: 0; }",
                                        -1, NULL);
    }
    ApplyCompactStyle(control->GetHandle(), provider);
}

#elif defined(__WXGTK20__)

/* GTK 2 keeps the padding in the entry's inner border, 2 pixels a side,
 * inside a frame of the theme's thickness.  An rc rule, unlike a modifier
 * style, survives wx restyling the control. */
static void NameCompactEntries(GtkWidget *widget, gpointer WXUNUSED(data))
{
    if (GTK_IS_ENTRY(widget)) {
        gtk_widget_set_name(widget, "ondivox-compact-entry");
    }
    if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(GTK_CONTAINER(widget), NameCompactEntries, NULL);
    }
}

void UseCompactEntry(wxWindow *control)
{
    static bool parsed = false;
    if (!parsed) {
        gtk_rc_parse_string("style \"ondivox-compact-entry\" {"
                            " xthickness = 1 GtkEntry::inner-border = { 0, 0, 0, 0 } }"
                            " widget \"*ondivox-compact-entry\" style \"ondivox-compact-entry\"");
        parsed = true;
    }
    NameCompactEntries(control->GetHandle(), NULL);
}

#elif defined(__WXMSW__)

#include <wx/msw/wrapwin.h>

/* Windows sizes an edit control's inner margins from its font: 5 pixels a
 * side with the frequency display's 14-point font, which leaves 56 of its
 * 68 pixels and shows "No port" as "No por".  One pixel keeps the text off
 * the border.  A combo box passes nothing on to its edit child, so that
 * child gets the margins itself; other windows ignore the message. */
static void TrimMargins(HWND window)
{
    SendMessage(window, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(1, 1));
}

void MatchNativeOrder(wxWindow *parent)
{
    HWND previous = HWND_TOP;
    for (wxWindowList::compatibility_iterator node = parent->GetChildren().GetFirst(); node;
         node = node->GetNext()) {
        HWND window = (HWND)node->GetData()->GetHandle();
        SetWindowPos(window, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
        previous = window;
    }
}

void UseCompactEntry(wxWindow *control)
{
    HWND window = (HWND)control->GetHandle();
    TrimMargins(window);
    for (HWND child = GetWindow(window, GW_CHILD); child != NULL; child = GetWindow(child, GW_HWNDNEXT)) {
        TrimMargins(child);
    }
}

#else

void UseCompactEntry(wxWindow *WXUNUSED(control)) {}

#endif

#ifndef __WXMSW__

void MatchNativeOrder(wxWindow *WXUNUSED(parent)) {}

#endif

#ifdef __WXGTK3__

void LeaveGlUnloaded()
{
    /* GDK reads it once, at gtk_init; the documented switch, on X11 and
     * Wayland alike.  GTK 3 has no call that does the same. */
    g_setenv("GDK_GL", "disable", FALSE);
}

#else

void LeaveGlUnloaded() {}

#endif

#if defined(__WXGTK20__) && !wxCHECK_VERSION(2, 9, 0)

void KeepNeutralLocale()
{
    /* Messages and text input stay the user's: only what the panel draws
     * is the receiver's. */
    setlocale(LC_NUMERIC, "C");
    gtk_widget_set_default_direction(GTK_TEXT_DIR_LTR);
}

#else

void KeepNeutralLocale() {}

#endif

#ifdef __WXGTK20__

double TextDpi()
{
    /* -1 until a resolution is set; GTK then renders at 96. */
    const double dpi = gdk_screen_get_resolution(gdk_screen_get_default());
    return dpi > 0 ? dpi : 96.0;
}

#elif defined(__WXMSW__)

double TextDpi()
{
    HDC screen = GetDC(NULL);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(NULL, screen);
    return dpi > 0 ? dpi : 96.0;
}

#else

double TextDpi()
{
    return 96.0;
}

#endif

#ifdef __WXGTK20__

/* The desktop entry's file name without .desktop. */
static const char desktopEntryId[] = "org.ondivox.Ondivox";

void MatchDesktopEntry(wxApp *app)
{
    /* gtk_init has already named the program after argv[0]; a window
     * takes the name and class when it is realized. */
    g_set_prgname(desktopEntryId);
    gdk_set_program_class(desktopEntryId);
#if wxCHECK_VERSION(2, 9, 0)
    /* 3.2 sets the class again from this name at every top-level window. */
    app->SetAppDisplayName(wxString(desktopEntryId, wxConvUTF8));
#else
    wxUnusedVar(app);
#endif
}

#else

void MatchDesktopEntry(wxApp *WXUNUSED(app)) {}

#endif

#ifdef __WXGTK20__

static void NameForScreenReader(GtkWidget *widget, const wxString &name, const wxString &description)
{
    AtkObject *accessible = gtk_widget_get_accessible(widget);
    atk_object_set_name(accessible, name.mb_str(wxConvUTF8));
    atk_object_set_description(accessible, description.mb_str(wxConvUTF8));
}

void NameForScreenReader(wxWindow *control, const wxString &name, const wxString &description)
{
    GtkWidget *widget = control->GetHandle();
    NameForScreenReader(widget, name, description);
    /* A combo box's focus is in its entry, which a reader speaks first. */
    if (GTK_IS_COMBO_BOX(widget) && GTK_IS_ENTRY(gtk_bin_get_child(GTK_BIN(widget)))) {
        NameForScreenReader(gtk_bin_get_child(GTK_BIN(widget)), name, description);
    }
}

/* ATK_LIVE_POLITE, which ATK's headers name only from 2.50 on. */
static const gint kPolitely = 1;

/* A notification that appears: what readers that know no announcement
 * signal speak (Orca 43, Debian 12's, does not handle "announcement"). */
typedef struct {
    AtkObject parent;
} StationNotice;
typedef struct {
    AtkObjectClass parent;
} StationNoticeClass;
G_DEFINE_TYPE(StationNotice, station_notice, ATK_TYPE_OBJECT)

static AtkStateSet *station_notice_ref_state_set(AtkObject *WXUNUSED(notice))
{
    AtkStateSet *states = atk_state_set_new();
    atk_state_set_add_state(states, ATK_STATE_VISIBLE);
    atk_state_set_add_state(states, ATK_STATE_SHOWING);
    return states;
}

static void station_notice_class_init(StationNoticeClass *type)
{
    ATK_OBJECT_CLASS(type)->ref_state_set = station_notice_ref_state_set;
}

static void station_notice_init(StationNotice *WXUNUSED(notice)) {}

/* Not among the window's children: only its appearing is news. */
static void ShowStationNotice(wxWindow *display, const char *text)
{
    static AtkObject *notice = NULL;
    if (notice == NULL) {
        notice = ATK_OBJECT(g_object_new(station_notice_get_type(), NULL));
        atk_object_set_role(notice, ATK_ROLE_NOTIFICATION);
        atk_object_set_parent(notice, gtk_widget_get_accessible(wxGetTopLevelParent(display)->GetHandle()));
    }
    atk_object_set_name(notice, text);
    atk_object_notify_state_change(notice, ATK_STATE_SHOWING, TRUE);
}

void AnnounceChange(wxWindow *display, const wxString &text)
{
    AtkObject *accessible = gtk_widget_get_accessible(display->GetHandle());
    const wxCharBuffer utf8 = text.mb_str(wxConvUTF8);
    if (g_signal_lookup("notification", ATK_TYPE_OBJECT) != 0) {
        g_signal_emit_by_name(accessible, "notification", (const char *)utf8, kPolitely);
        return;
    }
    /* Before ATK 2.50 the readers of the day speak an appearing
     * notification, not the announcement signal; both are sent, for the
     * readers of either kind. */
    if (g_signal_lookup("announcement", ATK_TYPE_OBJECT) != 0) {
        g_signal_emit_by_name(accessible, "announcement", (const char *)utf8);
    }
    ShowStationNotice(display, utf8);
}

#ifdef __WXGTK3__

static void KeepArrowOutOfTab(GtkWidget *widget, gpointer WXUNUSED(data))
{
    if (GTK_IS_TOGGLE_BUTTON(widget)) {
        gtk_widget_set_can_focus(widget, FALSE);
    } else if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(GTK_CONTAINER(widget), KeepArrowOutOfTab, NULL);
    }
}

void KeepOneTabStop(wxWindow *comboBox)
{
    KeepArrowOutOfTab(comboBox->GetHandle(), NULL);
}

#else

/* GTK 2 keeps the arrow out of Tab itself. */
void KeepOneTabStop(wxWindow *WXUNUSED(comboBox)) {}

#endif

int TypedCharacter(const wxKeyEvent &event)
{
    return (int)gdk_keyval_to_unicode(event.GetRawKeyCode());
}

/* The box's widget is made inside the toolkit's modal run: it is named as
 * it maps. */
static gboolean NameBoxByTitle(GSignalInvocationHint *WXUNUSED(hint), guint WXUNUSED(count),
                               const GValue *values, gpointer WXUNUSED(data))
{
    GtkWidget *widget = GTK_WIDGET(g_value_get_object(&values[0]));
    if (GTK_IS_MESSAGE_DIALOG(widget)) {
        const gchar *title = gtk_window_get_title(GTK_WINDOW(widget));
        if (title != NULL) {
            atk_object_set_name(gtk_widget_get_accessible(widget), title);
        }
    }
    return TRUE;
}

static void NameBoxesByTitle()
{
    static bool hooked = false;
    if (!hooked) {
        g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, NameBoxByTitle, NULL, NULL);
        hooked = true;
    }
}

#else

void NameForScreenReader(wxWindow *WXUNUSED(control), const wxString &WXUNUSED(name),
                         const wxString &WXUNUSED(description))
{
}

#ifdef __WXMSW__

void AnnounceChange(wxWindow *display, const wxString &WXUNUSED(text))
{
    NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, (HWND)display->GetHandle(), OBJID_CLIENT, CHILDID_SELF);
}

#else

void AnnounceChange(wxWindow *WXUNUSED(display), const wxString &WXUNUSED(text)) {}

#endif

void KeepOneTabStop(wxWindow *WXUNUSED(comboBox)) {}

int TypedCharacter(const wxKeyEvent &WXUNUSED(event))
{
    return 0;
}

static void NameBoxesByTitle() {}

#endif

#if defined(__WXGTK20__) && !wxCHECK_VERSION(2, 9, 0)

void ShowMessageBox(const wxString &message, const wxString &caption, long style, wxWindow *parent)
{
    /* What wx 2.8's ShowModal does, less its gtk_window_present of the
     * parent: the dialog is GTK's, modal and transient for the parent, and
     * gtk_dialog_run's loop delivers the timer's ticks.  The box's
     * destructor destroys the dialog, as ShowModal does after its run. */
    NameBoxesByTitle();
    wxMessageDialog box(parent, message, caption, style);
    gtk_dialog_run(GTK_DIALOG(box.GetHandle()));
}

#else

void ShowMessageBox(const wxString &message, const wxString &caption, long style, wxWindow *parent)
{
    NameBoxesByTitle();
    wxMessageBox(message, caption, style, parent, -1, -1);
}

#endif

static Rgb ToRgb(const wxColour &colour)
{
    Rgb rgb = {colour.Red(), colour.Green(), colour.Blue()};
    return rgb;
}

void KeepLabelsLegible(wxWindow *window)
{
    const Rgb background = ToRgb(window->GetBackgroundColour());
    for (wxWindowList::compatibility_iterator node = window->GetChildren().GetFirst(); node;
         node = node->GetNext()) {
        /* Asked first and cast after: wxDynamicCast's own static_cast of a
         * window of another class is already undefined behaviour. */
        if (!node->GetData()->IsKindOf(CLASSINFO(wxStaticText))) {
            continue;
        }
        wxStaticText *label = static_cast<wxStaticText *>(node->GetData());
        /* Unset, this is the theme's or the system's colour for labels. */
        if (IsLegible(ToRgb(label->GetForegroundColour()), background)) {
            continue;
        }
        const Rgb strongest = StrongestTextColour(background);
        label->SetForegroundColour(wxColour(strongest.red, strongest.green, strongest.blue));
    }
}

#ifndef __WXGTK20__

/* No session bus: the desktop's media controls are the GTK ports' (mpris.cpp). */
void OfferMediaPlayer(wxWindow *WXUNUSED(frame)) {}

void ShowOnMediaPlayer(const char *WXUNUSED(frequency), const char *WXUNUSED(channel),
                       bool WXUNUSED(reporting))
{
}

void CountVolumeStep(int WXUNUSED(direction)) {}

void WithdrawMediaPlayer() {}

#endif

#ifdef __WXGTK20__

/* The GLib sources watching each descriptor, and whom they tell.  A
 * GIOChannel watch rather than g_unix_fd_add: GLib had it long before
 * the GTK 2 that wx 2.8 runs on. */
struct InputWatch {
    int descriptor;
    guint source;
};
static InputWatch inputWatches[kWatchedInputMax];
static int inputWatchCount = 0;
static void (*inputTurn)(void *) = NULL;
static void *inputContext = NULL;

static gboolean RunInputTurn(GIOChannel *WXUNUSED(channel), GIOCondition WXUNUSED(condition),
                             gpointer WXUNUSED(data))
{
    if (inputTurn != NULL) {
        inputTurn(inputContext);
    }
    /* The turn gives the set again, which keeps or removes this source. */
    return TRUE;
}

static bool Listed(int descriptor, const int *descriptors, int count)
{
    return std::find(descriptors, descriptors + count, descriptor) != descriptors + count;
}

static bool Watched(int descriptor)
{
    for (int i = 0; i < inputWatchCount; i++) {
        if (inputWatches[i].descriptor == descriptor) {
            return true;
        }
    }
    return false;
}

void WatchForInput(const int *descriptors, int count, void (*turn)(void *context), void *context)
{
    inputTurn = turn;
    inputContext = context;
    int kept = 0;
    for (int i = 0; i < inputWatchCount; i++) {
        if (Listed(inputWatches[i].descriptor, descriptors, count)) {
            inputWatches[kept++] = inputWatches[i];
        } else {
            g_source_remove(inputWatches[i].source);
        }
    }
    inputWatchCount = kept;
    for (int i = 0; i < count && inputWatchCount < kWatchedInputMax; i++) {
        if (Watched(descriptors[i])) {
            continue;
        }
        /* NVAL too: a descriptor closed before the next set is given would
         * otherwise wake the loop at once, for ever, without a turn. */
        GIOChannel *channel = g_io_channel_unix_new(descriptors[i]);
        InputWatch &watch = inputWatches[inputWatchCount++];
        watch.descriptor = descriptors[i];
        watch.source = g_io_add_watch(channel, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR | G_IO_NVAL),
                                      RunInputTurn, NULL);
        g_io_channel_unref(channel);
    }
}

#else

/* wxMSW 2.8's loop waits for window messages only: a named pipe's handle
 * cannot wake it without overlapped reads waited on by a loop of our own
 * or another thread, and the window keeps to the toolkit's one thread.
 * The poll's tick serves the clients. */
void WatchForInput(const int *WXUNUSED(descriptors), int WXUNUSED(count), void (*WXUNUSED(turn))(void *),
                   void *WXUNUSED(context))
{
}

#endif

#ifdef __WXMSW__

void LetReturnReach(wxWindow *WXUNUSED(comboBox)) {}

bool IsReturnMove(const wxNavigationKeyEvent &event)
{
    /* Tab and Ctrl+Tab say so; the arrows stay in an entry, which wants
     * them, and Return is the only forward move left. */
    return !event.IsFromTab() && !event.IsWindowChange() && event.GetDirection();
}

#else

void LetReturnReach(wxWindow *comboBox)
{
    comboBox->SetWindowStyleFlag(comboBox->GetWindowStyleFlag() | wxTE_PROCESS_ENTER);
}

bool IsReturnMove(const wxNavigationKeyEvent &WXUNUSED(event))
{
    return false;
}

#endif
