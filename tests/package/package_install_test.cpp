// The .deb installed with dpkg into the copy-on-write root of a real systemd booted in its own
// namespaces (never on the machine), with polkitd and logind running there and no polkit agent
// anywhere: what the package's group and polkit rule grant, as two unprivileged users created
// there see it through the program's own client code (package_client, run inside the
// namespaces), from login sessions that polkit sees as local and active or not (session.sh),
// with and without other rules that a site may have.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/real_systemd.hpp"

namespace halvern {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMember = "halvern-member";      // in the group "service-halvern"
constexpr const char* kOutsider = "halvern-outsider";  // in no group of ours
// A second group, given the same grant by a copy of the rule.
constexpr const char* kSecondGroup = "halvern-second";
constexpr const char* kSecondMember = "halvern-second-member";
constexpr const char* kPackageRule = "/usr/share/polkit-1/rules.d/50-service-halvern.rules";
constexpr const char* kProbe = "halvern-package-probe.service";
constexpr const char* kProbeUnit =
    "[Unit]\nDescription=Halvern package probe\n"
    "[Service]\nExecStart=/bin/sleep 600\n"
    "[Install]\nWantedBy=multi-user.target\n";
constexpr const char* kSuccess = "null\n";
constexpr const char* kUnauthorized =
    R"({"kind":"unauthorized","message":"Autorización denegada o cancelada"})"
    "\n";
// Inside the namespaces: their /tmp is their own, so the files are copied there.
constexpr const char* kInsideDir = "/tmp/halvern-package";
// With the machine's virtual terminals out of its sight, logind gives seat0 none, makes each
// new session there the seat's active one, and never touches the machine's terminals.
constexpr const char* kLogindDropIn = "/etc/systemd/system/systemd-logind.service.d/halvern-test.conf";
constexpr const char* kLogindSettings = "[Service]\nPrivateDevices=yes\n";
constexpr const char* kUnits = "org.freedesktop.systemd1.manage-units";
constexpr const char* kUnitFiles = "org.freedesktop.systemd1.manage-unit-files";
constexpr const char* kTransientEvidence = "/run/halvern-transient-ran";

// The details of a manage-units request as systemd sends them: the unit, the verb, and the text
// polkit shows, "Authentication is required to <what>.".
std::vector<std::string> as_systemd_sends(const std::string& verb, const std::string& unit, const std::string& what) {
  return {"unit", unit, "verb", verb, "polkit.message", "Authentication is required to " + what + ".",
          "polkit.gettext_domain", "systemd"};
}

// Rule files of the site, in the booted systemd's /etc/polkit-1/rules.d (the overlay's). polkitd
// runs the rules of that directory and of /usr/share/polkit-1/rules.d, where the package puts
// ours (50-service-halvern.rules), in the order of the file names.
struct RuleFile {
  const char* name;
  const char* text;
};
struct SiteRules {
  std::string what;
  std::vector<RuleFile> files;
  // What systemd says to a member refused a transient unit: polkitd denies outright where a
  // rule throws, and asks for a password otherwise.
  const char* transient_refusal = "Interactive authentication required";
};

// An administrator's stricter policy: a password for a transient unit, even from the desk.
constexpr const char* kAsksForTransientUnits = R"(
polkit.addRule(function (action, subject) {
    if (action.id == "org.freedesktop.systemd1.manage-units" && action.lookup("unit") === undefined) {
        return polkit.Result.AUTH_ADMIN;
    }
});
)";
// Careless about requests without a unit: it throws on them, which ends polkit's pass.
constexpr const char* kThrowsWithoutAUnit = R"(
polkit.addRule(function (action, subject) {
    if (action.id == "org.freedesktop.systemd1.manage-units" && action.lookup("unit").indexOf("acme-") == 0) {
        return polkit.Result.YES;
    }
});
)";
constexpr const char* kGrantsAnotherUnit = R"(
polkit.addRule(function (action, subject) {
    if (action.id == "org.freedesktop.systemd1.manage-units" && action.lookup("unit") == "acme-web.service" &&
        action.lookup("verb") == "start") {
        return polkit.Result.YES;
    }
});
)";

// Each leaves our rule to answer the group's unit jobs and unit-file calls.
const std::vector<SiteRules> kSiteRules = {
    {"no other rules", {}},
    {"a site rule asking for a password for manage-units without a unit", {{"10-site.rules", kAsksForTransientUnits}}},
    {"a site rule that throws on manage-units without a unit",
     {{"10-site.rules", kThrowsWithoutAUnit}},
     "Access denied"},
    {"a site rule granting start jobs on another unit", {{"10-site.rules", kGrantsAnotherUnit}}},
};

