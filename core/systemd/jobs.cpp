#include "core/systemd/jobs.hpp"

#include <string>

#include "core/systemd/bus.hpp"
#include "core/systemd/signal_stream.hpp"
#include "core/systemd/unit_name.hpp"

namespace halvern {
namespace {

const char* job_method(UnitAction action) {
  switch (action) {
    case UnitAction::Start: return bus::kStartUnit;
    case UnitAction::Stop: return bus::kStopUnit;
    case UnitAction::Restart: return bus::kRestartUnit;
  }
  return bus::kStartUnit;
}

// JobRemoved carries (id, job path, unit, result); only the path and the result matter here.
struct JobRemoval {
  std::string job;
  std::string result;
};

Result<JobRemoval> read_job_removal(GVariant* parameters) {
  const char* type = g_variant_get_type_string(parameters);
  if (std::string_view(type) != "(uoss)") {
    return CoreError::dbus("unexpected JobRemoved arguments " + std::string(type) + ", expected (uoss)");
  }
  guint32 id = 0;
  const char* job = nullptr;
  const char* unit = nullptr;
  const char* result = nullptr;
  g_variant_get(parameters, "(u&o&s&s)", &id, &job, &unit, &result);
  return JobRemoval{job, result};
}

}  // namespace

Status run_unit_action(const SystemdClient& client, std::string_view name, UnitAction action) {
  return detail::run_unit_action(client, name, action, detail::kJobWaitLimit);
}

Status service_action(const std::optional<SystemdClient>& client, std::string_view name, UnitAction action) {
  auto present = require_client(client);
  if (!present) return present.error();
  return run_unit_action(**present, name, action);
}

namespace detail {

Status run_unit_action(const SystemdClient& client, std::string_view name, UnitAction action,
                       std::chrono::milliseconds wait_limit) {
  if (auto valid = validate_unit_name(name); !valid) return valid.error();
  const std::string unit(name);

  // Subscribed before the call: a job that systemd finishes before we read the reply still has
  // its JobRemoved waiting in the queue. Every job's removal arrives here; ours is picked by path.
  GDBusProxy* manager = client.manager.get();
  auto subscribed = SignalStream::subscribe(client.connection.get(),
                                            {g_dbus_proxy_get_name(manager), g_dbus_proxy_get_object_path(manager),
                                             g_dbus_proxy_get_interface_name(manager), bus::kJobRemoved},
                                            SignalStream::Keep::Parameters, 0);
  if (!subscribed) return subscribed.error();
  SignalStream& removals = **subscribed;

  auto reply = call_and_map(client.connection.get(),
                            manager_call(client, job_method(action), g_variant_new("(ss)", unit.c_str(), "replace"),
                                         "(o)", Authorization::Interactive));
  if (!reply) return reply.error();
  const char* job_path = nullptr;
  g_variant_get(reply->get(), "(&o)", &job_path);
  const std::string job(job_path);

  // Counted from the reply: the time a polkit prompt stays open is not the job's.
  const std::int64_t deadline = g_get_monotonic_time() + wait_limit.count() * 1000;
  while (true) {
    switch (removals.wait(deadline)) {
      case SignalStream::Next::Signal: {
        const VariantPtr parameters = removals.pop();
        auto removal = read_job_removal(parameters.get());
        if (!removal) return removal.error();
        if (removal->job != job) continue;
        if (removal->result == "done") return {};
        return CoreError::job_failed(unit, removal->result);
      }
      case SignalStream::Next::Ended: return CoreError::dbus("se perdió la conexión con systemd");
      case SignalStream::Next::TimedOut: return CoreError::timeout(unit);
    }
  }
}

}  // namespace detail
}  // namespace halvern
