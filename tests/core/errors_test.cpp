/*
 * Checks how core errors become user-facing text. Each CoreError factory must give a fixed
 * camelCase kind and a Spanish message with its argument spliced in. error_to_json must emit
 * exactly those two fields. GError values from D-Bus calls must be mapped by error name into the
 * matching CoreError. error_reply builds remote errors so each case controls the error name and
 * text, while a local GIO error covers the path with no remote name.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

#include "core/errors.hpp"
#include "core/glib_ptr.hpp"

namespace halvern {
namespace {

// The GError our D-Bus calls hand over for an error reply: its name and its exact text, "" when
// the reply carried none.
ErrorPtr error_reply(const char* name, std::optional<std::string> text) {
  // A std::nullopt text is sent as an empty description, so the nullopt cases show what each
  // mapper prints when the reply carried no text.
  return ErrorPtr(g_dbus_error_new_for_dbus_error(name, text ? text->c_str() : ""));
}

// Each argument must appear verbatim in the message, including the leading space of " x" and the
// pid 4294967295. io_errno renders the errno's system text followed by "(os error N)", so ENOENT
// gives "No such file or directory (os error 2)".
TEST(ErrorMessages, FillTheirTemplates) {
  struct Case {
    CoreError error;
    const char* kind;
    const char* message;
  };
  const Case cases[] = {
      {CoreError::unauthorized(), "unauthorized", "Autorización denegada o cancelada"},
      {CoreError::not_found("x.service"), "notFound", "No se encontró la unidad «x.service»"},
      {CoreError::stack_not_found("web"), "stackNotFound", "No existe el stack «web»"},
      {CoreError::job_failed("nginx.service", "failed"), "jobFailed",
       "La operación sobre «nginx.service» terminó con resultado «failed»"},
      {CoreError::timeout("a.service"), "timeout", "Tiempo de espera agotado esperando a «a.service»"},
      {CoreError::invalid_unit(" x"), "invalidUnit", "Nombre de unidad no válido: « x»"},
      {CoreError::process_permission(1), "processPermission", "No hay permisos para enviar la señal al proceso 1"},
      {CoreError::process_not_found(4294967295U), "processNotFound", "El proceso 4294967295 ya no existe"},
      {CoreError::dbus("No se pudo conectar con systemd"), "dbus", "Error de D-Bus: No se pudo conectar con systemd"},
      {CoreError::io_errno(ENOENT), "io", "Error de E/S: No such file or directory (os error 2)"},
      {CoreError::config("trailing characters at line 1 column 3"), "config",
       "Configuración inválida: trailing characters at line 1 column 3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_kind(c.error), c.kind);
    EXPECT_EQ(error_message(c.error), c.message);
  }
}

// The dump must hold only kind and message, in that order, and the « » quotes must come out
// unescaped.
TEST(ErrorMessages, WireFormHasKindThenMessageOnly) {
  const Json wire = error_to_json(CoreError::stack_not_found("web"));
  EXPECT_EQ(wire.dump(), R"({"kind":"stackNotFound","message":"No existe el stack «web»"})");
}

// Names are matched exactly and case-sensitively. NoSuchUnit becomes notFound with the reply text
// used as the unit, so no text gives «». AccessDenied and InteractiveAuthorizationRequired both
// become the fixed unauthorized message. Anything else becomes a dbus error of "name: text", with
// "no details" for an empty text. That includes the lowercase nosuchunit and AccessDeniedX with
// its suffix.
TEST(DbusErrorMapping, ErrorRepliesByName) {
  struct Case {
    const char* name;
    std::optional<std::string> text;
    const char* message;
  };
  const Case cases[] = {
      {"org.freedesktop.systemd1.NoSuchUnit", std::nullopt, "No se encontró la unidad «»"},
      {"org.freedesktop.systemd1.NoSuchUnit", "Unit foo.service not found.",
       "No se encontró la unidad «Unit foo.service not found.»"},
      {"org.freedesktop.DBus.Error.AccessDenied", "Access denied", "Autorización denegada o cancelada"},
      {"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired", "Interactive authentication required.",
       "Autorización denegada o cancelada"},
      {"org.freedesktop.systemd1.UnitMasked", "Unit x.service is masked.",
       "Error de D-Bus: org.freedesktop.systemd1.UnitMasked: Unit x.service is masked."},
      {"org.freedesktop.systemd1.UnitMasked", std::nullopt, "Error de D-Bus: org.freedesktop.systemd1.UnitMasked: no details"},
      {"org.freedesktop.systemd1.nosuchunit", "x", "Error de D-Bus: org.freedesktop.systemd1.nosuchunit: x"},
      {"org.freedesktop.DBus.Error.AccessDeniedX", "x", "Error de D-Bus: org.freedesktop.DBus.Error.AccessDeniedX: x"},
  };
  for (const auto& c : cases) {
    auto error = error_reply(c.name, c.text);
    EXPECT_EQ(error_message(map_dbus_error(error.get())), c.message) << c.name;
  }
}

// A plain GIO error has no D-Bus error name to match, so the result is a dbus error carrying only
// the GError's own message after the prefix.
TEST(DbusErrorMapping, LocalFailuresKeepTheClientsDescription) {
  ErrorPtr closed(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CLOSED, "The connection is closed"));
  const CoreError mapped = map_dbus_error(closed.get());
  EXPECT_EQ(mapped.kind, ErrorKind::Dbus);
  EXPECT_EQ(error_message(mapped), "Error de D-Bus: The connection is closed");
}

TEST(DbusErrorMapping, StandardErrorSet) {
  auto denied = error_reply("org.freedesktop.DBus.Error.AccessDenied", "no");
  EXPECT_EQ(map_standard_dbus_error(denied.get()).kind, ErrorKind::Unauthorized);
  // For an empty text this mapper writes "no description", where map_dbus_error writes "no
  // details" for the same reply.
  auto unknown = error_reply("org.freedesktop.DBus.Error.UnknownInterface", std::nullopt);
  EXPECT_EQ(error_message(map_standard_dbus_error(unknown.get())),
            "Error de D-Bus: org.freedesktop.DBus.Error.UnknownInterface: no description");
  auto with_text = error_reply("org.freedesktop.DBus.Error.UnknownProperty", "nope");
  EXPECT_EQ(error_message(map_standard_dbus_error(with_text.get())),
            "Error de D-Bus: org.freedesktop.DBus.Error.UnknownProperty: nope");
  // Outside the standard set the general mapping applies.
  auto no_unit = error_reply("org.freedesktop.systemd1.NoSuchUnit", "gone");
  EXPECT_EQ(map_standard_dbus_error(no_unit.get()).kind, ErrorKind::NotFound);
}

}  // namespace
}  // namespace halvern