// Each set of site rules above, with `files` beside it.
std::vector<SiteRules> each_site_rules_with(const std::vector<RuleFile>& files, const std::string& what) {
  std::vector<SiteRules> sets = kSiteRules;
  for (SiteRules& site : sets) {
    site.what += ", and " + what;
    site.files.insert(site.files.end(), files.begin(), files.end());
  }
  return sets;
}

// A site's last word, sorted after ours: no manage-units request without a unit passes, whatever
// the rules say. It answers before the engine it wrapped is reached.
constexpr const char* kLastWordWrapsTheEngine = R"(
(function () {
    var engine = polkit._runRules;
    polkit._runRules = function (action, subject) {
        if (action.id == "org.freedesktop.systemd1.manage-units" && action.lookup("unit") === undefined) {
            return polkit.Result.NO;
        }
        return engine.apply(this, arguments);
    };
})();
)";
// Sorted before the other site rules: before it answers a request without a unit, it asks the
// engine what the rules say of a start of a named unit.
constexpr const char* kAsksTheEngineAgain = R"(
polkit.addRule(function (action, subject) {
    if (action.id == "org.freedesktop.systemd1.manage-units" && action.lookup("unit") === undefined) {
        var named = Object.create(action);
        named.lookup = function (key) {
            return { unit: "acme-web.service", verb: "start" }[key];
        };
        polkit.log("a start of acme-web.service would get: " + polkit._runRules(named, subject));
    }
});
)";

// Sorted last: tells how many of the rule's watchers (functions named "watcher") the question went
// through on its way to the rules, counted in the call stack: a set-environment request with the
// detail "halvern-watchers" is granted when that is the number.
constexpr const char* kCountsWatchers = R"(
polkit.addRule(function (action, subject) {
    var expected = action.lookup("halvern-watchers");
    if (action.id != "org.freedesktop.systemd1.set-environment" || expected === undefined) {
        return;
    }
    var frames = String(new Error().stack).split("\n");
    var watchers = 0;
    for (var i = 0; i < frames.length; i++) {
        if (/\bwatcher\b/.test(frames[i])) {
            watchers++;
        }
    }
    return watchers == Number(expected) ? polkit.Result.YES : polkit.Result.NO;
});
)";

// Rule files that make this polkitd one whose engine the rule cannot watch: one that keeps
// calling its own polkit._runRules whatever is put in its place, and one without it while the
// rules load (it comes back after ours).
constexpr const char* kEngineKeepsItsRunner = R"(
(function () {
    var run = polkit._runRules;
    Object.defineProperty(polkit, "_runRules", { get: function () { return run; }, set: function () {} });
})();
)";
constexpr const char* kEngineHidesItsRunner = R"(
polkit._hiddenRunRules = polkit._runRules;
delete polkit._runRules;
)";
constexpr const char* kEngineRestoresItsRunner = R"(
polkit._runRules = polkit._hiddenRunRules;
)";

std::string find_deb() {
  const char* dir = std::getenv("HALVERN_PACKAGES");
  std::error_code error;
  if (dir != nullptr) {
    for (const auto& entry : fs::directory_iterator(dir, error)) {
      if (entry.path().extension() == ".deb") return entry.path().string();
    }
  }
  return {};
}

std::string missing_polkit_reason() {
  for (const char* program : {"/usr/lib/polkit-1/polkitd", "/usr/bin/pkexec"}) {
    if (access(program, X_OK) != 0) {
      return std::string(program) + " is missing (scripts/install-deps.sh test installs polkitd and pkexec)";
    }
  }
  return {};
}

std::string describe(const Result<RealSystemd::Output>& ran) {
  if (!ran) return ran.error().text;
  return "status " + std::to_string(ran->exit_status) + "\nout: " + ran->out + "\nerr: " + ran->err;
}

class PackageInstallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (auto reason = RealSystemd::unavailable_reason()) {
      skip_reason_ = new std::string(*reason);
      return;
    }
    if (const std::string reason = missing_polkit_reason(); !reason.empty()) {
      skip_reason_ = new std::string(reason);
      return;
    }
    if (const std::string failure = boot_and_install(); !failure.empty()) setup_failure_ = new std::string(failure);
  }

  static void TearDownTestSuite() {
    delete systemd_;
    systemd_ = nullptr;
  }

  void SetUp() override {
    if (skip_reason_ != nullptr) GTEST_SKIP() << *skip_reason_;
    if (setup_failure_ != nullptr) FAIL() << *setup_failure_;
  }

  // Every step that has to work before the first case; the first failure, or "".
  static std::string boot_and_install() {
    const std::string deb = find_deb();
    if (deb.empty()) return "no .deb in HALVERN_PACKAGES (the fixture package_build makes it)";
    auto booted = RealSystemd::start();
    if (!booted) return booted.error().text;
    systemd_ = booted->release();

    const fs::path root = "/proc/" + std::to_string(systemd_->pid()) + "/root";
    const fs::path inside = root / fs::path(kInsideDir).relative_path();
    const fs::path drop_in = root / fs::path(kLogindDropIn).relative_path();
    std::error_code error;
    fs::create_directories(inside, error);
    fs::copy_file(deb, inside / "service-halvern.deb", error);
    if (!error) fs::copy_file(HALVERN_PACKAGE_CLIENT, inside / "package_client", error);
    if (!error) fs::copy_file(HALVERN_PACKAGE_SESSION, inside / "session.sh", error);
    if (!error) fs::create_directories(drop_in.parent_path(), error);
    if (error || chmod(inside.c_str(), 0755) != 0) return "could not copy into the namespaces: " + error.message();
    if (!g_file_set_contents(drop_in.c_str(), kLogindSettings, -1, nullptr)) {
      return "could not write " + drop_in.string();
    }

    const std::vector<std::vector<std::string>> steps = {
        {"dpkg", "--install", std::string(kInsideDir) + "/service-halvern.deb"},
        {"useradd", "--no-create-home", "--groups", "service-halvern", kMember},
        {"useradd", "--no-create-home", kOutsider},
        {"groupadd", "--system", kSecondGroup},
        {"useradd", "--no-create-home", "--groups", kSecondGroup, kSecondMember},
        {"systemctl", "daemon-reload"},
        {"systemctl", "start", "systemd-logind.service", "polkit.service"},
    };
    for (const auto& step : steps) {
      auto ran = systemd_->run(step);
      if (!ran || ran->exit_status != 0) return step.front() + " failed: " + describe(ran);
    }
    if (const Status written = systemd_->write_persistent_unit(kProbe, kProbeUnit); !written) return written.error().text;
    if (const Status reloaded = systemd_->reload(); !reloaded) return reloaded.error().text;
    return {};
  }

  // Runs argv inside the namespaces as `user`, with that user's groups from the overlay's
  // group database, a plain environment and standard input from /dev/null (so pkexec finds no
  // terminal for a text prompt either).
  static RealSystemd::Output as_user(const std::string& user, std::vector<std::string> argv) {
    std::vector<std::string> full{"setpriv", "--reuid=" + user, "--regid=" + user, "--init-groups",
                                  "env",     "-i",           "PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
    full.insert(full.end(), argv.begin(), argv.end());
    auto ran = systemd_->run(full);
    EXPECT_TRUE(ran.ok()) << describe(ran);
    return ran ? *ran : RealSystemd::Output{};
  }

  // Runs argv as `user` in a new login session: "local" (on a seat, active) or "remote" (no seat).
  static RealSystemd::Output in_session(const std::string& user, const std::string& kind,
                                        std::vector<std::string> argv) {
    std::vector<std::string> full{std::string(kInsideDir) + "/session.sh", "run", user, kind};
    full.insert(full.end(), argv.begin(), argv.end());
    auto ran = systemd_->run(full);
    EXPECT_TRUE(ran.ok()) << describe(ran);
    return ran ? *ran : RealSystemd::Output{};
  }

  // What the program's client code answers `user` for `request` (start, stop, restart, enable,
  // disable with a unit), asked from a session of that kind.
  static std::string ask(const std::string& user, const std::string& request, const std::string& target,
                         const std::string& session = "local") {
    const auto output = in_session(user, session, {std::string(kInsideDir) + "/package_client", request, target});
    EXPECT_EQ(output.exit_status, 0) << output.err;
    return output.out;
  }

  // The answers, in order, to requests (request, target, request, target...) asked one after the
  // other by one process of `user` in a local session.
  static std::vector<std::string> ask_in_turn(const std::string& user, const std::vector<std::string>& requests) {
    std::vector<std::string> argv{std::string(kInsideDir) + "/package_client"};
    argv.insert(argv.end(), requests.begin(), requests.end());
    const auto output = in_session(user, "local", argv);
    EXPECT_EQ(output.exit_status, 0) << output.err;
    std::vector<std::string> answers;
    std::istringstream lines(output.out);
    for (std::string line; std::getline(lines, line);) answers.push_back(line + "\n");
    return answers;
  }

  // Restarts polkitd, which is back on the bus with its rules loaded when the restart returns,
  // from a fresh rule engine. "" when done, or what failed.
  static std::string restart_polkit() {
    // Cleared first: systemd allows only a few starts of a unit in a row.
    auto restarted = systemd_->run(
        {"sh", "-c", "systemctl reset-failed polkit.service && systemctl restart polkit.service"});
    return restarted && restarted->exit_status == 0 ? "" : "polkitd did not restart: " + describe(restarted);
  }

  static fs::path site_rules_dir() {
    return "/proc/" + std::to_string(systemd_->pid()) + "/root/etc/polkit-1/rules.d";
  }

  // Puts the files into the booted systemd's /etc/polkit-1/rules.d for a fresh polkitd.
  static std::string install_site_rules(const std::vector<RuleFile>& files) {
    for (const RuleFile& file : files) {
      const fs::path path = site_rules_dir() / file.name;
      if (!g_file_set_contents(path.c_str(), file.text, -1, nullptr) || chmod(path.c_str(), 0644) != 0) {
        return "could not write " + path.string();
      }
    }
    return restart_polkit();
  }

  static std::string remove_site_rules(const std::vector<RuleFile>& files) {
    std::error_code error;
    for (const RuleFile& file : files) fs::remove(site_rules_dir() / file.name, error);
    return restart_polkit();
  }

  // Runs `checks` once with each set of site rules in place, and no site rule afterwards.
  static void with_each(const std::vector<SiteRules>& sets, const std::function<void(const SiteRules&)>& checks) {
    for (const SiteRules& site : sets) {
      SCOPED_TRACE(site.what);
      if (!site.files.empty()) {
        const std::string failure = install_site_rules(site.files);
        if (!failure.empty()) {
          ADD_FAILURE() << failure;
          remove_site_rules(site.files);
          continue;
        }
      }
      checks(site);
      if (!site.files.empty()) {
        EXPECT_EQ(remove_site_rules(site.files), "");
      }
    }
  }

  static void with_each_site_rules(const std::function<void(const SiteRules&)>& checks) {
    with_each(kSiteRules, checks);
  }

  // How many times polkitd has loaded its rules, as its journal tells.
  static int rule_loads() {
    auto log = systemd_->journalctl({"-u", "polkit.service", "-o", "cat", "--no-pager"});
    EXPECT_TRUE(log.ok());
    if (!log) return -1;
    int loads = 0;
    const std::string finished = "Finished loading, compiling and executing";
    for (auto at = log->out.find(finished); at != std::string::npos; at = log->out.find(finished, at + 1)) ++loads;
    return loads;
  }

  // Writes `file` again, which makes the running polkitd reload its rules in the same engine, and
  // waits (bounded) until it has. "" when done, or what failed.
  static std::string reload_rules_by_writing(const RuleFile& file) {
    const int before = rule_loads();
    const fs::path path = site_rules_dir() / file.name;
    if (!g_file_set_contents(path.c_str(), file.text, -1, nullptr)) return "could not write " + path.string();
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (rule_loads() > before) return "";
      g_usleep(100'000);
    }
    return "polkitd did not reload its rules after " + path.string() + " changed";
  }

  // What the running systemd has at `path` (inside), or "" when it cannot be read.
  static std::string read_inside(const std::string& path) {
    std::string text;
    const fs::path outside = "/proc/" + std::to_string(systemd_->pid()) + "/root" + path;
    gchar* contents = nullptr;
    if (g_file_get_contents(outside.c_str(), &contents, nullptr, nullptr)) text = contents;
    g_free(contents);
    return text;
  }

  // polkit's own answer for `action` with `details` (key, value, ...) about a process of `user`
  // of `kind` (session.sh check), asked without interaction by root, which may pass details as
  // systemd does: pkcheck exits 0 when authorised outright, 1 when refused, 2 when only a
  // password would do.
  static bool authorised(const std::string& user, const std::string& kind, const std::string& action,
                         const std::vector<std::string>& details = {}) {
    std::vector<std::string> argv{std::string(kInsideDir) + "/session.sh", "check", user, kind, "pkcheck",
                                  "--action-id", action, "--process", "{pid}"};
    for (std::size_t i = 0; i + 1 < details.size(); i += 2) {
      argv.insert(argv.end(), {"--detail", details[i], details[i + 1]});
    }
    auto ran = systemd_->run(argv);
    EXPECT_TRUE(ran.ok() && (ran->exit_status == 0 || ran->exit_status == 1 || ran->exit_status == 2))
        << describe(ran);
    return ran && ran->exit_status == 0;
  }

  static void as_root(const std::vector<std::string>& systemctl_args) {
    auto ran = systemd_->systemctl(systemctl_args);
    ASSERT_TRUE(ran.ok() && ran->exit_status == 0) << describe(ran);
  }

  static std::string active_state() { return systemd_->unit_property(kProbe, "ActiveState"); }
  static std::string file_state() { return systemd_->unit_property(kProbe, "UnitFileState"); }

  static bool exists_inside(const std::string& path) {
    auto ran = systemd_->run({"test", "-e", path});
    return ran && ran->exit_status == 0;
  }

  // Evidence of a transient unit that ran, cleared so that each case shows only its own.
  static void remove_inside(const std::string& path) {
    auto ran = systemd_->run({"rm", "-f", path});
    EXPECT_TRUE(ran && ran->exit_status == 0) << describe(ran);
  }

  static RealSystemd* systemd_;
  static std::string* skip_reason_;
  static std::string* setup_failure_;
};

