// Run by systemd_real_test as an unprivileged user: connects to DBUS_SYSTEM_BUS_ADDRESS, asks
// for a start of the unit named in argv[1] and prints the outcome as the page would get it
// (null, or {"kind", "message"}). Exits non-zero only when it could not ask at all.
#include <cstdio>
#include <string>

#include "core/runtime/runtime.hpp"
#include "core/systemd/client.hpp"
#include "core/systemd/jobs.hpp"

int main(int argc, char** argv) {
  using namespace halvern;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s UNIT\n", argv[0]);
    return 2;
  }
  TaskScope scope;
  auto client = connect_systemd();
  if (!client) {
    std::fprintf(stderr, "could not connect: %s\n", error_message(client.error()).c_str());
    return 1;
  }
  const Status started = service_action(std::optional<SystemdClient>(*client), argv[1], UnitAction::Start);
  const Json outcome = started ? Json(nullptr) : error_to_json(started.error());
  std::printf("%s\n", outcome.dump().c_str());
  std::fflush(stdout);
  return 0;
}
