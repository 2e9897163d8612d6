// The systemd client against a real systemd 252, booted once for the suite in its own namespaces
// on a copy-on-write root. Test units live in its /run/systemd/system (and, for enablement, in
// its /etc/systemd/system, which the overlay keeps off the machine).
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/runtime/runtime.hpp"
#include "core/systemd/client.hpp"
#include "core/systemd/details.hpp"
#include "core/systemd/enablement.hpp"
#include "core/systemd/jobs.hpp"
#include "core/systemd/journal.hpp"
#include "core/systemd/listing.hpp"
#include "core/systemd/watcher.hpp"
#include "tests/support/fifo_watch.hpp"
#include "tests/support/memory_guard.hpp"
#include "tests/support/real_systemd.hpp"

namespace halvern {
namespace {

// Test units. Each of these except kTemplate's instance and kMissing gets a file at suite setup.
// kInstance runs from the kTemplate file. kMissing never gets a file, so starting it must fail.
constexpr const char* kSleeper = "halvern-rt-sleeper.service";
constexpr const char* kFailing = "halvern-rt-failing.service";
constexpr const char* kLogger = "halvern-rt-logger.service";
constexpr const char* kTemplate = "halvern-rt-template@.service";
constexpr const char* kInstance = "halvern-rt-template@one.service";
constexpr const char* kUnloaded = "halvern-rt-unloaded.service";
constexpr const char* kEnablable = "halvern-rt-enablable.service";
constexpr const char* kMissing = "halvern-rt-missing.service";

// Where a test unit's file goes: /run/systemd/system, /etc/systemd/system (inside the overlay;
// units there can be enabled), or the directory whose path is the same outside, for a file
// that the client under test reads itself.
enum class Place { Runtime, Persistent, Shared };

// A unit file installed before any test runs. Its place defaults to the runtime directory.
struct TestUnit {
  const char* name;
  const char* contents;
  Place place = Place::Runtime;
};

// Each row is written by SetUpTestSuite through the writer for its Place. A single reload
// afterwards lets systemd see all of them.
const TestUnit kUnits[] = {
    {kSleeper,
     "[Unit]\nDescription=Halvern sleeper\n"
     "[Service]\nExecStart=/bin/sleep 600\nMemoryAccounting=yes\nTasksAccounting=yes\n"},
    // A oneshot start job waits for the process, so its exit status decides the job's result.
    {kFailing, "[Unit]\nDescription=Halvern failing\n[Service]\nType=oneshot\nExecStart=/bin/sh -c 'exit 3'\n"},
    {kLogger,
     "[Unit]\nDescription=Halvern logger\n"
     "[Service]\nType=oneshot\nRemainAfterExit=yes\n"
     "ExecStart=/bin/sh -c 'echo halvern-journal-line-1; echo halvern-journal-line-2'\n"},
    {kTemplate,
     "[Unit]\nDescription=Halvern template %i\n[Service]\nType=oneshot\nRemainAfterExit=yes\nExecStart=/bin/true\n"},
    // Nothing refers to it and nobody starts it, so systemd never loads it; the listing reads
    // its description from the file.
    {kUnloaded,
     "[Unit]\nDescription=Halvern never loaded\n[Service]\nExecStart=/bin/true\n"
     "[Install]\nWantedBy=multi-user.target\n",
     Place::Shared},
    {kEnablable,
     "[Unit]\nDescription=Halvern enablable\n[Service]\nExecStart=/bin/sleep 600\n"
     "[Install]\nWantedBy=multi-user.target\n",
     Place::Persistent},
};

// One booted systemd and one Runtime are shared across the whole suite. The static pointers are
// set in SetUpTestSuite and deleted in TearDownTestSuite, so tests depend on the unit states that
// earlier tests leave behind.
class RealSystemdTest : public ::testing::Test {
 protected:
  // A missing systemd is recorded as a skip reason. A failed boot, write or reload is recorded as
  // a failure. SetUp then turns either one into a skip or a failure for every test.
  static void SetUpTestSuite() {
    if (auto reason = RealSystemd::unavailable_reason()) {
      skip_reason_ = new std::string(*reason);
      return;
    }
    auto booted = RealSystemd::start();
    if (!booted) {
      boot_failure_ = new std::string(booted.error().text);
      return;
    }
    // release takes ownership of the harness out of the Result, so TearDownTestSuite must delete
    // it.
    systemd_ = booted->release();
    for (const auto& unit : kUnits) {
      const Status written = unit.place == Place::Persistent ? systemd_->write_persistent_unit(unit.name, unit.contents)
                             : unit.place == Place::Shared   ? systemd_->write_shared_unit(unit.name, unit.contents)
                                                             : systemd_->write_runtime_unit(unit.name, unit.contents);
      // Any failing write records its text; with several failures, the last one recorded is the
      // one reported.
      if (!written) boot_failure_ = new std::string(written.error().text);
    }
    if (const Status reloaded = systemd_->reload(); !reloaded) boot_failure_ = new std::string(reloaded.error().text);
    // The client under test finds the bus and journalctl the way the application does.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", systemd_->bus_address().c_str(), 1);
    // PATH now starts with the journalctl wrapper, so service_logs reads this systemd's journal.
    setenv("PATH", systemd_->path_with_wrapper().c_str(), 1);
    // The Runtime is created only after the bus address and PATH have been set.
    runtime_ = new Runtime();
  }