RealSystemd* PackageInstallTest::systemd_ = nullptr;
std::string* PackageInstallTest::skip_reason_ = nullptr;
std::string* PackageInstallTest::setup_failure_ = nullptr;

TEST_F(PackageInstallTest, InstallingCreatesTheSystemGroupAndPolkitLoadsTheRule) {
  auto group = systemd_->run({"getent", "group", "service-halvern"});
  ASSERT_TRUE(group.ok() && group->exit_status == 0) << describe(group);
  // name:x:gid:members; a system group's id lies below the first user id (1000 on Debian).
  const std::string line = group->out;
  const auto gid_start = line.find(':', line.find(':') + 1) + 1;
  EXPECT_LT(std::stoul(line.substr(gid_start)), 1000U) << line;
  EXPECT_NE(line.find(kMember), std::string::npos) << line;

  auto log = systemd_->journalctl({"-u", "polkit.service", "-o", "cat", "--no-pager"});
  ASSERT_TRUE(log.ok());
  EXPECT_NE(log->out.find("Finished loading, compiling and executing"), std::string::npos) << log->out;
  EXPECT_EQ(log->out.find("50-service-halvern.rules"), std::string::npos) << "polkitd complained:\n" << log->out;
}

TEST_F(PackageInstallTest, AGroupMemberManagesUnitsWithoutAPrompt) {
  with_each_site_rules([](const SiteRules&) {
    // No polkit agent runs: an action that needed a password would be refused.
    EXPECT_EQ(ask(kMember, "start", kProbe), kSuccess);
    EXPECT_EQ(active_state(), "active");
    EXPECT_EQ(ask(kMember, "restart", kProbe), kSuccess);
    EXPECT_EQ(active_state(), "active");
    EXPECT_EQ(ask(kMember, "stop", kProbe), kSuccess);
    EXPECT_EQ(active_state(), "inactive");

    EXPECT_EQ(ask(kMember, "enable", kProbe), kSuccess);
    EXPECT_EQ(file_state(), "enabled");
    EXPECT_EQ(ask(kMember, "disable", kProbe), kSuccess);
    EXPECT_EQ(file_state(), "disabled");

    // As the program goes on: a unit-file call right after a job, from the same process.
    const std::vector<std::string> answers = ask_in_turn(kMember, {"start", kProbe, "enable", kProbe});
    EXPECT_EQ(answers, std::vector<std::string>({kSuccess, kSuccess}));
    EXPECT_EQ(active_state(), "active");
    EXPECT_EQ(file_state(), "enabled");
    as_root({"stop", kProbe});
    as_root({"disable", kProbe});
  });
}

