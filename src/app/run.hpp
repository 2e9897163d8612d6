#pragma once
// The entry of the application library: logging, the shell's facilities and hooks, the window
// context, then the event loop until the application exits.

namespace halvern {

// Ends the process with the application's exit status, or by the signal that ended it; it does
// not come back.
int run(int argc, char** argv);

}  // namespace halvern
