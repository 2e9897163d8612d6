#pragma once
// A real systemd for tests and benchmarks: this machine's systemd booted as PID 1 of its own
// namespaces on a copy-on-write root (real-systemd-boot.sh next to this file does the booting),
// never on the machine's own root. It sees the machine's unit files, so its listings hold real
// services; test units go into its /run/systemd/system; its journal lives inside it.
//
//   auto booted = RealSystemd::start();           // bounded wait until its bus answers
//   if (!booted) FAIL() << booted.error().text;
//   RealSystemd& systemd = **booted;
//   setenv("DBUS_SYSTEM_BUS_ADDRESS", systemd.bus_address().c_str(), 1);
//   systemd.write_runtime_unit("demo.service", "...");  systemd.reload();
//   systemd.systemctl({"is-active", "demo.service"});
//
// It goes down when the object is destroyed, and also when the process dies without that:
// the boot script watches a pipe whose write end only this process holds.

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace halvern {

class RealSystemd {
 public:
  // What a command run inside its namespaces gave.
  struct Output {
    int exit_status = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
  };

  // Why booting is impossible here (not root, a tool missing), or nullopt when it is possible.
  // Tests skip only for these reasons; any later failure is a failure.
  static std::optional<std::string> unavailable_reason();

  // Boots and waits until the manager answers on its bus. The error is io with a message that
  // says what went wrong and where the boot log is.
  static Result<std::unique_ptr<RealSystemd>> start();

  ~RealSystemd();
  RealSystemd(const RealSystemd&) = delete;
  RealSystemd& operator=(const RealSystemd&) = delete;

  // systemd's process id, as seen from this process.
  pid_t pid() const { return pid_; }

  // "unix:path=..." of its system bus. The socket lies outside its namespaces in a directory any
  // local user may enter, so an unprivileged process can connect too (polkit decides the rest).
  const std::string& bus_address() const { return address_; }

  // A directory holding `journalctl`, a wrapper that runs the real one inside the namespaces:
  // put it first on PATH of the program under test so it reads this systemd's journal.
  const std::string& journalctl_wrapper_dir() const { return wrapper_dir_; }
  // PATH with that directory in front of the current value.
  std::string path_with_wrapper() const;

  // A unit file in its /run/systemd/system (gone with the namespaces; cannot be enabled).
  Status write_runtime_unit(std::string_view name, std::string_view contents) const;
  // A unit file in its /etc/systemd/system, which the overlay keeps off the machine's /etc;
  // units there can be enabled and disabled.
  Status write_persistent_unit(std::string_view name, std::string_view contents) const;
  // A unit file in a directory on its unit search path (ahead of /etc/systemd/system) whose path
  // is the same inside its namespaces and out here: for units whose file the program under test
  // reads itself by the path systemd reports, such as the description of a unit not loaded.
  Status write_shared_unit(std::string_view name, std::string_view contents) const;
  // That directory, for entries other than a unit file (a link, a FIFO).
  std::string shared_unit_dir() const { return state_dir_ + "/units"; }
  // daemon-reload, waited for.
  Status reload() const;

  // Restarts its bus daemon, which drops every connection (as when the system bus goes away),
  // and waits until the manager answers on the new one.
  Status restart_bus() const;

  // Runs a program inside its PID and mount namespaces (through nsenter) and waits for it.
  Result<Output> run(const std::vector<std::string>& argv) const;
  Result<Output> systemctl(const std::vector<std::string>& args) const;
  Result<Output> journalctl(const std::vector<std::string>& args) const;
  // `systemctl show --property=NAME --value UNIT`, without the line end; "" on failure.
  std::string unit_property(std::string_view unit, std::string_view property) const;

  // Stops it ("systemctl exit", SIGKILL as the fallback) and removes its state directory.
  // Called by the destructor; calling it twice is harmless.
  void stop();

 private:
  RealSystemd() = default;
  static Status write_file(const std::string& directory, std::string_view name, std::string_view contents);

  std::string state_dir_;
  std::string address_;
  std::string wrapper_dir_;
  pid_t pid_ = -1;
  pid_t script_ = -1;
  int lifeline_ = -1;
};

}  // namespace halvern