  static void TearDownTestSuite() {
    // The Runtime is deleted before the systemd it talks to, and both pointers are reset.
    delete runtime_;
    delete systemd_;
    runtime_ = nullptr;
    systemd_ = nullptr;
  }

  void SetUp() override {
    // The skip is checked before the failure, so a machine without systemd skips every test rather
    // than failing it.
    if (skip_reason_ != nullptr) GTEST_SKIP() << "no real systemd here: " << *skip_reason_;
    if (boot_failure_ != nullptr) FAIL() << *boot_failure_;
  }

  // Runs `body` in a runtime task with a fresh client connected to the booted systemd.
  template <class T>
  static T with_client(std::function<T(const std::optional<SystemdClient>&)> body) {
    // block_on runs the body as a task on the shared runtime and waits for its T. A failed
    // connection is reported, but the body still runs with an empty client.
    return block_on<T>(*runtime_, [body = std::move(body)] {
      auto connected = connect_systemd();
      EXPECT_TRUE(connected.ok()) << (connected ? "" : error_message(connected.error()));
      std::optional<SystemdClient> client;
      if (connected) client = std::move(connected.value());
      return body(client);
    });
  }

  // The name is copied into a string that outlives the lambda, which captures by reference, while
  // block_on waits.
  static Status act(std::string_view name, UnitAction action) {
    const std::string unit(name);
    return with_client<Status>([&](const auto& client) { return service_action(client, unit, action); });
  }

  static std::string property(std::string_view unit, std::string_view name) {
    // Reads the property through the harness, not through the client under test, so it serves as
    // an independent reference.
    return systemd_->unit_property(unit, name);
  }

  // The first and second column of each line of a systemctl table.
  static std::vector<std::pair<std::string, std::string>> systemctl_table(const std::vector<std::string>& args) {
    // Lines with fewer than two whitespace-separated fields are skipped. A failed systemctl is
    // recorded as a failed expectation and yields an empty table.
    std::vector<std::pair<std::string, std::string>> rows;
    auto shown = systemd_->systemctl(args);
    EXPECT_TRUE(shown.ok() && shown->exit_status == 0);
    if (!shown) return rows;
    std::istringstream lines(shown->out);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string first, second;
      if (fields >> first >> second) rows.emplace_back(first, second);
    }
    return rows;
  }

