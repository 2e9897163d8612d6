#include "core/systemd/watcher.hpp"

#include <algorithm>
#include <cstdint>

#include "core/systemd/bus.hpp"
#include "core/systemd/signal_stream.hpp"

namespace halvern {
namespace {

// The content of a signal is never looked at, so the queue is a counter.
constexpr std::size_t kQueueBound = 512;
constexpr std::int64_t kQuietUs = 200 * 1000;
constexpr std::int64_t kBurstUs = 1000 * 1000;

}  // namespace

Status watch_systemd_changes(GDBusConnection* connection, const std::function<void()>& on_change) {
  // Every signal of the manager's bus name, whatever its object, interface or member: systemd
  // does not announce every change with one signal (a new unit file shows up only as
  // UnitFilesChanged, a unit as UnitNew or a PropertiesChanged on its own path). A closed
  // connection or a refused rule fails here.
  auto subscribed = SignalStream::subscribe(connection, {bus::kSystemdName, nullptr, nullptr, nullptr},
                                            SignalStream::Keep::CountOnly, kQueueBound);
  if (!subscribed) return subscribed.error();
  SignalStream& signals = **subscribed;
  while (true) {
    if (signals.wait() == SignalStream::Next::Ended) return {};
    signals.drop();
    const std::int64_t burst_deadline = g_get_monotonic_time() + kBurstUs;
    // Settle: waiting signals are always taken before the timer is looked at.
    while (true) {
      const std::int64_t wake = std::min(burst_deadline, g_get_monotonic_time() + kQuietUs);
      if (signals.wait(wake) != SignalStream::Next::Signal) break;
      signals.drop();
    }
    // Also when the stream ended while settling: the pending change is told at once, and the
    // next look at the stream ends the loop.
    on_change();
  }
}

}  // namespace halvern
