/*
 * toolkit.cpp -- see toolkit.h.
 */
#include "toolkit.h"

#include <wx/wx.h>

#ifdef __WXGTK3__

#include <gtk/gtk.h>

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
                                        "entry { padding: 0 2px; min-height: 0; }"
                                        " button { padding: 0 2px; min-height: 0; min-width: 0; }",
                                        -1, NULL);
    }
    ApplyCompactStyle(control->GetHandle(), provider);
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

void UseCompactEntry(wxWindow *control)
{
    HWND window = (HWND)control->GetHandle();
    TrimMargins(window);
    for (HWND child = GetWindow(window, GW_CHILD); child != NULL; child = GetWindow(child, GW_HWNDNEXT)) {
        TrimMargins(child);
    }
}

#else

void UseCompactEntry(wxWindow *WXUNUSED(control))
{
}

#endif
