// Run by package_install_test as an unprivileged user inside the namespaces of the systemd that
// has the package installed: asks, one after the other from this one process and over one
// connection, as the program does, for each of
//
//   start|stop|restart UNIT     the job, waited for as the page's command waits for it
//   enable|disable UNIT         the unit file's boot enablement
//   kill PID                    SIGTERM, then the pkexec retry when the kernel refuses
//   transient PATH              a transient service that would create PATH as root, as
//                               `systemd-run --system` asks for one (the program never does)
//
// and prints each outcome on its own line as the page would get it: null, or {"kind",
// "message"}. Exits non-zero only on a malformed request.
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/processes/kill.hpp"
#include "core/runtime/runtime.hpp"
#include "core/systemd/client.hpp"
#include "core/systemd/enablement.hpp"
#include "core/systemd/jobs.hpp"

namespace {

using namespace halvern;

struct Request {
  std::string_view verb;
  std::string target;
};

int usage(const char* program) {
  std::fprintf(stderr, "usage: %s REQUEST TARGET [REQUEST TARGET]...\n  REQUEST TARGET: %s\n", program,
               "start|stop|restart|enable|disable UNIT | kill PID | transient PATH");
  return 2;
}

std::optional<std::uint32_t> parse_pid(std::string_view text) {
  std::uint32_t pid = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return pid;
}

bool well_formed(const Request& request) {
  if (request.verb == "kill") return parse_pid(request.target).has_value();
  for (const char* verb : {"start", "stop", "restart", "enable", "disable", "transient"}) {
    if (request.verb == verb) return true;
  }
  return false;
}

// StartTransientUnit with the interactive-authorisation flag, as systemd-run sends it; the unit's
// name is made from this process and the request's place.
Status start_transient(const SystemdClient& client, const std::string& path, std::size_t place) {
  const std::string name =
      "halvern-package-transient-" + std::to_string(getpid()) + "-" + std::to_string(place) + ".service";
  GVariant* arguments = g_variant_new_parsed(
      "(%s, 'fail', [('ExecStart', <[('/bin/touch', [%s, %s], false)]>)], @a(sa(sv)) [])", name.c_str(),
      "/bin/touch", path.c_str());
  const MethodCall call = manager_call(client, "StartTransientUnit", arguments, "(o)", Authorization::Interactive);
  auto reply = call_and_map(client.connection.get(), call);
  if (!reply) return reply.error();
  return {};
}

Status ask(const Request& request, std::size_t place, std::optional<SystemdClient>& connected) {
  if (request.verb == "kill") return kill_process(*parse_pid(request.target), false);
  if (!connected) {
    auto client = connect_systemd();
    if (!client) return client.error();
    connected.emplace(*client);
  }
  if (request.verb == "transient") return start_transient(*connected, request.target, place);
  if (request.verb == "enable" || request.verb == "disable") {
    return set_service_enabled(connected, request.target, request.verb == "enable");
  }
  return service_action(connected, request.target, parse_unit_action(request.verb).value());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 == 0) return usage(argv[0]);
  std::vector<Request> requests;
  for (int i = 1; i + 1 < argc; i += 2) {
    requests.push_back({argv[i], argv[i + 1]});
    if (!well_formed(requests.back())) return usage(argv[0]);
  }
  TaskScope scope;
  std::optional<SystemdClient> connected;
  for (std::size_t place = 0; place < requests.size(); ++place) {
    const Status outcome = ask(requests[place], place, connected);
    std::printf("%s\n", (outcome ? Json(nullptr) : error_to_json(outcome.error())).dump().c_str());
    std::fflush(stdout);
  }
  return 0;
}
