#pragma once
// Builds the window context on a short-lived thread with an 8 MiB stack while the caller waits.

#include <string>
#include <variant>

#include "core/result.hpp"
#include "src/shell/window_context.hpp"

namespace halvern {

inline constexpr std::size_t kContextThreadStack = 8388608;

// The context, or the text to stop with: "unable to create thread with 8MiB stack" when the
// thread cannot be started, or a description of the failed build.
std::variant<WindowContext, std::string> build_context_on_big_stack(const std::string& identifier,
                                                                    const std::string& dev_url);

}  // namespace halvern