TEST_F(PackageInstallTest, AUserOutsideTheGroupIsRefusedAndNothingChanges) {
  struct Case {
    const char* request;
    std::vector<std::string> before;  // systemctl arguments run as root first
    std::string (*state)();
    const char* unchanged;
  };
  const Case cases[] = {
      {"start", {"stop", kProbe}, active_state, "inactive"},
      {"stop", {"start", kProbe}, active_state, "active"},
      {"restart", {"stop", kProbe}, active_state, "inactive"},
      {"enable", {"disable", kProbe}, file_state, "disabled"},
      {"disable", {"enable", kProbe}, file_state, "enabled"},
  };
  with_each_site_rules([&](const SiteRules&) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.request);
      as_root(c.before);
      EXPECT_EQ(ask(kOutsider, c.request, kProbe), kUnauthorized);
      EXPECT_EQ(c.state(), c.unchanged);
    }
    as_root({"stop", kProbe});
    as_root({"disable", kProbe});
  });
}

TEST_F(PackageInstallTest, TheRuleGrantsTheGroupUnitJobsAndUnitFilesAndNothingElse) {
  // Details as systemd sends them: unit and verb for a unit's job, none for unit-file calls.
  struct Case {
    const char* action;
    std::vector<std::string> details;
    bool member_authorised;
  };
  const Case cases[] = {
      {kUnits, {"unit", kProbe, "verb", "start"}, true},
      {kUnits, {"unit", kProbe, "verb", "stop"}, true},
      {kUnits, {"unit", kProbe, "verb", "restart"}, true},
      {kUnits, {"unit", kProbe, "verb", "reload"}, false},
      {kUnits, {"unit", kProbe, "verb", "kill"}, false},
      {kUnits, {"unit", kProbe, "verb", "set-property"}, false},
      {kUnits, {}, false},  // a transient unit's request, up to systemd 256
      // As systemd sends them, with the text polkit would show.
      {kUnits, as_systemd_sends("start", kProbe, "start '$(unit)'"), true},
      {kUnits, as_systemd_sends("stop", kProbe, "stop '$(unit)'"), true},
      {kUnits, as_systemd_sends("restart", kProbe, "restart '$(unit)'"), true},
      {kUnits, as_systemd_sends("reload", kProbe, "reload '$(unit)'"), false},
      {kUnits, as_systemd_sends("kill", kProbe, "send a UNIX signal to the processes of '$(unit)'"), false},
      {kUnits, as_systemd_sends("set-property", kProbe, "set properties on '$(unit)'"), false},
      // A transient unit from systemd 257 on: the name the client chose, and "start".
      {kUnits, as_systemd_sends("start", "run-u42.service", "start transient unit '$(unit)'"), false},
      {kUnits, as_systemd_sends("start", "run-u43.scope", "start transient unit '$(unit)'"), false},
      {kUnitFiles, {}, true},
      // systemd's own policy declares it implied by manage-unit-files.
      {"org.freedesktop.systemd1.reload-daemon", {}, true},
      {"org.freedesktop.systemd1.set-environment", {}, false},
      {"org.freedesktop.systemd1.bypass-dump-ratelimit", {}, false},
      {"org.freedesktop.policykit.exec", {}, false},
      {"org.freedesktop.login1.halt", {}, false},
  };
  with_each_site_rules([&](const SiteRules&) {
    for (const auto& c : cases) {
      for (const char* user : {kMember, kOutsider}) {
        const bool expected = c.member_authorised && std::string(user) == kMember;
        SCOPED_TRACE(std::string(c.action) + " " + testing::PrintToString(c.details) + " for " + user);
        EXPECT_EQ(authorised(user, "local", c.action, c.details), expected);
      }
    }
  });
}

