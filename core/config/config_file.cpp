#include "core/config/config_file.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <glib.h>

#include "core/bounded_file.hpp"
#include "core/config/config_reader.hpp"
#include "core/config/config_writer.hpp"
#include "core/config/json_text.hpp"
#include "core/config/named_logger.hpp"
#include "core/config/reading_error.hpp"
#include "core/systemd/unit_name.hpp"
#include "core/text.hpp"

namespace halvern {
namespace {

constexpr const char* kLogTarget = "halvern_core::config";
constexpr std::string_view kTemporaryInfix = ".tmp-";
constexpr std::size_t kTemporarySuffixLength = 8;
// Real configurations are kilobytes; even thousands of stacks stay below one megabyte.
constexpr std::size_t kMaxConfigSize = 16_MiB;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { close(); }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now and reports the outcome; a failed close can mean lost data.
  int close() {
    if (fd_ < 0) return 0;
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// The file's bytes as a configuration. Bytes that are not UTF-8 (a file saved in Latin-1 by
// another tool) are a damaged file like any other, so that they are set aside, not overwritten.
Result<AppConfig> config_from_file_bytes(std::string_view bytes) {
  if (const auto bad = first_invalid_utf8(bytes)) {
    return reading_error("text is not valid UTF-8" + position_in_text(bytes, *bad + 1));
  }
  return app_config_from_json(bytes);
}

bool is_dir(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// mkdir -p with 0777 narrowed by the umask; an existing directory is no failure.
Status make_directories(const std::filesystem::path& dir) {
  if (dir.empty()) return {};
  if (::mkdir(dir.c_str(), 0777) == 0) return {};
  const int first_error = errno;
  if (first_error != ENOENT) {
    if (is_dir(dir)) return {};
    return CoreError::io_errno(first_error);
  }
  const auto parent = dir.parent_path();
  if (parent == dir) return CoreError::io_errno(first_error);
  if (auto status = make_directories(parent); !status) return status;
  if (::mkdir(dir.c_str(), 0777) == 0) return {};
  const int error = errno;
  if (is_dir(dir)) return {};
  return CoreError::io_errno(error);
}

Status fsync_retrying(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return CoreError::io_errno(errno);
  }
  return {};
}

// Writes every byte and forces them to disk, so that the rename that follows never exposes an
// empty or partial config.json after a crash or power cut.
Status write_durably(Fd& fd, std::string_view text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t put = ::write(fd.get(), text.data() + written, text.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return CoreError::io_errno(errno);
    written += static_cast<std::size_t>(put);
  }
  if (auto status = fsync_retrying(fd.get()); !status) return status;
  if (fd.close() != 0) return CoreError::io_errno(errno);
  return {};
}

std::string random_suffix() {
  static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix(kTemporarySuffixLength, ' ');
  for (char& letter : suffix) {
    letter = kLetters[static_cast<std::size_t>(g_random_int_range(0, static_cast<gint32>(kLetters.size())))];
  }
  return suffix;
}

// The text in a new file of this save's own beside config.json. Two instances of the program
// (two sessions of one user) may save at the same moment; a shared temporary name would let one
// write into or rename away the other's file. Created exclusively with 0666, so the umask
// narrows it as it would config.json itself. A failed write removes the file again; one left by
// a killed save is never read, since only config.json is.
Result<std::filesystem::path> write_temporary(const std::filesystem::path& path, std::string_view text) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path temporary = path;
    temporary += std::string(kTemporaryInfix) + random_suffix();
    Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd.valid() && errno == EEXIST) continue;
    if (!fd.valid()) return CoreError::io_errno(errno);
    if (auto status = write_durably(fd, text); !status) {
      ::unlink(temporary.c_str());
      return status.error();
    }
    return temporary;
  }
  return CoreError::io_errno(EEXIST);
}

// Makes the rename itself durable. Best effort: the new file is already in place, and some
// file systems refuse to sync a directory.
void sync_directory(const std::filesystem::path& dir) {
  Fd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) static_cast<void>(fsync_retrying(fd.get()));
}

Status validate_units(const AppConfig& config) {
  for (const auto& favorite : config.favorites) {
    if (auto status = validate_unit_name(favorite); !status) return status;
  }
  for (const auto& stack : config.stacks) {
    for (const auto& unit : stack.units) {
      if (auto status = validate_unit_name(unit); !status) return status;
    }
  }
  return {};
}

std::optional<std::string> non_empty(std::optional<std::string> value) {
  if (value && value->empty()) return std::nullopt;
  return value;
}

}  // namespace

ConfigEnvironment process_environment() {
  return ConfigEnvironment{
      [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
      },
      []() -> std::optional<std::string> {
        long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
        while (true) {
          struct passwd entry {};
          struct passwd* found = nullptr;
          const int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
          if (error == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
          }
          if (error != 0 || found == nullptr || found->pw_dir == nullptr) return std::nullopt;
          return std::string(found->pw_dir);
        }
      },
  };
}

std::filesystem::path config_path(const ConfigEnvironment& environment) {
  std::filesystem::path dir;
  const auto xdg = non_empty(environment.variable("XDG_CONFIG_HOME"));
  if (xdg && xdg->front() == '/') {
    dir = *xdg;
  } else if (const auto home = non_empty(environment.variable("HOME"))) {
    dir = std::filesystem::path(*home) / ".config";
  } else if (const auto user_home = non_empty(environment.user_home())) {
    dir = std::filesystem::path(*user_home) / ".config";
  } else {
    dir = ".";
  }
  return dir / "service-halvern" / "config.json";
}

bool is_temporary_sibling(const std::filesystem::path& path, const std::filesystem::path& candidate) {
  const std::string prefix = path.filename().string() + std::string(kTemporaryInfix);
  const std::string name = candidate.filename().string();
  return candidate.parent_path() == path.parent_path() && name.size() == prefix.size() + kTemporarySuffixLength &&
         name.starts_with(prefix);
}

std::filesystem::path backup_sibling(const std::filesystem::path& path) {
  return std::filesystem::path(path).replace_extension(".json.bak");
}

AppConfig load_config(const std::filesystem::path& path) {
  // Only a regular file counts: a FIFO in its place would hold start-up up, a link to a device
  // or a runaway file would fill memory.
  const auto bytes = read_regular_file(path, kMaxConfigSize);
  if (!bytes) return AppConfig{};
  auto config = config_from_file_bytes(*bytes);
  if (config.ok()) return std::move(config).value();
  named_logger(kLogTarget)->warn("Configuración inválida ({}), se crea una copia .bak", config.error().text);
  // A failed set-aside leaves the damaged file where it is; nothing more to do about it.
  static_cast<void>(std::rename(path.c_str(), backup_sibling(path).c_str()));
  return AppConfig{};
}

Status save_config(const std::filesystem::path& path, AppConfig config,
                   const std::function<void(AppConfig)>& replace_in_memory, const std::function<void()>& refresh_tray) {
  if (auto status = validate_units(config); !status) return status;
  const auto dir = path.parent_path();
  if (auto status = make_directories(dir); !status) return status;
  const std::string text = encode_config_file(config);
  const auto temporary = write_temporary(path, text);
  if (!temporary) return temporary.error();
  if (std::rename(temporary->c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary->c_str());
    return CoreError::io_errno(error);
  }
  sync_directory(dir);
  replace_in_memory(std::move(config));
  refresh_tray();
  return {};
}

}  // namespace halvern
