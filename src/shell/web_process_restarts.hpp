#pragma once
// When the web process ends abnormally the page is loaded again, which starts a new one. A page
// that keeps ending its process is not reloaded for ever: at the third end within a minute the
// window gives up and starts no web process at all, until the person asks for the page again.

#include <cstdint>
#include <deque>

namespace halvern {

inline constexpr int kWebProcessEndsBeforeGivingUp = 3;
inline constexpr std::int64_t kWebProcessEndsWindowUs = 60'000'000;

enum class WebProcessEndAnswer {
  Reload,       // load the page again
  GiveUp,       // this end is one too many: load nothing, show the window's own message
  StayGivenUp,  // given up already: still load nothing
};

struct WebProcessEndVerdict {
  WebProcessEndAnswer answer = WebProcessEndAnswer::Reload;
  int ends_within_window = 0;  // this end included
};

// The monotonic times (microseconds) of the web process's recent ends, and whether the window
// has given up on its page.
struct WebProcessEnds {
  std::deque<std::int64_t> times_us;
  bool given_up = false;
};

// Records an end at `now_us` and says what to do about it.
WebProcessEndVerdict record_web_process_end(WebProcessEnds& ends, std::int64_t now_us);

// The person asked for the page again: the ends before count no more.
void start_web_process_ends_afresh(WebProcessEnds& ends);

}  // namespace halvern
