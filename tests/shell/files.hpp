#pragma once
// Whole-file reads for the shell tests; a missing file reads as "".

#include <cstdio>
#include <filesystem>
#include <string>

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

}  // namespace halvern::testing
