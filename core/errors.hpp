#pragma once
// The one error type of the back end: a kind the page can branch on and a Spanish message.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.hpp"

typedef struct _GError GError;

namespace halvern {

// Order matters: it is the kind index of the wire table.
enum class ErrorKind : std::uint8_t {
  Unauthorized,
  NotFound,
  StackNotFound,
  JobFailed,
  Timeout,
  InvalidUnit,
  ProcessPermission,
  ProcessNotFound,
  Dbus,
  Io,
  Config,
};

struct CoreError {
  ErrorKind kind;
  std::string text;    // the payload text (unit, id, description); unit for JobFailed
  std::string detail;  // JobFailed: the job result
  std::uint32_t pid = 0;

  static CoreError unauthorized();
  static CoreError not_found(std::string message);
  static CoreError stack_not_found(std::string id);
  static CoreError job_failed(std::string unit, std::string result);
  static CoreError timeout(std::string unit);
  static CoreError invalid_unit(std::string name);
  static CoreError process_permission(std::uint32_t pid);
  static CoreError process_not_found(std::uint32_t pid);
  static CoreError dbus(std::string text);
  // An operating-system error: the system's text and " (os error N)".
  static CoreError io_errno(int error_number);
  // An input/output failure of another origin, with its own text.
  static CoreError io(std::string text);
  static CoreError config(std::string description);

  bool operator==(const CoreError&) const = default;
};

std::string_view error_kind(const CoreError& error);
std::string error_message(const CoreError& error);
// {"kind": ..., "message": ...}, in that order.
Json error_to_json(const CoreError& error);

// The system's text for an error number followed by " (os error N)".
std::string os_error_text(int error_number);

// An io error for a failed child start, read or wait: the errno the GLib error stands for, with
// the system's text, or the GLib text when it stands for none.
CoreError io_error_from_gerror(const GError* error);

// Failed method calls, subscriptions and connections of GDBus.
CoreError map_dbus_error(const GError* error);
// Failures of the standard D-Bus error set (org.freedesktop.DBus.Error.*), such as property reads.
CoreError map_standard_dbus_error(const GError* error);

}  // namespace halvern