TEST_F(PackageInstallTest, AMemberCannotStartATransientUnit) {
  // systemd-run asks the manager for a transient unit (StartTransientUnit), whose command would
  // run as root.
  with_each_site_rules([&](const SiteRules& site) {
    remove_inside(kTransientEvidence);
    const auto ran = in_session(kMember, "local", {"systemd-run", "--system", "--wait", "/bin/touch", kTransientEvidence});
    EXPECT_NE(ran.exit_status, 0) << ran.out;
    EXPECT_NE(ran.err.find(site.transient_refusal), std::string::npos) << ran.err;
    EXPECT_FALSE(exists_inside(kTransientEvidence));

    // The member's own unit jobs and unit-file calls still pass right after.
    EXPECT_EQ(ask(kMember, "start", kProbe), kSuccess);
    EXPECT_EQ(ask(kMember, "enable", kProbe), kSuccess);
    EXPECT_EQ(file_state(), "enabled");
    as_root({"stop", kProbe});
    as_root({"disable", kProbe});
  });
}

TEST_F(PackageInstallTest, SiteRulesThatReachIntoTheEngineGetNoTransientUnitGranted) {
  struct Case {
    std::vector<SiteRules> sets;
    // Where polkitd calls another engine than the rule's watcher, the rule grants nothing.
    bool member_keeps_the_grant;
  };
  const Case cases[] = {
      {each_site_rules_with({{"90-last-word.rules", kLastWordWrapsTheEngine}}, "a later file wrapping the engine"),
       false},
      {each_site_rules_with({{"05-asks-again.rules", kAsksTheEngineAgain}}, "a rule asking the engine again"), true},
  };
  for (const Case& c : cases) {
    with_each(c.sets, [&](const SiteRules&) {
      remove_inside(kTransientEvidence);
      const auto ran =
          in_session(kMember, "local", {"systemd-run", "--system", "--wait", "/bin/touch", kTransientEvidence});
      EXPECT_NE(ran.exit_status, 0) << ran.out;
      EXPECT_FALSE(exists_inside(kTransientEvidence));
      EXPECT_FALSE(authorised(kMember, "local", kUnits));

      const bool granted = c.member_keeps_the_grant;
      EXPECT_EQ(authorised(kMember, "local", kUnits, as_systemd_sends("start", kProbe, "start '$(unit)'")), granted);
      EXPECT_EQ(authorised(kMember, "local", kUnitFiles), granted);
    });
  }
}

