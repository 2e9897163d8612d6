#include "core/systemd/journal.hpp"

namespace halvern {

Result<Json> service_logs(std::string_view, std::uint32_t) { return CoreError::io("journal reading is not available yet"); }

bool keep_journal_line(bool&, std::string_view) { return false; }
std::vector<std::string> split_journal_lines(std::string_view) { return {}; }
std::uint32_t journal_line_count(std::uint32_t requested) { return requested; }
std::string decode_utf8_lossy(std::string_view bytes) { return std::string(bytes); }

}  // namespace halvern
