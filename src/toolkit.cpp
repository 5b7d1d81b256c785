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

#else

void UseCompactEntry(wxWindow *WXUNUSED(control))
{
}

#endif
