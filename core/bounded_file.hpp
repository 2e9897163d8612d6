#pragma once
// Reading a file whose path comes from outside the program (a unit directory, /etc, /proc, the
// configuration directory). Such a path may lead to /dev/zero, a FIFO with no writer or a file
// without end; only a regular file is read, and never past a bound that real files stay far below.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace halvern {

constexpr std::size_t operator""_MiB(unsigned long long count) { return static_cast<std::size_t>(count) << 20; }

// The whole file, or nothing when it is not a regular file (after following links), cannot be
// opened or read, or holds more than `limit` bytes. A device or FIFO is never opened: opening
// one can block or have effects of its own.
std::optional<std::string> read_regular_file(const std::filesystem::path& path, std::size_t limit);

}  // namespace halvern
