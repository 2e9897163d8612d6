/*
 * Turns the JSON values of a command's arguments into typed values and builds the texts of its
 * errors. Each converter checks the value's JSON kind first and returns a reading error naming the
 * expected type when it differs. CommandArgs::lookup finds a key in the argument object, and
 * refused wraps any inner text with that key and the command's name.
 */
#include "core/command_args.hpp"

#include <limits>

#include "core/config/config_reader.hpp"
#include "core/config/reading_error.hpp"

namespace halvern {
namespace {

// Held as 64 bits so both the unsigned and the signed branch compare against it without narrowing.
constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();

}  // namespace

Result<std::string> string_from_value(const Json& value) {
  if (!value.is_string()) return reading_error(invalid_type_text(describe_value(value), "a string"));
  return value.get_ref<const std::string&>();
}

Result<bool> bool_from_value(const Json& value) {
  if (!value.is_boolean()) return reading_error(invalid_type_text(describe_value(value), "a boolean"));
  return value.get<bool>();
}

// For example, 4294967296 is unsigned but above kU32Max and is refused as a value, -1 fails the
// signed branch's sign check, and 3.5 matches neither branch and is refused as a type.
Result<std::uint32_t> u32_from_value(const Json& value) {
  // Checked before is_number_integer(), which also holds for unsigned values.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > kU32Max) return reading_error(invalid_value_text(describe_integer(number), "u32"));
    return static_cast<std::uint32_t>(number);
  }
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number < 0 || static_cast<std::uint64_t>(number) > kU32Max) {
      return reading_error(invalid_value_text(describe_integer(number), "u32"));
    }
    return static_cast<std::uint32_t>(number);
  }
  return reading_error(invalid_type_text(describe_value(value), "u32"));
}

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view inner) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(inner);
}

std::string missing_key_text(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string bytes_payload_text(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " expected a value for key " + std::string(key) +
         " but the IPC call used a bytes payload";
}

std::string state_not_managed_text(std::string_view field, std::string_view command) {
  return "state not managed for field `" + std::string(field) + "` on command `" + std::string(command) +
         "`. You must call `.manage()` before using this command";
}

Arg<AppConfig> app_config_arg(std::string_view key) { return {key, app_config_from_value}; }
Arg<UnitAction> action_arg(std::string_view key) { return {key, unit_action_arg}; }

// A binary payload is refused before any key search. Arguments that are not an object fall through
// to the missing-key text, the same as an absent key.
ArgResult<const Json*> CommandArgs::lookup(std::string_view key) const {
  if (args_->is_binary()) return refused(key, bytes_payload_text(command_, key));
  if (args_->is_object()) {
    const auto found = args_->find(std::string(key));
    if (found != args_->end()) return &*found;
  }
  return refused(key, missing_key_text(command_, key));
}

ArgError CommandArgs::refused(std::string_view key, std::string_view inner) const {
  return {invalid_args_text(key, command_, inner)};
}

}  // namespace halvern
