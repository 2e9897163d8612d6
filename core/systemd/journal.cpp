#include "core/systemd/journal.hpp"

#include <cerrno>

#include "core/errors.hpp"
#include "core/glib_ptr.hpp"
#include "core/runtime/runtime.hpp"
#include "core/systemd/unit_name.hpp"
#include "core/text.hpp"

namespace halvern {
namespace {

constexpr std::uint32_t kMaxLines = 2000;
constexpr std::string_view kRestrictedPhrase = "not seeing messages";

std::string_view bytes_view(GBytes* bytes) {
  if (bytes == nullptr) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  return {data, size};
}

struct Output {
  bool done = false;
  BytesPtr out;
  BytesPtr err;
  ErrorPtr error;
};

void on_communicated(GObject* source, GAsyncResult* result, gpointer data) {
  auto& output = *static_cast<Output*>(data);
  GBytes* out = nullptr;
  GBytes* err = nullptr;
  ErrorSlot error;
  g_subprocess_communicate_finish(reinterpret_cast<GSubprocess*>(source), result, &out, &err, error.out());
  output.out.reset(out);
  output.err.reset(err);
  output.error = error.take();
  output.done = true;
}

// Both pipes read to their end while the child is awaited; the exit status is not looked at.
Result<Output> run_journalctl(const std::string& unit, std::uint32_t count) {
  const GObjectPtr<GSubprocessLauncher> launcher(g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
      G_SUBPROCESS_FLAGS_STDIN_INHERIT | G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE)));
  g_subprocess_launcher_setenv(launcher.get(), "SYSTEMD_COLORS", "0", TRUE);
  const std::string count_text = std::to_string(count);
  const char* const argv[] = {"journalctl", "-u", unit.c_str(), "-n", count_text.c_str(), "--no-pager", "-o",
                              "short-iso", nullptr};
  ErrorSlot spawn_error;
  const GObjectPtr<GSubprocess> child(g_subprocess_launcher_spawnv(launcher.get(), argv, spawn_error.out()));
  if (!child) return io_error_from_gerror(spawn_error.get());
  // Awaited to its end, so the state may live on this frame.
  Output output;
  g_subprocess_communicate_async(child.get(), nullptr, nullptr, on_communicated, &output);
  await_until([&] { return output.done; });
  if (output.error) return io_error_from_gerror(output.error.get());
  return output;
}

}  // namespace

std::uint32_t journal_line_count(std::uint32_t requested) { return std::clamp<std::uint32_t>(requested, 1, kMaxLines); }

bool keep_journal_line(bool& in_hint, std::string_view line) {
  if (line.starts_with("Hint:")) {
    in_hint = true;
    return false;
  }
  if (in_hint && line.empty()) {
    in_hint = false;
    return true;
  }
  if (in_hint && line.starts_with(' ')) return false;
  in_hint = false;
  return !line.starts_with("-- ");
}

std::vector<std::string> split_journal_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.emplace_back(text);
      break;
    }
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Each maximal ill-formed subsequence becomes one U+FFFD, as the Unicode standard recommends.
Result<Json> service_logs(std::string_view name, std::uint32_t lines) {
  if (auto valid = validate_unit_name(name); !valid) return valid.error();
  auto output = run_journalctl(std::string(name), journal_line_count(lines));
  if (!output) return output.error();
  const std::string out = lossy_utf8(bytes_view(output->out.get()));
  const std::string err = lossy_utf8(bytes_view(output->err.get()));
  const bool restricted = out.find(kRestrictedPhrase) != std::string::npos || err.find(kRestrictedPhrase) != std::string::npos;
  Json kept = Json::array();
  bool in_hint = false;
  for (std::string& line : split_journal_lines(out)) {
    if (keep_journal_line(in_hint, line)) kept.push_back(std::move(line));
  }
  Json logs = Json::object();
  logs["lines"] = std::move(kept);
  logs["restricted"] = restricted;
  return logs;
}

}  // namespace halvern
