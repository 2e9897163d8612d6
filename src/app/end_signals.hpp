#pragma once
// The signals that end the program from outside: SIGTERM (logout, systemd, kill), SIGINT
// (Ctrl+C) and SIGHUP (the terminal went away). While the event loop runs they are answered on
// the main thread, so that the window's geometry is written first; the process then ends by the
// same signal, so that a shell, `wait` or systemd sees what ended it. A signal the process was
// started with ignored (nohup, a background job of a shell) stays ignored.

#include <glib.h>

#include <functional>
#include <vector>

namespace halvern {

// The end signals the process did not inherit as ignored. Read it before GLib, GTK or WebKit
// run: they may set dispositions of their own.
std::vector<int> answerable_end_signals();

// Catches `signals` while it lives and runs `on_signal` on the main context for the signals
// caught, ahead of the display's events that came with them. The handler reaches it through the
// module's one global, so one lives at a time; main thread only. Puts back the dispositions it
// found when it goes.
class EndSignalWatch {
 public:
  EndSignalWatch(std::vector<int> signals, std::function<void(int)> on_signal);
  ~EndSignalWatch();
  EndSignalWatch(const EndSignalWatch&) = delete;
  EndSignalWatch& operator=(const EndSignalWatch&) = delete;

 private:
  static gboolean dispatch(gint fd, GIOCondition, gpointer self);

  struct Installed;
  std::vector<Installed> installed_;
  std::function<void(int)> on_signal_;
  int pipe_[2] = {-1, -1};
  guint source_ = 0;
};

// Ends the process by `signal`, as if it had never been caught: its default disposition back,
// unblocked, raised. No exit handler or destructor runs; flush what must be written first.
[[noreturn]] void end_by_signal(int signal);

}  // namespace halvern
