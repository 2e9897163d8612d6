#pragma once
// The accounts that name the owners of processes, read once from the passwd file.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace halvern {

struct Account {
  std::string name;
  std::uint32_t uid = 0;

  bool operator==(const Account&) const = default;
};

// Login accounts of a passwd text: system placeholders (shell ending in "/false" or "/uucico",
// uid 65536 and above) and malformed lines are left out; the first line of a name wins.
std::vector<Account> parse_accounts(std::string_view passwd);
// The same for a file; a file that cannot be read, is not a regular file or is larger than any
// real account list gives no accounts.
std::vector<Account> read_accounts(const std::filesystem::path& passwd);

}  // namespace halvern
