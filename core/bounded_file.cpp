#include "core/bounded_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace halvern {
namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

bool is_regular(const struct stat& info) { return S_ISREG(info.st_mode); }

}  // namespace

std::optional<std::string> read_regular_file(const std::filesystem::path& path, std::size_t limit) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !is_regular(info)) return std::nullopt;
  // Non-blocking, in case the path is swapped for a FIFO between the check and the open.
  const Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !is_regular(info)) return std::nullopt;
  const auto size = static_cast<std::size_t>(info.st_size);
  if (size > limit) return std::nullopt;
  std::string text;
  if (size > 0) {
    // The size the file has now is what is read, in place.
    text.resize(size);
    std::size_t filled = 0;
    while (filled < size) {
      const ssize_t got = ::read(fd.get(), text.data() + filled, size - filled);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return std::nullopt;
      if (got == 0) break;
      filled += static_cast<std::size_t>(got);
    }
    text.resize(filled);
    return text;
  }
  // /proc files report size 0 and are measured while read.
  std::array<char, 64 * 1024> chunk;
  while (true) {
    const ssize_t got = ::read(fd.get(), chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return text;
    if (static_cast<std::size_t>(got) > limit - text.size()) return std::nullopt;
    text.append(chunk.data(), static_cast<std::size_t>(got));
  }
}

}  // namespace halvern