TEST_F(PackageInstallTest, TwoCopiesOfTheRuleEachGrantTheirOwnGroupAlsoAfterReloads) {
  // An administrator's edited copy of the package's file, under its name in /etc, for another group.
  const std::string quoted_group = "\"service-halvern\"";
  std::string copy = read_inside(kPackageRule);
  ASSERT_NE(copy.find(quoted_group), std::string::npos) << copy;
  for (auto at = copy.find(quoted_group); at != std::string::npos; at = copy.find(quoted_group, at)) {
    copy.replace(at, quoted_group.size(), std::string("\"") + kSecondGroup + "\"");
  }
  const RuleFile edited{"50-service-halvern.rules", copy.c_str()};
  const RuleFile counter{"99-count-watchers.rules", kCountsWatchers};
  with_each(each_site_rules_with({edited, counter}, "an edited copy for another group"), [&](const SiteRules&) {
    for (int reloads = 0; reloads <= 2; ++reloads) {
      SCOPED_TRACE(std::to_string(reloads) + " reloads of the rules");
      if (reloads > 0) {
        ASSERT_EQ(reload_rules_by_writing(edited), "");
      }
      // Both copies share one watcher, and a reload adds none.
      constexpr const char* kEnvironment = "org.freedesktop.systemd1.set-environment";
      EXPECT_TRUE(authorised(kOutsider, "local", kEnvironment, {"halvern-watchers", "1"}));
      EXPECT_FALSE(authorised(kOutsider, "local", kEnvironment, {"halvern-watchers", "2"}));
      for (const char* user : {kMember, kSecondMember, kOutsider}) {
        SCOPED_TRACE(user);
        const bool member = std::string(user) != kOutsider;
        EXPECT_EQ(authorised(user, "local", kUnits, as_systemd_sends("start", kProbe, "start '$(unit)'")), member);
        EXPECT_EQ(authorised(user, "local", kUnitFiles), member);
        EXPECT_FALSE(authorised(user, "local", kUnits));
      }
    }
    // Through the program, as the other group's member.
    EXPECT_EQ(ask(kSecondMember, "start", kProbe), kSuccess);
    EXPECT_EQ(active_state(), "active");
    as_root({"stop", kProbe});
  });
}

TEST_F(PackageInstallTest, AMemberIsAskedBeforeAUnitIsKilledOrChanged) {
  as_root({"start", kProbe});
  const std::string pid = systemd_->unit_property(kProbe, "MainPID");
  const std::string weight = systemd_->unit_property(kProbe, "CPUWeight");
  ASSERT_NE(pid, "0");
  ASSERT_NE(weight, "");
  with_each_site_rules([&](const SiteRules&) {
    for (const std::vector<std::string>& request : {std::vector<std::string>{"kill", kProbe},
                                                     {"set-property", "--runtime", kProbe, "CPUWeight=77"}}) {
      SCOPED_TRACE(request.front());
      std::vector<std::string> argv{"systemctl"};
      argv.insert(argv.end(), request.begin(), request.end());
      const auto ran = in_session(kMember, "local", argv);
      EXPECT_NE(ran.exit_status, 0) << ran.out;
      EXPECT_NE(ran.err.find("Interactive authentication required"), std::string::npos) << ran.err;
    }
    EXPECT_EQ(systemd_->unit_property(kProbe, "MainPID"), pid);
    EXPECT_EQ(systemd_->unit_property(kProbe, "CPUWeight"), weight);
  });
  as_root({"stop", kProbe});
}

TEST_F(PackageInstallTest, ARefusedTransientUnitLeavesNothingThatGrantsOne) {
  // One process asks for transient units between the program's own requests. Only the first
  // unit-file call, right after a refused transient unit, may ask; nothing else changes.
  const std::string evidence = "/run/halvern-transient-";
  with_each_site_rules([&](const SiteRules&) {
    for (const char* n : {"1", "2", "3"}) remove_inside(evidence + n);
    const std::vector<std::string> answers = ask_in_turn(
        kMember, {"transient", evidence + "1", "enable", kProbe, "transient", evidence + "2", "start", kProbe,
                  "enable", kProbe, "transient", evidence + "3"});
    ASSERT_EQ(answers.size(), 6U);
    EXPECT_EQ(answers[0], kUnauthorized);
    EXPECT_TRUE(answers[1] == kSuccess || answers[1] == kUnauthorized) << answers[1];
    EXPECT_EQ(answers[2], kUnauthorized);
    EXPECT_EQ(answers[3], kSuccess);
    EXPECT_EQ(answers[4], kSuccess);
    EXPECT_EQ(answers[5], kUnauthorized);
    for (const char* n : {"1", "2", "3"}) EXPECT_FALSE(exists_inside(evidence + n)) << n;
    EXPECT_EQ(active_state(), "active");
    EXPECT_EQ(file_state(), "enabled");
    as_root({"stop", kProbe});
    as_root({"disable", kProbe});
  });
}

