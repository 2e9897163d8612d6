// The AppIndicator library, loaded at run time: without it the program runs without a tray.
#include <dlfcn.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <string>

#include "core/glib_ptr.hpp"
#include "src/tray/tray.hpp"

namespace halvern {

namespace {

// The few entry points used, with the library's C signatures.
struct AppIndicatorApi {
  using New = void* (*)(const char* id, const char* icon_name, int category);
  using SetStatus = void (*)(void* indicator, int status);
  using SetMenu = void (*)(void* indicator, GtkMenu* menu);
  using SetTitle = void (*)(void* indicator, const char* title);
  using SetIconFull = void (*)(void* indicator, const char* icon_name, const char* description);

  // The handle from dlopen; the function pointers below are resolved from it.
  void* library = nullptr;
  New make = nullptr;
  SetStatus set_status = nullptr;
  SetMenu set_menu = nullptr;
  SetTitle set_title = nullptr;
  SetIconFull set_icon_full = nullptr;
};

// Passed to the library as its int category and status arguments.
constexpr int kCategoryApplicationStatus = 0;
constexpr int kStatusActive = 1;

template <class Fn>
Fn symbol(void* library, const char* name) {
  return reinterpret_cast<Fn>(dlsym(library, name));
}

Result<AppIndicatorApi> load_api() {
  AppIndicatorApi api;
  // The Ayatana library is tried first and the other only when it cannot be opened; RTLD_LOCAL
  // keeps their symbols out of the global namespace.
  for (const char* name : {"libayatana-appindicator3.so.1", "libappindicator3.so.1"}) {
    api.library = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
    if (api.library) break;
  }
  if (!api.library) return CoreError::io("no AppIndicator library (libayatana-appindicator3 or libappindicator3)");
  api.make = symbol<AppIndicatorApi::New>(api.library, "app_indicator_new");
  api.set_status = symbol<AppIndicatorApi::SetStatus>(api.library, "app_indicator_set_status");
  api.set_menu = symbol<AppIndicatorApi::SetMenu>(api.library, "app_indicator_set_menu");
  api.set_title = symbol<AppIndicatorApi::SetTitle>(api.library, "app_indicator_set_title");
  api.set_icon_full = symbol<AppIndicatorApi::SetIconFull>(api.library, "app_indicator_set_icon_full");
  // Only set_title may be missing; create checks it before its one use.
  if (!api.make || !api.set_status || !api.set_menu || !api.set_icon_full) {
    return CoreError::io("the AppIndicator library lacks app_indicator_new or its setters");
  }
  return api;
}

// AppIndicator takes icons by name or file path: the pixels go to a PNG in the runtime dir.
std::string write_icon(const std::vector<unsigned char>& rgba) {
  // Anything but exactly 4096 bytes gives no file, and create then falls back to a named icon.
  if (rgba.size() != 32 * 32 * 4) return {};
  const auto dir = std::filesystem::path(g_get_user_runtime_dir()) / "service-halvern";
  std::error_code error;
  // A failure to create the directory is not reported here; the save below then fails and no file
  // is returned.
  std::filesystem::create_directories(dir, error);
  const auto file = dir / "tray-icon.png";
  // gdk_pixbuf_new_from_data uses the bytes of `rgba` without copying them, so the vector must
  // outlive the image; here both end with this function.
  GObjectPtr<GdkPixbuf> image(gdk_pixbuf_new_from_data(rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4,
                                                       nullptr, nullptr));
  if (!image || !gdk_pixbuf_save(image.get(), file.c_str(), "png", nullptr, nullptr)) return {};
  return file.string();
}

class AppIndicatorTray final : public TrayIndicator {
 public:
  explicit AppIndicatorTray(AppIndicatorApi api) : api_(api) {}
  ~AppIndicatorTray() override {
    if (indicator_) g_object_unref(indicator_);
  }

  Status create(std::string_view id, std::string_view tooltip, const std::vector<unsigned char>& icon_rgba,
                const TrayMenu& menu, ActivateHandler on_activate) override {
    // The handler is stored first because set_menu, called at the end, connects menu items that
    // call it.
    on_activate_ = std::move(on_activate);
    const std::string icon = write_icon(icon_rgba);
    // The indicator gets the PNG's path or, without one, the stock name
    // "application-x-executable".
    indicator_ = api_.make(std::string(id).c_str(), icon.empty() ? "application-x-executable" : icon.c_str(),
                           kCategoryApplicationStatus);
    if (!indicator_) return CoreError::io("app_indicator_new failed");
    if (api_.set_title) api_.set_title(indicator_, std::string(tooltip).c_str());
    if (!icon.empty()) api_.set_icon_full(indicator_, icon.c_str(), std::string(tooltip).c_str());
    api_.set_status(indicator_, kStatusActive);
    return set_menu(menu);
  }

  Status set_menu(const TrayMenu& menu) override {
    if (!indicator_) return CoreError::io("the tray icon does not exist");
    // Each call builds a fresh GtkMenu from `menu`.
    GtkWidget* widget = gtk_menu_new();
    for (const auto& entry : menu.entries) {
      GtkWidget* item = entry.separator ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(entry.label.c_str());
      if (!entry.separator) {
        // Each item owns a heap copy of its entry, deleted when the item is destroyed, so the
        // handler gets an entry that outlives `menu`.
        g_object_set_data_full(G_OBJECT(item), "halvern-entry", new TrayMenuEntry(entry),
                               [](gpointer data) { delete static_cast<TrayMenuEntry*>(data); });
        // The signal carries `this`, so the tray must outlive its menu items.
        g_signal_connect(item, "activate", G_CALLBACK(on_item_activated), this);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(widget), item);
    }
    gtk_widget_show_all(widget);
    // The indicator takes its own reference; the floating one is ours to drop.
    g_object_ref_sink(widget);
    api_.set_menu(indicator_, GTK_MENU(widget));
    g_object_unref(widget);
    return {};
  }

 private:
  static void on_item_activated(GtkMenuItem* item, gpointer user_data) {
    auto* self = static_cast<AppIndicatorTray*>(user_data);
    const auto* entry = static_cast<const TrayMenuEntry*>(g_object_get_data(G_OBJECT(item), "halvern-entry"));
    // Does nothing when no handler was given.
    if (entry && self->on_activate_) self->on_activate_(*entry);
  }

  AppIndicatorApi api_;
  void* indicator_ = nullptr;
  ActivateHandler on_activate_;
};

}  // namespace

Result<std::unique_ptr<TrayIndicator>> load_appindicator() {
  auto api = load_api();
  if (!api) return api.error();
  // The resolved API is copied into the tray, which calls through its pointers for its whole life.
  return std::unique_ptr<TrayIndicator>(std::make_unique<AppIndicatorTray>(api.value()));
}

}  // namespace halvern
