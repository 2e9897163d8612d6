/*
 * Tests run_unit_action and service_action. The action's method is called with mode replace and
 * the interactive flag, the returned job path is matched against JobRemoved signals, and only the
 * exact result "done" counts as success. The cases cover a signal arriving before the method
 * reply, unrelated or earlier jobs of the same unit, mapped error replies, and malformed replies
 * and signals. They also cover a wait limit counted from the reply, the bus dropping mid-wait, and
 * buses that limit match rules. On those buses the signal subscription must exist before the call
 * and be withdrawn after every job.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/systemd/jobs.hpp"
#include "tests/dbus/systemd_fixture.hpp"

namespace halvern::testing {
namespace {

using namespace std::chrono_literals;

// The job path job_reply returns by default. A JobRemoved must carry it, with id 42, to end the
// wait.
constexpr const char* kJob = "/org/freedesktop/systemd1/job/42";

GVariant* job_reply(const char* job = kJob) { return g_variant_new("(o)", job); }

class Jobs : public SystemdFixture {};

TEST_F(Jobs, JobRemovedBeforeTheReplyIsStillFound) {
  fake.on("StartUnit", [](Exchange& exchange) {
    // The signal is emitted before the reply, so the client must already be listening when it
    // sends StartUnit and must keep the removal until the job path is known.
    exchange.job_removed(42, kJob, "nginx.service", "done");
    exchange.reply(job_reply());
  });
  EXPECT_EQ(failure(run_unit_action(*client, "nginx.service", UnitAction::Start)), "");

  const auto calls = fake.calls();
  ASSERT_EQ(calls.back().member, "StartUnit");
  // StartUnit takes the unit name and the job mode, and the mode must be replace.
  EXPECT_EQ(calls.back().signature, "(ss)");
  const char *unit = nullptr, *mode = nullptr;
  g_variant_get(calls.back().body.get(), "(&s&s)", &unit, &mode);
  EXPECT_STREQ(unit, "nginx.service");
  EXPECT_STREQ(mode, "replace");
}

TEST_F(Jobs, OtherJobsAndAnEarlierJobOfTheSameUnitAreSkipped) {
  fake.on("RestartUnit", [](Exchange& exchange) {
    // Job 7 belongs to another unit, 41 is an earlier job of the same unit, and 43 ends after the
    // reply. Only job 42, matched by path, decides the outcome; a match on the unit name alone
    // would see "canceled" or "failed".
    exchange.job_removed(7, "/org/freedesktop/systemd1/job/7", "redis.service", "failed");
    exchange.job_removed(41, "/org/freedesktop/systemd1/job/41", "nginx.service", "canceled");
    exchange.reply(job_reply());
    exchange.job_removed(43, "/org/freedesktop/systemd1/job/43", "nginx.service", "failed");
    exchange.job_removed(42, kJob, "nginx.service", "done");
  });
  EXPECT_EQ(failure(run_unit_action(*client, "nginx.service", UnitAction::Restart)), "");
  // Only the action's method is sent; learning the result needs no further call.
  EXPECT_EQ(fake.members(), std::vector<std::string>{"RestartUnit"});
}

TEST_F(Jobs, EachActionCallsItsMethodWithTheInteractiveFlag) {
  for (const auto& [action, method] : {std::pair{UnitAction::Start, "StartUnit"}, std::pair{UnitAction::Stop, "StopUnit"},
                                       std::pair{UnitAction::Restart, "RestartUnit"}}) {
    fake.on(method, [](Exchange& exchange) {
      exchange.reply(job_reply());
      exchange.job_removed(42, kJob, "nginx.service", "done");
    });
    EXPECT_EQ(failure(run_unit_action(*client, "nginx.service", action)), "");
    const auto calls = fake.calls();
    EXPECT_EQ(calls.back().member, method);
    EXPECT_TRUE(calls.back().interactive()) << method;
  }
}

TEST_F(Jobs, ResultsOtherThanDoneAreJobFailures) {
  // The comparison is exact: "Done" and "done " with a trailing space fail like "failed", and each
  // result string is echoed in the message.
  for (const std::string result : {"failed", "Done", "done ", "canceled", "dependency"}) {
    fake.on("StartUnit", [&](Exchange& exchange) {
      exchange.reply(job_reply());
      exchange.job_removed(42, kJob, "nginx.service", result);
    });
    EXPECT_EQ(failure(run_unit_action(*client, "nginx.service", UnitAction::Start)),
              "La operación sobre «nginx.service» terminó con resultado «" + result + "»");
  }
}

TEST_F(Jobs, ErrorRepliesAreMapped) {
  struct Case {
    const char* name;
    std::optional<std::string> text;
    std::string message;
  };
  const Case cases[] = {
      {"org.freedesktop.systemd1.NoSuchUnit", "Unit foo.service not found.",
       "No se encontró la unidad «Unit foo.service not found.»"},
      {"org.freedesktop.systemd1.NoSuchUnit", std::nullopt, "No se encontró la unidad «»"},
      {"org.freedesktop.DBus.Error.AccessDenied", "Permission denied", "Autorización denegada o cancelada"},
      {"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired", "Interactive authentication required.",
       "Autorización denegada o cancelada"},
      {"org.freedesktop.systemd1.UnitMasked", "Unit x.service is masked.",
       "Error de D-Bus: org.freedesktop.systemd1.UnitMasked: Unit x.service is masked."},
      {"org.freedesktop.systemd1.UnitMasked", std::nullopt, "Error de D-Bus: org.freedesktop.systemd1.UnitMasked: no details"},
      {"org.freedesktop.systemd1.nosuchunit", "x", "Error de D-Bus: org.freedesktop.systemd1.nosuchunit: x"},
  };
  for (const Case& c : cases) {
    // The expectations mirror the map_dbus_error table, including "no details" for an empty text.
    fake.on("StopUnit", [&](Exchange& exchange) { exchange.error(c.name, c.text); });
    EXPECT_EQ(failure(run_unit_action(*client, "nginx.service", UnitAction::Stop)), c.message) << c.name;
  }
}

TEST_F(Jobs, MalformedJobReplyAndSignalAreDbusErrors) {
  // A reply typed (x) instead of (o) is rejected by its signature, before any job is awaited.
  fake.on("StartUnit", [](Exchange& exchange) { exchange.reply(g_variant_new("(x)", gint64{42})); });
  EXPECT_EQ(failure(run_unit_action(*client, "nginx.service", UnitAction::Start)),
            "Error de D-Bus: unexpected reply type (x), expected (o)");

  fake.on("StartUnit", [](Exchange& exchange) {
    exchange.reply(job_reply());
    // A JobRemoved with only id and result lacks the job path and unit. It ends the action with an
    // error naming the expected (uoss), rather than being skipped.
    exchange.emit("JobRemoved", g_variant_new("(us)", 42u, "done"));
  });
  EXPECT_EQ(failure(run_unit_action(*client, "nginx.service", UnitAction::Start)),
            "Error de D-Bus: unexpected JobRemoved arguments (us), expected (uoss)");
}

TEST_F(Jobs, TheWaitEndsAtTheDeadlineCountedFromTheReply) {
  fake.on("StartUnit", [](Exchange& exchange) { exchange.reply(job_reply()); });
  const auto start = std::chrono::steady_clock::now();
  // detail::run_unit_action takes the wait limit explicitly. With no JobRemoved ever sent, the
  // timeout must come no earlier than 300 ms after the start.
  EXPECT_EQ(failure(detail::run_unit_action(*client, "nginx.service", UnitAction::Start, 300ms)),
            "Tiempo de espera agotado esperando a «nginx.service»");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);

  // A slow reply (a polkit prompt) does not count against the job.
  fake.on("StartUnit", [](Exchange& exchange) {
    // The 1200 ms before the reply is more than the 800 ms limit, but the job ends 100 ms after
    // the reply. Success therefore shows the limit is counted from the reply.
    std::this_thread::sleep_for(1200ms);
    exchange.reply(job_reply());
    std::this_thread::sleep_for(100ms);
    exchange.job_removed(42, kJob, "nginx.service", "done");
  });
  EXPECT_EQ(failure(detail::run_unit_action(*client, "nginx.service", UnitAction::Start, 800ms)), "");
}

TEST_F(Jobs, ASignalAlreadyQueuedAtTheDeadlineDecides) {
  fake.on("StartUnit", [](Exchange& exchange) {
    exchange.job_removed(42, kJob, "nginx.service", "done");
    exchange.reply(job_reply());
  });
  // Even a 0 ms limit succeeds, because the removal received before the reply is checked before
  // the deadline is.
  EXPECT_EQ(failure(detail::run_unit_action(*client, "nginx.service", UnitAction::Start, 0ms)), "");
}

TEST_F(Jobs, TheBusGoingAwayDuringTheWaitIsReported) {
  fake.on("StartUnit", [](Exchange& exchange) { exchange.reply(job_reply()); });
  // The thread waits until StartUnit has arrived, then stops the bus 300 ms later, so the
  // connection is lost while the client is waiting for JobRemoved.
  std::thread vanish([&] {
    fake.wait_for_call("StartUnit");
    std::this_thread::sleep_for(300ms);
    bus.stop();
  });
  EXPECT_EQ(failure(run_unit_action(*client, "nginx.service", UnitAction::Start)),
            "Error de D-Bus: se perdió la conexión con systemd");
  vanish.join();
  // Later calls fail with the client's own description.
  EXPECT_EQ(error_kind(run_unit_action(*client, "nginx.service", UnitAction::Start).error()), "dbus");
}

TEST_F(Jobs, RefusedNamesSendNothing) {
  // Both entry points refuse invalid names before sending anything; service_action keeps the
  // leading space in its message.
  EXPECT_EQ(failure(run_unit_action(*client, "nginx", UnitAction::Start)), "Nombre de unidad no válido: «nginx»");
  EXPECT_EQ(failure(service_action(client, " nginx.service", UnitAction::Stop)),
            "Nombre de unidad no válido: « nginx.service»");
  EXPECT_TRUE(fake.members().empty());
}

// A bus that lets each connection hold only a few match rules, or none.
class JobsOnALimitedBus : public SystemdFixture {
 protected:
  // BusLimits sets how many match rules the private bus grants each connection; the subclasses
  // below choose 0 and 8.
  explicit JobsOnALimitedBus(unsigned rules) : SystemdFixture(BusLimits{.match_rules_per_connection = rules}) {}
};

class JobsWithoutMatchRules : public JobsOnALimitedBus {
 protected:
  JobsWithoutMatchRules() : JobsOnALimitedBus(0) {}
};

TEST_F(JobsWithoutMatchRules, ARefusedSubscriptionEndsTheJobBeforeItIsAskedFor) {
  fake.on("StartUnit", [](Exchange& exchange) {
    exchange.reply(job_reply());
    exchange.job_removed(42, kJob, "nginx.service", "done");
  });
  // With no rules allowed, adding the JobRemoved match fails with LimitsExceeded and the action
  // stops there. Only the error name is checked, since the text after it comes from the bus.
  const std::string message = failure(detail::run_unit_action(*client, "nginx.service", UnitAction::Start, 3s));
  EXPECT_TRUE(message.starts_with("Error de D-Bus: org.freedesktop.DBus.Error.LimitsExceeded: ")) << message;
  EXPECT_TRUE(fake.members().empty()) << "no job call after a refused subscription";
}

class JobsWithFewMatchRules : public JobsOnALimitedBus {
 protected:
  JobsWithFewMatchRules() : JobsOnALimitedBus(8) {}
};

TEST_F(JobsWithFewMatchRules, EachJobWithdrawsItsRule) {
  fake.on("StopUnit", [](Exchange& exchange) {
    exchange.reply(job_reply());
    exchange.job_removed(42, kJob, "nginx.service", "done");
  });
  // Twenty jobs with room for only eight rules succeed only if each job removes its match rule
  // once it ends.
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(failure(run_unit_action(*client, "nginx.service", UnitAction::Stop)), "") << "job " << i;
  }
  fake.on("StopUnit", [](Exchange& exchange) { exchange.error("org.freedesktop.systemd1.UnitMasked", "masked"); });
  // The same holds when the method call itself fails: its rule must be withdrawn too, or the later
  // iterations would hit the limit.
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(failure(run_unit_action(*client, "nginx.service", UnitAction::Stop)),
              "Error de D-Bus: org.freedesktop.systemd1.UnitMasked: masked")
        << "failed job " << i;
  }
}

TEST(JobsWithoutClient, TheMissingClientComesFirst) {
  // With no client, the invalid name is never examined; the missing-client error comes first.
  const auto result = service_action(std::nullopt, "not a unit", UnitAction::Start);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(error_message(result.error()), "Error de D-Bus: No se pudo conectar con systemd");
}

}  // namespace
}  // namespace halvern::testing
