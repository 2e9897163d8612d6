#pragma once
// When the web process ends abnormally the page is loaded again, which starts a new one; a page
// that keeps killing its process is not reloaded for ever: after the third end within a minute
// the window shows an error page of its own instead.

#include <cstdint>
#include <deque>

namespace halvern {

inline constexpr int kWebProcessEndsBeforeGivingUp = 3;
inline constexpr std::int64_t kWebProcessEndsWindowUs = 60'000'000;

// The monotonic times (microseconds) of the web process's recent ends.
struct WebProcessEnds {
  std::deque<std::int64_t> times_us;
};

// Records an end at `now_us`; whether to load the page again (false: show the error page).
bool reload_after_web_process_end(WebProcessEnds& ends, std::int64_t now_us);

}  // namespace halvern
