#pragma once
// What a person sees on the test's X display: the application's top-level window, whether it is
// shown, where it is, and a move or a close request like a window manager's. And an X server of
// a test's own, for a test that takes the display away while the program runs, with a real
// window manager on it when the test needs one.

#include <X11/Xlib.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvern::testing {

// The top-level window with this WM_CLASS instance name and this title, if there is one.
std::optional<Window> find_top_level(Display* display, std::string_view instance, std::string_view title);
// Whether the window shows more than a plain background, that is at least 64 colours among the
// pixels of a 3-pixel grid: the page has painted. The start-up benchmarks time the first paint
// by the same rule.
bool shows_painted_page(Display* display, Window window);

struct XGeometry {
  int x = 0;
  int y = 0;
  unsigned width = 0;
  unsigned height = 0;
};

class XDisplay {
 public:
  // The display named by DISPLAY, or `name`.
  XDisplay();
  explicit XDisplay(const std::string& name);
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;
  bool ok() const { return display_ != nullptr; }

  // The top-level window of class "service-halvern" titled "Service Halvern".
  std::optional<Window> app_window();
  bool viewable(Window window);
  // True once the app window exists and is shown, within `ms`.
  bool wait_viewable(bool wanted, int ms);
  XGeometry geometry(Window window);
  std::vector<std::string> net_wm_state(Window window);
  // Moves and resizes the window as a person dragging it would (there is no window manager);
  // the window's client has the change on its connection when this returns.
  void move_resize(Window window, const XGeometry& to);
  // WM_DELETE_WINDOW, as a window manager sends it when the user closes a window; the window's
  // client has it on its connection when this returns.
  void request_close(Window window);
  // Asks the window manager to maximize the window, as its title bar's button does.
  void maximize(Window window);
  // True once a window manager runs on the display (_NET_SUPPORTING_WM_CHECK), within `ms`.
  bool wait_window_manager(int ms);
  // Whether the window shows more than a plain background (the page has painted).
  bool painted(Window window);
  // The whole screen as a PNG file.
  bool save_screenshot(const std::string& path);

 private:
  // Returns once what this connection sent has reached the other clients' connections.
  void deliver();

  Display* display_ = nullptr;
};

// Xvfb on a free display number with the shared display's screen (1600 x 1000), stopped with
// the object unless the test stopped it first.
class XServer {
 public:
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  bool ok() const { return !name_.empty(); }
  // ":<number>", for DISPLAY.
  const std::string& name() const { return name_; }
  // Ends the server as a logout does; its clients lose their connection.
  void stop();

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// Openbox, as a small window manager that follows the window-manager standard, on the display
// `name` with `home` as its home; stopped with the object.
class WindowManager {
 public:
  WindowManager(const std::string& name, const std::string& home);
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

 private:
  pid_t pid_ = -1;
};

}  // namespace halvern::testing
