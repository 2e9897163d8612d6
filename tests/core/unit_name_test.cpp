/*
 * Table-driven check of validate_unit_name. Each NameCase pairs a name with whether it must be
 * accepted. Rejected names must give an InvalidUnit error carrying the name byte for byte. The
 * cases cover length, the exact lowercase .service suffix, a leading dash, surrounding whitespace,
 * @ templates, backslash escapes, colons, and bytes such as 0xC3, slash, asterisk, percent and
 * tab.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/systemd/unit_name.hpp"

namespace halvern {
namespace {

struct NameCase {
  std::string name;
  bool accepted;
};

class UnitNameRule : public testing::TestWithParam<NameCase> {};

TEST_P(UnitNameRule, AcceptsOnlyServiceUnitNames) {
  const auto& [name, accepted] = GetParam();
  const Status status = validate_unit_name(name);
  EXPECT_EQ(status.ok(), accepted) << '"' << name << '"';
  if (!accepted) {
    EXPECT_EQ(status.error().kind, ErrorKind::InvalidUnit);
    // No trimming happens, so " nginx.service" must come back with its leading space.
    EXPECT_EQ(status.error().text, name) << "the name is carried exactly as received";
  }
}

// 247 'a' plus the 8 bytes of ".service" make 255, the longest accepted name. Prefixing one more
// 'a' makes 256, which must be rejected.
const std::string kLongest = std::string(247, 'a') + ".service";  // 255 bytes

INSTANTIATE_TEST_SUITE_P(
    Names, UnitNameRule,
    testing::Values(NameCase{"", false}, NameCase{".service", false}, NameCase{"a.service", true},
                    NameCase{kLongest, true}, NameCase{"a" + kLongest, false}, NameCase{"-nginx.service", false},
                    NameCase{"nginx-.service", true}, NameCase{"a--b.service", true},
                    NameCase{" nginx.service", false}, NameCase{"nginx.service ", false},
                    NameCase{"nginx.socket", false}, NameCase{"nginx.service.bak", false},
                    NameCase{"nginx.SERVICE", false}, NameCase{"nginx", false},
                    NameCase{"php8.2-fpm.service", true}, NameCase{"getty@.service", true},
                    NameCase{"getty@tty1.service", true}, NameCase{"a:b.service", true},
                    NameCase{"dev-disk-by\\x2duuid.service", true}, NameCase{"caf\xC3\xA9.service", false},
                    NameCase{"a/b.service", false}, NameCase{"a*.service", false}, NameCase{"a%b.service", false},
                    NameCase{"a\tb.service", false}));

}  // namespace
}  // namespace halvern
