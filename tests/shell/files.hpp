#pragma once
// Whole-file reads for the shell tests (a missing file reads as ""), and the entries of the
// window-geometry file.

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/json.hpp"

namespace halvern::testing {

inline std::string read_file(const std::filesystem::path& path) {
  std::string text;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, count);
    std::fclose(file);
  }
  return text;
}

// The entry of `label` in a window-geometry file, or null while there is none.
inline Json saved_window_entry(const std::filesystem::path& file, const std::string& label = "main") {
  const Json saved = Json::parse(read_file(file), nullptr, false);
  return saved.is_object() && saved.contains(label) ? saved[label] : Json();
}

}  // namespace halvern::testing
