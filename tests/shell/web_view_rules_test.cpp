// The web view's rules that need no display: when a page whose web process keeps ending stops
// being reloaded.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "src/shell/web_process_restarts.hpp"

namespace halvern {
namespace {

TEST(WebProcessEnds, ReloadedUntilTheThirdEndWithinAMinute) {
  constexpr std::int64_t s = 1'000'000;
  struct Case {
    const char* what;
    std::vector<std::int64_t> ends;  // seconds, in order
    std::vector<bool> reload;        // the answer for each
  };
  const Case cases[] = {
      {"one end", {100}, {true}},
      {"two ends close together", {100, 101}, {true, true}},
      {"the third within a minute", {100, 101, 102}, {true, true, false}},
      {"the third a minute after the first", {100, 130, 160}, {true, true, true}},
      {"the third just within the minute", {100, 130, 159}, {true, true, false}},
      {"ends spread out never give up", {0, 40, 80, 120, 160, 200}, {true, true, true, true, true, true}},
      {"still failing after giving up", {100, 101, 102, 103}, {true, true, false, false}},
      {"reloaded again once the ends are old", {100, 101, 102, 170}, {true, true, false, true}},
  };
  for (const auto& c : cases) {
    WebProcessEnds ends;
    std::vector<bool> answers;
    for (const std::int64_t at : c.ends) answers.push_back(reload_after_web_process_end(ends, at * s));
    EXPECT_EQ(answers, c.reload) << c.what;
  }
}

}  // namespace
}  // namespace halvern
