// The records read from an already parsed JSON value (the page's `config` argument).
#include <array>
#include <functional>
#include <initializer_list>

#include "core/config/config_reader.hpp"
#include "core/config/reading_error.hpp"

namespace halvern {
namespace {

// The message text for a stack array shorter than four values; it matches the text reader's
// wording.
constexpr std::string_view kStackLength = "struct Stack with 5 elements";

// Copies the string. A non-string is refused with describe_value's account of what was found,
// against "a string".
Status read_string(const Json& value, std::string& out) {
  if (!value.is_string()) return reading_error(invalid_type_text(describe_value(value), "a string"));
  out = value.get_ref<const std::string&>();
  return {};
}

Status read_bool(const Json& value, bool& out) {
  if (!value.is_boolean()) return reading_error(invalid_type_text(describe_value(value), "a boolean"));
  out = value.get<bool>();
  return {};
}

// Appends after whatever out holds. The first non-string element stops the read with its own
// invalid-type error.
Status read_strings(const Json& value, std::vector<std::string>& out) {
  if (!value.is_array()) return reading_error(invalid_type_text(describe_value(value), "a sequence"));
  for (const auto& element : value) {
    std::string text;
    if (auto status = read_string(element, text); !status) return status;
    out.push_back(std::move(text));
  }
  return {};
}

// The array form: values by position; a longer array than the record is refused after the
// positions are read, a shorter one leaves the rest to the caller.
Status read_positions(const Json& array, std::initializer_list<std::function<Status(const Json&)>> positions) {
  std::size_t index = 0;
  for (const auto& read : positions) {
    if (index == array.size()) return {};
    if (auto status = read(array[index]); !status) return status;
    ++index;
  }
  if (array.size() > index) {
    return reading_error("invalid length " + std::to_string(array.size()) + ", expected fewer elements in array");
  }
  return {};
}

// Keys are taken as the object yields them, with no duplicate check. An unknown key leaves status
// default-constructed, which has to count as success for the check below to let it pass.
Status read_settings(const Json& value, Settings& out) {
  if (value.is_object()) {
    for (const auto& [key, field] : value.items()) {
      Status status;
      switch (match_settings_key(key)) {
        case SettingsKey::Theme: status = read_string(field, out.theme); break;
        case SettingsKey::Language: status = read_string(field, out.language); break;
        case SettingsKey::CloseToTray: status = read_bool(field, out.close_to_tray); break;
        case SettingsKey::Other: break;
      }
      if (!status) return status;
    }
    return {};
  }
  if (value.is_array()) {
    return read_positions(value, {[&](const Json& v) { return read_string(v, out.theme); },
                                  [&](const Json& v) { return read_string(v, out.language); },
                                  [&](const Json& v) { return read_bool(v, out.close_to_tray); }});
  }
  return reading_error(invalid_type_text(describe_value(value), "struct Settings"));
}

Status read_stack(const Json& value, Stack& out) {
  if (value.is_object()) {
    // Only the four required fields are tracked; start_on_launch may be absent.
    std::array<bool, 4> seen{};
    for (const auto& [key, field] : value.items()) {
      Status status;
      switch (match_stack_key(key)) {
        case StackKey::Id: seen[0] = true; status = read_string(field, out.id); break;
        case StackKey::Name: seen[1] = true; status = read_string(field, out.name); break;
        case StackKey::Color: seen[2] = true; status = read_string(field, out.color); break;
        case StackKey::Units: seen[3] = true; status = read_strings(field, out.units); break;
        case StackKey::StartOnLaunch: status = read_bool(field, out.start_on_launch); break;
        case StackKey::Other: break;
      }
      if (!status) return status;
    }
    constexpr std::array<std::string_view, 4> kRequired = {"id", "name", "color", "units"};
    for (std::size_t i = 0; i < kRequired.size(); ++i) {
      // The first missing field in the order id, name, color, units is reported. It carries no
      // position, since the value is already parsed.
      if (!seen[i]) return reading_error("missing field `" + std::string(kRequired[i]) + "`");
    }
    return {};
  }
  if (value.is_array()) {
    // Positions are read before any length check, so a type error in an early element wins over a
    // short array. A six-element array is refused by read_positions before reaching the count
    // below.
    auto status = read_positions(value, {[&](const Json& v) { return read_string(v, out.id); },
                                         [&](const Json& v) { return read_string(v, out.name); },
                                         [&](const Json& v) { return read_string(v, out.color); },
                                         [&](const Json& v) { return read_strings(v, out.units); },
                                         [&](const Json& v) { return read_bool(v, out.start_on_launch); }});
    if (!status) return status;
    // For example, ["a","b","#fff"] reads three fields, then fails with "invalid length 3,
    // expected struct Stack with 5 elements".
    if (value.size() < 4) {
      return reading_error("invalid length " + std::to_string(value.size()) + ", expected " + std::string(kStackLength));
    }
    return {};
  }
  return reading_error(invalid_type_text(describe_value(value), "struct Stack"));
}

Status read_stacks(const Json& value, std::vector<Stack>& out) {
  // A stack list must be an array. Each element goes through read_stack into a fresh Stack before
  // it is appended.
  if (!value.is_array()) return reading_error(invalid_type_text(describe_value(value), "a sequence"));
  for (const auto& element : value) {
    Stack stack;
    if (auto status = read_stack(element, stack); !status) return status;
    out.push_back(std::move(stack));
  }
  return {};
}

// Nothing in the top record is required; absent keys keep the values read_value started with.
Status read_app_config(const Json& value, AppConfig& out) {
  if (value.is_object()) {
    for (const auto& [key, field] : value.items()) {
      Status status;
      switch (match_app_config_key(key)) {
        case AppConfigKey::Favorites: status = read_strings(field, out.favorites); break;
        case AppConfigKey::Stacks: status = read_stacks(field, out.stacks); break;
        case AppConfigKey::Settings: status = read_settings(field, out.settings); break;
        case AppConfigKey::Other: break;
      }
      if (!status) return status;
    }
    return {};
  }
  if (value.is_array()) {
    return read_positions(value, {[&](const Json& v) { return read_strings(v, out.favorites); },
                                  [&](const Json& v) { return read_stacks(v, out.stacks); },
                                  [&](const Json& v) { return read_settings(v, out.settings); }});
  }
  return reading_error(invalid_type_text(describe_value(value), "struct AppConfig"));
}

template <class T>
Result<T> read_value(const Json& value, Status (*read)(const Json&, T&)) {
  // out is value-initialised, so fields that no key or position names keep T's defaults. On
  // failure the partly read value is dropped and only the error is returned.
  T out{};
  if (auto status = read(value, out); !status) return status.error();
  return out;
}

}  // namespace

// These are the entry points for values that are already parsed, such as save_config's config
// argument.
Result<AppConfig> app_config_from_value(const Json& value) { return read_value(value, read_app_config); }
Result<Settings> settings_from_value(const Json& value) { return read_value(value, read_settings); }
Result<Stack> stack_from_value(const Json& value) { return read_value(value, read_stack); }
Result<std::vector<Stack>> stacks_from_value(const Json& value) { return read_value(value, read_stacks); }

}  // namespace halvern
