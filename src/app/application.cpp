#include "src/app/application.hpp"

#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <utility>

#include "src/app/end_signals.hpp"
#include "src/shell/autostart.hpp"
#include "src/shell/bridge.hpp"
#include "src/shell/color_scheme.hpp"
#include "src/shell/debounced_call.hpp"
#include "src/shell/main_window.hpp"
#include "src/shell/permissions.hpp"
#include "src/shell/single_instance.hpp"
#include "src/shell/window_state.hpp"
#include "src/state.hpp"
#include "src/tray/tray.hpp"

namespace halvern {

struct Application::Impl {
  AppOptions options;
  Runtime runtime;
  std::shared_ptr<AppState> state;
  SetupHook setup;
  CommandHook command;
  WindowEventHook window_event;
  SecondInstanceHook second_instance;
  PageThemeHook page_theme_hook;
  std::string page_theme;
  WindowContext context;
  std::unique_ptr<SingleInstance> single_instance;
  std::unique_ptr<MainWindow> window;
  std::optional<DebouncedCall> geometry_save;  // the write after the window's last change
  std::optional<WindowGeometry> saved_geometry;  // what the geometry file holds for "main"
  std::unique_ptr<TrayIndicator> tray;
  std::vector<std::string> gtk_args;  // GTK may keep pointers into the arguments it was given
  std::optional<int> end_signal;
  int exit_status = 0;
  bool running = false;
  bool exit_requested = false;
  // Work posted to the main thread checks this before touching the application.
  std::shared_ptr<Application*> alive;
};

namespace {

// How long the shown window's geometry must stay still before it is written. A session that
// loses its display ends inside the toolkit, where nothing can be saved any more: it loses at
// most this much of the last moves. A drag, made of many changes, is written once.
constexpr std::chrono::milliseconds kGeometrySettleTime{1000};

// The result of a stack run started from the tray or at launch may come before the page listens
// (a unit that fails at once): it is kept for the page. A change of the services need not be: the
// page lists them when it starts.
bool kept_until_taken(std::string_view event) { return event == "stack-finished"; }

// Runs `fn` on the main thread if the application still exists then.
void on_main(const std::shared_ptr<Application*>& alive, std::function<void(Application&)> fn) {
  post_to_main([weak = std::weak_ptr<Application*>(alive), fn = std::move(fn)] {
    if (auto app = weak.lock()) fn(**app);
  });
}

AutostartEntry autostart_entry(const WindowContext& context) {
  return {context.executable_name, current_executable(), user_home_dir()};
}

// The launch-at-login commands belong to the shell; their failures reach the page as text.
void answer_autostart(const WindowContext& context, CommandCall& call) {
  const AutostartEntry entry = autostart_entry(context);
  if (call.command() == kAutostartIsEnabled) {
    call.resolve(Json(entry.enabled()));
    return;
  }
  const Status done = call.command() == kAutostartEnable ? entry.enable() : entry.disable();
  if (done) {
    call.resolve(Json());
  } else {
    call.reject(Json(error_message(done.error())));
  }
}

// GTK with the program's own command line (--display and the like).
bool open_display(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(args.size());
  char** pointer = argv.data();
  return gtk_init_check(&argc, &pointer);
}

// Events already read from the display or waiting on its connection, handled now.
void handle_queued_display_events() {
  while (GdkEvent* event = gdk_event_get()) {
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

}  // namespace

Application::Application(AppOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->alive = std::make_shared<Application*>(this);
}

Application::~Application() {
  impl_->alive.reset();
  impl_->window.reset();
}

void Application::set_setup_hook(SetupHook hook) { impl_->setup = std::move(hook); }
void Application::set_command_hook(CommandHook hook) { impl_->command = std::move(hook); }
void Application::set_window_event_hook(WindowEventHook hook) { impl_->window_event = std::move(hook); }
void Application::set_second_instance_hook(SecondInstanceHook hook) { impl_->second_instance = std::move(hook); }
void Application::set_page_theme_hook(PageThemeHook hook) { impl_->page_theme_hook = std::move(hook); }

const AppOptions& Application::options() const { return impl_->options; }
const std::vector<std::string>& Application::args() const { return impl_->options.args; }
Runtime& Application::runtime() { return impl_->runtime; }

std::filesystem::path Application::app_config_dir() const {
  return user_config_dir() / impl_->options.identifier;
}

Result<int> Application::start(WindowContext context) {
  Impl& p = *impl_;
  p.context = std::move(context);

  p.single_instance = SingleInstance::acquire(
      p.options.identifier, p.options.args, [alive = p.alive](std::vector<std::string> args, std::string cwd) {
        on_main(alive, [args = std::move(args), cwd = std::move(cwd)](Application& app) mutable {
          if (app.impl_->second_instance) app.impl_->second_instance(app, std::move(args), std::move(cwd));
        });
      });
  // Handed over before the display is needed: a launch without one still reaches the first.
  if (p.single_instance->role() == SingleInstance::Role::Second) return 0;

  p.gtk_args = p.options.args;
  if (!open_display(p.gtk_args)) return CoreError::io("cannot open the display");
  follow_desktop_color_scheme();

  MainWindow::Hooks hooks;
  hooks.on_command = [this](std::shared_ptr<CommandCall> call) {
    const std::string& name = call->command();
    if (name == kAutostartIsEnabled || name == kAutostartEnable || name == kAutostartDisable) {
      answer_autostart(impl_->context, *call);
      return;
    }
    const bool handled = impl_->command && impl_->command(*this, call);
    if (!handled) call->reject(Json("Command " + name + " not found"));
  };
  hooks.on_event = [this](WindowEvent& event) {
    if (impl_->window_event) impl_->window_event(*this, event);
    // The window is about to close and end the application: remember where it was.
    if (event.close_requested && !event.close_prevented) save_main_window_geometry();
  };
  // Hidden to the tray, the window may never be closed: the session can end with it hidden.
  hooks.on_hidden = [this] { save_main_window_geometry(); };
  hooks.on_geometry_changed = [this] { impl_->geometry_save->request(); };
  hooks.on_destroyed = [this] {
    if (impl_->running) gtk_main_quit();
    impl_->running = false;
  };

  const std::string data_dir = (std::filesystem::path(g_get_user_data_dir()) / p.options.identifier).string();
  const std::string cache_dir = (std::filesystem::path(g_get_user_cache_dir()) / p.options.identifier).string();
  p.geometry_save.emplace(kGeometrySettleTime, [this] { save_main_window_geometry(); });
  p.page_theme = p.page_theme_hook ? p.page_theme_hook(*this) : Settings{}.theme;
  auto window =
      MainWindow::create(p.context, p.page_theme, p.options.automation, data_dir, cache_dir, std::move(hooks));
  if (!window) return window.error();
  p.window = std::move(window).value();

  const auto states = load_window_states(app_config_dir() / kWindowStateFile);
  if (const auto it = states.find(std::string(kMainWindowLabel)); it != states.end()) {
    p.window->restore(it->second);
    p.saved_geometry = it->second;
  }

  if (p.setup) p.setup(*this);

  if (!p.exit_requested) {
    // From here on the main loop answers them; until then they end the process as usual.
    const EndSignalWatch end_signals(p.options.end_signals, [this](int signal) { end_on_signal(signal); });
    p.running = true;
    gtk_main();
    p.running = false;
  }
  return p.exit_status;
}

void Application::save_main_window_geometry() {
  Impl& p = *impl_;
  if (p.geometry_save) p.geometry_save->cancel();  // this write covers the change it waits for
  if (!p.window) return;
  const auto geometry = p.window->geometry();
  if (!geometry || geometry == p.saved_geometry) return;
  if (save_window_state(app_config_dir() / kWindowStateFile, std::string(kMainWindowLabel), *geometry)) {
    p.saved_geometry = geometry;
  }
}

void Application::end_on_signal(int signal) {
  Impl& p = *impl_;
  if (p.end_signal) return;  // already ending
  // A move or resize made just before the signal may still wait in the display's queue.
  handle_queued_display_events();
  save_main_window_geometry();
  p.end_signal = signal;
  p.exit_status = 128 + signal;  // what a shell reports for a process ended by the signal
  p.exit_requested = true;
  if (p.running) gtk_main_quit();
  p.running = false;
}

std::optional<int> Application::end_signal() const { return impl_->end_signal; }

void Application::manage(std::shared_ptr<AppState> state) {
  if (impl_->state) return;  // registered once; never replaced
  impl_->state = std::move(state);
}

AppState& Application::state() {
  if (!impl_->state) {
    g_error("the application state was read before setup registered it");
    std::abort();
  }
  return *impl_->state;
}

bool Application::has_state() const { return impl_->state != nullptr; }

void Application::emit_event(std::string_view name, const Json& payload) {
  on_main(impl_->alive, [name = std::string(name), script = event_script(name, payload)](Application& app) mutable {
    MainWindow* window = app.impl_->window.get();
    if (!window) return;
    if (kept_until_taken(name)) {
      window->hand_over(std::move(name), std::move(script));
    } else {
      window->evaluate(script);
    }
  });
}

void Application::set_page_theme(std::string theme) {
  impl_->page_theme = std::move(theme);
  if (impl_->window) impl_->window->set_page_theme(impl_->page_theme);
}

const std::string& Application::page_theme() const { return impl_->page_theme; }

void Application::show_main_window() {
  on_main(impl_->alive, [](Application& app) {
    if (app.impl_->window) app.impl_->window->show();
  });
}

void Application::hide_main_window() {
  on_main(impl_->alive, [](Application& app) {
    if (app.impl_->window) app.impl_->window->hide();
  });
}

MainWindow* Application::main_window() { return impl_->window.get(); }

bool Application::main_window_visible() const {
  return impl_->window && gtk_widget_get_visible(GTK_WIDGET(impl_->window->window()));
}

void Application::exit(int status) {
  on_main(impl_->alive, [status](Application& app) {
    Impl& p = *app.impl_;
    p.exit_status = status;
    p.exit_requested = true;
    app.save_main_window_geometry();
    if (p.running) gtk_main_quit();
    p.running = false;
  });
}

std::optional<int> Application::requested_exit() const {
  if (!impl_->exit_requested) return std::nullopt;
  return impl_->exit_status;
}

Result<std::unique_ptr<TrayIndicator>> Application::make_tray_indicator() {
  if (impl_->options.tray_factory) return impl_->options.tray_factory();
  return load_appindicator();
}

void Application::set_tray(std::unique_ptr<TrayIndicator> tray) { impl_->tray = std::move(tray); }
TrayIndicator* Application::tray() { return impl_->tray.get(); }
std::optional<Stack> Application::find_stack(const StackPlace& place) { return state().find_stack(place); }

const std::optional<SystemdClient>& Application::systemd_client() { return state().systemd_client; }

const std::vector<unsigned char>& Application::icon_rgba() const { return impl_->context.icon_rgba; }

}  // namespace halvern
