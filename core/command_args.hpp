#pragma once
// Reading the named arguments of a page command. A command reads its arguments in order and
// stops at the first failure, which reaches the page as one plain text:
//   "invalid args `pid` for command `kill_process`: invalid type: string \"5\", expected u32"
//
//   const CommandArgs args("kill_process", payload);
//   auto read = args.read_all(u32_arg("pid"), bool_arg("force"));
//   if (!read) return reject(Json(read.error().text));
//   auto [pid, force] = std::move(read).value();

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>

#include "core/config/records.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "core/unit_action.hpp"

namespace halvern {

// The whole text the page receives for a refused argument (never a {"kind", "message"} object).
struct ArgError {
  std::string text;

  bool operator==(const ArgError&) const = default;
};

template <class T>
class [[nodiscard]] ArgResult {
 public:
  ArgResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  ArgResult(ArgError error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const ArgError& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, ArgError> state_;
};

// Readers of one argument's value; refusals are reading errors with the reader's text,
// "invalid type: {found}, expected {wanted}" or "invalid value: {found}, expected {wanted}".
Result<std::string> string_from_value(const Json& value);    // expected "a string"
Result<bool> bool_from_value(const Json& value);             // expected "a boolean"
Result<std::uint32_t> u32_from_value(const Json& value);     // expected "u32"

// The texts of argument failures.
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view inner);
std::string missing_key_text(std::string_view command, std::string_view key);
std::string bytes_payload_text(std::string_view command, std::string_view key);
// The shell's state registry has no AppState: "state not managed for field `state` on command ...".
std::string state_not_managed_text(std::string_view field, std::string_view command);

template <class T>
using ValueReader = Result<T> (*)(const Json&);

// One named argument: its key and the reader of its type.
template <class T>
struct Arg {
  std::string_view key;
  ValueReader<T> read;
};

inline Arg<std::string> string_arg(std::string_view key) { return {key, string_from_value}; }
inline Arg<bool> bool_arg(std::string_view key) { return {key, bool_from_value}; }
inline Arg<std::uint32_t> u32_arg(std::string_view key) { return {key, u32_from_value}; }
// The whole configuration of save_config, read by the rules of the configuration records.
Arg<AppConfig> app_config_arg(std::string_view key = "config");
// A start, stop or restart action: a string or a single-key object.
Arg<UnitAction> action_arg(std::string_view key = "action");

// A view of one call's arguments. `args` is the call's JSON object of named arguments; a call
// whose payload is raw bytes is passed as a JSON binary value. Both must outlive the view.
class CommandArgs {
 public:
  CommandArgs(std::string_view command, const Json& args) : command_(command), args_(&args) {}

  template <class T>
  ArgResult<T> read(const Arg<T>& arg) const {
    auto value = lookup(arg.key);
    if (!value) return value.error();
    auto read_value = arg.read(*value.value());
    if (!read_value) return refused(arg.key, read_value.error().text);
    return std::move(read_value).value();
  }

  // An argument the page may leave out: `absent` when the call has no such key; when it has one,
  // its value is read like any other.
  template <class T>
  ArgResult<T> read_optional(const Arg<T>& arg, T absent) const {
    if (args_->is_object() && !args_->contains(std::string(arg.key))) return absent;
    return read(arg);
  }

  // Reads the arguments in the order given; the first failure decides and the rest are not read.
  template <class T, class... Rest>
  ArgResult<std::tuple<T, Rest...>> read_all(const Arg<T>& first, const Arg<Rest>&... rest) const {
    auto head = read(first);
    if (!head) return head.error();
    if constexpr (sizeof...(Rest) == 0) {
      return std::tuple<T>(std::move(head).value());
    } else {
      auto tail = read_all(rest...);
      if (!tail) return tail.error();
      return std::tuple_cat(std::tuple<T>(std::move(head).value()), std::move(tail).value());
    }
  }

 private:
  ArgResult<const Json*> lookup(std::string_view key) const;
  ArgError refused(std::string_view key, std::string_view inner) const;

  std::string_view command_;
  const Json* args_;
};

}  // namespace halvern
