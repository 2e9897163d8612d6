/*
 * Tests list_services, which sends ListUnitsByPatterns and ListUnitFilesByPatterns together and
 * merges loaded units with unit files written to a fresh temporary directory per test. It drops
 * some entries and returns services sorted by display name. Units missing from the file listing
 * get their state from one GetUnitFileState call each, and a failed lookup leaves the state null.
 * Further tests require both listings to be in flight at once, any failure to end the command
 * without waiting for the other call, and an absent client to fail before any traffic.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/systemd/listing.hpp"
#include "tests/dbus/systemd_fixture.hpp"

namespace halvern::testing {
namespace {

namespace fs = std::filesystem;

struct UnitRow {
  const char* name;
  const char* description;
  const char* load;
  const char* active;
  const char* sub;
};

// Builds a ListUnitsByPatterns reply. Only name, description, load, active and sub state vary per
// row; the remaining five fields are the same for every row.
GVariant* units_reply(std::initializer_list<UnitRow> rows) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(ssssssouso)"));
  for (const UnitRow& row : rows) {
    g_variant_builder_add(&builder, "(ssssssouso)", row.name, row.description, row.load, row.active, row.sub, "",
                          "/org/freedesktop/systemd1/unit/x", 0u, "", "/");
  }
  return g_variant_new("(a(ssssssouso))", &builder);
}

// Rows of unit file path and enablement state, in the (a(ss)) shape the file listing returns.
GVariant* files_reply(std::initializer_list<std::pair<std::string, const char*>> rows) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(ss)"));
  for (const auto& [path, state] : rows) g_variant_builder_add(&builder, "(ss)", path.c_str(), state);
  return g_variant_new("(a(ss))", &builder);
}

class Listing : public SystemdFixture {
 protected:
  void SetUp() override {
    SystemdFixture::SetUp();
    // g_mkdtemp rewrites the XXXXXX in place, so pattern holds the created directory's path
    // afterwards.
    char pattern[] = "/tmp/halvern-units-XXXXXX";
    ASSERT_NE(g_mkdtemp(pattern), nullptr);
    units_dir = pattern;
  }
  // Removes the directory and every unit file written into it during the test.
  void TearDown() override { fs::remove_all(units_dir); }

  std::string unit_file(const std::string& name, const std::string& text) {
    const auto path = units_dir / name;
    // The temporary ofstream is closed at the end of the statement, so the file is complete before
    // its path is returned.
    std::ofstream(path) << text;
    return path.string();
  }

  fs::path units_dir;
};

TEST_F(Listing, MergesSortsAndFillsMissingUnitFileStates) {
  const std::string nginx = unit_file("nginx.service", "[Unit]\nDescription=from the file\n");
  const std::string lighttpd = unit_file("lighttpd.service", "[Unit]\nDescription=Light web server\n");
  const std::string masked = unit_file("gitea.service", "");
  fake.on("ListUnitsByPatterns", [](Exchange& exchange) {
    // gone.service (not-found) and hidden.service (masked load state) must not appear in the
    // result.
    exchange.reply(units_reply({
        {"nginx.service", "A high performance web server", "loaded", "active", "running"},
        {"postgresql@14-main.service", "PostgreSQL Cluster 14-main", "loaded", "active", "running"},
        {"gone.service", "gone.service", "not-found", "inactive", "dead"},
        {"hidden.service", "hidden.service", "masked", "inactive", "dead"},
        {"zzz.service", "Last", "loaded", "failed", "failed"},
    }));
  });
  fake.on("ListUnitFilesByPatterns", [&](Exchange& exchange) {
    // httpd.service (alias) is dropped, and the postgresql@.service template file does not supply
    // its instance's state. gitea and lighttpd appear from their files alone.
    exchange.reply(files_reply({
        {nginx, "enabled"},
        {units_dir / "postgresql@.service", "disabled"},
        {units_dir / "httpd.service", "alias"},
        {lighttpd, "disabled"},
        {masked, "masked"},
    }));
  });
  fake.on("GetUnitFileState", [](Exchange& exchange) {
    const char* name = nullptr;
    g_variant_get(exchange.call().body.get(), "(&s)", &name);
    // Only zzz.service gets an error; any other fill is answered "enabled-runtime".
    if (std::string_view(name) == "zzz.service") {
      exchange.error("org.freedesktop.DBus.Error.Failed", "no state");
    } else {
      exchange.reply(g_variant_new("(s)", "enabled-runtime"));
    }
  });

  const auto listed = list_services(client);
  ASSERT_TRUE(listed.ok()) << error_message(listed.error());
  const Json& services = listed.value();
  std::vector<std::string> names;
  for (const Json& service : services) names.push_back(service["name"]);
  // Gitea, lighttpd, Nginx, PostgreSQL (14-main), zzz
  EXPECT_EQ(names, (std::vector<std::string>{"gitea.service", "lighttpd.service", "nginx.service",
                                             "postgresql@14-main.service", "zzz.service"}));

  // nginx keeps the loaded unit's description over the file's "from the file", and its state comes
  // from the file listing without a fill call.
  EXPECT_EQ(services[2].dump(),
            R"({"name":"nginx.service","displayName":"Nginx","description":"A high performance web server",)"
            R"("category":"web","icon":"nginx","activeState":"active","subState":"running","loadState":"loaded",)"
            R"("unitFileState":"enabled","enabled":true,"canEnable":true,"canToggle":true})");
  // A unit known only from its file is reported inactive/dead with loadState not-loaded, and its
  // description read from the file.
  EXPECT_EQ(services[1].dump(),
            R"({"name":"lighttpd.service","displayName":"lighttpd","description":"Light web server",)"
            R"("category":"web","icon":"web","activeState":"inactive","subState":"dead","loadState":"not-loaded",)"
            R"("unitFileState":"disabled","enabled":false,"canEnable":true,"canToggle":true})");
  // gitea's empty file gives an empty description, and its masked file state leaves canToggle
  // false.
  EXPECT_EQ(services[0]["description"], "");
  EXPECT_EQ(services[0]["canToggle"], false);
  // Filled later: enabled follows the state, canToggle stays.
  EXPECT_EQ(services[3]["displayName"], "PostgreSQL (14-main)");
  EXPECT_EQ(services[3]["unitFileState"], "enabled-runtime");
  EXPECT_EQ(services[3]["enabled"], true);
  EXPECT_EQ(services[3]["canEnable"], false);
  // A failed fill leaves the state null.
  EXPECT_EQ(services[4]["unitFileState"], nullptr);

  const auto calls = fake.calls();
  std::vector<std::string> filled;
  for (const auto& call : calls) {
    // None of the listing calls may prompt for authorization.
    EXPECT_FALSE(call.interactive()) << call.member;
    if (call.member == "GetUnitFileState") {
      const char* name = nullptr;
      g_variant_get(call.body.get(), "(&s)", &name);
      filled.emplace_back(name);
    }
    if (call.member == "ListUnitsByPatterns" || call.member == "ListUnitFilesByPatterns") {
      EXPECT_EQ(call.signature, "(asas)");
      const GCharPtr printed(g_variant_print(call.body.get(), FALSE));
      // Both listings send an empty first list and the single pattern *.service.
      EXPECT_STREQ(printed.get(), "([], ['*.service'])");
    }
  }
  // Only the two units absent from the file listing are filled, one call each, in this order.
  EXPECT_EQ(filled, (std::vector<std::string>{"postgresql@14-main.service", "zzz.service"}));
}

TEST_F(Listing, BothListingCallsAreInFlightTogether) {
  // The unit listing is answered only once the file listing has arrived; a client that waited
  // for one before sending the other would get the fallback error instead.
  auto held = std::make_shared<GObjectPtr<GDBusMessage>>();
  // The unit listing is held unanswered. A detached thread answers it with an error after 3 s
  // unless the file listing has released it first.
  fake.on("ListUnitsByPatterns", [&, held](Exchange& exchange) {
    *held = exchange.hold();
    std::thread([&fake = fake, held] {
      std::this_thread::sleep_for(std::chrono::seconds(3));
      if (*held) fake.error_to(held->get(), "org.test.Error.Sequential", "the file listing never came");
    }).detach();
  });
  fake.on("ListUnitFilesByPatterns", [&, held](Exchange& exchange) {
    exchange.reply(files_reply({}));
    // The file listing's arrival answers the held unit listing with an empty reply; reset then
    // marks it answered, so the delayed thread does nothing.
    if (*held) fake.reply_to(held->get(), units_reply({}));
    held->reset();
  });
  const auto listed = list_services(client);
  ASSERT_TRUE(listed.ok()) << error_message(listed.error());
  EXPECT_EQ(listed.value(), Json::array());
}

TEST_F(Listing, AFailedListingFailsTheCommand) {
  // Either listing failing fails the command. AccessDenied maps to unauthorized, and an (as) reply
  // is rejected for its signature.
  fake.on("ListUnitsByPatterns", [](Exchange& exchange) { exchange.reply(units_reply({})); });
  fake.on("ListUnitFilesByPatterns",
          [](Exchange& exchange) { exchange.error("org.freedesktop.DBus.Error.AccessDenied", "denied"); });
  auto listed = list_services(client);
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(error_kind(listed.error()), "unauthorized");

  fake.on("ListUnitFilesByPatterns", [](Exchange& exchange) { exchange.reply(g_variant_new("(as)", nullptr)); });
  listed = list_services(client);
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(error_message(listed.error()), "Error de D-Bus: unexpected reply type (as), expected (a(ss))");
}

TEST_F(Listing, AFailureEndsTheCommandWithoutWaitingForTheOtherCall) {
  fake.on("ListUnitsByPatterns", [](Exchange& exchange) {
    exchange.error("org.freedesktop.systemd1.NoSuchUnit", "nothing");
  });
  // Never answered: the command must not wait for it.
  auto held = std::make_shared<GObjectPtr<GDBusMessage>>();
  // The message is kept so the test can answer it after list_services has already returned.
  fake.on("ListUnitFilesByPatterns", [held](Exchange& exchange) { *held = exchange.hold(); });
  const auto listed = list_services(client);
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(error_message(listed.error()), "No se encontró la unidad «nothing»");
  // The abandoned call's late reply is dropped harmlessly.
  ASSERT_TRUE(fake.wait_for_call("ListUnitFilesByPatterns"));
  fake.reply_to(held->get(), files_reply({}));
  // FALSE keeps each iteration from blocking, so the loop stops once no ready source is left to
  // dispatch.
  while (g_main_context_iteration(scope.context(), FALSE)) {
  }
}

TEST(ListingWithoutClient, FailsBeforeAnyTraffic) {
  // The fixed dbus error must come back even with no fixture or bus at all.
  const auto listed = list_services(std::nullopt);
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(error_message(listed.error()), "Error de D-Bus: No se pudo conectar con systemd");
}

}  // namespace
}  // namespace halvern::testing
