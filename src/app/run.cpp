#include "src/app/run.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "src/app/application.hpp"
#include "src/app/context_thread.hpp"
#include "src/app/end_signals.hpp"
#include "src/app/setup.hpp"
#include "src/app/window_events.hpp"
#include "src/commands/dispatch.hpp"
#include "src/shell/logging.hpp"

namespace halvern {

namespace {

#ifdef HALVERN_DEV_URL
constexpr const char* kDevUrl = HALVERN_DEV_URL;
#else
constexpr const char* kDevUrl = "";
#endif

[[noreturn]] void stop(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(EXIT_FAILURE);
}

AppOptions options_from(int argc, char** argv, std::vector<int> end_signals) {
  AppOptions options;
  options.args.assign(argv, argv + argc);
  options.identifier = HALVERN_APP_ID;
  options.dev_url = kDevUrl;
  const char* automation = std::getenv("SERVICE_HALVERN_AUTOMATION");
  options.automation = automation != nullptr && std::string(automation) == "1";
  options.end_signals = std::move(end_signals);
  return options;
}

}  // namespace

int run(int argc, char** argv) {
  // First, before GLib, GTK or WebKit can change them: nohup and background jobs start the
  // program with some of these ignored, and then they stay so.
  std::vector<int> end_signals = answerable_end_signals();
  install_logging();

  // Read once, before the window is created: the page's first frame is painted in its theme.
  // Setup takes it over.
  std::optional<StartupConfig> startup;
  Application app(options_from(argc, argv, std::move(end_signals)));
  app.set_second_instance_hook(on_second_instance);
  app.set_page_theme_hook([&startup](Application&) {
    return startup.emplace(read_startup_config()).config.settings.theme;
  });
  app.set_setup_hook([&startup](Application& started) {
    setup_app(started, startup ? std::move(*startup) : read_startup_config());
  });
  app.set_window_event_hook(on_close_requested);
  app.set_command_hook(dispatch_command);

  auto context = build_context_on_big_stack(app.options().identifier, app.options().dev_url);
  if (auto* failure = std::get_if<std::string>(&context)) stop(*failure);

  auto status = app.start(std::move(std::get<WindowContext>(context)));
  if (!status) stop("error al iniciar Service Halvern: " + status.error().text);

  // Runtime tasks are detached and may still be running: end here rather than unwinding
  // statics under their feet.
  std::fflush(stdout);
  std::fflush(stderr);
  // The geometry is written: end by the signal itself, so that a shell, `wait` or systemd sees
  // what ended the program rather than a failure.
  if (const auto signal = app.end_signal()) end_by_signal(*signal);
  std::_Exit(status.value());
}

}  // namespace halvern
