#pragma once
// One running instance per session: the first launch owns "<identifier>.SingleInstance" on the
// session bus and serves org.SingleInstance.DBus.ExecuteCallback; a later launch calls it with
// its arguments and working directory and ends.

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace halvern {

inline constexpr const char* kSingleInstanceInterface = "org.SingleInstance.DBus";

std::string single_instance_bus_name(const std::string& identifier);
// "/" + the bus name with every "." replaced by "/" and then every "-" by "_".
std::string single_instance_object_path(const std::string& identifier);

class SingleInstance {
 public:
  using Callback = std::function<void(std::vector<std::string> args, std::string cwd)>;
  enum class Role {
    First,      // this process owns the name and serves the callback
    Second,     // another process owns it and has been called: this one should end
    Unguarded,  // no session bus or no name: run without the guard
  };

  // Tries to own the name. `callback` runs on the calling thread's main context for each call.
  static std::unique_ptr<SingleInstance> acquire(const std::string& identifier,
                                                 const std::vector<std::string>& args, Callback callback);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  Role role() const { return role_; }

 private:
  SingleInstance() = default;

  Role role_ = Role::Unguarded;
  GDBusConnection* connection_ = nullptr;
  guint registration_ = 0;
  std::string bus_name_;
  Callback callback_;
};

}  // namespace halvern
