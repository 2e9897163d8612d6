#pragma once
// One command call from the page: its name, its JSON arguments and the way back to the page.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "core/json.hpp"

namespace halvern {

// What goes back to the page: a value, or an error (a {"kind","message"} object or a text).
struct CommandAnswer {
  bool ok = false;
  Json value;
};

class CommandCall {
 public:
  // Carries the answer to the page; always run on the main thread, at most once.
  using Deliver = std::function<void(CommandAnswer)>;

  CommandCall(std::string command, Json args, Deliver deliver);
  // A call dropped without an answer is rejected with a text, so the page never waits forever.
  ~CommandCall();
  CommandCall(const CommandCall&) = delete;
  CommandCall& operator=(const CommandCall&) = delete;

  const std::string& command() const { return command_; }
  // The named arguments: a JSON object as the page sends them; any other value holds none.
  const Json& args() const { return args_; }

  // Callable from any thread; the answer is carried out on the main thread. Only the first
  // answer counts: later ones are ignored.
  void resolve(Json value);
  void reject(Json error);
  bool answered() const { return answered_.load(); }

 private:
  void answer(CommandAnswer answer);

  std::string command_;
  Json args_;
  Deliver deliver_;
  std::atomic<bool> answered_{false};
};

}  // namespace halvern
