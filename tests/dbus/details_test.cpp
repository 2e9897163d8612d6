/*
 * Tests service_details and set_service_enabled against scripted systemd replies. service_details
 * is expected to send LoadUnit and then two GetAll calls on the returned path, one for the Unit
 * interface and one for another interface. It merges them into a JSON object: process figures are
 * null unless the unit is active, sentinel values become null, and missing or mistyped properties
 * become "" or null. A failed LoadUnit or Unit table fails the call, while a failed second table
 * only nulls the process figures. Both functions check the client before the unit name, and a bad
 * name sends nothing.
 */
#include <gtest/gtest.h>

#include "core/systemd/details.hpp"
#include "core/systemd/enablement.hpp"
#include "tests/dbus/systemd_fixture.hpp"

namespace halvern::testing {
namespace {

// The object path the LoadUnit script returns; every later GetAll must be sent to it.
constexpr const char* kUnitPath = "/org/freedesktop/systemd1/unit/nginx_2eservice";

struct Property {
  const char* name;
  GVariant* value;
};

// Builds the (a{sv}) body of a GetAll reply from name/value pairs, in the order given.
GVariant* table(std::initializer_list<Property> properties) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  for (const Property& property : properties) g_variant_builder_add(&builder, "{sv}", property.name, property.value);
  return g_variant_new("(a{sv})", &builder);
}

class Details : public SystemdFixture {
 protected:
  // LoadUnit answers the unit path; GetAll answers the given tables by interface.
  void script(std::function<GVariant*()> unit_table, std::function<void(Exchange&)> service_table) {
    // Every LoadUnit succeeds here, so only the GetAll scripts vary between tests.
    fake.on("LoadUnit", [](Exchange& exchange) { exchange.reply(g_variant_new("(o)", kUnitPath)); });
    fake.on("GetAll", [unit_table, service_table](Exchange& exchange) {
      const char* interface = nullptr;
      // GetAll's single argument is the interface name. Only the Unit interface is answered from
      // unit_table; any other is handed to service_table, which may reply or send an error.
      g_variant_get(exchange.call().body.get(), "(&s)", &interface);
      if (std::string_view(interface) == "org.freedesktop.systemd1.Unit") {
        exchange.reply(unit_table());
      } else {
        service_table(exchange);
      }
    });
  }

  // since is in microseconds. The default 1700000000123456 must come back as activeSinceMs
  // 1700000000123, divided by 1000 and truncated.
  static GVariant* active_unit(const char* state = "active", guint64 since = 1700000000123456) {
    return table({{"ActiveState", g_variant_new_string(state)},
                  {"Description", g_variant_new_string("A high performance web server")},
                  {"FragmentPath", g_variant_new_string("/lib/systemd/system/nginx.service")},
                  {"UnitFileState", g_variant_new_string("enabled")},
                  {"ActiveEnterTimestamp", g_variant_new_uint64(since)}});
  }
};

TEST_F(Details, AnActiveServiceWithItsFigures) {
  script([] { return active_unit(); },
         [](Exchange& exchange) {
           exchange.reply(table({{"MainPID", g_variant_new_uint32(1234)},
                                 {"MemoryCurrent", g_variant_new_uint64(5242880)},
                                 {"TasksCurrent", g_variant_new_uint64(3)}}));
         });
  const auto details = service_details(client, "nginx.service");
  ASSERT_TRUE(details.ok()) << error_message(details.error());
  // The expected key order is name, description, fragmentPath, mainPid, memoryBytes, tasks,
  // activeSinceMs, unitFileState. The first three and unitFileState come from the Unit table;
  // mainPid, memoryBytes and tasks come from the other table.
  EXPECT_EQ(details.value().dump(),
            R"({"name":"nginx.service","description":"A high performance web server",)"
            R"("fragmentPath":"/lib/systemd/system/nginx.service","mainPid":1234,"memoryBytes":5242880,"tasks":3,)"
            R"("activeSinceMs":1700000000123,"unitFileState":"enabled"})");

  const auto calls = fake.calls();
  // After LoadUnit, two GetAll calls must follow, both on the loaded unit's path through the
  // Properties interface and both without the interactive flag.
  ASSERT_EQ(fake.members(), (std::vector<std::string>{"LoadUnit", "GetAll", "GetAll"}));
  // Only the last two recorded calls are the GetAll requests, so the loop starts at size() - 2.
  for (std::size_t i = calls.size() - 2; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].path, kUnitPath);
    EXPECT_EQ(calls[i].interface, "org.freedesktop.DBus.Properties");
    EXPECT_EQ(calls[i].flags, G_DBUS_MESSAGE_FLAGS_NONE);
  }
}

