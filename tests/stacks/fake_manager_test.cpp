/*
 * Tests run_stack, run_tray_stack_action and start_stacks_on_launch against the fake systemd
 * manager that SystemdFixture puts on a private bus (its `fake` and `client`). RecordingHost
 * serves a fixed list of stacks and records each emitted event as one string. script_jobs makes
 * every start, stop or restart call answer with a fresh job path and then announce that job's end.
 * jobs_in_order reads back, from the fake, which units were sent in which order. The tests check
 * the order of units, where a run stops, lookup by id and by place, and which events are
 * announced.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/stacks/stack_runner.hpp"
#include "core/stacks/tray_actions.hpp"
#include "tests/dbus/systemd_fixture.hpp"

namespace halvern::testing {
namespace {

// Stacks as the configuration holds them, and the events the page would have received.
class RecordingHost final : public StackHost {
 public:
  // The client is held by reference, so the optional passed in must outlive the host; the tests
  // pass the fixture's client or a local empty optional declared before the host.
  RecordingHost(std::vector<Stack> stacks, const std::optional<SystemdClient>& client)
      : stacks_(std::move(stacks)), client_(client) {}

  // Delegates to halvern::find_stack over the held list and returns a copy, or nullopt when no
  // stack matches the place.
  std::optional<Stack> find_stack(const StackPlace& place) override {
    const Stack* found = halvern::find_stack(stacks_, place);
    return found ? std::optional<Stack>(*found) : std::nullopt;
  }
  const std::optional<SystemdClient>& systemd_client() override { return client_; }
  // Recorded as name, a space, then the compact JSON dump, so tests compare whole strings such as
  // `stack-finished {"stack":"Web",...}`.
  void emit_event(std::string_view name, const Json& payload) override {
    events.push_back(std::string(name) + " " + payload.dump());
  }

  std::vector<std::string> events;

 private:
  std::vector<Stack> stacks_;
  // A reference: the host never owns the client, and an empty optional stands for a missing
  // connection.
  const std::optional<SystemdClient>& client_;
};

class StackRuns : public SystemdFixture {
 protected:
  // Every job call gets its own job path and finishes at once, "done" unless the unit is
  // listed in `failing` with its result; records the units in call order.
  void script_jobs(std::map<std::string, std::string> failing = {}) {
    // The same script serves all three members; each reads the call's two strings (unit and mode)
    // and numbers jobs from one counter, so the first call gets job/1, the second job/2.
    for (const char* method : {"StartUnit", "StopUnit", "RestartUnit"}) {
      // `failing` is captured by value, so the script keeps its own copy after script_jobs
      // returns.
      fake.on(method, [this, failing](Exchange& exchange) {
        const char* unit = nullptr;
        const char* mode = nullptr;
        g_variant_get(exchange.call().body.get(), "(&s&s)", &unit, &mode);
        const auto id = static_cast<std::uint32_t>(++jobs_);
        const std::string job = "/org/freedesktop/systemd1/job/" + std::to_string(id);
        // The reply carrying the job path goes out before the JobRemoved signal naming that job.
        exchange.reply(g_variant_new("(o)", job.c_str()));
        // An unlisted unit ends with "done"; with {{"a.service", "failed"}}, a.service's
        // JobRemoved carries "failed".
        const auto failed = failing.find(unit);
        exchange.job_removed(id, job, unit, failed == failing.end() ? "done" : failed->second);
      });
    }
  }

  // Skips Subscribe, which the fake answers on its own, and expects every other call to carry two
  // strings as StartUnit, StopUnit and RestartUnit do.
  std::vector<std::string> jobs_in_order() const {
    std::vector<std::string> order;
    for (const auto& call : fake.calls()) {
      if (call.member == "Subscribe") continue;
      const char* unit = nullptr;
      const char* mode = nullptr;
      g_variant_get(call.body.get(), "(&s&s)", &unit, &mode);
      order.push_back(call.member + " " + unit);
    }
    return order;
  }

  // Shared by the three scripts; the fake runs every script on its own single thread.
  int jobs_ = 0;
};

// Two units in start order: nginx first, then php8.3-fpm.
const Stack kWeb{"web", "Web", "#22c55e", {"nginx.service", "php8.3-fpm.service"}, false};

// Stop walks the units in reverse, so php8.3-fpm stops before nginx.
TEST_F(StackRuns, RunStackStartsInOrderAndStopsInReverse) {
  script_jobs();
  RecordingHost host({kWeb}, client);
  ASSERT_TRUE(run_stack(host, "web", UnitAction::Start).ok());
  ASSERT_TRUE(run_stack(host, "web", UnitAction::Stop).ok());
  EXPECT_EQ(jobs_in_order(), (std::vector<std::string>{"StartUnit nginx.service", "StartUnit php8.3-fpm.service",
                                                       "StopUnit php8.3-fpm.service", "StopUnit nginx.service"}));
}

// The first unit is refused, so b and c are never sent, yet the call succeeds and every outcome
// carries the unauthorized kind.
TEST_F(StackRuns, RefusedAuthorisationLeavesTheRestUntried) {
  fake.on("StartUnit", [](Exchange& exchange) {
    exchange.error("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired", "Interactive authentication required.");
  });
  RecordingHost host({{"s", "S", "#000000", {"a.service", "b.service", "c.service"}, false}}, client);
  auto answer = run_stack(host, "s", UnitAction::Start);
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(jobs_in_order(), std::vector<std::string>{"StartUnit a.service"});
  for (const auto& outcome : answer.value()) EXPECT_EQ(outcome["error"]["kind"], "unauthorized");
}

TEST_F(StackRuns, FailedJobAndHandEditedUnitNameLetTheRunGoOn) {
  script_jobs({{"a.service", "failed"}});
  RecordingHost host({{"s", "S", "#000000", {"a.service", "b c", "c.service"}, false}}, client);
  auto answer = run_stack(host, "s", UnitAction::Start);
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(jobs_in_order(), (std::vector<std::string>{"StartUnit a.service", "StartUnit c.service"}));
  EXPECT_EQ(answer.value().dump(),
            R"([{"unit":"a.service","ok":false,"error":{"kind":"jobFailed","message":"La operación sobre «a.service» terminó con resultado «failed»"}},)"
            R"({"unit":"b c","ok":false,"error":{"kind":"invalidUnit","message":"Nombre de unidad no válido: «b c»"}},)"
            R"({"unit":"c.service","ok":true,"error":null}])");
}

// With two stacks sharing "dup" and no place given, the first one wins, so only a.service starts.
TEST_F(StackRuns, LookupTakesTheFirstStackWithTheIdAndChecksItBeforeTheClient) {
  script_jobs();
  RecordingHost host({{"dup", "First", "#000000", {"a.service"}, false}, {"dup", "Second", "#000000", {"b.service"}, false}},
                     client);
  ASSERT_TRUE(run_stack(host, "dup", UnitAction::Start).ok());
  EXPECT_EQ(jobs_in_order(), std::vector<std::string>{"StartUnit a.service"});

  // Declared before the hosts that refer to it.
  const std::optional<SystemdClient> no_client;
  RecordingHost disconnected({kWeb}, no_client);
  // The unknown stack is reported even without a client, so the lookup comes before the client
  // check.
  EXPECT_EQ(failure(run_stack(disconnected, "x", UnitAction::Start)), "No existe el stack «x»");
  EXPECT_EQ(failure(run_stack(disconnected, "web", UnitAction::Start)), "Error de D-Bus: No se pudo conectar con systemd");
}

// Ids need not be unique: a stack named by its place among those sharing its id runs as itself,
// from the page, the tray and at launch.
TEST_F(StackRuns, OfStacksSharingAnIdTheOneAtTheGivenPlaceRuns) {
  // Among stacks sharing "dup", place 1 is "Dup B", the third stack in the list; place 2 does not
  // exist.
  script_jobs();
  RecordingHost host({{"dup", "Dup A", "#000000", {"a.service"}, false},
                      {"other", "Other", "#000000", {"o.service"}, false},
                      {"dup", "Dup B", "#000000", {"b.service"}, true}},
                     client);
  ASSERT_TRUE(run_stack(host, "dup", UnitAction::Start, 1).ok());
  EXPECT_EQ(jobs_in_order(), std::vector<std::string>{"StartUnit b.service"});
  EXPECT_EQ(failure(run_stack(host, "dup", UnitAction::Start, 2)), "No existe el stack «dup»");

  // The tray stop and the launch each announce "Dup B" by its title; the missing {"dup", 2} sends
  // no job and no event.
  run_tray_stack_action(host, {"dup", 1}, UnitAction::Stop);
  start_stacks_on_launch(host, {{"dup", 1}, {"dup", 2}});
  EXPECT_EQ(jobs_in_order(), (std::vector<std::string>{"StartUnit b.service", "StopUnit b.service", "StartUnit b.service"}));
  EXPECT_EQ(host.events, (std::vector<std::string>{R"(stack-finished {"stack":"Dup B","action":"stop","failed":[]})",
                                                   R"(stack-finished {"stack":"Dup B","action":"start","failed":[]})"}));
}

// The failed unit is named in the event, but the run still goes on to nginx.
TEST_F(StackRuns, TrayActionAnnouncesFailedUnitsInRunOrder) {
  script_jobs({{"php8.3-fpm.service", "failed"}});
  RecordingHost host({kWeb}, client);
  run_tray_stack_action(host, {"web"}, UnitAction::Stop);
  EXPECT_EQ(jobs_in_order(), (std::vector<std::string>{"StopUnit php8.3-fpm.service", "StopUnit nginx.service"}));
  EXPECT_EQ(host.events, std::vector<std::string>{
                             R"(stack-finished {"stack":"Web","action":"stop","failed":["php8.3-fpm.service"]})"});
}

// An unknown stack or an empty client ends the tray action with neither a job nor an event.
TEST_F(StackRuns, TrayActionEndsSilentlyWithoutStackOrClient) {
  script_jobs();
  RecordingHost host({kWeb}, client);
  run_tray_stack_action(host, {"gone"}, UnitAction::Start);
  const std::optional<SystemdClient> no_client;
  RecordingHost disconnected({kWeb}, no_client);
  run_tray_stack_action(disconnected, {"web"}, UnitAction::Start);
  EXPECT_TRUE(host.events.empty());
  EXPECT_TRUE(disconnected.events.empty());
  EXPECT_TRUE(jobs_in_order().empty());
}

// Launch stacks run strictly in turn: each stack's event must come before the next stack's first
// job.
TEST_F(StackRuns, LaunchStacksRunOneAfterAnotherEachAnnouncedBeforeTheNext) {
  script_jobs();
  // Each event is recorded with the number of jobs sent so far: B's first job must come after A's event.
  class OrderingHost final : public StackHost {
   public:
    // inner_ keeps a reference to `connected`, so the same lifetime rule as RecordingHost holds.
    OrderingHost(std::vector<Stack> stacks, const std::optional<SystemdClient>& connected,
                 std::function<std::size_t()> jobs_sent)
        : inner_(std::move(stacks), connected), jobs_sent_(std::move(jobs_sent)) {}
    std::optional<Stack> find_stack(const StackPlace& place) override { return inner_.find_stack(place); }
    const std::optional<SystemdClient>& systemd_client() override { return inner_.systemd_client(); }
    void emit_event(std::string_view, const Json& payload) override {
      // The payload's "stack" is the title ("A", "B", "Empty"), paired with how many jobs the fake
      // had recorded at that moment.
      seen.push_back(payload["stack"].get<std::string>() + " after " + std::to_string(jobs_sent_()) + " jobs");
    }
    std::vector<std::string> seen;

   private:
    RecordingHost inner_;
    std::function<std::size_t()> jobs_sent_;
  };
  OrderingHost host({{"a", "A", "#000000", {"a1.service", "a2.service"}, true},
                     {"b", "B", "#000000", {"b1.service"}, true},
                     {"empty", "Empty", "#000000", {}, true}},
                    client, [this] { return jobs_in_order().size(); });
  start_stacks_on_launch(host, {{"a"}, {"removed"}, {"b"}, {"empty"}});
  // "A after 2 jobs": both a-units were sent before A's event and b1 after it. "removed" has no
  // stack, so it adds nothing; "Empty" is announced with no new job.
  EXPECT_EQ(host.seen, (std::vector<std::string>{"A after 2 jobs", "B after 3 jobs", "Empty after 3 jobs"}));
  EXPECT_EQ(jobs_in_order(), (std::vector<std::string>{"StartUnit a1.service", "StartUnit a2.service", "StartUnit b1.service"}));
}

}  // namespace
}  // namespace halvern::testing
