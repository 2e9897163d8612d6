#include "src/shell/web_process_restarts.hpp"

namespace halvern {

WebProcessEndVerdict record_web_process_end(WebProcessEnds& ends, std::int64_t now_us) {
  while (!ends.times_us.empty() && now_us - ends.times_us.front() >= kWebProcessEndsWindowUs) {
    ends.times_us.pop_front();
  }
  ends.times_us.push_back(now_us);
  const int count = static_cast<int>(ends.times_us.size());
  // Once given up, only the person brings the page back: old ends do not.
  if (ends.given_up) return {WebProcessEndAnswer::StayGivenUp, count};
  if (count < kWebProcessEndsBeforeGivingUp) return {WebProcessEndAnswer::Reload, count};
  ends.given_up = true;
  return {WebProcessEndAnswer::GiveUp, count};
}

void start_web_process_ends_afresh(WebProcessEnds& ends) { ends = {}; }

}  // namespace halvern
