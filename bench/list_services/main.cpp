// list_services against a real systemd (booted here in its own namespaces on a copy-on-write
// root, seeing this machine's unit files), as a ratio to the slower of the two raw listing calls
// it is built on, timed in the same run on the same manager and connection. Goal: at most 1.15.
//
//   bench_list_services [RUNS]      (default 30, after one warm-up round; needs root)
//
// Besides the ratio it prints where list_services spends its time: the two listings in flight
// together, the merge (with the unit files read for descriptions), the sort, the one-by-one
// GetUnitFileState fill and the JSON.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/runtime/runtime.hpp"
#include "core/systemd/bus.hpp"
#include "core/systemd/client.hpp"
#include "core/systemd/listing.hpp"
#include "tests/support/real_systemd.hpp"

namespace halvern {
namespace {

using Clock = std::chrono::steady_clock;

double elapsed_ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  const std::size_t middle = samples.size() / 2;
  return samples.size() % 2 == 1 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

MethodCall listing_call(const SystemdClient& client, const char* method, const char* reply_type) {
  const char* const any_state[] = {nullptr};
  const char* const patterns[] = {"*.service", nullptr};
  return manager_call(client, method, g_variant_new("(^as^as)", any_state, patterns), reply_type);
}

// One raw listing call, awaited the way list_services awaits its own; the row count.
std::size_t raw_listing(const SystemdClient& client, const char* method, const char* reply_type) {
  CallOutcome outcome = call_method(client.connection.get(), listing_call(client, method, reply_type));
  if (outcome.error) {
    std::fprintf(stderr, "%s failed: %s\n", method, outcome.error->message);
    std::exit(1);
  }
  const VariantPtr rows(g_variant_get_child_value(outcome.body.get(), 0));
  return g_variant_n_children(rows.get());
}

struct Figures {
  std::vector<double> listing, units, files;
  // list_services taken apart, with the module's own public steps.
  std::vector<double> both_calls, merge, sort, fill, json;
  std::size_t records = 0, unit_rows = 0, file_rows = 0, not_loaded = 0, filled = 0;
};

std::vector<UnitTexts> unit_texts(GVariant* reply) {
  const VariantPtr rows(g_variant_get_child_value(reply, 0));
  std::vector<UnitTexts> units;
  GVariantIter iter;
  g_variant_iter_init(&iter, rows.get());
  const char *name, *description, *load, *active, *sub;
  while (g_variant_iter_next(&iter, "(&s&s&s&s&s&s&ou&s&o)", &name, &description, &load, &active, &sub, nullptr,
                             nullptr, nullptr, nullptr, nullptr)) {
    units.push_back({name, description, load, active, sub});
  }
  return units;
}

std::vector<UnitFileRow> file_rows(GVariant* reply) {
  const VariantPtr rows(g_variant_get_child_value(reply, 0));
  std::vector<UnitFileRow> files;
  GVariantIter iter;
  g_variant_iter_init(&iter, rows.get());
  const char *path, *state;
  while (g_variant_iter_next(&iter, "(&s&s)", &path, &state)) files.push_back({path, state});
  return files;
}

// The steps of list_services one after another, each timed.
void profile_steps(const SystemdClient& client, Figures& figures) {
  auto start = Clock::now();
  PendingCall units(client.connection.get(),
                    listing_call(client, bus::kListUnitsByPatterns, "(a(ssssssouso))"));
  PendingCall files(client.connection.get(), listing_call(client, bus::kListUnitFilesByPatterns, "(a(ss))"));
  await_until([&] { return units.finished() && files.finished(); });
  CallOutcome unit_reply = units.take();
  CallOutcome file_reply = files.take();
  figures.both_calls.push_back(elapsed_ms(start));

  start = Clock::now();
  std::vector<ServiceInfo> services = merge_units(unit_texts(unit_reply.body.get()), file_rows(file_reply.body.get()));
  figures.merge.push_back(elapsed_ms(start));

  start = Clock::now();
  sort_services(services);
  figures.sort.push_back(elapsed_ms(start));

  start = Clock::now();
  std::size_t filled = 0;
  for (ServiceInfo& service : services) {
    if (service.unit_file_state) continue;
    ++filled;
    CallOutcome state = call_method(client.connection.get(),
                                    manager_call(client, bus::kGetUnitFileState,
                                                 g_variant_new("(s)", service.name.c_str()), "(s)"));
    if (!state.error) apply_unit_file_state(service, g_variant_get_string(
                                                         VariantPtr(g_variant_get_child_value(state.body.get(), 0)).get(),
                                                         nullptr));
  }
  figures.fill.push_back(elapsed_ms(start));

  start = Clock::now();
  Json array = Json::array();
  for (const ServiceInfo& service : services) array.push_back(to_json(service));
  figures.json.push_back(elapsed_ms(start));

  figures.filled = filled;
  figures.not_loaded = static_cast<std::size_t>(
      std::count_if(services.begin(), services.end(), [](const auto& s) { return s.load_state == "not-loaded"; }));
}

int run(int runs) {
  if (auto reason = RealSystemd::unavailable_reason()) {
    std::fprintf(stderr, "cannot boot a real systemd here: %s\n", reason->c_str());
    return 2;
  }
  auto booted = RealSystemd::start();
  if (!booted) {
    std::fprintf(stderr, "%s\n", booted.error().text.c_str());
    return 1;
  }
  RealSystemd& systemd = **booted;
  setenv(bus::kSystemBusAddressVariable, systemd.bus_address().c_str(), 1);

  TaskScope scope;
  auto connected = connect_systemd();
  if (!connected) {
    std::fprintf(stderr, "could not connect: %s\n", error_message(connected.error()).c_str());
    return 1;
  }
  const std::optional<SystemdClient> client(*connected);
  const SystemdClient& manager = *client;

  Figures figures;
  auto listing = [&] {
    auto listed = list_services(client);
    if (!listed) {
      std::fprintf(stderr, "list_services failed: %s\n", error_message(listed.error()).c_str());
      std::exit(1);
    }
    figures.records = listed->size();
  };
  // Warm-up: page cache, systemd's own caches, the connection.
  listing();
  figures.unit_rows = raw_listing(manager, bus::kListUnitsByPatterns, "(a(ssssssouso))");
  figures.file_rows = raw_listing(manager, bus::kListUnitFilesByPatterns, "(a(ss))");

  // Interleaved, so that drift in the machine's load touches all three alike.
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    listing();
    figures.listing.push_back(elapsed_ms(start));
    start = Clock::now();
    raw_listing(manager, bus::kListUnitsByPatterns, "(a(ssssssouso))");
    figures.units.push_back(elapsed_ms(start));
    start = Clock::now();
    raw_listing(manager, bus::kListUnitFilesByPatterns, "(a(ss))");
    figures.files.push_back(elapsed_ms(start));
    profile_steps(manager, figures);
  }

