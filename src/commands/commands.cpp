/*
 * Each page command is a function that checks what it needs and answers its call once. Most bodies
 * fetch `AppState` through `state_arg`, read typed arguments with `read_args`, and pass the body's
 * `Result` or `Status` to `answer`, which resolves or rejects. Every early return follows a
 * rejection already sent, so each path answers exactly once.
 */
#include "src/commands/commands.hpp"

#include <string>

#include "core/command_args.hpp"
#include "core/config/config_file.hpp"
#include "core/config/config_writer.hpp"
#include "core/processes/kill.hpp"
#include "core/processes/list_processes.hpp"
#include "core/stacks/stack_runner.hpp"
#include "core/systemd/details.hpp"
#include "core/systemd/enablement.hpp"
#include "core/systemd/jobs.hpp"
#include "core/systemd/journal.hpp"
#include "core/systemd/listing.hpp"
#include "src/state.hpp"
#include "src/tray/tray.hpp"

namespace halvern::commands {
namespace {

// A value, or its text already written by the body.
template <class Value>
void answer(CommandCall& call, Result<Value> result) {
  // On success the value is moved into the resolution; otherwise `error_to_json` turns the error
  // into the rejection's payload.
  if (result) {
    call.resolve(std::move(result).value());
  } else {
    call.reject(error_to_json(result.error()));
  }
}

// A `Status` carries no value, so success resolves with JSON null.
void answer(CommandCall& call, const Status& status) {
  if (status) {
    call.resolve(nullptr);
  } else {
    call.reject(error_to_json(status.error()));
  }
}

// The shell's state argument: the registered AppState, or the text the page gets before setup.
AppState* state_arg(Application& app, CommandCall& call) {
  // Before setup registers the state, the call is rejected with the shell's own text and null
  // comes back, so callers only have to return.
  if (app.has_state()) return &app.state();
  call.reject(Json(state_not_managed_text("state", call.command())));
  return nullptr;
}

// Reads the named arguments in order; on the first failure the call is rejected with its text.
template <class... T>
std::optional<std::tuple<T...>> read_args(CommandCall& call, const Arg<T>&... args) {
  auto read = CommandArgs(call.command(), call.args()).read_all(args...);
  // On success the tuple holds the values in the order the args were passed, ready for structured
  // binding.
  if (read) return std::move(read).value();
  call.reject(Json(read.error().text));
  return std::nullopt;
}

}  // namespace

void list_services(Application& app, CommandCall& call) {
  auto* state = state_arg(app, call);
  if (!state) return;
  answer(call, halvern::list_services(state->systemd_client));
}

void service_action(Application& app, CommandCall& call) {
  auto* state = state_arg(app, call);
  if (!state) return;
  auto args = read_args(call, string_arg("name"), action_arg());
  if (!args) return;
  const auto& [name, action] = *args;
  answer(call, halvern::service_action(state->systemd_client, name, action));
}

void set_service_enabled(Application& app, CommandCall& call) {
  auto* state = state_arg(app, call);
  if (!state) return;
  auto args = read_args(call, string_arg("name"), bool_arg("enabled"));
  if (!args) return;
  const auto& [name, enabled] = *args;
  answer(call, halvern::set_service_enabled(state->systemd_client, name, enabled));
}

void service_details(Application& app, CommandCall& call) {
  auto* state = state_arg(app, call);
  if (!state) return;
  auto args = read_args(call, string_arg("name"));
  if (!args) return;
  answer(call, halvern::service_details(state->systemd_client, std::get<0>(*args)));
}

// This body and `kill_process` need no `AppState`, so they answer even before setup.
void service_logs(Application&, CommandCall& call) {
  auto args = read_args(call, string_arg("name"), u32_arg("lines"));
  if (!args) return;
  const auto& [name, lines] = *args;
  answer(call, halvern::service_logs(name, lines));
}

void list_processes(Application& app, CommandCall& call) {
  auto* state = state_arg(app, call);
  if (!state) return;
  answer(call, halvern::list_processes(app.runtime(), state->process_monitor));
}

void kill_process(Application&, CommandCall& call) {
  auto args = read_args(call, u32_arg("pid"), bool_arg("force"));
  if (!args) return;
  const auto& [pid, force] = *args;
  answer(call, halvern::kill_process(pid, force));
}

void run_stack(Application& app, CommandCall& call) {
  auto* state = state_arg(app, call);
  if (!state) return;
  auto args = read_args(call, string_arg("id"), action_arg());
  if (!args) return;
  const auto& [id, action] = *args;
  // Stacks may share an id; the page names which of them with the count of those before it.
  auto same_id_before = CommandArgs(call.command(), call.args()).read_optional(u32_arg("sameIdBefore"), 0u);
  // When absent, `sameIdBefore` reads as 0, the first stack with that id; a present but unreadable
  // value rejects the call. Example: the third stack with id "web" is sent with `sameIdBefore` 2.
  if (!same_id_before) {
    call.reject(Json(same_id_before.error().text));
    return;
  }
  answer(call, halvern::run_stack(app, id, action, same_id_before.value()));
}

void get_config(Application& app, CommandCall& call) {
  auto* state = state_arg(app, call);
  if (!state) return;
  // The answer is built from the configuration returned by `config_copy`, on the main thread,
  // since this command runs in place.
  call.resolve(to_json(state->config_copy()));
}

void save_config(Application& app, CommandCall& call) {
  auto* state = state_arg(app, call);
  if (!state) return;
  auto args = read_args(call, app_config_arg());
  if (!args) return;
  // The first callback takes the saved configuration, records its theme as the page theme so a
  // reloaded page starts in it, and then replaces the state's configuration; the second rebuilds
  // the tray menu.
  answer(call, halvern::save_config(
                   state->config_path, std::get<0>(*args),
                   [state, &app](AppConfig saved) {
                     app.set_page_theme(saved.settings.theme);
                     state->replace_config(std::move(saved));
                   },
                   [&app] { refresh_tray_menu(app); }));
}

}  // namespace halvern::commands
