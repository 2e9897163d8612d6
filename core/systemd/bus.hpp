#pragma once
// Names of systemd's manager and of the bus itself, in one place for every call, signal and test.

namespace halvern::bus {

inline constexpr const char* kDefaultSystemBusAddress = "unix:path=/var/run/dbus/system_bus_socket";
inline constexpr const char* kSystemBusAddressVariable = "DBUS_SYSTEM_BUS_ADDRESS";

inline constexpr const char* kSystemdName = "org.freedesktop.systemd1";
inline constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
inline constexpr const char* kManagerInterface = "org.freedesktop.systemd1.Manager";
inline constexpr const char* kUnitInterface = "org.freedesktop.systemd1.Unit";
inline constexpr const char* kServiceInterface = "org.freedesktop.systemd1.Service";
inline constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";

// Manager members.
inline constexpr const char* kSubscribe = "Subscribe";
inline constexpr const char* kListUnitsByPatterns = "ListUnitsByPatterns";
inline constexpr const char* kListUnitFilesByPatterns = "ListUnitFilesByPatterns";
inline constexpr const char* kGetUnitFileState = "GetUnitFileState";
inline constexpr const char* kLoadUnit = "LoadUnit";
inline constexpr const char* kStartUnit = "StartUnit";
inline constexpr const char* kStopUnit = "StopUnit";
inline constexpr const char* kRestartUnit = "RestartUnit";
inline constexpr const char* kEnableUnitFiles = "EnableUnitFiles";
inline constexpr const char* kDisableUnitFiles = "DisableUnitFiles";
inline constexpr const char* kJobRemoved = "JobRemoved";

// Properties member.
inline constexpr const char* kGetAll = "GetAll";

// The bus itself: match rules for the signals a task waits for.
inline constexpr const char* kBusName = "org.freedesktop.DBus";
inline constexpr const char* kBusPath = "/org/freedesktop/DBus";
inline constexpr const char* kBusInterface = "org.freedesktop.DBus";
inline constexpr const char* kAddMatch = "AddMatch";
inline constexpr const char* kRemoveMatch = "RemoveMatch";

}  // namespace halvern::bus
