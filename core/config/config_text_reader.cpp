// The records read from JSON text, pulled token by token so errors carry their position.
#include <array>
#include <functional>
#include <initializer_list>

#include "core/config/config_reader.hpp"
#include "core/config/json_text.hpp"
#include "core/config/reading_error.hpp"

namespace halvern {
namespace {

// Used only when a stack array has fewer than four values: ["a","b"] gives "invalid length 2,
// expected struct Stack with 5 elements". Four values are enough, and start_on_launch then keeps
// its default.
constexpr std::string_view kStackLength = "struct Stack with 5 elements";

std::string duplicate_field(std::string_view key) { return "duplicate field `" + std::string(key) + "`"; }
std::string missing_field(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

// Only an opening quote starts a string. Anything else, null included, is refused as an invalid
// type against "a string" without being consumed.
bool read_string(JsonTextReader& r, std::string& out) {
  if (r.peek() != '"') return r.fail_invalid_type("a string");
  r.eat();
  out.clear();  // replaces a default such as "system"
  return r.read_string_body(out);
}

// The first letter picks the literal and is consumed. read_literal_rest must then match the
// remaining letters, so "tru" fails there even though out was already set; a failed read discards
// the value anyway.
bool read_bool(JsonTextReader& r, bool& out) {
  const auto c = r.peek();
  if (c == 't') {
    r.eat();
    out = true;
    return r.read_literal_rest("rue");
  }
  if (c == 'f') {
    r.eat();
    out = false;
    return r.read_literal_rest("alse");
  }
  return r.fail_invalid_type("a boolean");
}

// Takes the opening bracket itself and calls read_element once per value. next_element returns
// false both at the closing bracket and on an error, so failed() tells the two apart before the
// bracket is taken.
template <class ReadElement>
bool read_sequence(JsonTextReader& r, ReadElement read_element) {
  if (r.peek() != '[') return r.fail_invalid_type("a sequence");
  r.eat();
  bool first = true;
  while (r.next_element(first)) {
    if (!read_element()) return false;
  }
  if (r.failed()) return false;
  r.eat();  // the closing bracket that ended the list
  return true;
}

// Appends to out rather than replacing it. Each element must be a string, so [1] fails with the
// invalid-type text for "a string".
bool read_strings(JsonTextReader& r, std::vector<std::string>& out) {
  return read_sequence(r, [&] {
    std::string text;
    if (!read_string(r, text)) return false;
    out.push_back(std::move(text));
    return true;
  });
}

// The object form: read_field(key) is called after each key, before its colon. The closing brace
// is taken before returning, so a missing field is reported at it.
template <class ReadField>
bool read_object(JsonTextReader& r, ReadField read_field) {
  // Precondition: the caller has peeked the opening brace, which this consumes.
  r.eat();
  bool first = true;
  std::string key;
  while (r.next_key(first, key)) {
    if (!read_field(key)) return false;
  }
  // As in read_sequence, a false next_key means either the closing brace or an error.
  if (r.failed()) return false;
  r.eat();
  return true;
}

// A known key: refuses its second occurrence, then reads the colon.
bool start_field(JsonTextReader& r, bool& seen, std::string_view key) {
  // Only a key's first occurrence is read. {"theme":"a","theme":"b"} fails with "duplicate field
  // `theme`", reported through fail_at_last.
  if (seen) return r.fail_at_last(duplicate_field(key));
  seen = true;
  return r.read_colon();
}

// Unknown keys are accepted, and their values are skipped whole, whatever their type.
bool skip_field(JsonTextReader& r) { return r.read_colon() && r.skip_value(); }

// The array form: reads the positions in order until the array ends. `present` counts the
// values found; an array with more values than positions is refused with "trailing characters".
bool read_positions(JsonTextReader& r, std::initializer_list<std::function<bool()>> positions, std::size_t& present) {
  // Consumes the opening bracket the caller peeked. If the array closes before every position is
  // read, the bracket is taken and the unread fields keep what out already held. The caller then
  // decides from present whether that is enough.
  r.eat();
  bool first = true;
  present = 0;
  for (const auto& read : positions) {
    if (!r.next_element(first)) {
      if (r.failed()) return false;
      r.eat();
      return true;
    }
    if (!read()) return false;
    ++present;
  }
  // Every position is filled, so the array must close here.
  return r.end_array();
}

bool read_settings(JsonTextReader& r, Settings& out) {
  const auto c = r.peek();
  if (c == '{') {
    // seen follows the order theme, language, close_to_tray. None of them is required, so no
    // missing-field check follows.
    std::array<bool, 3> seen{};
    return read_object(r, [&](const std::string& key) {
      switch (match_settings_key(key)) {
        case SettingsKey::Theme: return start_field(r, seen[0], key) && read_string(r, out.theme);
        case SettingsKey::Language: return start_field(r, seen[1], key) && read_string(r, out.language);
        case SettingsKey::CloseToTray: return start_field(r, seen[2], key) && read_bool(r, out.close_to_tray);
        case SettingsKey::Other: break;
      }
      return skip_field(r);
    });
  }
  if (c == '[') {
    std::size_t present = 0;
    return read_positions(r,
                          {[&] { return read_string(r, out.theme); }, [&] { return read_string(r, out.language); },
                           [&] { return read_bool(r, out.close_to_tray); }},
                          present);
  }
  return r.fail_invalid_type("struct Settings");
}

bool read_stack(JsonTextReader& r, Stack& out) {
  const auto c = r.peek();
  if (c == '{') {
    // Indexes 0 to 3 match kRequired below. Index 4, start_on_launch, only guards against
    // duplicates.
    std::array<bool, 5> seen{};
    const bool read = read_object(r, [&](const std::string& key) {
      switch (match_stack_key(key)) {
        case StackKey::Id: return start_field(r, seen[0], key) && read_string(r, out.id);
        case StackKey::Name: return start_field(r, seen[1], key) && read_string(r, out.name);
        case StackKey::Color: return start_field(r, seen[2], key) && read_string(r, out.color);
        case StackKey::Units: return start_field(r, seen[3], key) && read_strings(r, out.units);
        case StackKey::StartOnLaunch: return start_field(r, seen[4], key) && read_bool(r, out.start_on_launch);
        case StackKey::Other: break;
      }
      return skip_field(r);
    });
    if (!read) return false;
    constexpr std::array<std::string_view, 4> kRequired = {"id", "name", "color", "units"};
    // Checked after the closing brace is taken, in the fixed order id, name, color, units. So
    // {"name":"a"} reports "missing field `id`" even when other fields are missing too.
    for (std::size_t i = 0; i < kRequired.size(); ++i) {
      if (!seen[i]) return r.fail_at_last(missing_field(kRequired[i]));
    }
    return true;
  }
  if (c == '[') {
    std::size_t present = 0;
    const bool read = read_positions(
        r,
        {[&] { return read_string(r, out.id); }, [&] { return read_string(r, out.name); },
         [&] { return read_string(r, out.color); }, [&] { return read_strings(r, out.units); },
         [&] { return read_bool(r, out.start_on_launch); }},
        present);
    if (!read) return false;
    // Element errors come first: ["a",5] fails on the type of position two, not on the short
    // length.
    if (present < 4) {
      return r.fail_at_last("invalid length " + std::to_string(present) + ", expected " + std::string(kStackLength));
    }
    return true;
  }
  return r.fail_invalid_type("struct Stack");
}

bool read_stacks(JsonTextReader& r, std::vector<Stack>& out) {
  return read_sequence(r, [&] {
    Stack stack;
    if (!read_stack(r, stack)) return false;
    out.push_back(std::move(stack));
    return true;
  });
}

// No field of the top record is required, so an empty object or array leaves out as read_whole
// constructed it.
bool read_app_config(JsonTextReader& r, AppConfig& out) {
  const auto c = r.peek();
  if (c == '{') {
    std::array<bool, 3> seen{};
    return read_object(r, [&](const std::string& key) {
      switch (match_app_config_key(key)) {
        case AppConfigKey::Favorites: return start_field(r, seen[0], key) && read_strings(r, out.favorites);
        case AppConfigKey::Stacks: return start_field(r, seen[1], key) && read_stacks(r, out.stacks);
        case AppConfigKey::Settings: return start_field(r, seen[2], key) && read_settings(r, out.settings);
        case AppConfigKey::Other: break;
      }
      return skip_field(r);
    });
  }
  if (c == '[') {
    std::size_t present = 0;
    return read_positions(r,
                          {[&] { return read_strings(r, out.favorites); }, [&] { return read_stacks(r, out.stacks); },
                           [&] { return read_settings(r, out.settings); }},
                          present);
  }
  return r.fail_invalid_type("struct AppConfig");
}

template <class T>
Result<T> read_whole(std::string_view text, bool (*read)(JsonTextReader&, T&)) {
  JsonTextReader reader(text);
  T value{};
  // The record must be followed only by white space, which end_of_text checks. On any failure the
  // partly filled value is discarded, and the reader's error text, with its position, becomes a
  // reading error.
  if (read(reader, value) && reader.end_of_text()) return value;
  return reading_error(reader.error());
}

}  // namespace

// Each public reader starts a fresh JsonTextReader over the whole text.
Result<AppConfig> app_config_from_json(std::string_view text) { return read_whole(text, read_app_config); }
Result<Settings> settings_from_json(std::string_view text) { return read_whole(text, read_settings); }
Result<std::vector<Stack>> stacks_from_json(std::string_view text) { return read_whole(text, read_stacks); }

}  // namespace halvern
