#pragma once
// JSON on the wire and in files keeps the keys in the order they were written.
#include <nlohmann/json.hpp>

namespace halvern {
using Json = nlohmann::ordered_json;
}
