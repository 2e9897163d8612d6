// The argument readers over arbitrary argument objects: every refusal is the page's plain
// argument text, nothing is thrown, and an accepted configuration survives the writer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/command_args.hpp"
#include "core/config/config_reader.hpp"
#include "core/config/config_writer.hpp"

namespace {

using namespace halvern;

// Aborts instead of throwing, so a broken rule ends the run as a crash that the fuzzer reports and
// the catch in the entry point cannot turn into an ordinary return.
void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

// Checks only refusals: with key "pid" and command "kill_process", the text must start with
// "invalid args `pid` for command `kill_process`: " and go on past that prefix.
template <class T>
void check_refusal(const ArgResult<T>& read, std::string_view key, std::string_view command) {
  if (read.ok()) return;
  const std::string prefix = "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
  require(read.error().text.starts_with(prefix), "a refusal names the key and the command");
  require(read.error().text.size() > prefix.size(), "a refusal says why");
}

void check_args(const Json& args) {
  // One argument object is read under three command names, so each reader meets whatever the other
  // keys hold.
  const CommandArgs kill("kill_process", args);
  const auto pid = kill.read(u32_arg("pid"));
  check_refusal(pid, "pid", "kill_process");
  const auto force = kill.read(bool_arg("force"));
  check_refusal(force, "force", "kill_process");
  // Read together, the first failure decides.
  const auto both = kill.read_all(u32_arg("pid"), bool_arg("force"));
  require(both.ok() == (pid.ok() && force.ok()), "both read when each reads");
  if (!pid.ok()) require(both.error() == pid.error(), "the first failing argument decides");
  // The second argument's error is compared only when the first read, since otherwise the first
  // error already decides.
  if (pid.ok() && !force.ok()) require(both.error() == force.error(), "the second argument is read after the first");

  const CommandArgs run("run_stack", args);
  const auto id = run.read(string_arg("id"));
  check_refusal(id, "id", "run_stack");
  const auto action = run.read(action_arg());
  check_refusal(action, "action", "run_stack");
  if (action.ok()) {
    const auto text = unit_action_text(action.value());
    require(text == "start" || text == "stop" || text == "restart", "an action is one of three");
  }

  const CommandArgs save("save_config", args);
  const auto config = save.read(app_config_arg());
  check_refusal(config, "config", "save_config");
  if (config.ok()) {
    // The accepted configuration goes through the writer's file text and back through the text
    // reader.
    const auto back = app_config_from_json(encode_config_file(config.value()));
    require(back.ok() && back.value() == config.value(), "an accepted configuration reads back equal");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // With no callback and exceptions off, text that is not JSON gives a discarded value instead
    // of throwing.
    const Json args = Json::parse(text.begin(), text.end(), nullptr, false);
    if (args.is_discarded()) {
      // Such bytes still reach the readers, as a binary value that no JSON text can produce.
      check_args(Json::binary(Json::binary_t::container_type(data, data + size)));
      return 0;
    }
    check_args(args);
    // The same values as arguments of every key, so each reader meets every kind of value.
    Json spread = Json::object();
    for (const char* key : {"pid", "force", "id", "action", "config"}) spread[key] = args;
    check_args(spread);
  } catch (...) {
    // Reached only if a reader or the JSON library throws.
    require(false, "no exception escapes the argument readers");
  }
  return 0;
}
