#pragma once
// The entry of the application library: logging, the shell's facilities and hooks, the window
// context, then the event loop until the application exits.

namespace halvern {

// Returns the process exit status.
int run(int argc, char** argv);

}  // namespace halvern
