#pragma once
// What a person sees on the test's X display: the application's top-level window, whether it is
// shown, where it is, and a move or a close request like a window manager's.

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

namespace halvern::testing {

struct XGeometry {
  int x = 0;
  int y = 0;
  unsigned width = 0;
  unsigned height = 0;
};

class XDisplay {
 public:
  XDisplay();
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
  // the window's client has the change in its queue when this returns.
  void move_resize(Window window, const XGeometry& to);
  // WM_DELETE_WINDOW, as a window manager sends it when the user closes a window.
  void request_close(Window window);
  // Whether the window shows more than a plain background (the page has painted).
  bool painted(Window window);
  // The whole screen as a PNG file.
  bool save_screenshot(const std::string& path);

 private:
  Display* display_ = nullptr;
};

}  // namespace halvern::testing
