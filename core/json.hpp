#pragma once
// JSON on the wire and in files keeps the keys in the order they were written.
#include <string>

#include <nlohmann/json.hpp>

namespace halvern {
using Json = nlohmann::ordered_json;

// A JSON value already written out, by whoever built it: a large answer is written on the
// thread that made it, and the text travels on instead of the tree.
struct JsonText {
  std::string text;
};

// The wire's writing of a value: compact, invalid UTF-8 replaced rather than refused.
inline std::string to_json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}
}  // namespace halvern
