/*
 * Defines the back end's error values and turns each one into a kind string, a Spanish message and
 * a JSON object. GLib failures come in through two routes. Spawn and GIO errors are mapped to
 * errno values, so the resulting io error carries the system's text. D-Bus failures are parsed out
 * of the GError message into a remote error name and text, then sorted into not-found,
 * unauthorized or general dbus errors. error_kind indexes kKindTexts by the enum's value, so that
 * table must follow ErrorKind's order.
 */
#include "core/errors.hpp"

#include <gio/gio.h>

#include <array>
#include <cerrno>
#include <optional>
#include <cstring>

#include "core/glib_ptr.hpp"

namespace halvern {
namespace {

// There is one text per ErrorKind enumerator, eleven in all. A kind added without its text here
// makes error_kind's .at throw std::out_of_range.
constexpr std::array<std::string_view, 11> kKindTexts = {
    "unauthorized", "notFound",        "stackNotFound", "jobFailed", "timeout", "invalidUnit",
    "processPermission", "processNotFound", "dbus",   "io",        "config",
};

constexpr std::string_view kAccessDenied = "org.freedesktop.DBus.Error.AccessDenied";
constexpr std::string_view kInteractiveAuthRequired =
    "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired";
constexpr std::string_view kNoSuchUnit = "org.freedesktop.systemd1.NoSuchUnit";
// map_standard_dbus_error uses this prefix to tell the standard error set apart from
// service-specific names such as kNoSuchUnit.
constexpr std::string_view kStandardErrorPrefix = "org.freedesktop.DBus.Error.";

struct RemoteError {
  std::string name;
  std::string message;
};

constexpr std::string_view kRemoteMarker = "GDBus.Error:";

// The error name and message text of a D-Bus error reply, when the failure is one. GDBus keeps
// them in the GError's message as "GDBus.Error:<name>: <text>", behind a prefix of its own when
// the reply carried no text (an empty body), so the marker is looked for anywhere.
std::optional<RemoteError> remote_error(const GError* error) {
  if (error == nullptr || error->message == nullptr) return std::nullopt;
  // Only errors from GDBus's own domain, or GIO's D-Bus error code, are parsed. A local failure
  // whose text happens to contain the marker still counts as a client failure.
  const bool from_bus = error->domain == G_DBUS_ERROR ||
                        (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_DBUS_ERROR);
  if (!from_bus) return std::nullopt;
  const std::string_view message = error->message;
  const auto marker = message.find(kRemoteMarker);
  if (marker == std::string_view::npos) return std::nullopt;
  const std::string_view rest = message.substr(marker + kRemoteMarker.size());
  const auto separator = rest.find(": ");
  // For example, a message ending in "GDBus.Error:org.freedesktop.systemd1.NoSuchUnit: Unit
  // x.service not found." gives that name and the text "Unit x.service not found.". With no ": "
  // after the name, the whole rest is the name and the message is empty.
  if (separator == std::string_view::npos) return RemoteError{std::string(rest), ""};
  return RemoteError{std::string(rest.substr(0, separator)), std::string(rest.substr(separator + 2))};
}

// Maps a GSpawnError code to its errno. Codes not listed give nothing, and io_error_from_gerror
// then keeps GLib's own message.
std::optional<int> spawn_errno(int code) {
  switch (code) {
    case G_SPAWN_ERROR_NOENT: return ENOENT;
    case G_SPAWN_ERROR_ACCES: return EACCES;
    case G_SPAWN_ERROR_PERM: return EPERM;
    case G_SPAWN_ERROR_NOMEM: return ENOMEM;
    case G_SPAWN_ERROR_TOO_BIG: return E2BIG;
    case G_SPAWN_ERROR_NOEXEC: return ENOEXEC;
    case G_SPAWN_ERROR_NAMETOOLONG: return ENAMETOOLONG;
    case G_SPAWN_ERROR_NOTDIR: return ENOTDIR;
    case G_SPAWN_ERROR_LOOP: return ELOOP;
    case G_SPAWN_ERROR_TXTBUSY: return ETXTBSY;
    case G_SPAWN_ERROR_IO: return EIO;
    case G_SPAWN_ERROR_NFILE: return ENFILE;
    case G_SPAWN_ERROR_MFILE: return EMFILE;
    case G_SPAWN_ERROR_INVAL: return EINVAL;
    case G_SPAWN_ERROR_ISDIR: return EISDIR;
    case G_SPAWN_ERROR_LIBBAD: return ELIBBAD;
    default: return std::nullopt;
  }
}

// This is the same mapping for GIO error codes. Codes without a listed errno give nothing and fall
// back to the GLib text.
std::optional<int> gio_errno(int code) {
  switch (code) {
    case G_IO_ERROR_NOT_FOUND: return ENOENT;
    case G_IO_ERROR_PERMISSION_DENIED: return EACCES;
    case G_IO_ERROR_EXISTS: return EEXIST;
    case G_IO_ERROR_IS_DIRECTORY: return EISDIR;
    case G_IO_ERROR_NOT_DIRECTORY: return ENOTDIR;
    case G_IO_ERROR_INVALID_ARGUMENT: return EINVAL;
    case G_IO_ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case G_IO_ERROR_FILENAME_TOO_LONG: return ENAMETOOLONG;
    case G_IO_ERROR_NO_SPACE: return ENOSPC;
    case G_IO_ERROR_BUSY: return EBUSY;
    case G_IO_ERROR_WOULD_BLOCK: return EAGAIN;
    case G_IO_ERROR_TOO_MANY_LINKS: return ELOOP;
    case G_IO_ERROR_NOT_SUPPORTED: return ENOTSUP;
    default: return std::nullopt;
  }
}

// Used when the failure is not a parsed remote reply. The GLib message becomes a Dbus error, and
// "unknown failure" stands in when there is no error or no text.
CoreError client_failure(const GError* error) {
  return CoreError::dbus(error != nullptr && error->message != nullptr ? error->message : "unknown failure");
}

}  // namespace

// Fields a kind does not use are left empty or 0. The defaulted operator== compares every field,
// so two errors of one kind are equal only when these match as well.
CoreError CoreError::unauthorized() { return {ErrorKind::Unauthorized, {}, {}, 0}; }
CoreError CoreError::not_found(std::string message) { return {ErrorKind::NotFound, std::move(message), {}, 0}; }
CoreError CoreError::stack_not_found(std::string id) { return {ErrorKind::StackNotFound, std::move(id), {}, 0}; }
CoreError CoreError::job_failed(std::string unit, std::string result) {
  return {ErrorKind::JobFailed, std::move(unit), std::move(result), 0};
}
CoreError CoreError::timeout(std::string unit) { return {ErrorKind::Timeout, std::move(unit), {}, 0}; }
CoreError CoreError::invalid_unit(std::string name) { return {ErrorKind::InvalidUnit, std::move(name), {}, 0}; }
CoreError CoreError::process_permission(std::uint32_t pid) { return {ErrorKind::ProcessPermission, {}, {}, pid}; }
CoreError CoreError::process_not_found(std::uint32_t pid) { return {ErrorKind::ProcessNotFound, {}, {}, pid}; }
CoreError CoreError::dbus(std::string text) { return {ErrorKind::Dbus, std::move(text), {}, 0}; }
// For example, ENOENT gives the system's text for it followed by " (os error 2)".
CoreError CoreError::io_errno(int error_number) { return io(os_error_text(error_number)); }
CoreError CoreError::io(std::string text) { return {ErrorKind::Io, std::move(text), {}, 0}; }
CoreError CoreError::config(std::string description) { return {ErrorKind::Config, std::move(description), {}, 0}; }

std::string os_error_text(int error_number) {
  std::array<char, 256> buffer{};
  // The result is used as a char pointer, so this is the GNU strerror_r. It may return a static
  // string instead of filling the buffer, which is why the returned pointer is read rather than
  // the buffer.
  const char* text = strerror_r(error_number, buffer.data(), buffer.size());
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

std::string_view error_kind(const CoreError& error) {
  // A kind value outside the table, possible only through a cast, throws std::out_of_range here.
  return kKindTexts.at(static_cast<std::size_t>(error.kind));
}

std::string error_message(const CoreError& error) {
  switch (error.kind) {
    case ErrorKind::Unauthorized: return "Autorización denegada o cancelada";
    case ErrorKind::NotFound: return "No se encontró la unidad «" + error.text + "»";
    case ErrorKind::StackNotFound: return "No existe el stack «" + error.text + "»";
    case ErrorKind::JobFailed:
      return "La operación sobre «" + error.text + "» terminó con resultado «" + error.detail + "»";
    case ErrorKind::Timeout: return "Tiempo de espera agotado esperando a «" + error.text + "»";
    case ErrorKind::InvalidUnit: return "Nombre de unidad no válido: «" + error.text + "»";
    case ErrorKind::ProcessPermission:
      return "No hay permisos para enviar la señal al proceso " + std::to_string(error.pid);
    case ErrorKind::ProcessNotFound: return "El proceso " + std::to_string(error.pid) + " ya no existe";
    case ErrorKind::Dbus: return "Error de D-Bus: " + error.text;
    case ErrorKind::Io: return "Error de E/S: " + error.text;
    case ErrorKind::Config: return "Configuración inválida: " + error.text;
  }
  // Reached only for a kind value that names no enumerator.
  return {};
}

Json error_to_json(const CoreError& error) {
  Json object = Json::object();
  // Json keeps insertion order, so "kind" is written before "message".
  object["kind"] = std::string(error_kind(error));
  object["message"] = error_message(error);
  return object;
}

CoreError io_error_from_gerror(const GError* error) {
  if (error == nullptr) return CoreError::io("unknown failure");
  std::optional<int> number;
  // The two domain checks exclude each other. An error from any other domain leaves number empty
  // and keeps its GLib text.
  if (error->domain == G_SPAWN_ERROR) number = spawn_errno(error->code);
  if (error->domain == G_IO_ERROR) number = gio_errno(error->code);
  if (number) return CoreError::io_errno(*number);
  return CoreError::io(error->message != nullptr ? error->message : "unknown failure");
}

CoreError map_dbus_error(const GError* error) {
  auto remote = remote_error(error);
  if (!remote) return client_failure(error);
  // The remote text, not a unit name, fills the not-found payload, so the message quotes whatever
  // systemd sent.
  if (remote->name == kNoSuchUnit) return CoreError::not_found(remote->message);
  if (remote->name == kInteractiveAuthRequired || remote->name == kAccessDenied) return CoreError::unauthorized();
  // An unrecognised remote error keeps its name and becomes "name: text", or "name: no details"
  // when the reply had no text.
  return CoreError::dbus(remote->name + ": " + (remote->message.empty() ? "no details" : remote->message));
}

// Names outside org.freedesktop.DBus.Error.* are handed to map_dbus_error, so NoSuchUnit still
// becomes not_found there. Inside the set, only the two access errors become unauthorized.
CoreError map_standard_dbus_error(const GError* error) {
  auto remote = remote_error(error);
  // Anything outside the standard set is a general D-Bus failure.
  if (!remote || !remote->name.starts_with(kStandardErrorPrefix)) return map_dbus_error(error);
  if (remote->name == kAccessDenied || remote->name == kInteractiveAuthRequired) return CoreError::unauthorized();
  // Other standard errors read "name: no description" when the reply had no text.
  return CoreError::dbus(remote->name + ": " + (remote->message.empty() ? "no description" : remote->message));
}

}  // namespace halvern
