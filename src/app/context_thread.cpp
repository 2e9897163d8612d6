/*
 * Runs `build_app_context` on a new pthread with a larger stack and joins it, turning its `Result`
 * into either the context or a text to stop with. `Job` carries pointers to the caller's strings
 * and a slot for the result. The caller blocks in the join, so the pointed-to strings stay alive
 * while the thread reads them.
 */
#include "src/app/context_thread.hpp"

#include <pthread.h>

#include <optional>
#include <variant>

namespace halvern {

namespace {

struct Job {
  const std::string* identifier;
  const std::string* dev_url;
  std::optional<Result<WindowContext>> result;
};

void* build(void* data) {
  auto* job = static_cast<Job*>(data);
  job->result.emplace(build_app_context(*job->identifier, *job->dev_url));
  return nullptr;
}

}  // namespace

std::variant<WindowContext, std::string> build_context_on_big_stack(const std::string& identifier,
                                                                    const std::string& dev_url) {
  Job job{&identifier, &dev_url, std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_t thread{};
  // The `&&` skips `pthread_create` when the stack size is refused, and either failure gives the
  // same message.
  const bool started = pthread_attr_setstacksize(&attributes, kContextThreadStack) == 0 &&
                       pthread_create(&thread, &attributes, build, &job) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) return std::string("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  // With no result, only the generic text is returned; otherwise the build's error text follows
  // after a colon.
  if (!job.result || !job.result->ok()) {
    return std::string("the generated context failed while it was being created") +
           (job.result ? ": " + job.result->error().text : "");
  }
  return std::move(*job.result).value();
}

}  // namespace halvern
