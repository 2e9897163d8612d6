/*
 * Makes sure exactly one answer reaches the page for each command. resolve, reject and the
 * destructor all go through answer, which lets only the first answer pass and posts its delivery
 * to the main thread.
 */
#include "src/shell/command_call.hpp"

#include <utility>

#include "core/runtime/runtime.hpp"

namespace halvern {

CommandCall::CommandCall(std::string command, Json args, Deliver deliver)
    : command_(std::move(command)), args_(std::move(args)), deliver_(std::move(deliver)) {}

CommandCall::~CommandCall() {
  // After a resolve or reject this does nothing, since answered_ is already set.
  answer({false, Json("command " + command_ + " ended without an answer")});
}

void CommandCall::resolve(Json value) { answer({true, std::move(value)}); }

void CommandCall::resolve(JsonText value) { answer({true, std::move(value)}); }

void CommandCall::reject(Json error) { answer({false, std::move(error)}); }

void CommandCall::answer(CommandAnswer answer) {
  // exchange checks and sets in one atomic step, so two threads answering at once still deliver
  // only once.
  if (answered_.exchange(true)) return;
  // Only the first answer gets here, so the deliverer is moved out exactly once.
  post_to_main([deliver = std::move(deliver_), answer = std::move(answer)]() mutable {
    if (deliver) deliver(std::move(answer));
  });
}

}  // namespace halvern
