/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * mpris.cpp -- see mpris.h.  Built on the GTK ports only, whose main loop
 * is GLib's: the bus's calls arrive there, on the window's thread.
 */
#include "mpris.h"

#include "frame.h"
#include "protocol.h"

#include <gio/gio.h>
#include <glib/gstdio.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

static const char kObjectPath[] = "/org/mpris/MediaPlayer2";
static const char kRootInterface[] = "org.mpris.MediaPlayer2";
static const char kPlayerInterface[] = "org.mpris.MediaPlayer2.Player";
static const char kNoTrack[] = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
static const char kTrackPrefix[] = "/org/ondivox/Ondivox/channel/";
/* The desktop entry's file name without .desktop. */
static const char kDesktopEntry[] = "org.ondivox.Ondivox";

/* The receiver tells its volume to no one: the level is counted from the
 * steps sent, from the middle, where either way is open. */
enum { kVolumeSteps = 20, kVolumeStart = 10 };

static const char kIntrospection[] =
    "<node>"
    " <interface name='org.mpris.MediaPlayer2'>"
    "  <method name='Raise'/>"
    "  <method name='Quit'/>"
    "  <property name='CanQuit' type='b' access='read'/>"
    "  <property name='CanRaise' type='b' access='read'/>"
    "  <property name='HasTrackList' type='b' access='read'/>"
    "  <property name='Identity' type='s' access='read'/>"
    "  <property name='DesktopEntry' type='s' access='read'/>"
    "  <property name='SupportedUriSchemes' type='as' access='read'/>"
    "  <property name='SupportedMimeTypes' type='as' access='read'/>"
    " </interface>"
    " <interface name='org.mpris.MediaPlayer2.Player'>"
    "  <method name='Next'/>"
    "  <method name='Previous'/>"
    "  <method name='Pause'/>"
    "  <method name='PlayPause'/>"
    "  <method name='Stop'/>"
    "  <method name='Play'/>"
    "  <method name='Seek'><arg name='Offset' type='x' direction='in'/></method>"
    "  <method name='SetPosition'>"
    "   <arg name='TrackId' type='o' direction='in'/><arg name='Position' type='x' direction='in'/>"
    "  </method>"
    "  <method name='OpenUri'><arg name='Uri' type='s' direction='in'/></method>"
    "  <signal name='Seeked'><arg name='Position' type='x'/></signal>"
    "  <property name='PlaybackStatus' type='s' access='read'/>"
    "  <property name='Rate' type='d' access='readwrite'/>"
    "  <property name='Metadata' type='a{sv}' access='read'/>"
    "  <property name='Volume' type='d' access='readwrite'/>"
    "  <property name='Position' type='x' access='read'/>"
    "  <property name='MinimumRate' type='d' access='read'/>"
    "  <property name='MaximumRate' type='d' access='read'/>"
    "  <property name='CanGoNext' type='b' access='read'/>"
    "  <property name='CanGoPrevious' type='b' access='read'/>"
    "  <property name='CanPlay' type='b' access='read'/>"
    "  <property name='CanPause' type='b' access='read'/>"
    "  <property name='CanSeek' type='b' access='read'/>"
    "  <property name='CanControl' type='b' access='read'/>"
    " </interface>"
    "</node>";

/* What the player shows: the displays and the port, as last told. */
struct Shown {
    char frequency[kTextSize];
    char channel[kTextSize];
    bool portOpen;
    bool playing;
    int volume; // in steps, 0..kVolumeSteps
};

static wxWindow *playerFrame = NULL;
static guint nameOwner = 0;
static bool nameHeld = false;
static GDBusConnection *bus = NULL;
static GDBusNodeInfo *introspection = NULL;
static guint registrations[2] = {0, 0};
static Shown shown = {"", "", false, false, kVolumeStart};

/* A method the player's interfaces have, and the button it presses (0:
 * none, as the interface defines for what the receiver cannot do). */
struct Method {
    const char *interfaceName;
    const char *name;
    int button;
};

static const Method methods[] = {
    {kRootInterface, "Quit", wxID_EXIT},
    {kRootInterface, "Raise", 0},
    {kPlayerInterface, "Next", kChannelUpId},
    {kPlayerInterface, "Previous", kChannelDownId},
    {kPlayerInterface, "Pause", 0},
    {kPlayerInterface, "PlayPause", 0},
    {kPlayerInterface, "Stop", 0},
    {kPlayerInterface, "Play", 0},
    {kPlayerInterface, "Seek", 0},
    {kPlayerInterface, "SetPosition", 0},
    {kPlayerInterface, "OpenUri", 0},
};

