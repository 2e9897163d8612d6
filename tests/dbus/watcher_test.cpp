#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "core/runtime/runtime.hpp"
#include "core/systemd/bus.hpp"
#include "core/systemd/watcher.hpp"
#include "tests/support/fake_systemd.hpp"
#include "tests/support/private_bus.hpp"

namespace halvern::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Timing is behaviour here, checked with generous tolerances.
class Watcher : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(bus.address().empty());
    thread = std::thread([this] {
      TaskScope scope;
      const auto connection = connect_to(bus.address());
      if (!connection) return;
      const Status status = watch_systemd_changes(connection.get(), [this] {
        std::lock_guard lock(mutex);
        events.push_back(Clock::now());
        if (on_event) on_event();
      });
      std::lock_guard lock(mutex);
      result = status.ok() ? "ok" : error_message(status.error());
    });
    // Time for the match rule to be in force on the bus.
    std::this_thread::sleep_for(300ms);
  }

  void TearDown() override {
    bus.stop();
    if (thread.joinable()) thread.join();
  }

  void signal() const {
    fake.emit(bus::kManagerPath, bus::kManagerInterface, "UnitNew",
              g_variant_new("(so)", "x.service", "/org/freedesktop/systemd1/unit/x_2eservice"));
  }

  std::vector<Clock::time_point> seen() {
    std::lock_guard lock(mutex);
    return events;
  }

  // Stops the bus and returns how the watcher ended.
  std::string end() {
    bus.stop();
    thread.join();
    std::lock_guard lock(mutex);
    return result;
  }

  static long ms(Clock::duration duration) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
  }

  PrivateBus bus;
  FakeSystemdManager fake{bus.address()};
  std::thread thread;
  std::mutex mutex;
  std::vector<Clock::time_point> events;
  std::function<void()> on_event;
  std::string result = "still running";
};

TEST_F(Watcher, OneEventAboutTwoHundredMillisecondsAfterALoneSignal) {
  const auto sent = Clock::now();
  signal();
  std::this_thread::sleep_for(1200ms);
  const auto got = seen();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_GE(ms(got[0] - sent), 180);
  EXPECT_LE(ms(got[0] - sent), 700);
  EXPECT_EQ(end(), "ok");
}

TEST_F(Watcher, SignalsCloseTogetherMakeOneEventAfterTheLast) {
  signal();
  std::this_thread::sleep_for(150ms);
  signal();
  std::this_thread::sleep_for(150ms);
  const auto last = Clock::now();
  signal();
  std::this_thread::sleep_for(1000ms);
  const auto got = seen();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_GE(ms(got[0] - last), 150);
  EXPECT_LE(ms(got[0] - last), 700);
}

TEST_F(Watcher, SteadySignalsGiveAboutOneEventPerSecond) {
  const auto start = Clock::now();
  while (Clock::now() - start < 3500ms) {
    signal();
    std::this_thread::sleep_for(100ms);
  }
  // One event per signal would give about 35, a burst without its limit none until the end. A
  // loaded machine may stretch a 100 ms pause past the quiet time, which ends a burst early.
  const auto got = seen();
  EXPECT_GE(got.size(), 2u);
  EXPECT_LE(got.size(), 7u);
}

long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
  }
  return 0;
}

TEST_F(Watcher, AStormGivesAHandfulOfEventsAndNoGrowth) {
  // Flushed as it goes, so that the fake's own send queue (in this process) stays small.
  const auto storm = [&] {
    for (int i = 1; i <= 10000; ++i) {
      signal();
      if (i % 100 == 0) fake.flush();
    }
    std::this_thread::sleep_for(2500ms);
  };
  storm();  // warms up the allocator and the bus
  const auto first = seen().size();
  const long before = resident_kib();
  storm();
  const long after = resident_kib();
  const auto second = seen().size() - first;
  EXPECT_GE(first, 1u);
  EXPECT_LE(first, 10u);
  EXPECT_GE(second, 1u);
  EXPECT_LE(second, 10u);
  std::cout << "storm events " << first << " and " << second << ", resident " << before << " -> " << after << " KiB\n";
  // Ten thousand retained messages would cost well over this; the sanitizer's quarantine is off
  // for this test (see CMakeLists.txt) so that freed memory does not count.
  EXPECT_LT(after - before, 8 * 1024);
}

TEST_F(Watcher, SignalsDuringTheEventStartANewBurst) {
  std::atomic<bool> first{true};
  on_event = [&] {
    if (first.exchange(false)) {
      signal();
      std::this_thread::sleep_for(300ms);
    }
  };
  signal();
  std::this_thread::sleep_for(1500ms);
  const auto got = seen();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_GE(ms(got[1] - got[0]), 300 + 180);
}

TEST_F(Watcher, OtherSendersAreNotWatched) {
  const auto other = connect_to(bus.address());
  ASSERT_TRUE(other);
  g_dbus_connection_emit_signal(other.get(), nullptr, bus::kManagerPath, bus::kManagerInterface, "UnitNew",
                                g_variant_new("(so)", "x.service", "/x"), nullptr);
  g_dbus_connection_flush_sync(other.get(), nullptr, nullptr);
  std::this_thread::sleep_for(600ms);
  EXPECT_TRUE(seen().empty());
}

TEST_F(Watcher, TheBusGoingAwayWhileSettlingGivesThePendingEventAtOnce) {
  signal();
  fake.flush();
  std::this_thread::sleep_for(20ms);
  const auto stopped = Clock::now();
  EXPECT_EQ(end(), "ok");
  // The quiet time would have ended about 180 ms after the stop.
  const auto got = seen();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_LE(ms(got[0] - stopped), 160);
}

TEST_F(Watcher, TheBusGoingAwayWhileIdleEndsQuietly) {
  EXPECT_EQ(end(), "ok");
  EXPECT_TRUE(seen().empty());
}

TEST(WatcherSetUp, AClosedConnectionIsAnError) {
  PrivateBus bus;
  TaskScope scope;
  const auto connection = connect_to(bus.address());
  ASSERT_TRUE(connection);
  g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
  // GDBus marks the connection closed from its worker thread, a moment after the close returns.
  for (int i = 0; i < 500 && !g_dbus_connection_is_closed(connection.get()); ++i) std::this_thread::sleep_for(10ms);
  bool called = false;
  const Status status = watch_systemd_changes(connection.get(), [&] { called = true; });
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(error_message(status.error()), "Error de D-Bus: The connection is closed");
  EXPECT_FALSE(called);
}

TEST(WatcherSetUp, ARefusedMatchRuleIsAnError) {
  PrivateBus bus(BusLimits{.match_rules_per_connection = 0});
  ASSERT_FALSE(bus.address().empty());
  std::promise<std::string> ended;
  auto result = ended.get_future();
  std::atomic<bool> called{false};
  std::thread watcher([&] {
    TaskScope scope;
    const auto connection = connect_to(bus.address());
    if (!connection) {
      ended.set_value("no connection");
      return;
    }
    const Status status = watch_systemd_changes(connection.get(), [&] { called = true; });
    ended.set_value(status.ok() ? "ok" : error_message(status.error()));
  });
  // A watcher that missed the refusal would wait for signals that never come: ending the bus
  // ends it, and the test fails instead of hanging.
  if (result.wait_for(10s) == std::future_status::timeout) {
    ADD_FAILURE() << "the watcher did not notice the refused rule";
    bus.stop();
  }
  const std::string message = result.get();
  watcher.join();
  EXPECT_TRUE(message.starts_with("Error de D-Bus: org.freedesktop.DBus.Error.LimitsExceeded: ")) << message;
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace halvern::testing
