/*
 * Follows the desktop portal's color-scheme setting by subscribing to its SettingChanged signal
 * and then reading the current value asynchronously. Both the read reply and each change end in
 * apply, which unwraps the value to a uint32 and sets GTK's prefer-dark flag from it. The
 * subscription is made before the read, so a change made while the Read is on its way still
 * arrives as a signal.
 */
#include "src/shell/color_scheme.hpp"

#include <gtk/gtk.h>

#include "core/glib_ptr.hpp"

namespace halvern {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";
constexpr guint32 kPreferDark = 1;

// The portal wraps the value in one or two variants depending on its version.
void apply(GVariant* value) {
  // Its own reference lets the loop replace inner with each unwrapped child without releasing the
  // caller's value; a v holding a v holding a u is unwrapped twice.
  VariantPtr inner(g_variant_ref(value));
  while (inner && g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_VARIANT)) {
    inner.reset(g_variant_get_variant(inner.get()));
  }
  if (!inner || !g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_UINT32)) return;
  // Any uint32 other than kPreferDark turns the dark preference off.
  const gboolean dark = g_variant_get_uint32(inner.get()) == kPreferDark;
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
}

void on_read(GObject* source, GAsyncResult* result, gpointer) {
  // A failed call (no portal, or no reply within the 2000 ms timeout) gives null, and GTK's
  // setting stays as it was.
  VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
  if (!reply) return;
  VariantPtr value(g_variant_get_child_value(reply.get(), 0));
  apply(value.get());
}

void on_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                gpointer) {
  const gchar* name_space = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  // The type is checked first because the format below must match it; "&s" borrows the strings
  // from parameters, while "v" returns a new reference that owned releases.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
  VariantPtr owned(value);
  if (g_strcmp0(name_space, kNamespace) == 0 && g_strcmp0(key, kKey) == 0) apply(owned.get());
}

}  // namespace

void follow_desktop_color_scheme() {
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return;
  // The subscription lives as long as the connection, which the process keeps.
  g_dbus_connection_signal_subscribe(bus.get(), kPortal, kSettings, "SettingChanged", kPortalPath, kNamespace,
                                     G_DBUS_SIGNAL_FLAGS_NONE, on_changed, nullptr, nullptr);
  g_dbus_connection_call(bus.get(), kPortal, kPortalPath, kSettings, "Read", g_variant_new("(ss)", kNamespace, kKey),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, on_read, nullptr);
}

}  // namespace halvern
