#pragma once
// Files for the shell tests: a fresh directory, whole-file reads (a missing file reads as ""),
// and the entries of the window-geometry file.

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "core/json.hpp"

namespace halvern::testing {

// Removes a tree that a program's helper processes, ended a moment ago, may still be writing
// into: a removal that meets a new entry is tried again for a while.
inline void remove_tree(const std::filesystem::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::error_code failed;
  while (std::filesystem::remove_all(path, failed), failed && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// A fresh directory under the system's temp dir, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "halvern-shell-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() { remove_tree(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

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