  static const Json* find_service(const Json& list, std::string_view name) {
    // Linear search on the "name" key. It returns nullptr when the name is absent, so callers can
    // ASSERT on it.
    for (const auto& service : list) {
      if (service["name"] == name) return &service;
    }
    return nullptr;
  }

  // Inline static members need no definition outside the class and live for the whole process.
  static inline RealSystemd* systemd_ = nullptr;
  static inline Runtime* runtime_ = nullptr;
  static inline std::string* skip_reason_ = nullptr;
  static inline std::string* boot_failure_ = nullptr;
};

TEST_F(RealSystemdTest, ListingHoldsTestUnitsUnloadedFilesAndRealServicesButNoTemplates) {
  // The sleeper and a template instance are started, so the listing has loaded units of both
  // kinds.
  ASSERT_TRUE(act(kSleeper, UnitAction::Start).ok());
  ASSERT_TRUE(act(kInstance, UnitAction::Start).ok());
  auto listed = with_client<Result<Json>>([](const auto& client) { return list_services(client); });
  ASSERT_TRUE(listed.ok()) << error_message(listed.error());
  const Json& list = *listed;

  const Json* sleeper = find_service(list, kSleeper);
  ASSERT_NE(sleeper, nullptr);
  EXPECT_EQ((*sleeper)["description"], "Halvern sleeper");
  EXPECT_EQ((*sleeper)["displayName"], "halvern-rt-sleeper");
  EXPECT_EQ((*sleeper)["loadState"], "loaded");
  EXPECT_EQ((*sleeper)["activeState"], "active");
  EXPECT_EQ((*sleeper)["subState"], "running");
  // The unit-file state is compared with what this systemd reports, not with fixed text.
  EXPECT_EQ((*sleeper)["unitFileState"], property(kSleeper, "UnitFileState"));

  const Json* unloaded = find_service(list, kUnloaded);
  ASSERT_NE(unloaded, nullptr);
  EXPECT_EQ((*unloaded)["loadState"], "not-loaded");
  EXPECT_EQ((*unloaded)["activeState"], "inactive");
  EXPECT_EQ((*unloaded)["subState"], "dead");
  EXPECT_EQ((*unloaded)["description"], "Halvern never loaded");  // read from its unit file
  EXPECT_EQ((*unloaded)["unitFileState"], "disabled");
  EXPECT_EQ((*unloaded)["canEnable"], true);

  // A running instance of a template has no unit-file row; its state is asked for one by one.
  const Json* instance = find_service(list, kInstance);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ((*instance)["description"], "Halvern template one");
  EXPECT_EQ((*instance)["activeState"], "active");
  EXPECT_FALSE((*instance)["unitFileState"].is_null());

  for (const auto& service : list) {
    const std::string name = service["name"];
    EXPECT_FALSE(name.ends_with("@.service")) << name;
  }
  EXPECT_EQ(find_service(list, kTemplate), nullptr);

  // The machine's own services are there too, as this systemd reports them: every loaded
  // service and every unit file that is neither a template nor an alias.
  const Json* dbus = find_service(list, "dbus.service");
  ASSERT_NE(dbus, nullptr);
  EXPECT_EQ((*dbus)["activeState"], "active");
  EXPECT_EQ((*dbus)["description"], property("dbus.service", "Description"));
  // Every service that list-units shows as loaded must appear in the listing.
  for (const auto& [name, load] : systemctl_table({"list-units", "--all", "--type=service", "--plain", "--no-legend", "--full"})) {
    if (load == "loaded") {
      EXPECT_NE(find_service(list, name), nullptr) << name;
    }
  }
  // Every unit file except templates and aliases must also appear.
  for (const auto& [name, state] : systemctl_table({"list-unit-files", "--type=service", "--no-legend", "--full"})) {
    if (name.ends_with("@.service") || state == "alias") continue;
    EXPECT_NE(find_service(list, name), nullptr) << name << " " << state;
  }
  // Stops the sleeper so that later tests find it inactive.
  ASSERT_TRUE(act(kSleeper, UnitAction::Stop).ok());
}

// An entry of a unit directory that is not a regular file, there only for one test.
class OddUnitEntry {
 public:
  // The test itself creates the entry; this object only unlinks the path on destruction, which
  // also happens when an assertion returns early.
  explicit OddUnitEntry(std::string path) : path_(std::move(path)) {}
  ~OddUnitEntry() { ::unlink(path_.c_str()); }
  OddUnitEntry(const OddUnitEntry&) = delete;
  OddUnitEntry& operator=(const OddUnitEntry&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// An administrator's link to /dev/zero: systemd lists it (masked) without loading it, so its
// description would come from reading the link. Without a bound that read never ends.
TEST_F(RealSystemdTest, ListingAnswersForAUnitLinkedToDevZeroWithNoDescription) {
  // The link goes into the directory shared with the machine, so the client under test sees the
  // same path that systemd lists.
  const OddUnitEntry zero(systemd_->shared_unit_dir() + "/halvern-rt-zero.service");
  ASSERT_EQ(::symlink("/dev/zero", zero.path().c_str()), 0);

  // Starts as an error, so a result that was never set cannot pass as ok.
  Result<Json> listed = CoreError::io("not run");
  std::uint64_t growth = 0;
  {
    // The guard is given a limit of 256 MiB for the listing. peak_growth is read inside its scope,
    // before the guard is destroyed.
    const MemoryGuard guard(256 << 20, "list_services with a unit linked to /dev/zero");
    listed = with_client<Result<Json>>([](const auto& client) { return list_services(client); });
    growth = guard.peak_growth();
  }
  ASSERT_TRUE(listed.ok()) << error_message(listed.error());
  const Json* service = find_service(*listed, "halvern-rt-zero.service");
  ASSERT_NE(service, nullptr);
  EXPECT_EQ((*service)["description"], "");
  EXPECT_EQ((*service)["loadState"], "not-loaded");
  EXPECT_EQ((*service)["unitFileState"], "masked");
  // Nothing near even one bounded read of a unit file.
  EXPECT_LT(growth, std::uint64_t{64} << 20);
}

// A link to a FIFO in a unit directory: systemd lists it (a FIFO itself it skips). Opening the
// FIFO to read waits for a writer that never comes.
TEST_F(RealSystemdTest, ListingNeverOpensAFifoLinkedFromAUnitDirectory) {
  // Both entries go into the shared unit directory. The guards unlink them in reverse order of
  // declaration, link first, then FIFO.
  const OddUnitEntry fifo(systemd_->shared_unit_dir() + "/halvern-rt-fifo");
  ASSERT_EQ(::mkfifo(fifo.path().c_str(), 0644), 0);
  const OddUnitEntry link(systemd_->shared_unit_dir() + "/halvern-rt-fifo.service");
  ASSERT_EQ(::symlink(fifo.path().c_str(), link.path().c_str()), 0);

  // stop() reports whether the FIFO was opened while the listing ran.
  FifoWatch watch(fifo.path());
  auto listed = with_client<Result<Json>>([](const auto& client) { return list_services(client); });
  const bool opened = watch.stop();

  ASSERT_TRUE(listed.ok()) << error_message(listed.error());
  EXPECT_FALSE(opened) << "the listing opened the FIFO to read it";
  const Json* service = find_service(*listed, "halvern-rt-fifo.service");
  ASSERT_NE(service, nullptr) << "systemd no longer lists a FIFO; this test then shows nothing";
  EXPECT_EQ((*service)["description"], "");
}

// Drives the sleeper through each action in turn. After every start or restart, MainPID must be
// non-zero and differ from the previous one; after every stop it must be 0.
TEST_F(RealSystemdTest, StartStopAndRestartReachTheirStates) {
  struct Step {
    UnitAction action;
    const char* active_state;
  };
  const Step steps[] = {{UnitAction::Start, "active"},
                        {UnitAction::Restart, "active"},
                        {UnitAction::Stop, "inactive"},
                        {UnitAction::Restart, "active"},
                        {UnitAction::Stop, "inactive"}};
  // The first reference pid is whatever the sleeper has now, which is 0 when it is stopped.
  std::string previous_pid = property(kSleeper, "MainPID");
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(unit_action_text(step.action)));
    const Status done = act(kSleeper, step.action);
    ASSERT_TRUE(done.ok()) << error_message(done.error());
    EXPECT_EQ(property(kSleeper, "ActiveState"), step.active_state);
    const std::string pid = property(kSleeper, "MainPID");
    // Compared as std::string, because step.active_state is a const char* and comparing it with
    // the literal would compare pointers.
    if (step.active_state == std::string("active")) {
      EXPECT_NE(pid, "0");
      EXPECT_NE(pid, previous_pid) << "a start or restart runs a new process";
    } else {
      EXPECT_EQ(pid, "0");
    }
    previous_pid = pid;
  }
}

TEST_F(RealSystemdTest, JobErrorsCarrySystemdsOwnResultAndNames) {
  // The oneshot exits with status 3, so its start job fails. The error carries the unit's name and
  // systemd's result word.
  const Status failed = act(kFailing, UnitAction::Start);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), CoreError::job_failed(kFailing, "failed"));
  EXPECT_EQ(error_message(failed.error()),
            "La operación sobre «halvern-rt-failing.service» terminó con resultado «failed»");
  EXPECT_EQ(property(kFailing, "ActiveState"), "failed");
  // reset-failed clears the failed state, so later listings see the unit as inactive.
  ASSERT_TRUE(systemd_->systemctl({"reset-failed", kFailing}).ok());

  // kMissing has no file, so its start is reported with the notFound kind.
  const Status missing = act(kMissing, UnitAction::Start);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(error_kind(missing.error()), "notFound") << error_message(missing.error());

  // A name without a unit suffix is refused as an invalid unit.
  const Status invalid = act("halvern-rt-sleeper", UnitAction::Start);
  ASSERT_FALSE(invalid.ok());
  EXPECT_EQ(invalid.error(), CoreError::invalid_unit("halvern-rt-sleeper"));
}

