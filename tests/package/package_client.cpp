// Run by package_install_test as an unprivileged user inside the namespaces of the systemd that
// has the package installed: asks, through the program's own client code, for one of
//
//   start|stop|restart UNIT     the job, waited for as the page's command waits for it
//   enable|disable UNIT         the unit file's boot enablement
//   kill PID                    SIGTERM, then the pkexec retry when the kernel refuses
//
// and prints the outcome as the page would get it: null, or {"kind", "message"}. Exits non-zero
// only on a malformed request.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "core/processes/kill.hpp"
#include "core/runtime/runtime.hpp"
#include "core/systemd/client.hpp"
#include "core/systemd/enablement.hpp"
#include "core/systemd/jobs.hpp"

namespace {

using namespace halvern;

int usage(const char* program) {
  std::fprintf(stderr, "usage: %s start|stop|restart|enable|disable UNIT | kill PID\n", program);
  return 2;
}

std::optional<std::uint32_t> parse_pid(std::string_view text) {
  std::uint32_t pid = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return pid;
}

Status ask(std::string_view request, const std::string& target) {
  if (request == "kill") return kill_process(*parse_pid(target), false);
  auto client = connect_systemd();
  if (!client) return client.error();
  const std::optional<SystemdClient> connected(*client);
  if (request == "enable" || request == "disable") return set_service_enabled(connected, target, request == "enable");
  return service_action(connected, target, parse_unit_action(request).value());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return usage(argv[0]);
  const std::string_view request = argv[1];
  const bool known = request == "start" || request == "stop" || request == "restart" || request == "enable" ||
                     request == "disable" || request == "kill";
  if (!known || (request == "kill" && !parse_pid(argv[2]))) return usage(argv[0]);
  TaskScope scope;
  const Status outcome = ask(request, argv[2]);
  std::printf("%s\n", (outcome ? Json(nullptr) : error_to_json(outcome.error())).dump().c_str());
  std::fflush(stdout);
  return 0;
}
