/*
 * Tests connect_systemd and require_client against a scripted systemd on a private bus, and
 * against bad or empty bus addresses set through DBUS_SYSTEM_BUS_ADDRESS. In the fixture tests the
 * client already exists when the body runs, so the recorded Subscribe is the one sent while
 * connecting. A refused Subscribe, an unparsable address, an unreachable socket and a bus without
 * systemd must each yield an error instead of a client. require_client turns an absent client into
 * one fixed dbus error.
 */
#include <gtest/gtest.h>

#include "core/systemd/client.hpp"
#include "tests/dbus/systemd_fixture.hpp"

namespace halvern::testing {
namespace {

class Connection : public SystemdFixture {};

// Exactly one call is expected: Subscribe on the manager object, sent with no flags. The manager
// proxy must target the systemd name over the very connection the client holds.
TEST_F(Connection, SubscribesWithoutFlagsBeforeTheClientExists) {
  const auto calls = fake.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].member, "Subscribe");
  EXPECT_EQ(calls[0].interface, "org.freedesktop.systemd1.Manager");
  EXPECT_EQ(calls[0].path, "/org/freedesktop/systemd1");
  EXPECT_EQ(calls[0].flags, G_DBUS_MESSAGE_FLAGS_NONE);
  EXPECT_STREQ(g_dbus_proxy_get_name(client->manager.get()), "org.freedesktop.systemd1");
  EXPECT_EQ(g_dbus_proxy_get_connection(client->manager.get()), client->connection.get());
}

TEST_F(Connection, ARefusedSubscribeGivesNoClient) {
  // Connecting again after re-scripting Subscribe shows that its outcome decides whether a client
  // is returned. AccessDenied maps to unauthorized, and any other error name maps to the generic
  // dbus message.
  fake.on("Subscribe", [](Exchange& exchange) { exchange.error("org.freedesktop.DBus.Error.AccessDenied", "no"); });
  const auto refused = connect_systemd();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(error_kind(refused.error()), "unauthorized");

  fake.on("Subscribe", [](Exchange& exchange) { exchange.error("org.freedesktop.DBus.Error.Failed", "boom"); });
  const auto failed = connect_systemd();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(error_message(failed.error()), "Error de D-Bus: org.freedesktop.DBus.Error.Failed: boom");
}

TEST(ConnectionAddress, AnAddressThatDoesNotParseFailsWithoutTryingTheDefault) {
  TaskScope scope;
  // The error text must contain the rejected address itself, which ties the failure to parsing
  // that value.
  g_setenv("DBUS_SYSTEM_BUS_ADDRESS", "not a bus address", TRUE);
  const auto result = connect_systemd();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(error_kind(result.error()), "dbus");
  EXPECT_NE(error_message(result.error()).find("not a bus address"), std::string::npos) << error_message(result.error());
}

TEST(ConnectionAddress, NoBusAtTheAddressIsADbusError) {
  TaskScope scope;
  g_setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/halvern/bus_socket", TRUE);
  const auto result = connect_systemd();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(error_kind(result.error()), "dbus");
}

TEST(ConnectionAddress, ABusWithoutSystemdGivesNoClient) {
  // A reachable bus is not enough: with no systemd on it, connecting must still fail with kind
  // dbus.
  PrivateBus bus;
  TaskScope scope;
  g_setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), TRUE);
  const auto result = connect_systemd();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(error_kind(result.error()), "dbus");
}

TEST(RequireClient, AbsentClientIsTheFixedDbusError) {
  // The result must be the same JSON the no-client paths of details, enablement, jobs and listing
  // report.
  const auto result = require_client(std::nullopt);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(error_to_json(result.error()).dump(),
            R"({"kind":"dbus","message":"Error de D-Bus: No se pudo conectar con systemd"})");
}

}  // namespace
}  // namespace halvern::testing
