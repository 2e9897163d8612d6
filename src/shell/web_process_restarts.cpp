#include "src/shell/web_process_restarts.hpp"

namespace halvern {

bool reload_after_web_process_end(WebProcessEnds& ends, std::int64_t now_us) {
  while (!ends.times_us.empty() && now_us - ends.times_us.front() >= kWebProcessEndsWindowUs) {
    ends.times_us.pop_front();
  }
  ends.times_us.push_back(now_us);
  return static_cast<int>(ends.times_us.size()) < kWebProcessEndsBeforeGivingUp;
}

}  // namespace halvern
