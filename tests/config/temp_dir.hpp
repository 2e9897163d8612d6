/*
 * Gives each config test its own scratch directory, which exists for as long as its TempDir object
 * does. It also offers helpers that write or read a whole file's bytes in binary mode, so nothing
 * is translated on the way.
 */
#pragma once
// A fresh directory under the system's temp dir, removed with everything in it.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace halvern {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "halvern-config-XXXXXX").string();
    // mkdtemp creates the directory and overwrites the trailing XXXXXX in the buffer itself, so it
    // needs the writable buffer that data() on a non-const string gives.
    path_ = ::mkdtemp(pattern.data());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    // Owner permissions are put back on the top directory first so that remove_all can still enter
    // it if a test narrowed them. Errors go into a discarded error_code, so the destructor does
    // not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace halvern