TEST_F(PackageInstallTest, WithoutTheRuleEngineItWatchesTheRuleGrantsNothing) {
  // The rule watches polkit._runRules, polkitd's own engine rather than its documented
  // interface: where it cannot, it must grant nothing.
  const std::vector<SiteRules> engines = {
      {"polkitd runs the rules without going through polkit._runRules", {{"10-engine.rules", kEngineKeepsItsRunner}}},
      {"polkitd has no polkit._runRules when the rules load",
       {{"10-engine.rules", kEngineHidesItsRunner}, {"90-engine.rules", kEngineRestoresItsRunner}}},
  };
  with_each(engines, [](const SiteRules&) {
    remove_inside(kTransientEvidence);
    const std::vector<std::string> answers =
        ask_in_turn(kMember, {"start", kProbe, "enable", kProbe, "transient", kTransientEvidence});
    EXPECT_EQ(answers, std::vector<std::string>(3, kUnauthorized));
    EXPECT_EQ(active_state(), "inactive");
    EXPECT_EQ(file_state(), "disabled");
    EXPECT_FALSE(exists_inside(kTransientEvidence));
    EXPECT_FALSE(authorised(kMember, "local", kUnits, {"unit", kProbe, "verb", "start"}));
    EXPECT_FALSE(authorised(kMember, "local", kUnitFiles));
  });
  // Back on the usual engine, the grant is back.
  EXPECT_EQ(ask(kMember, "start", kProbe), kSuccess);
  as_root({"stop", kProbe});
}

TEST_F(PackageInstallTest, AMemberOutsideALocalActiveSessionGetsNoGrant) {
  const std::string inactive = std::string("inactive:") + kOutsider;  // the outsider's session holds the seat
  with_each_site_rules([&](const SiteRules&) {
    for (const std::string& kind : {std::string("remote"), inactive, std::string("none")}) {
      SCOPED_TRACE(kind);
      EXPECT_FALSE(authorised(kMember, kind, kUnits, {"unit", kProbe, "verb", "start"}));
      EXPECT_FALSE(authorised(kMember, kind, kUnitFiles));
    }
    // Through the program, from a session without a seat, as over ssh.
    as_root({"stop", kProbe});
    as_root({"disable", kProbe});
    EXPECT_EQ(ask(kMember, "start", kProbe, "remote"), kUnauthorized);
    EXPECT_EQ(active_state(), "inactive");
    EXPECT_EQ(ask(kMember, "enable", kProbe, "remote"), kUnauthorized);
    EXPECT_EQ(file_state(), "disabled");
  });
}

TEST_F(PackageInstallTest, EndingARootProcessGoesThroughPkexecWhichPolkitRefuses) {
  as_root({"start", kProbe});
  const std::string pid = systemd_->unit_property(kProbe, "MainPID");
  ASSERT_NE(pid, "0");
  // The kernel refuses both users; pkexec then asks polkit, which has no agent to ask the user
  // and whose rule gives the group no pkexec either.
  for (const char* user : {kOutsider, kMember}) {
    SCOPED_TRACE(user);
    const auto output = as_user(user, {std::string(kInsideDir) + "/package_client", "kill", pid});
    EXPECT_EQ(output.out, kUnauthorized);
    // pkexec's own complaint: it looked for an agent, for a terminal, and found neither.
    EXPECT_NE(output.err.find("authentication agent"), std::string::npos) << "pkexec did not run:\n" << output.err;
    EXPECT_EQ(systemd_->unit_property(kProbe, "MainPID"), pid);
  }
  as_root({"stop", kProbe});
}

// Last: removing the package takes its files and the rule, and leaves the group.
TEST_F(PackageInstallTest, RemovingThePackageLeavesTheGroupAndEndsTheGrant) {
  auto purged = systemd_->run({"dpkg", "--purge", "service-halvern"});
  ASSERT_TRUE(purged.ok() && purged->exit_status == 0) << describe(purged);
  EXPECT_FALSE(exists_inside("/usr/bin/service-halvern"));
  EXPECT_FALSE(exists_inside("/usr/share/polkit-1/rules.d/50-service-halvern.rules"));
  auto group = systemd_->run({"getent", "group", "service-halvern"});
  EXPECT_TRUE(group.ok() && group->exit_status == 0) << describe(group);

  // polkitd follows its rule directories: without the rule the member is asked for a password,
  // which no agent can give.
  bool refused = false;
  for (int attempt = 0; attempt < 50 && !refused; ++attempt) {
    refused = ask(kMember, "start", kProbe) == kUnauthorized;
    if (!refused) {
      as_root({"stop", kProbe});
      g_usleep(100'000);
    }
  }
  EXPECT_TRUE(refused);
  EXPECT_EQ(active_state(), "inactive");
}

}  // namespace
}  // namespace halvern