TEST_F(Details, FiguresOnlyWhileActiveAndWithoutSentinels) {
  struct Case {
    const char* state;
    guint64 since;
    guint64 memory;
    const char* expected;
  };
  // "reloading" and "activating" still report mainPid but null memory, tasks and since, so only
  // "active" enables those figures. While active, memory equal to G_MAXUINT64 and since equal to 0
  // are treated as unknown and become null. since 999 µs truncates to 0 ms, which is still
  // reported, not null.
  const Case cases[] = {
      {"reloading", 5, 10, R"("mainPid":77,"memoryBytes":null,"tasks":null,"activeSinceMs":null)"},
      {"activating", 5, 10, R"("mainPid":77,"memoryBytes":null,"tasks":null,"activeSinceMs":null)"},
      {"active", 999, G_MAXUINT64, R"("mainPid":77,"memoryBytes":null,"tasks":4,"activeSinceMs":0)"},
      {"active", 0, 10, R"("mainPid":77,"memoryBytes":10,"tasks":4,"activeSinceMs":null)"},
  };
  for (const Case& c : cases) {
    // Both handlers are re-scripted for every case. The lambdas capture c by reference, which
    // stays valid because service_details returns before the loop moves to the next case.
    script([&] { return active_unit(c.state, c.since); },
           [&](Exchange& exchange) {
             exchange.reply(table({{"MainPID", g_variant_new_uint32(77)},
                                   {"MemoryCurrent", g_variant_new_uint64(c.memory)},
                                   {"TasksCurrent", g_variant_new_uint64(4)}}));
           });
    const auto details = service_details(client, "nginx.service");
    ASSERT_TRUE(details.ok()) << error_message(details.error());
    EXPECT_NE(details.value().dump().find(c.expected), std::string::npos) << c.state << ": " << details.value().dump();
  }
}

// Description and MemoryCurrent are absent, and FragmentPath arrives as int32. MainPID as int32
// gives null even though mainPid is reported outside the active state. The wrongly typed
// FragmentPath gives "", just like the missing Description.
TEST_F(Details, MissingOrMistypedPropertiesAreEmpty) {
  script(
      [] {
        return table({{"ActiveState", g_variant_new_string("inactive")},
                      {"FragmentPath", g_variant_new_int32(5)},
                      {"UnitFileState", g_variant_new_string("disabled")}});
      },
      [](Exchange& exchange) {
        exchange.reply(table({{"MainPID", g_variant_new_int32(1234)}, {"TasksCurrent", g_variant_new_uint32(4)}}));
      });
  const auto details = service_details(client, "nginx.service");
  ASSERT_TRUE(details.ok()) << error_message(details.error());
  EXPECT_EQ(details.value().dump(),
            R"({"name":"nginx.service","description":"","fragmentPath":"","mainPid":null,"memoryBytes":null,)"
            R"("tasks":null,"activeSinceMs":null,"unitFileState":"disabled"})");
}

// The second table's error is absorbed: the call succeeds with mainPid null, and activeSinceMs,
// read from the Unit table, is still filled.
TEST_F(Details, AFailedServiceTableLeavesTheProcessFiguresNull) {
  script([] { return active_unit(); },
         [](Exchange& exchange) { exchange.error("org.freedesktop.DBus.Error.UnknownInterface", "no Service"); });
  const auto details = service_details(client, "nginx.service");
  ASSERT_TRUE(details.ok()) << error_message(details.error());
  EXPECT_EQ(details.value()["mainPid"], nullptr);
  EXPECT_EQ(details.value()["activeSinceMs"], 1700000000123);
}

TEST_F(Details, FailuresOfLoadUnitAndOfTheUnitTable) {
  fake.on("LoadUnit", [](Exchange& exchange) {
    exchange.error("org.freedesktop.systemd1.NoSuchUnit", "Unit nope.service not found.");
  });
  // A LoadUnit error ends the call at once: the NoSuchUnit text becomes the unit in the message,
  // and no GetAll is sent.
  auto details = service_details(client, "nope.service");
  ASSERT_FALSE(details.ok());
  EXPECT_EQ(error_message(details.error()), "No se encontró la unidad «Unit nope.service not found.»");
  EXPECT_EQ(fake.members(), std::vector<std::string>{"LoadUnit"});

  fake.on("LoadUnit", [](Exchange& exchange) { exchange.reply(g_variant_new("(o)", kUnitPath)); });
  for (const auto& [name, message] :
       {std::pair{"org.freedesktop.DBus.Error.AccessDenied", "Autorización denegada o cancelada"},
        std::pair{"org.freedesktop.DBus.Error.UnknownObject",
                  "Error de D-Bus: org.freedesktop.DBus.Error.UnknownObject: no description"}}) {
    // Every GetAll fails here, so the Unit table's error decides the result. UnknownObject with no
    // text gives "no description", the wording of map_standard_dbus_error.
    fake.on("GetAll", [name = name](Exchange& exchange) { exchange.error(name); });
    details = service_details(client, "nginx.service");
    ASSERT_FALSE(details.ok());
    EXPECT_EQ(error_message(details.error()), message);
  }
}

