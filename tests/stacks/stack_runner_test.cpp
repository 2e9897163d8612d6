/*
 * Tests run_stack_units without a bus: RecordingJobs supplies the UnitJob callback, which records
 * each unit it is asked for and returns success or the error configured for that unit. The cases
 * cover run order by action, the stop on refused authorisation, the run going on after other
 * failures, and the JSON forms of outcomes and of the stack-finished payload.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/stacks/stack_runner.hpp"
#include "core/stacks/tray_actions.hpp"

namespace halvern {
namespace {

// Records the order of the jobs and fails the units it is told to.
struct RecordingJobs {
  // Units in the order the runner called the job.
  std::vector<std::string> tried;
  // Looked up in order; the first entry naming a unit decides its error.
  std::vector<std::pair<std::string, CoreError>> failures;

  UnitJob job() {
    // Captures `this`, so the RecordingJobs must outlive the run; an empty Status means success.
    return [this](std::string_view unit, UnitAction) -> Status {
      tried.emplace_back(unit);
      for (const auto& [failing, error] : failures) {
        if (failing == unit) return error;
      }
      return {};
    };
  }
};

// Start and restart keep this order; stop reverses it.
const std::vector<std::string> kUnits = {"a.service", "b.service", "c.service"};

std::vector<std::string> units_of(const std::vector<UnitOutcome>& outcomes) {
  std::vector<std::string> units;
  for (const auto& outcome : outcomes) units.push_back(outcome.unit);
  return units;
}

TEST(StackRunner, OrderFollowsTheAction) {
  struct Case {
    UnitAction action;
    std::vector<std::string> order;
  };
  for (const auto& [action, order] : {Case{UnitAction::Start, kUnits},
                                      Case{UnitAction::Restart, kUnits},
                                      Case{UnitAction::Stop, {"c.service", "b.service", "a.service"}}}) {
    RecordingJobs jobs;
    const auto outcomes = run_stack_units(kUnits, action, jobs.job());
    EXPECT_EQ(jobs.tried, order) << unit_action_text(action);
    EXPECT_EQ(units_of(outcomes), order) << unit_action_text(action);
  }
}

// Refused at b: c is never tried, but it still gets an outcome carrying the same unauthorized
// error, so there are three outcomes for three units.
TEST(StackRunner, RefusedAuthorisationStopsTheRun) {
  RecordingJobs jobs;
  jobs.failures = {{"b.service", CoreError::unauthorized()}};
  const auto outcomes = run_stack_units(kUnits, UnitAction::Start, jobs.job());
  EXPECT_EQ(jobs.tried, (std::vector<std::string>{"a.service", "b.service"})) << "no job for c";
  ASSERT_EQ(outcomes.size(), 3U);
  EXPECT_TRUE(outcomes[0].ok());
  EXPECT_EQ(outcomes[1].error, CoreError::unauthorized());
  EXPECT_EQ(outcomes[2].error, CoreError::unauthorized());
}

// Job failure, invalid unit and timeout each leave the run going, so all three units are tried.
TEST(StackRunner, OtherFailuresLetTheRunGoOn) {
  RecordingJobs jobs;
  jobs.failures = {{"a.service", CoreError::job_failed("a.service", "failed")},
                   {"b.service", CoreError::invalid_unit("b.service")},
                   {"c.service", CoreError::timeout("c.service")}};
  const auto outcomes = run_stack_units(kUnits, UnitAction::Start, jobs.job());
  EXPECT_EQ(jobs.tried, kUnits);
  for (const auto& outcome : outcomes) EXPECT_FALSE(outcome.ok()) << outcome.unit;
}

TEST(StackRunner, OutcomesOnTheWire) {
  const std::vector<UnitOutcome> outcomes = {{"nginx.service", std::nullopt},
                                             {"redis.service", CoreError::job_failed("redis.service", "failed")}};
  // An outcome without an error serialises as ok true with a null error.
  EXPECT_EQ(to_json(outcomes).dump(),
            R"([{"unit":"nginx.service","ok":true,"error":null},)"
            R"({"unit":"redis.service","ok":false,"error":{"kind":"jobFailed",)"
            R"("message":"La operación sobre «redis.service» terminó con resultado «failed»"}}])");
}

TEST(StackFinished, PayloadNamesFailedUnitsInRunOrder) {
  const std::vector<UnitOutcome> outcomes = {{"php8.3-fpm.service", CoreError::job_failed("php8.3-fpm.service", "failed")},
                                             {"nginx.service", std::nullopt}};
  // Only failing units are listed, in run order; the action is written as lowercase text.
  EXPECT_EQ(stack_finished_payload("Web", UnitAction::Stop, outcomes).dump(),
            R"({"stack":"Web","action":"stop","failed":["php8.3-fpm.service"]})");
  // No outcomes give an empty "failed" list, not a missing key.
  EXPECT_EQ(stack_finished_payload("Web", UnitAction::Start, {}).dump(),
            R"({"stack":"Web","action":"start","failed":[]})");
}

}  // namespace
}  // namespace halvern