TEST_F(RealSystemdTest, EnableAndDisableChangeTheUnitFileState) {
  // Enables and disables the unit twice each. Each time it checks the state reported by is-enabled
  // and the wants link that WantedBy=multi-user.target creates or removes.
  for (const bool enabled : {true, false, true, false}) {
    SCOPED_TRACE(enabled ? "enable" : "disable");
    const Status done = with_client<Status>(
        [&](const auto& client) { return set_service_enabled(client, kEnablable, enabled); });
    ASSERT_TRUE(done.ok()) << error_message(done.error());
    auto state = systemd_->systemctl({"is-enabled", kEnablable});
    ASSERT_TRUE(state.ok());
    EXPECT_EQ(state->out, enabled ? "enabled\n" : "disabled\n");
    // test -L is run inside the booted systemd, so the link is checked in the overlay's /etc, not
    // the machine's.
    const bool linked = systemd_->run({"test", "-L", "/etc/systemd/system/multi-user.target.wants/" +
                                                         std::string(kEnablable)})
                            ->exit_status == 0;
    EXPECT_EQ(linked, enabled);
  }
}

TEST_F(RealSystemdTest, DetailsOfARunningUnitCarryItsProcessMemoryTasksAndStartTime) {
  // The sleeper is stopped first, so that its start time falls between the two clock readings
  // around the start.
  ASSERT_TRUE(act(kSleeper, UnitAction::Stop).ok());
  // g_get_real_time returns microseconds; dividing by 1000 gives milliseconds, the unit of
  // activeSinceMs.
  const auto before_ms = g_get_real_time() / 1000;
  ASSERT_TRUE(act(kSleeper, UnitAction::Start).ok());
  const auto after_ms = g_get_real_time() / 1000;

  auto details = with_client<Result<Json>>([](const auto& client) { return service_details(client, kSleeper); });
  ASSERT_TRUE(details.ok()) << error_message(details.error());
  const Json& shown = *details;
  EXPECT_EQ(shown["name"], kSleeper);
  EXPECT_EQ(shown["description"], "Halvern sleeper");
  EXPECT_EQ(shown["fragmentPath"], std::string("/run/systemd/system/") + kSleeper);
  EXPECT_EQ(shown["unitFileState"], property(kSleeper, "UnitFileState"));
  ASSERT_TRUE(shown["mainPid"].is_number());
  // The harness returns MainPID as text, so the number is converted to a string for the
  // comparison.
  EXPECT_EQ(std::to_string(shown["mainPid"].get<std::uint32_t>()), property(kSleeper, "MainPID"));
  ASSERT_TRUE(shown["memoryBytes"].is_number()) << shown.dump();
  EXPECT_GT(shown["memoryBytes"].get<std::uint64_t>(), 0u);
  ASSERT_TRUE(shown["tasks"].is_number()) << shown.dump();
  EXPECT_GE(shown["tasks"].get<std::uint64_t>(), 1u);
  ASSERT_TRUE(shown["activeSinceMs"].is_number());
  const auto since = shown["activeSinceMs"].get<std::int64_t>();
  EXPECT_GE(since, before_ms);
  EXPECT_LE(since, after_ms);

  // Stopped: no process, no figures, the texts stay.
  ASSERT_TRUE(act(kSleeper, UnitAction::Stop).ok());
  auto stopped = with_client<Result<Json>>([](const auto& client) { return service_details(client, kSleeper); });
  ASSERT_TRUE(stopped.ok());
  EXPECT_TRUE((*stopped)["mainPid"].is_null());
  EXPECT_TRUE((*stopped)["memoryBytes"].is_null());
  EXPECT_TRUE((*stopped)["tasks"].is_null());
  EXPECT_TRUE((*stopped)["activeSinceMs"].is_null());
  EXPECT_EQ((*stopped)["description"], "Halvern sleeper");
}