TEST_F(Details, NameCheckedAfterTheClient) {
  // With a client, the invalid name is refused before any call. Without one, the missing-client
  // error wins even though the name is invalid too.
  const auto details = service_details(client, "nginx");
  ASSERT_FALSE(details.ok());
  EXPECT_EQ(error_kind(details.error()), "invalidUnit");
  EXPECT_TRUE(fake.members().empty());
  const auto without = service_details(std::nullopt, "nginx");
  ASSERT_FALSE(without.ok());
  EXPECT_EQ(error_message(without.error()), "Error de D-Bus: No se pudo conectar con systemd");
}

class Enablement : public SystemdFixture {};

TEST_F(Enablement, EnableAndDisableSendOneInteractiveCall) {
  // Enablement only needs the reply to have the right type; its boolean and its list of changes
  // may be empty or anything.
  fake.on("EnableUnitFiles", [](Exchange& exchange) { exchange.reply(g_variant_new("(ba(sss))", FALSE, nullptr)); });
  fake.on("DisableUnitFiles", [](Exchange& exchange) {
    GVariantBuilder changes;
    g_variant_builder_init(&changes, G_VARIANT_TYPE("a(sss)"));
    g_variant_builder_add(&changes, "(sss)", "unlink", "/etc/systemd/system/multi-user.target.wants/nginx.service", "");
    exchange.reply(g_variant_new("(a(sss))", &changes));
  });
  // failure gives "" for a successful Status, so each line asserts plain success.
  EXPECT_EQ(failure(set_service_enabled(client, "nginx.service", true)), "");
  EXPECT_EQ(failure(set_service_enabled(client, "nginx.service", false)), "");

  EXPECT_EQ(fake.members(), (std::vector<std::string>{"EnableUnitFiles", "DisableUnitFiles"}));
  const auto calls = fake.calls();
  const GCharPtr enable(g_variant_print(calls[calls.size() - 2].body.get(), FALSE));
  const GCharPtr disable(g_variant_print(calls.back().body.get(), FALSE));
  // The printed bodies fix the arguments: the name list and two false flags for enabling, the name
  // list and one false flag for disabling.
  EXPECT_STREQ(enable.get(), "(['nginx.service'], false, false)");
  EXPECT_STREQ(disable.get(), "(['nginx.service'], false)");
  EXPECT_TRUE(calls[calls.size() - 2].interactive());
  EXPECT_TRUE(calls.back().interactive());
}

TEST_F(Enablement, RefusalsAndMalformedReplies) {
  fake.on("EnableUnitFiles", [](Exchange& exchange) {
    exchange.error("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired", "cancelled");
  });
  EXPECT_EQ(failure(set_service_enabled(client, "nginx.service", true)), "Autorización denegada o cancelada");
  // DisableUnitFiles must answer (a(sss)); the (ba(sss)) shape that EnableUnitFiles uses is
  // rejected, and the message names both signatures.
  fake.on("DisableUnitFiles", [](Exchange& exchange) { exchange.reply(g_variant_new("(ba(sss))", FALSE, nullptr)); });
  EXPECT_EQ(failure(set_service_enabled(client, "nginx.service", false)),
            "Error de D-Bus: unexpected reply type (ba(sss)), expected (a(sss))");
}

TEST_F(Enablement, NameCheckedAfterTheClient) {
  // ".socket" fails the service-only name rule before any traffic, but only once a client is
  // present.
  EXPECT_EQ(failure(set_service_enabled(client, "nginx.socket", true)), "Nombre de unidad no válido: «nginx.socket»");
  EXPECT_TRUE(fake.members().empty());
  EXPECT_EQ(failure(set_service_enabled(std::nullopt, "nginx.socket", true)),
            "Error de D-Bus: No se pudo conectar con systemd");
}

}  // namespace
}  // namespace halvern::testing
