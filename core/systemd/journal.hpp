#pragma once
// A service's recent journal lines, read through journalctl.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace halvern {

// {"lines": [...], "restricted": bool}. Needs no systemd client. An output of journalctl far
// larger than any real journal (256 MiB) is an io error.
Result<Json> service_logs(std::string_view name, std::uint32_t lines);

// Whether a line of journalctl's output is a log line; `in_hint` carries the state of a "Hint:"
// paragraph from line to line.
bool keep_journal_line(bool& in_hint, std::string_view line);

// Lines end at '\n', a '\r' right before it goes with it; no empty last line.
std::vector<std::string> split_journal_lines(std::string_view text);

// The requested count held to 1..2000.
std::uint32_t journal_line_count(std::uint32_t requested);

}  // namespace halvern
