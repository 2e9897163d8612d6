#pragma once
// A private bus with a fake manager on it, and a client connected through
// DBUS_SYSTEM_BUS_ADDRESS, on the test's own task context.

#include <gtest/gtest.h>

#include <optional>

#include "core/runtime/runtime.hpp"
#include "core/systemd/client.hpp"
#include "tests/support/fake_systemd.hpp"
#include "tests/support/private_bus.hpp"

namespace halvern::testing {

class SystemdFixture : public ::testing::Test {
 protected:
  SystemdFixture() = default;
  explicit SystemdFixture(const BusLimits& limits) : bus(limits) {}

  void SetUp() override {
    ASSERT_FALSE(bus.address().empty());
    g_setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), TRUE);
    auto connected = connect_systemd();
    ASSERT_TRUE(connected.ok()) << error_message(connected.error());
    client = std::move(connected.value());
  }

  // The message of a failed result, or "" for success.
  template <class R>
  static std::string failure(const R& result) {
    return result.ok() ? std::string() : error_message(result.error());
  }

  PrivateBus bus;
  FakeSystemdManager fake{bus.address()};
  TaskScope scope;
  std::optional<SystemdClient> client;
};

inline VariantPtr owned(GVariant* value) { return VariantPtr(g_variant_ref_sink(value)); }

}  // namespace halvern::testing
