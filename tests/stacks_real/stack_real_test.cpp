/*
 * Runs a three-unit stack against a real systemd instance from RealSystemd, and skips when none
 * can run here. Two units sleep for a long time and one oneshot unit runs /bin/false; they are
 * written as runtime units and loaded with a reload. DBUS_SYSTEM_BUS_ADDRESS is then pointed at
 * that instance, so connect_systemd reaches it. Starting goes past the failing unit; stopping
 * walks the units in reverse.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/runtime/runtime.hpp"
#include "core/stacks/stack_runner.hpp"
#include "tests/support/real_systemd.hpp"

namespace halvern {
namespace {

// For example simple_unit("Test web", "/bin/sleep 600") gives "[Unit]\nDescription=Test
// web\n\n[Service]\nExecStart=/bin/sleep 600\n", a service of the default type.
std::string simple_unit(const char* description, const char* exec) {
  return std::string("[Unit]\nDescription=") + description + "\n\n[Service]\nExecStart=" + exec + "\n";
}

class OneStackHost final : public StackHost {
 public:
  // Unlike RecordingHost, this host owns its copy of the client.
  OneStackHost(Stack stack, std::optional<SystemdClient> client) : stack_(std::move(stack)), client_(std::move(client)) {}
  std::optional<Stack> find_stack(const StackPlace& place) override {
    // Matches only a place made from the stack's id alone; events are dropped.
    return place == StackPlace{stack_.id} ? std::optional<Stack>(stack_) : std::nullopt;
  }
  const std::optional<SystemdClient>& systemd_client() override { return client_; }
  void emit_event(std::string_view, const Json&) override {}

 private:
  Stack stack_;
  std::optional<SystemdClient> client_;
};

TEST(StackOnRealSystemd, StartsInOrderAndStopsAgainWithTheFailingUnitReported) {
  if (auto reason = RealSystemd::unavailable_reason()) GTEST_SKIP() << *reason;
  auto booted = RealSystemd::start();
  ASSERT_TRUE(booted.ok()) << error_message(booted.error());
  RealSystemd& systemd = *booted.value();

  ASSERT_TRUE(systemd.write_runtime_unit("halvern-db.service", simple_unit("Test database", "/bin/sleep 600")).ok());
  // A oneshot running /bin/false: its start job fails and the unit ends in the failed state.
  ASSERT_TRUE(systemd.write_runtime_unit("halvern-broken.service", "[Unit]\nDescription=Test broken\n\n[Service]\nType=oneshot\nExecStart=/bin/false\n").ok());
  ASSERT_TRUE(systemd.write_runtime_unit("halvern-web.service", simple_unit("Test web", "/bin/sleep 600")).ok());
  ASSERT_TRUE(systemd.reload().ok());
  // Must precede connect_systemd below, so the client reaches the test's instance; TRUE overwrites
  // any existing value.
  g_setenv("DBUS_SYSTEM_BUS_ADDRESS", systemd.bus_address().c_str(), TRUE);

  TaskScope scope;
  auto client = connect_systemd();
  ASSERT_TRUE(client.ok()) << error_message(client.error());
  OneStackHost host({"dev", "Dev", "#22c55e", {"halvern-db.service", "halvern-broken.service", "halvern-web.service"}, false},
                    client.value());

  auto started = run_stack(host, "dev", UnitAction::Start);
  ASSERT_TRUE(started.ok()) << error_message(started.error());
  const Json& outcomes = started.value();
  ASSERT_EQ(outcomes.size(), 3U);
  EXPECT_EQ(outcomes[0]["ok"], true);
  EXPECT_EQ(outcomes[1]["unit"], "halvern-broken.service");
  ASSERT_TRUE(outcomes[1]["error"].is_object()) << outcomes.dump();
  EXPECT_EQ(outcomes[1]["error"]["kind"], "jobFailed");
  // The broken unit in the middle does not keep halvern-web from starting.
  EXPECT_EQ(outcomes[2]["ok"], true) << "a failing unit does not stop the run";
  EXPECT_EQ(systemd.unit_property("halvern-db.service", "ActiveState"), "active");
  EXPECT_EQ(systemd.unit_property("halvern-web.service", "ActiveState"), "active");
  EXPECT_EQ(systemd.unit_property("halvern-broken.service", "ActiveState"), "failed");

  auto stopped = run_stack(host, "dev", UnitAction::Stop);
  ASSERT_TRUE(stopped.ok()) << error_message(stopped.error());
  std::vector<std::string> order;
  for (const auto& outcome : stopped.value()) order.push_back(outcome["unit"].get<std::string>());
  // Reverse of the start order, and the broken unit still gets a stop outcome.
  EXPECT_EQ(order, (std::vector<std::string>{"halvern-web.service", "halvern-broken.service", "halvern-db.service"}));
  EXPECT_EQ(systemd.unit_property("halvern-db.service", "ActiveState"), "inactive");
  EXPECT_EQ(systemd.unit_property("halvern-web.service", "ActiveState"), "inactive");
}

}  // namespace
}  // namespace halvern
