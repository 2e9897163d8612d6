#pragma once
// Runs a function on the main loop a fixed time after the last request for it: each request
// replaces the one still waiting, so a burst of requests runs it once, after the burst. A run
// still waiting goes away with the object. Main thread only.

#include <glib.h>

#include <chrono>
#include <functional>

namespace halvern {

class DebouncedCall {
 public:
  DebouncedCall(std::chrono::milliseconds delay, std::function<void()> fn);
  ~DebouncedCall();
  DebouncedCall(const DebouncedCall&) = delete;
  DebouncedCall& operator=(const DebouncedCall&) = delete;

  // Runs the function `delay` from now, instead of at the time asked before.
  void request();
  // Drops the waiting run, if any.
  void cancel();
  bool pending() const { return source_ != 0; }

 private:
  static gboolean fire(gpointer self);

  std::chrono::milliseconds delay_;
  std::function<void()> fn_;
  guint source_ = 0;
};

}  // namespace halvern