/* As a key press does (frame.cpp): the button's own handler. */
static void Press(int id)
{
    wxWindow *button = playerFrame == NULL ? NULL : playerFrame->FindWindow(id);
    if (button == NULL) {
        return;
    }
    wxCommandEvent click(wxEVT_COMMAND_BUTTON_CLICKED, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

/* A track id per channel as the channel display shows it: its digits,
 * anything else (a sign) as "_", which an object path allows. */
static void FormatTrackId(char *out, size_t size)
{
    if (!shown.playing || strcmp(shown.channel, "--") == 0 || shown.channel[0] == '\0') {
        g_strlcpy(out, kNoTrack, size);
        return;
    }
    size_t used = g_strlcpy(out, kTrackPrefix, size);
    for (const char *c = shown.channel; *c != '\0' && used + 1 < size; c++, used++) {
        out[used] = g_ascii_isdigit(*c) ? *c : '_';
    }
    out[used < size ? used : size - 1] = '\0';
}

static GVariant *Metadata()
{
    char trackId[sizeof kTrackPrefix + kTextSize];
    FormatTrackId(trackId, sizeof trackId);
    char title[kTextSize + 8];
    g_snprintf(title, sizeof title, shown.playing ? "%s MHz" : "%s", shown.frequency);
    GVariantBuilder metadata;
    g_variant_builder_init(&metadata, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&metadata, "{sv}", "mpris:trackid", g_variant_new_object_path(trackId));
    g_variant_builder_add(&metadata, "{sv}", "xesam:title", g_variant_new_string(title));
    if (strcmp(trackId, kNoTrack) != 0) {
        /* The artist's line is the one the shells show under the title. */
        char channel[kTextSize + 8];
        g_snprintf(channel, sizeof channel, "Canal %s", shown.channel);
        const gchar *artists[] = {channel, NULL};
        g_variant_builder_add(&metadata, "{sv}", "xesam:artist", g_variant_new_strv(artists, -1));
    }
    return g_variant_builder_end(&metadata);
}

static GVariant *RootProperty(const gchar *name)
{
    static const gchar *const none[] = {NULL};
    if (strcmp(name, "CanQuit") == 0) {
        return g_variant_new_boolean(TRUE);
    }
    if (strcmp(name, "CanRaise") == 0 || strcmp(name, "HasTrackList") == 0) {
        return g_variant_new_boolean(FALSE);
    }
    if (strcmp(name, "Identity") == 0) {
        return g_variant_new_string("Ondivox");
    }
    if (strcmp(name, "DesktopEntry") == 0) {
        return g_variant_new_string(kDesktopEntry);
    }
    if (strcmp(name, "SupportedUriSchemes") == 0 || strcmp(name, "SupportedMimeTypes") == 0) {
        return g_variant_new_strv(none, -1);
    }
    return NULL;
}

static GVariant *PlayerProperty(const gchar *name)
{
    if (strcmp(name, "PlaybackStatus") == 0) {
        return g_variant_new_string(shown.playing ? "Playing" : "Stopped");
    }
    if (strcmp(name, "Metadata") == 0) {
        return Metadata();
    }
    if (strcmp(name, "Volume") == 0) {
        return g_variant_new_double((double)shown.volume / kVolumeSteps);
    }
    if (strcmp(name, "Rate") == 0 || strcmp(name, "MinimumRate") == 0 || strcmp(name, "MaximumRate") == 0) {
        return g_variant_new_double(1.0);
    }
    if (strcmp(name, "Position") == 0) {
        return g_variant_new_int64(0);
    }
    if (strcmp(name, "CanGoNext") == 0 || strcmp(name, "CanGoPrevious") == 0) {
        return g_variant_new_boolean(shown.portOpen);
    }
    if (strcmp(name, "CanControl") == 0) {
        return g_variant_new_boolean(TRUE);
    }
    /* The interface ties CanPlay to a current track, which the tuned
     * station is while it plays; Play then has no effect, as on any
     * player already playing. */
    if (strcmp(name, "CanPlay") == 0) {
        return g_variant_new_boolean(shown.playing);
    }
    if (strcmp(name, "CanPause") == 0 || strcmp(name, "CanSeek") == 0) {
        return g_variant_new_boolean(FALSE);
    }
    return NULL;
}

static GVariant *GetProperty(GDBusConnection *, const gchar *, const gchar *, const gchar *interfaceName,
                             const gchar *name, GError **error, gpointer)
{
    GVariant *value = strcmp(interfaceName, kRootInterface) == 0 ? RootProperty(name) : PlayerProperty(name);
    if (value == NULL) {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", name);
    }
    return value;
}

/* Tells the clients of the player's properties that changed. */
static void AnnounceChanged(const char *const *names, int count)
{
    if (bus == NULL || count == 0) {
        return;
    }
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    for (int i = 0; i < count; i++) {
        g_variant_builder_add(&changed, "{sv}", names[i], PlayerProperty(names[i]));
    }
    g_dbus_connection_emit_signal(bus, NULL, kObjectPath, "org.freedesktop.DBus.Properties",
                                  "PropertiesChanged",
                                  g_variant_new("(sa{sv}as)", kPlayerInterface, &changed, NULL), NULL);
}

/* A write of Volume above the level sends one step up, below it one step
 * down: the receiver has steps only, and a slider's drag or a widget's
 * scroll comes as one write a notch.  The level moves as the step is
 * counted (CountVolumeStep). */
static gboolean SetProperty(GDBusConnection *, const gchar *, const gchar *, const gchar *interfaceName,
                            const gchar *name, GVariant *value, GError **, gpointer)
{
    if (strcmp(interfaceName, kPlayerInterface) == 0 && strcmp(name, "Volume") == 0) {
        const double wanted = g_variant_get_double(value);
        const double level = (double)shown.volume / kVolumeSteps;
        if (wanted > level) {
            Press(kVolumeUpId);
        } else if (wanted < level) {
            Press(kVolumeDownId);
        }
    }
    /* Rate: the receiver plays at one rate only. */
    return TRUE;
}

static void CallMethod(GDBusConnection *, const gchar *, const gchar *, const gchar *interfaceName,
                       const gchar *name, GVariant *, GDBusMethodInvocation *invocation, gpointer)
{
    /* Answered first: Quit ends the program. */
    g_dbus_method_invocation_return_value(invocation, NULL);
    for (const Method &method : methods) {
        if (strcmp(method.interfaceName, interfaceName) == 0 && strcmp(method.name, name) == 0) {
            if (method.button != 0) {
                Press(method.button);
            }
            return;
        }
    }
}

static const GDBusInterfaceVTable vtable = {CallMethod, GetProperty, SetProperty, {NULL}};

static void BusAcquired(GDBusConnection *connection, const gchar *, gpointer)
{
    /* GIO's shared connection would end the program with the bus. */
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    /* Ours to hold: the name's owner lets go of it when the bus goes. */
    bus = G_DBUS_CONNECTION(g_object_ref(connection));
    for (int i = 0; i < 2; i++) {
        registrations[i] = g_dbus_connection_register_object(
            connection, kObjectPath, introspection->interfaces[i], &vtable, NULL, NULL, NULL);
    }
}

static void NameAcquired(GDBusConnection *, const gchar *, gpointer)
{
    nameHeld = true;
}

static void NameLost(GDBusConnection *connection, const gchar *name, gpointer)
{
    /* No bus, or the bus went: the window goes on without. */
    if (connection == NULL || nameHeld) {
        nameHeld = false;
        return;
    }
    /* Another window has the plain name. */
    if (strcmp(name, ONDIVOX_MPRIS_NAME) == 0) {
        char instance[sizeof ONDIVOX_MPRIS_NAME + 32];
        g_snprintf(instance, sizeof instance, "%s.instance%ld", ONDIVOX_MPRIS_NAME, (long)getpid());
        g_bus_unown_name(nameOwner);
        nameOwner = g_bus_own_name_on_connection(connection, instance, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                                 NameAcquired, NameLost, NULL, NULL);
    }
}

/* Where GIO finds the session bus without starting one: the address the
 * session sets, or the user's bus socket.  Its last resort, dbus-launch
 * on the X display, would block the window and start a bus daemon. */
static bool SessionBusSet()
{
    const gchar *address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != NULL && address[0] != '\0') {
        return true;
    }
    gchar *socket = g_build_filename(g_get_user_runtime_dir(), "bus", NULL);
    GStatBuf status;
    const bool found = g_stat(socket, &status) == 0 && S_ISSOCK(status.st_mode);
    g_free(socket);
    return found;
}

void OfferMediaPlayer(wxWindow *frame)
{
    playerFrame = frame;
    if (!SessionBusSet()) {
        return;
    }
    introspection = g_dbus_node_info_new_for_xml(kIntrospection, NULL);
    nameOwner = g_bus_own_name(G_BUS_TYPE_SESSION, ONDIVOX_MPRIS_NAME, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                               BusAcquired, NameAcquired, NameLost, NULL, NULL);
}

void ShowOnMediaPlayer(const char *frequency, const char *channel, bool reporting)
{
    const bool portOpen = portok != 0;
    const bool playing = portOpen && reporting;
    const char *changed[5];
    int count = 0;
    if (strcmp(frequency, shown.frequency) != 0 || strcmp(channel, shown.channel) != 0 ||
        playing != shown.playing) {
        changed[count++] = "Metadata";
    }
    if (playing != shown.playing) {
        changed[count++] = "PlaybackStatus";
        changed[count++] = "CanPlay";
    }
    g_strlcpy(shown.frequency, frequency, sizeof shown.frequency);
    g_strlcpy(shown.channel, channel, sizeof shown.channel);
    shown.playing = playing;
    if (portOpen != shown.portOpen) {
        shown.portOpen = portOpen;
        changed[count++] = "CanGoNext";
        changed[count++] = "CanGoPrevious";
    }
    AnnounceChanged(changed, count);
}

void CountVolumeStep(int direction)
{
    if (portok == 0) {
        return;
    }
    const int level = CLAMP(shown.volume + direction, 0, (int)kVolumeSteps);
    if (level != shown.volume) {
        shown.volume = level;
        static const char *const volume[] = {"Volume"};
        AnnounceChanged(volume, 1);
    }
}

void WithdrawMediaPlayer()
{
    playerFrame = NULL;
    for (guint &registration : registrations) {
        if (registration != 0) {
            g_dbus_connection_unregister_object(bus, registration);
            registration = 0;
        }
    }
    if (nameOwner != 0) {
        g_bus_unown_name(nameOwner);
        nameOwner = 0;
    }
    if (bus != NULL) {
        g_object_unref(bus);
        bus = NULL;
    }
}
