/*
 * Loads and saves per-window geometry as one JSON object keyed by window label. Reading goes
 * through a bounded file read and a non-throwing parse, so a missing, oversized or unparsable file
 * reads as nothing. Each entry is kept only when all ten fields are present with fitting types.
 * Saving reads the whole file back, replaces only its own label and writes through a temporary
 * file renamed over the old one.
 */
#include "src/shell/window_state.hpp"

#include <cstdlib>
#include <fstream>
#include <limits>
#include <system_error>

#include "core/bounded_file.hpp"
#include "core/json.hpp"
#include "src/shell/autostart.hpp"

namespace halvern {

namespace fs = std::filesystem;

namespace {

template <class T>
bool read_integer(const Json& object, const char* key, T& out) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return false;
  // An unsigned field accepts only non-negative JSON integers up to the type's maximum: a width of
  // -5 or 5000000000 rejects the entry.
  if constexpr (std::is_unsigned_v<T>) {
    if (it->is_number_unsigned() && it->template get<std::uint64_t>() <= std::numeric_limits<T>::max()) {
      out = static_cast<T>(it->template get<std::uint64_t>());
      return true;
    }
    return false;
  } else {
    const auto value = it->template get<std::int64_t>();
    // A signed field is range-checked before narrowing, so an x of 3000000000 fails for
    // std::int32_t instead of wrapping.
    if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) return false;
    out = static_cast<T>(value);
    return true;
  }
}

bool read_bool(const Json& object, const char* key, bool& out) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

std::optional<WindowGeometry> read_geometry(const Json& object) {
  if (!object.is_object()) return std::nullopt;
  WindowGeometry g;
  // Evaluation stops at the first missing or mistyped field, and the partly filled geometry is
  // then dropped whole.
  const bool complete = read_integer(object, "width", g.width) && read_integer(object, "height", g.height) &&
                        read_integer(object, "x", g.x) && read_integer(object, "y", g.y) &&
                        read_integer(object, "prev_x", g.prev_x) && read_integer(object, "prev_y", g.prev_y) &&
                        read_bool(object, "maximized", g.maximized) && read_bool(object, "visible", g.visible) &&
                        read_bool(object, "decorated", g.decorated) && read_bool(object, "fullscreen", g.fullscreen);
  if (!complete) return std::nullopt;
  return g;
}

Json write_geometry(const WindowGeometry& g) {
  Json object = Json::object();
  object["width"] = g.width;
  object["height"] = g.height;
  object["x"] = g.x;
  object["y"] = g.y;
  object["prev_x"] = g.prev_x;
  object["prev_y"] = g.prev_y;
  object["maximized"] = g.maximized;
  object["visible"] = g.visible;
  object["decorated"] = g.decorated;
  object["fullscreen"] = g.fullscreen;
  return object;
}

// A few windows' geometry is a few hundred bytes; anything else in its place (a link to a
// device, a huge file) restores nothing.
Json read_json_file(const fs::path& file) {
  const auto text = read_regular_file(file, 1_MiB);
  if (!text) return Json();
  // Parsing without exceptions yields a discarded value on bad JSON, which becomes a null Json
  // that callers see as not an object.
  Json parsed = Json::parse(*text, nullptr, false);
  return parsed.is_discarded() ? Json() : parsed;
}

}  // namespace

fs::path user_config_dir() {
  // A relative XDG_CONFIG_HOME is ignored.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && fs::path(xdg).is_absolute()) return xdg;
  return user_home_dir() / ".config";
}

std::map<std::string, WindowGeometry> load_window_states(const fs::path& file) {
  std::map<std::string, WindowGeometry> states;
  const Json parsed = read_json_file(file);
  if (!parsed.is_object()) return states;
  for (const auto& [label, value] : parsed.items()) {
    if (auto geometry = read_geometry(value)) states.emplace(label, *geometry);
  }
  return states;
}

Status save_window_state(const fs::path& file, const std::string& label, const WindowGeometry& geometry) {
  Json all = read_json_file(file);
  // A damaged or non-object file is started over, so its other entries are lost.
  if (!all.is_object()) all = Json::object();
  all[label] = write_geometry(geometry);

  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  if (error) return CoreError::io_errno(error.value());
  fs::path temporary = file;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << all.dump(2);
    if (!out) return CoreError::io("cannot write " + temporary.string());
  }
  // Renaming the temporary over the file means a reader sees either the old file or the new one
  // whole.
  fs::rename(temporary, file, error);
  if (error) return CoreError::io_errno(error.value());
  return {};
}

}  // namespace halvern
