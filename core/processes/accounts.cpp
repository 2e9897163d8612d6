/*
 * Reads login accounts from passwd text. Each line is split into seven colon-separated fields and
 * kept only if it is valid UTF-8, has numeric uid and gid, has a uid below 65536 and has a shell
 * that does not end in "/false" or "/uucico". Names are deduplicated so the first line wins, and
 * read_accounts feeds a size-bounded file read into the same parser.
 */
#include "core/processes/accounts.hpp"

#include <array>
#include <charconv>
#include <optional>
#include <unordered_set>

#include "core/bounded_file.hpp"
#include "core/text.hpp"

namespace halvern {
namespace {

// Decimal, an optional leading "+", nothing else, fitting in 32 bits.
std::optional<std::uint32_t> parse_id(std::string_view text) {
  // "+5" reads as 5, while "+" alone is empty after the sign and is rejected.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  // from_chars rejects "-1" and values above 4294967295. The end check rejects trailing text such
  // as "5x".
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

constexpr std::size_t kFieldCount = 7;

std::optional<Account> parse_line(std::string_view line) {
  if (!is_valid_utf8(line)) return std::nullopt;
  std::array<std::string_view, kFieldCount> fields{};
  std::size_t count = 0;
  // The loop stops after seven fields, so any text after a seventh colon is ignored.
  for (std::size_t start = 0; count < kFieldCount;) {
    const std::size_t colon = line.find(':', start);
    fields[count++] = line.substr(start, colon == std::string_view::npos ? colon : colon - start);
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (count < kFieldCount) return std::nullopt;
  const auto uid = parse_id(fields[2]);
  // The gid is parsed only to reject malformed lines; its value is not kept.
  if (!uid || !parse_id(fields[3])) return std::nullopt;
  // Above the 16-bit range live nobody-style and container-mapped ids, not people.
  if (*uid >= 65536) return std::nullopt;
  const std::string_view shell = fields[6];
  if (shell.ends_with("/false") || shell.ends_with("/uucico")) return std::nullopt;
  return Account{std::string(fields[0]), *uid};
}

}  // namespace

std::vector<Account> parse_accounts(std::string_view passwd) {
  std::vector<Account> accounts;
  std::unordered_set<std::string> names;
  while (!passwd.empty()) {
    const std::size_t end = passwd.find('\n');
    std::string_view line = passwd.substr(0, end);
    passwd.remove_prefix(end == std::string_view::npos ? passwd.size() : end + 1);
    // Strips the carriage return of CRLF line endings before the fields are split.
    if (line.ends_with('\r')) line.remove_suffix(1);
    auto account = parse_line(line);
    // insert's second member is false for a name already seen, so later duplicates are dropped.
    if (account && names.insert(account->name).second) accounts.push_back(std::move(*account));
  }
  return accounts;
}

std::vector<Account> read_accounts(const std::filesystem::path& passwd) {
  // A machine with a hundred thousand local accounts has a passwd file of about 10 MiB.
  const auto text = read_regular_file(passwd, 64_MiB);
  if (!text) return {};
  return parse_accounts(*text);
}

}  // namespace halvern
