#include "src/shell/autostart.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace halvern {

namespace fs = std::filesystem;

fs::path user_home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return {};
}

fs::path current_executable() {
  std::error_code error;
  fs::path path = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : path;
}

fs::path AutostartEntry::path() const {
  return home / ".config" / "autostart" / (app_name + ".desktop");
}

std::string AutostartEntry::text() const {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=" + app_name + "\n"
         "Comment=" + app_name + "startup script\n"
         "Exec=" + executable.string() + " " + std::string(kAutostartArgument) + "\n"
         "StartupNotify=false\n"
         "Terminal=false";
}

bool AutostartEntry::enabled() const {
  std::error_code error;
  return fs::exists(path(), error);
}

Status AutostartEntry::enable() const {
  if (home.empty()) return CoreError::io("no home directory");
  std::error_code error;
  // 0777 and 0666 narrowed by the file-creation mask: the defaults of both calls.
  fs::create_directories(path().parent_path(), error);
  if (error) return CoreError::io_errno(error.value());
  std::ofstream out(path(), std::ios::binary | std::ios::trunc);
  out << text();
  out.close();
  if (!out) return CoreError::io("cannot write " + path().string());
  return {};
}

Status AutostartEntry::disable() const {
  std::error_code error;
  fs::remove(path(), error);
  if (error) return CoreError::io_errno(error.value());
  return {};
}

}  // namespace halvern
