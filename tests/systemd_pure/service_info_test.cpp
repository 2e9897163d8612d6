/*
 * Checks the fields that build_service_info derives and how they are serialised. The catalogue
 * lookup gives the display name, icon and category. Flags come from the unit-file and load states.
 * parse_active_state maps text to a state, and to_json fixes the JSON shape. The build helper
 * fills every field a test does not vary with fixed text, so each table names only what it checks.
 */
#include <gtest/gtest.h>

#include "core/systemd/known_services.hpp"
#include "core/systemd/service_info.hpp"

namespace halvern {
namespace {

// Defaults: load state "loaded", active state "active", description "desc", sub-state "running"
// and no unit-file state.
ServiceInfo build(const std::string& name, std::optional<std::string> file_state = std::nullopt,
                  const std::string& load = "loaded", const std::string& active = "active") {
  return build_service_info({name, "desc", load, active, "running"}, std::move(file_state));
}

// The .service or .socket suffix is stripped, and only in that exact case. Catalogue patterns
// match regardless of case, and an instance after '@' is shown lower-cased in parentheses, so
// "Redis@Main" gives "(main)". An empty instance adds nothing. An unknown base keeps its full name
// and gets the "service" icon and the System category.
TEST(Catalogue, DisplayNamesIconsAndCategories) {
  struct Case {
    const char* name;
    const char* display;
    const char* icon;
    ServiceCategory category;
  };
  const Case cases[] = {
      {"nginx.service", "Nginx", "nginx", ServiceCategory::Web},
      {"NetworkManager.service", "NetworkManager", "network", ServiceCategory::Network},
      {"redis-server.service", "Redis", "redis", ServiceCategory::Database},
      {"valkey-server.service", "Valkey", "redis", ServiceCategory::Database},
      {"postgresql@14-main.service", "PostgreSQL (14-main)", "postgresql", ServiceCategory::Database},
      {"Redis@Main.service", "Redis (main)", "redis", ServiceCategory::Database},
      {"wg-quick@wg0.service", "WireGuard (wg0)", "wireguard", ServiceCategory::Network},
      {"mariadb@.service", "MariaDB", "mariadb", ServiceCategory::Database},
      {"Foo@Bar.service", "Foo@Bar", "service", ServiceCategory::System},
      {"docker.socket", "Docker", "docker", ServiceCategory::Containers},
      {"cups-browsed.service", "CUPS (impresión)", "printer", ServiceCategory::System},
      {"httpd.service", "Apache HTTP Server", "apache", ServiceCategory::Web},
      {"tomcat9.service", "Apache Tomcat", "tomcat", ServiceCategory::Web},
      {"sshd.service", "OpenSSH", "ssh", ServiceCategory::Network},
      {"ssh-agent.service", "ssh-agent", "service", ServiceCategory::System},
      {".service", "", "service", ServiceCategory::System},
      {"nginx.SERVICE", "nginx.SERVICE", "service", ServiceCategory::System},
  };
  for (const Case& c : cases) {
    const ServiceInfo service = build(c.name);
    EXPECT_EQ(service.display_name, c.display) << c.name;
    EXPECT_EQ(service.icon, c.icon) << c.name;
    EXPECT_EQ(service.category, c.category) << c.name;
  }
}

// Versioned names give "PHP <version> FPM" in any case, with one or two hyphens before fpm. With
// no version, "PHP-FPM" is given.
TEST(Catalogue, PhpFpmRuleComesFirst) {
  const std::pair<const char*, const char*> php[] = {
      {"php-fpm.service", "PHP-FPM"},         {"php8.2-fpm.service", "PHP 8.2 FPM"},
      {"PHP8.2-FPM.service", "PHP 8.2 FPM"},  {"php8.2--fpm.service", "PHP 8.2 FPM"},
      {"php--fpm.service", "PHP-FPM"},
  };
  for (const auto& [name, display] : php) {
    const ServiceInfo service = build(name);
    EXPECT_EQ(service.display_name, display) << name;
    EXPECT_EQ(service.icon, "php") << name;
    EXPECT_EQ(service.category, ServiceCategory::Runtime) << name;
  }
  // A hyphen after php, a missing fpm or three hyphens fall through to the generic entry, whose
  // display name is the bare unit name.
  for (const char* name : {"php-8.2-fpm.service", "php7.service", "php8.2---fpm.service"}) {
    const ServiceInfo service = build(name);
    EXPECT_EQ(service.icon, "service") << name;
    EXPECT_EQ(service.category, ServiceCategory::System) << name;
  }
  EXPECT_EQ(build("php-8.2-fpm.service").display_name, "php-8.2-fpm");
}

// Builds a name from each row's first pattern, adding "x" after a prefix pattern, and expects that
// row's display name back. When the pattern ends at '@', the added "x" becomes the instance, hence
// " (x)". php rows are skipped because their own rule formats a version.
TEST(Catalogue, EveryRowIsReachableThroughItsFirstPattern) {
  // Catches a row shadowed by an earlier prefix, which would make it dead data.
  for (const KnownService& row : KNOWN_SERVICES) {
    const std::string name = std::string(row.patterns[0].text) + (row.patterns[0].prefix ? "x" : "") + ".service";
    if (name.starts_with("php")) continue;
    std::string expected(row.display_name);
    if (const auto at = name.find('@'); at != std::string::npos) expected += " (x)";
    EXPECT_EQ(build(name).display_name, expected) << name;
  }
}

// enabled holds only for "enabled" and "enabled-runtime", in exact case. can_enable holds only for
// "enabled" and "disabled". can_toggle is false for masked file states and for the load states
// masked, bad-setting and error, but true for not-found.
TEST(ServiceFlags, FollowTheUnitFileAndLoadStates) {
  struct Case {
    std::optional<std::string> file_state;
    const char* load;
    bool enabled;
    bool can_enable;
    bool can_toggle;
  };
  const Case cases[] = {
      {"enabled", "loaded", true, true, true},
      {"enabled-runtime", "loaded", true, false, true},
      {"disabled", "loaded", false, true, true},
      {"static", "loaded", false, false, true},
      {"masked", "loaded", false, false, false},
      {"masked-runtime", "loaded", false, false, false},
      {std::nullopt, "masked", false, false, false},
      {std::nullopt, "not-found", false, false, true},
      {"disabled", "bad-setting", false, true, false},
      {"disabled", "error", false, true, false},
      {"Enabled", "loaded", false, false, true},
  };
  for (const Case& c : cases) {
    const ServiceInfo service = build("nginx.service", c.file_state, c.load);
    const std::string label = c.file_state.value_or("null") + "/" + c.load;
    EXPECT_EQ(service.enabled, c.enabled) << label;
    EXPECT_EQ(service.can_enable, c.can_enable) << label;
    EXPECT_EQ(service.can_toggle, c.can_toggle) << label;
  }
}

// can_toggle is decided from the load state at build time. Applying a file state later updates
// enabled, can_enable and unit_file_state, but leaves can_toggle false.
TEST(ServiceFlags, ALaterUnitFileStateKeepsCanToggle) {
  ServiceInfo service = build("nginx.service", std::nullopt, "masked");
  apply_unit_file_state(service, "enabled");
  EXPECT_TRUE(service.enabled);
  EXPECT_TRUE(service.can_enable);
  EXPECT_FALSE(service.can_toggle);
  EXPECT_EQ(service.unit_file_state, "enabled");
}

// Only exact lower-case state words are recognised; "Active", "dead", the empty string and
// "unknown" all map to Unknown.
TEST(ActiveState, ExactWordsOrUnknown) {
  EXPECT_EQ(parse_active_state("refreshing"), UnitActiveState::Refreshing);
  EXPECT_EQ(parse_active_state("maintenance"), UnitActiveState::Maintenance);
  for (const char* text : {"Active", "dead", "", "unknown"}) {
    EXPECT_EQ(parse_active_state(text), UnitActiveState::Unknown) << text;
  }
}

// The key order of the dump is fixed. A nullopt file state becomes JSON null. "dead" given as the
// active state becomes "unknown", while the sub-state keeps it. The display name is the unit name
// without its suffix.
TEST(ServiceJson, KeysInOrderAndNullUnitFileState) {
  const ServiceInfo service = build_service_info({"x.service", "", "loaded", "dead", "dead"}, std::nullopt);
  EXPECT_EQ(to_json(service).dump(),
            R"({"name":"x.service","displayName":"x","description":"","category":"system","icon":"service",)"
            R"("activeState":"unknown","subState":"dead","loadState":"loaded","unitFileState":null,)"
            R"("enabled":false,"canEnable":false,"canToggle":true})");
}

}  // namespace
}  // namespace halvern
