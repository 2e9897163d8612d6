#pragma once
// The tray icon "main": its menu built from the configuration, the menu handler, the refresh
// after a save, and the facility that shows it (AppIndicator, or a fake one in tests).

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace halvern {

class Application;
struct AppConfig;

struct TrayMenuEntry {
  std::string id;     // empty for a separator
  std::string label;  // empty for a separator
  bool separator = false;
  // A stack item's stack is named by its id and by how many stacks before it share that id:
  // two stacks may have the same id, and so the same item ids.
  std::size_t same_id_before = 0;
};

struct TrayMenu {
  std::vector<TrayMenuEntry> entries;
};

// The tray facility: one indicator icon with a menu of plain items.
class TrayIndicator {
 public:
  using ActivateHandler = std::function<void(const TrayMenuEntry& entry)>;
  virtual ~TrayIndicator() = default;
  // Shows the icon; `on_activate` gets every activated entry, on the main thread.
  virtual Status create(std::string_view id, std::string_view tooltip,
                        const std::vector<unsigned char>& icon_rgba, const TrayMenu& menu,
                        ActivateHandler on_activate) = 0;
  // Replaces the menu of the created icon.
  virtual Status set_menu(const TrayMenu& menu) = 0;
};

// The AppIndicator library loaded at run time (ayatana, else the older one); an error when
// neither can be loaded.
Result<std::unique_ptr<TrayIndicator>> load_appindicator();

// What a stack item asks for: the id is cut at ':' into at most three pieces and the third is
// the stack id, further colons included; nothing for ids that are not stack items.
struct TrayStackRequest {
  std::string stack_id;
  bool start = true;  // start, else stop
};
std::optional<TrayStackRequest> parse_tray_stack_item(std::string_view id);

// The menu for a configuration: show, separator, a start and a stop item per stack, a
// separator when there are stacks, quit. English only for the language "en".
TrayMenu tray_menu_for(const AppConfig& config);
// The menu from a copy of the current configuration, taken under the configuration lock.
TrayMenu build_tray_menu(Application& app);
// The menu handler: "show", "quit", "stack:start:<id>", "stack:stop:<id>"; others are ignored.
void on_tray_menu_event(Application& app, const TrayMenuEntry& entry);
// Puts a menu built from the current configuration on the tray, when there is one. Main thread;
// called after a successful save of the configuration.
void refresh_tray_menu(Application& app);
// Setup's tray step: creates the icon "main" with its menu and keeps it in `app`.
Status create_tray(Application& app);

}  // namespace halvern
