#include "core/systemd/listing.hpp"

#include <algorithm>
#include <unordered_map>

#include "core/bounded_file.hpp"
#include "core/errors.hpp"
#include "core/lower_case.hpp"
#include "core/runtime/runtime.hpp"
#include "core/systemd/bus.hpp"

namespace halvern {
namespace {

// Real unit files are a few kilobytes; the largest seen are tens.
constexpr std::size_t kMaxUnitFileSize = 1_MiB;

// Unicode White_Space.
constexpr bool is_white_space(gunichar c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// `text` must be valid UTF-8.
std::string_view trim(std::string_view text) {
  while (!text.empty()) {
    const char* next = g_utf8_next_char(text.data());
    if (!is_white_space(g_utf8_get_char(text.data()))) break;
    text.remove_prefix(static_cast<std::size_t>(next - text.data()));
  }
  while (!text.empty()) {
    const char* last = g_utf8_find_prev_char(text.data(), text.data() + text.size());
    if (last == nullptr || !is_white_space(g_utf8_get_char(last))) break;
    text.remove_suffix(static_cast<std::size_t>(text.data() + text.size() - last));
  }
  return text;
}

bool valid_utf8(std::string_view text) {
  return g_utf8_validate_len(text.data(), text.size(), nullptr) == TRUE;
}

// The last component of a unit-file path, or "" when it has none.
std::string_view file_name(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return name == ".." || name == "." ? std::string_view() : name;
}

struct Listings {
  VariantPtr units;
  VariantPtr files;
};

// Both listings in flight together. The first failure ends the wait; the other call is then
// abandoned (cancelled, its late reply dropped).
Result<Listings> fetch_listings(const SystemdClient& client) {
  const char* const any_state[] = {nullptr};
  const char* const patterns[] = {"*.service", nullptr};
  PendingCall units(client.connection.get(),
                    manager_call(client, bus::kListUnitsByPatterns, g_variant_new("(^as^as)", any_state, patterns),
                                 "(a(ssssssouso))"));
  PendingCall files(client.connection.get(),
                    manager_call(client, bus::kListUnitFilesByPatterns, g_variant_new("(^as^as)", any_state, patterns),
                                 "(a(ss))"));
  await_until([&] { return units.failed() || files.failed() || (units.finished() && files.finished()); });
  for (PendingCall* call : {&units, &files}) {
    if (call->failed()) return map_dbus_error(call->take().error.get());
  }
  return Listings{units.take().body, files.take().body};
}

std::vector<UnitTexts> read_units(GVariant* reply) {
  const VariantPtr rows(g_variant_get_child_value(reply, 0));
  std::vector<UnitTexts> units;
  units.reserve(g_variant_n_children(rows.get()));
  GVariantIter iter;
  g_variant_iter_init(&iter, rows.get());
  const char *name, *description, *load, *active, *sub;
  while (g_variant_iter_next(&iter, "(&s&s&s&s&s&s&ou&s&o)", &name, &description, &load, &active, &sub, nullptr,
                             nullptr, nullptr, nullptr, nullptr)) {
    units.push_back({name, description, load, active, sub});
  }
  return units;
}

std::vector<UnitFileRow> read_unit_files(GVariant* reply) {
  const VariantPtr rows(g_variant_get_child_value(reply, 0));
  std::vector<UnitFileRow> files;
  files.reserve(g_variant_n_children(rows.get()));
  GVariantIter iter;
  g_variant_iter_init(&iter, rows.get());
  const char *path, *state;
  while (g_variant_iter_next(&iter, "(&s&s)", &path, &state)) files.push_back({path, state});
  return files;
}

// One call at a time, in list order; a failure leaves the state null.
void fill_unit_file_states(const SystemdClient& client, std::vector<ServiceInfo>& services) {
  for (ServiceInfo& service : services) {
    if (service.unit_file_state) continue;
    CallOutcome outcome = call_method(
        client.connection.get(),
        manager_call(client, bus::kGetUnitFileState, g_variant_new("(s)", service.name.c_str()), "(s)"));
    if (outcome.error) continue;
    const char* state = nullptr;
    g_variant_get(outcome.body.get(), "(&s)", &state);
    apply_unit_file_state(service, state);
  }
}

}  // namespace

Result<Json> list_services(const std::optional<SystemdClient>& client) {
  auto present = require_client(client);
  if (!present) return present.error();
  auto listings = fetch_listings(**present);
  if (!listings) return listings.error();
  std::vector<ServiceInfo> services =
      merge_units(read_units(listings->units.get()), read_unit_files(listings->files.get()));
  sort_services(services);
  fill_unit_file_states(**present, services);
  Json array = Json::array();
  for (const ServiceInfo& service : services) array.push_back(to_json(service));
  return array;
}

std::string read_unit_description(const std::filesystem::path& unit_file) {
  // A masked unit is a link to /dev/null, but an administrator's link may lead anywhere, to
  // /dev/zero or a FIFO too: only a regular file has a description.
  const auto contents = read_regular_file(unit_file, kMaxUnitFileSize);
  if (!contents) return {};
  const std::string_view all = *contents;
  if (!valid_utf8(all)) return {};
  bool in_unit = false;
  for (std::size_t start = 0; start <= all.size();) {
    const std::size_t end = std::min(all.find('\n', start), all.size());
    const std::string_view line = trim(all.substr(start, end - start));
    start = end + 1;
    if (line.starts_with('[')) {
      in_unit = line == "[Unit]";
    } else if (in_unit && line.starts_with("Description=")) {
      // The first one decides, even when empty.
      return std::string(trim(line.substr(12)));
    }
  }
  return {};
}

// systemd's two listings overlap: ListUnitsByPatterns has only the units it has loaded (also
// not-found and masked leftovers that something referred to), ListUnitFilesByPatterns every file
// on disk, template files and alias links included, and the same file name may appear in more
// than one directory.
std::vector<ServiceInfo> merge_units(std::vector<UnitTexts> units, const std::vector<UnitFileRow>& files) {
  std::unordered_map<std::string, UnitTexts> loaded;
  loaded.reserve(units.size());
  for (UnitTexts& unit : units) {
    std::string name = unit.name;
    loaded.insert_or_assign(std::move(name), std::move(unit));
  }
  std::vector<ServiceInfo> services;
  services.reserve(loaded.size() + files.size());
  for (const UnitFileRow& row : files) {
    const std::string_view name = file_name(row.path);
    if (name.empty() || !valid_utf8(name)) continue;
    if (name.ends_with("@.service") || row.state == "alias") continue;
    // Each loaded unit goes to the first row of its name.
    if (auto node = loaded.extract(std::string(name))) {
      services.push_back(build_service_info(std::move(node.mapped()), row.state));
    } else {
      services.push_back(build_service_info(
          {std::string(name), read_unit_description(row.path), "not-loaded", "inactive", "dead"}, row.state));
    }
  }
  // Loaded units without a unit file (instances of templates, transient units) show only when
  // they really loaded: not-found and masked leftovers are dropped.
  for (auto& [name, unit] : loaded) {
    if (unit.load_state == "loaded") services.push_back(build_service_info(std::move(unit), std::nullopt));
  }
  return services;
}

std::string display_sort_key(std::string_view display_name) {
  // Not g_utf8_strdown: it follows the desktop's locale, which would put "InfluxDB" after
  // "ZeroTier" under a Turkish one.
  return full_lower_case(display_name);
}

void sort_services(std::vector<ServiceInfo>& services) {
  if (services.size() < 2) return;
  struct Key {
    std::string display;
    std::string name;
    std::size_t position;
  };
  std::vector<Key> keys;
  keys.reserve(services.size());
  for (std::size_t i = 0; i < services.size(); ++i) {
    keys.push_back({display_sort_key(services[i].display_name), services[i].name, i});
  }
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.display != b.display) return a.display < b.display;
    return a.name < b.name;
  });
  std::vector<ServiceInfo> sorted;
  sorted.reserve(services.size());
  for (const Key& key : keys) sorted.push_back(std::move(services[key.position]));
  services = std::move(sorted);
}

}  // namespace halvern
