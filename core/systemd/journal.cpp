#include "core/systemd/journal.hpp"

#include <cerrno>
#include <string>
#include <vector>

#include "core/bounded_file.hpp"
#include "core/errors.hpp"
#include "core/glib_ptr.hpp"
#include "core/runtime/runtime.hpp"
#include "core/systemd/unit_name.hpp"
#include "core/text.hpp"

namespace halvern {
namespace {

constexpr std::uint32_t kMaxLines = 2000;
constexpr std::string_view kRestrictedPhrase = "not seeing messages";

// 2000 lines of journald's longest stdout lines (48 KiB by default) come to about 94 MiB. A
// journalctl that writes more (a wrapper gone wrong, a journal full of huge entries) would
// otherwise fill memory without end.
constexpr std::size_t kMaxOutput = 256_MiB;

// One of the child's pipes, read to its end or to the bound. `pending` is true while a read is
// in flight.
struct PipeReader {
  PipeReader(GInputStream* pipe, GCancellable* cancel) : stream(pipe), cancellable(cancel) {}

  GInputStream* stream;
  GCancellable* cancellable;
  std::string text;
  std::vector<char> chunk = std::vector<char>(64 * 1024);
  bool pending = false;
  bool ended = false;
  bool too_long = false;
  ErrorPtr error;

  void read_next() {
    pending = true;
    g_input_stream_read_async(stream, chunk.data(), chunk.size(), G_PRIORITY_DEFAULT, cancellable, on_read, this);
  }

  static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    auto& reader = *static_cast<PipeReader*>(data);
    reader.pending = false;
    ErrorSlot error;
    const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(source), result, error.out());
    if (got < 0) {
      reader.error = error.take();
    } else if (got == 0) {
      reader.ended = true;
    } else if (static_cast<std::size_t>(got) > kMaxOutput - reader.text.size()) {
      reader.too_long = true;
    } else {
      reader.text.append(reader.chunk.data(), static_cast<std::size_t>(got));
      reader.read_next();
    }
  }
};

struct ChildWait {
  bool pending = true;
  ErrorPtr error;

  static void on_waited(GObject* source, GAsyncResult* result, gpointer data) {
    auto& wait = *static_cast<ChildWait*>(data);
    ErrorSlot error;
    g_subprocess_wait_finish(reinterpret_cast<GSubprocess*>(source), result, error.out());
    wait.error = error.take();
    wait.pending = false;
  }
};

struct Output {
  std::string out;
  std::string err;
};

// Both pipes read to their end while the child is awaited; the exit status is not looked at.
// A failure or an output past the bound stops the other two, and the pipes are closed, so that a
// child still writing gets a broken pipe instead of waiting on a full one for ever.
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
  const GObjectPtr<GCancellable> cancellable(g_cancellable_new());
  // Awaited until nothing is in flight, so the state may live on this frame.
  PipeReader out(g_subprocess_get_stdout_pipe(child.get()), cancellable.get());
  PipeReader err(g_subprocess_get_stderr_pipe(child.get()), cancellable.get());
  ChildWait wait;
  out.read_next();
  err.read_next();
  g_subprocess_wait_async(child.get(), cancellable.get(), ChildWait::on_waited, &wait);
  const auto stopped = [](const PipeReader& reader) { return reader.error || reader.too_long; };
  await_until([&] {
    return stopped(out) || stopped(err) || wait.error || (out.ended && err.ended && !wait.pending);
  });
  if (out.ended && err.ended && !wait.pending && !wait.error) return Output{std::move(out.text), std::move(err.text)};
  g_cancellable_cancel(cancellable.get());
  await_until([&] { return !out.pending && !err.pending && !wait.pending; });
  g_input_stream_close(out.stream, nullptr, nullptr);
  g_input_stream_close(err.stream, nullptr, nullptr);
  for (const GError* error : {out.error.get(), err.error.get(), wait.error.get()}) {
    if (error != nullptr && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return io_error_from_gerror(error);
  }
  return CoreError::io("journalctl wrote more than " + std::to_string(kMaxOutput >> 20) + " MiB");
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
  const std::string out = lossy_utf8(output->out);
  const std::string err = lossy_utf8(output->err);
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
