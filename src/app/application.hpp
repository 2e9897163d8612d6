#pragma once
// The running application: the runtime, the registered AppState, the main window with its
// page, the tray, events to the page and the exit. One per process, built by `run`.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "core/runtime/runtime.hpp"
#include "core/stacks/stack_host.hpp"
#include "src/shell/command_call.hpp"
#include "src/shell/window_context.hpp"

namespace halvern {

struct AppState;
class TrayIndicator;
class MainWindow;

// A window event handed to the window-event hook (main thread).
struct WindowEvent {
  std::string_view label;        // "main"
  bool close_requested = false;  // the only kind the program acts on
  bool close_prevented = false;  // set by the hook to keep the window
};

struct AppOptions {
  std::vector<std::string> args;                       // the command line, argument 0 first
  std::string identifier = "dev.halvern.ServiceHalvern";  // reverse-domain application id
  bool automation = false;                             // WebDriver may drive the window
  std::vector<int> end_signals;                        // answered by the event loop (see end_signals.hpp)
  std::string dev_url;                                 // non-empty: load the page from here
  // Makes the tray facility; empty means the AppIndicator library (an error when it is missing).
  std::function<Result<std::unique_ptr<TrayIndicator>>()> tray_factory;
};

class Application final : public StackHost {
 public:
  using SetupHook = std::function<void(Application&)>;
  // Returns whether the call was handled; an unhandled call is rejected "Command {} not found".
  using CommandHook = std::function<bool(Application&, std::shared_ptr<CommandCall>)>;
  using WindowEventHook = std::function<void(Application&, WindowEvent&)>;
  using SecondInstanceHook =
      std::function<void(Application&, std::vector<std::string> args, std::string cwd)>;
  // Asked once, after the single-instance check and before the window is created: the saved
  // theme setting, in which the page paints its first frame and makes its first render.
  using PageThemeHook = std::function<std::string(Application&)>;

  explicit Application(AppOptions options);
  ~Application() override;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Installed by `run` before `start`.
  void set_setup_hook(SetupHook hook);
  void set_command_hook(CommandHook hook);
  void set_window_event_hook(WindowEventHook hook);
  void set_second_instance_hook(SecondInstanceHook hook);
  void set_page_theme_hook(PageThemeHook hook);

  // Runs the shell on the main thread: single instance (a second launch returns 0 here, before
  // any display is needed), GTK on the display, the page theme hook, the hidden window "main"
  // with its restored geometry, the setup hook, then the event loop until `exit` or one of the
  // options' end signals (status 128 + the signal; `end_signal` says which, for the caller to end
  // by it). Returns the exit status, or the description of a failed start.
  Result<int> start(WindowContext context);

  const AppOptions& options() const;
  const std::vector<std::string>& args() const;
  Runtime& runtime();

  // The application state: registered once by setup; reading it before is a programming
  // error that stops the program.
  void manage(std::shared_ptr<AppState> state);
  AppState& state();
  bool has_state() const;

  // Sends an event to the page of the window "main"; a stack run's result is kept until the page
  // listens to it (see MainWindow::hand_over). Any thread.
  void emit_event(std::string_view name, const Json& payload) override;
  // The theme setting a page of the window starts in: the page theme hook's answer, then each
  // saved one, so that the page loaded again (a reload, a new web process) starts in the theme
  // it shows. Main thread.
  void set_page_theme(std::string theme);
  const std::string& page_theme() const;
  // Unminimize, show, focus the window "main", in that order. Any thread.
  void show_main_window();
  // Hides the window "main". Any thread.
  void hide_main_window();
  // Ends the event loop; `start` returns `status`. Any thread.
  void exit(int status);
  // The status `exit` was asked for, once it was carried out.
  std::optional<int> requested_exit() const;
  // Writes the window's geometry to the geometry file when its place is known and differs from
  // what the file was last given; the shown window's changes are written this way once they
  // have settled for a second (main thread).
  void save_main_window_geometry();
  // Remembers the geometry and ends the event loop with 128 + `signal` (main thread).
  void end_on_signal(int signal);
  // The signal that ended the event loop, if one did.
  std::optional<int> end_signal() const;

  // A new tray facility from the options.
  Result<std::unique_ptr<TrayIndicator>> make_tray_indicator();
  // The tray icon "main", kept once setup created it; null when there is no tray.
  void set_tray(std::unique_ptr<TrayIndicator> tray);
  TrayIndicator* tray();
  // The default window icon: 32 x 32 RGBA pixels (4096 bytes).
  const std::vector<unsigned char>& icon_rgba() const;

  // Stack host: a copy of the stack at that place, under the configuration lock.
  std::optional<Stack> find_stack(const StackPlace& place) override;
  const std::optional<SystemdClient>& systemd_client() override;

  // The user configuration directory joined with the identifier (window state lives here).
  std::filesystem::path app_config_dir() const;
  // Whether the window "main" is shown now (main thread).
  bool main_window_visible() const;
  // The window "main" once `start` created it (main thread).
  MainWindow* main_window();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace halvern
