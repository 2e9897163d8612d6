#include "src/shell/autostart.hpp"

#include <glib.h>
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

fs::path executable_from_link(const fs::path& link_target) {
  // The kernel appends this to the link when the file was removed or replaced, as an upgrade in
  // place does; the program to start next time is the new file at the original path.
  constexpr std::string_view kDeleted = " (deleted)";
  const std::string& text = link_target.native();
  std::error_code error;
  if (!text.ends_with(kDeleted) || fs::exists(link_target, error)) return link_target;
  return text.substr(0, text.size() - kDeleted.size());
}

fs::path current_executable() {
  std::error_code error;
  fs::path path = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : executable_from_link(path);
}

std::string desktop_exec_argument(std::string_view argument) {
  // Characters that make the Exec key's parser split or interpret an argument.
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  constexpr std::string_view kEscapedInQuotes = "\"`$\\";
  const bool quoted = argument.find_first_of(kReserved) != std::string_view::npos;
  std::string exec;
  if (quoted) exec.push_back('"');
  for (const char c : argument) {
    if (quoted && kEscapedInQuotes.find(c) != std::string_view::npos) exec.push_back('\\');
    exec.push_back(c);
    if (c == '%') exec.push_back('%');  // "%%" is a literal percent, not a field code
  }
  if (quoted) exec.push_back('"');

  // The value is a string of the key file: its own escapes apply on top of the quoting.
  std::string value;
  for (const char c : exec) {
    switch (c) {
      case '\\': value += "\\\\"; break;
      case '\n': value += "\\n"; break;
      case '\t': value += "\\t"; break;
      case '\r': value += "\\r"; break;
      default: value.push_back(c);
    }
  }
  return value;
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
         "Exec=" + desktop_exec_argument(executable.native()) + " " + std::string(kAutostartArgument) + "\n"
         "StartupNotify=false\n"
         "Terminal=false";
}

bool AutostartEntry::enabled() const {
  std::error_code error;
  return fs::exists(path(), error);
}

Status AutostartEntry::enable() const {
  if (home.empty()) return CoreError::io("no home directory");
  if (executable.empty()) return CoreError::io("the program's executable cannot be found");
  // A desktop entry is UTF-8 text: another path cannot be written into it.
  if (!g_utf8_validate(executable.c_str(), -1, nullptr)) {
    return CoreError::io("the program's path is not valid UTF-8: " + executable.string());
  }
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
