/*
 * toolkit.cpp -- see toolkit.h.
 */
#include "toolkit.h"

#include <wx/wx.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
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

#ifdef __WXGTK__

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

void MatchDesktopEntry(wxApp *WXUNUSED(app))
{
}

#endif
