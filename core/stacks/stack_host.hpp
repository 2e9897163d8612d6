#pragma once
// What the stack runs need of the running application: the stored stacks, the systemd
// client and a way to tell the page. The shell's application implements it.

#include <optional>
#include <string_view>

#include "core/config/records.hpp"
#include "core/json.hpp"
#include "core/systemd/client.hpp"

namespace halvern {

class StackHost {
 public:
  virtual ~StackHost() = default;
  // The stack at that place, copied under the configuration lock.
  virtual std::optional<Stack> find_stack(const StackPlace& place) = 0;
  virtual const std::optional<SystemdClient>& systemd_client() = 0;
  // To every window; a failure to emit is the host's to swallow.
  virtual void emit_event(std::string_view name, const Json& payload) = 0;
};

}  // namespace halvern