TEST_F(RealSystemdTest, LogsAreTheUnitsRealJournalLines) {
  ASSERT_TRUE(act(kLogger, UnitAction::Start).ok());
  // journald takes the service's output asynchronously.
  std::vector<std::string> lines;
  // Polls up to 50 times at 100 ms intervals, about five seconds in all, until the second echo
  // line appears.
  for (int attempt = 0; attempt < 50; ++attempt) {
    auto logs = block_on<Result<Json>>(*runtime_, [] { return service_logs(kLogger, 200); });
    ASSERT_TRUE(logs.ok()) << error_message(logs.error());
    EXPECT_EQ((*logs)["restricted"], false);
    lines = (*logs)["lines"].get<std::vector<std::string>>();
    // ends_with, because each short-iso line begins with a timestamp and a host prefix before the
    // echoed text.
    if (std::any_of(lines.begin(), lines.end(), [](const auto& l) { return l.ends_with("halvern-journal-line-2"); })) {
      break;
    }
    g_usleep(100'000);
  }
  auto position = [&](std::string_view text) {
    return std::find_if(lines.begin(), lines.end(), [&](const auto& line) { return line.ends_with(text); });
  };
  ASSERT_NE(position("halvern-journal-line-1"), lines.end()) << ::testing::PrintToString(lines);
  ASSERT_NE(position("halvern-journal-line-2"), lines.end());
  EXPECT_LT(position("halvern-journal-line-1"), position("halvern-journal-line-2"));
  // short-iso lines: an ISO date first; no "-- " marker lines.
  for (const auto& line : lines) {
    // A marker such as "-- No entries --" must never reach the returned lines.
    EXPECT_FALSE(line.starts_with("-- ")) << line;
  }
  // The regex checks that the line starts with the date part of a short-iso timestamp.
  EXPECT_TRUE(g_regex_match_simple("^\\d{4}-\\d\\d-\\d\\dT", position("halvern-journal-line-1")->c_str(),
                                   G_REGEX_DEFAULT, G_REGEX_MATCH_DEFAULT));
}

TEST_F(RealSystemdTest, WatcherTellsOfAStartAndEndsWhenTheBusGoesAway) {
  struct Shared {
    std::atomic<int> changes{0};
    std::promise<bool> connected;
    std::promise<Status> finished;
  };
  // The shared_ptr keeps the counters and promises alive for the spawned task, even if the test
  // returns first.
  auto shared = std::make_shared<Shared>();
  auto connected = shared->connected.get_future();
  auto ended = shared->finished.get_future();
  // The task connects its own client and runs watch_systemd_changes until it returns. The
  // connection outcome and the final Status reach the test through the promises.
  runtime_->spawn([shared] {
    auto client = connect_systemd();
    shared->connected.set_value(client.ok());
    if (!client) {
      shared->finished.set_value(client.error());
      return;
    }
    // The callback only counts changes. Its Status is sent through the promise once the watch
    // returns.
    shared->finished.set_value(watch_systemd_changes(client->connection.get(), [shared] { ++shared->changes; }));
  });
  // Stops at once if the task could not connect.
  ASSERT_TRUE(connected.get());

  // Let the subscription settle and any earlier burst pass before counting.
  g_usleep(1'500'000);
  const int before = shared->changes;
  ASSERT_TRUE(systemd_->systemctl({"start", kSleeper}).ok());
  // Waits up to 10 s, checking every 20 ms, for the count to rise after the start.
  const auto deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (shared->changes == before && g_get_monotonic_time() < deadline) g_usleep(20'000);
  EXPECT_GT(shared->changes, before);

  // The bus daemon goes away and takes the connection with it: the stream ends, no error.
  const Status restarted = systemd_->restart_bus();
  ASSERT_TRUE(restarted.ok()) << restarted.error().text;
  // The watch must return within 10 s of the bus restart, and with ok rather than an error.
  ASSERT_EQ(ended.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const Status result = ended.get();
  EXPECT_TRUE(result.ok()) << error_message(result.error());
  // Stops the sleeper the watched start left running.
  ASSERT_TRUE(systemd_->systemctl({"stop", kSleeper}).ok());
}

TEST_F(RealSystemdTest, ACallerThatIsNotRootIsRefused) {
  ASSERT_TRUE(systemd_->systemctl({"stop", kSleeper}).ok());
  // A child of ours as uid 65534 connects to the same bus and asks for a start.
  const std::string helper = HALVERN_UNPRIVILEGED_START;
  // The helper receives the bus address through env, because setpriv does not set environment
  // variables.
  const std::string address = "DBUS_SYSTEM_BUS_ADDRESS=" + systemd_->bus_address();
  // The helper runs as uid and gid 65534 with no groups. ASAN_OPTIONS=detect_leaks=0 turns off
  // AddressSanitizer leak reports, so stderr holds only the helper's own complaints.
  const char* argv[] = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "env",
                        address.c_str(), "ASAN_OPTIONS=detect_leaks=0", helper.c_str(), kSleeper, nullptr};
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                           &err, &status, nullptr));
  const std::string printed = out != nullptr ? out : "";
  const std::string complaints = err != nullptr ? err : "";
  g_free(out);
  g_free(err);
  // The helper exits 0 and prints the error as one JSON line. The sleeper must still be inactive,
  // so nothing was started.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << complaints;
  EXPECT_EQ(printed, R"({"kind":"unauthorized","message":"Autorización denegada o cancelada"})" "\n") << complaints;
  EXPECT_EQ(property(kSleeper, "ActiveState"), "inactive");
}

}  // namespace
}  // namespace halvern