  const double listing_ms = median(figures.listing);
  const double units_ms = median(figures.units);
  const double files_ms = median(figures.files);
  const double baseline_ms = std::max(units_ms, files_ms);
  std::printf("list_services against a real systemd, median of %d runs after a warm-up\n", runs);
  std::printf("  services listed:                    %zu (%zu loaded units, %zu unit files; %zu not loaded, "
              "%zu filled one by one)\n",
              figures.records, figures.unit_rows, figures.file_rows, figures.not_loaded, figures.filled);
  std::printf("  ListUnitsByPatterns:                %8.3f ms\n", units_ms);
  std::printf("  ListUnitFilesByPatterns:            %8.3f ms\n", files_ms);
  std::printf("  list_services:                      %8.3f ms\n", listing_ms);
  std::printf("  its steps: both calls together      %8.3f ms\n", median(figures.both_calls));
  std::printf("             merge and descriptions   %8.3f ms\n", median(figures.merge));
  std::printf("             sort                     %8.3f ms\n", median(figures.sort));
  std::printf("             GetUnitFileState fill    %8.3f ms\n", median(figures.fill));
  std::printf("             JSON                     %8.3f ms\n", median(figures.json));
  // The same ratio taken run by run, which the machine's load swings move less.
  std::vector<double> paired;
  for (std::size_t i = 0; i < figures.listing.size(); ++i) {
    paired.push_back(figures.listing[i] / std::max(figures.units[i], figures.files[i]));
  }
  std::printf("  median of the run-by-run ratios:    %8.3f\n", median(paired));
  std::printf("ratio list_services / slower raw call: %.3f (goal <= 1.15)\n", listing_ms / baseline_ms);
  return 0;
}

}  // namespace
}  // namespace halvern

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  return halvern::run(runs);
}
