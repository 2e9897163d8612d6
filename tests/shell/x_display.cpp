/*
 * Runs a private X display for tests and inspects the application's window on it. XServer forks
 * Xvfb and learns its display name through a pipe, and WindowManager forks openbox onto that name.
 * XDisplay connects to the display to find the window by instance and title, read its state,
 * geometry and _NET_WM_STATE, send it close and maximize requests, and save a PNG of the screen.
 * Waits poll every 50 ms until a monotonic deadline, and requests end with deliver() so their
 * effects reach other clients before the next query.
 */
#include "tests/shell/x_display.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

namespace halvern::testing {

XDisplay::XDisplay() : XDisplay(std::string()) {}

// An empty name lets XOpenDisplay use the DISPLAY environment variable; display_ is null if the
// connection fails.
XDisplay::XDisplay(const std::string& name) : display_(XOpenDisplay(name.empty() ? nullptr : name.c_str())) {
  // Windows come and go while they are looked at: a vanished one is simply not there.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

XDisplay::~XDisplay() {
  if (display_) XCloseDisplay(display_);
}

namespace {

// Matches only when the class hint's res_name equals instance and WM_NAME equals title; a window
// lacking either property is not a match.
bool is_window_of(Display* display, Window window, std::string_view instance, std::string_view title) {
  XClassHint hint{};
  if (!XGetClassHint(display, window, &hint)) return false;
  const bool ours = hint.res_name && instance == hint.res_name;
  XFree(hint.res_name);
  XFree(hint.res_class);
  char* name = nullptr;
  bool found = false;
  if (ours && XFetchName(display, window, &name) && name) {
    found = title == name;
    XFree(name);
  }
  return found;
}

// Copies the X-allocated child list into a vector so it can be freed at once; a failed query
// yields an empty vector.
std::vector<Window> children_of(Display* display, Window window) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  std::vector<Window> out;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return out;
  out.assign(children, children + count);
  if (children) XFree(children);
  return out;
}

}  // namespace

// Looks only two levels below the root and returns the first match in XQueryTree's child order.
std::optional<Window> find_top_level(Display* display, std::string_view instance, std::string_view title) {
  // Without a window manager the window is a child of the root; with one, of its frame.
  for (const Window child : children_of(display, DefaultRootWindow(display))) {
    if (is_window_of(display, child, instance, title)) return child;
    for (const Window grandchild : children_of(display, child)) {
      if (is_window_of(display, grandchild, instance, title)) return grandchild;
    }
  }
  return std::nullopt;
}

// Treats a window as painted once every third pixel in each direction yields 64 distinct values; a
// 90x90 window gives 900 samples, and a plain background with a few colours stays below 64.
// Windows that are not viewable return false before XGetImage is tried.
bool shows_painted_page(Display* display, Window window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return false;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return false;
  std::set<unsigned long> colours;
  for (int y = 0; y < attributes.height && colours.size() < 64; y += 3) {
    for (int x = 0; x < attributes.width && colours.size() < 64; x += 3) colours.insert(XGetPixel(image, x, y));
  }
  XDestroyImage(image);
  return colours.size() >= 64;
}

std::optional<Window> XDisplay::app_window() { return find_top_level(display_, "service-halvern", "Service Halvern"); }

bool XDisplay::viewable(Window window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display_, window, &attributes)) return false;
  return attributes.map_state == IsViewable;
}

// A missing window counts as not viewable, so wanted=false succeeds once the window is gone. The
// body runs at least once even for ms=0; ms=2000 allows about 40 polls.
bool XDisplay::wait_viewable(bool wanted, int ms) {
  const gint64 deadline = g_get_monotonic_time() + gint64{ms} * 1000;
  do {
    auto window = app_window();
    if ((window && viewable(*window)) == wanted) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (g_get_monotonic_time() < deadline);
  return false;
}

// XGetGeometry gives x and y relative to the parent, which is a frame under a window manager, so
// translating the window's origin replaces them with root coordinates. Width and height exclude
// the border.
XGeometry XDisplay::geometry(Window window) {
  Window root = 0;
  Window child = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  XGetGeometry(display_, window, &root, &x, &y, &width, &height, &border, &depth);
  XTranslateCoordinates(display_, window, root, 0, 0, &x, &y, &child);
  return {x, y, width, height};
}

// Reads at most 64 atoms, since the length is counted in 32-bit units, and returns their names; an
// absent property gives an empty vector.
std::vector<std::string> XDisplay::net_wm_state(Window window) {
  std::vector<std::string> states;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  const Atom property = XInternAtom(display_, "_NET_WM_STATE", False);
  if (XGetWindowProperty(display_, window, property, 0, 64, False, XA_ATOM, &type, &format, &count, &remaining,
                         &data) == Success && data) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      char* name = XGetAtomName(display_, atoms[i]);
      states.emplace_back(name);
      XFree(name);
    }
    XFree(data);
  }
  return states;
}

void XDisplay::deliver() {
  // The server writes other clients' events before it answers the first round trip, but may
  // answer it before it has written them all; it reads the second request only after that.
  XSync(display_, False);
  XSync(display_, False);
}

void XDisplay::move_resize(Window window, const XGeometry& to) {
  XMoveResizeWindow(display_, window, to.x, to.y, to.width, to.height);
  deliver();
}

// Sends WM_DELETE_WINDOW inside a WM_PROTOCOLS message straight to the window. With an empty event
// mask, X delivers it to the client that created the window, so the application decides whether to
// close.
void XDisplay::request_close(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window, False, NoEventMask, &event);
  deliver();
}

// Following the EWMH convention, the request goes to the root with substructure masks so that the
// window manager receives it. Without a window manager, nothing acts on it.
void XDisplay::maximize(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 1;  // add
  event.xclient.data.l[1] = static_cast<long>(XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_VERT", False));
  event.xclient.data.l[2] = static_cast<long>(XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
  event.xclient.data.l[3] = 2;  // from a pager or the user's own tools
  XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &event);
  deliver();
}

// A running EWMH window manager sets this root property to one window, so exactly one XA_WINDOW
// item means it is up.
bool XDisplay::wait_window_manager(int ms) {
  const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
  const gint64 deadline = g_get_monotonic_time() + gint64{ms} * 1000;
  do {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &remaining, &data) == Success && count == 1;
    if (data) XFree(data);
    if (found) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (g_get_monotonic_time() < deadline);
  return false;
}

bool XDisplay::painted(Window window) { return shows_painted_page(display_, window); }

// Copies the root window into an RGB pixbuf and writes it as PNG. The shifts fit masks 0xff0000,
// 0x00ff00 and 0x0000ff, as on the 24-bit screen XServer starts; pixel 0x336699 becomes bytes
// 0x33, 0x66, 0x99.
bool XDisplay::save_screenshot(const std::string& path) {
  Window root = DefaultRootWindow(display_);
  XWindowAttributes attributes{};
  XGetWindowAttributes(display_, root, &attributes);
  XImage* image = XGetImage(display_, root, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return false;
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, attributes.width, attributes.height);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < attributes.height; ++y) {
    for (int x = 0; x < attributes.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      // The pixbuf row stride can exceed width*3, so rows are addressed by stride.
      guchar* out = pixels + y * stride + x * 3;
      out[0] = static_cast<guchar>((pixel & image->red_mask) >> 16);
      out[1] = static_cast<guchar>((pixel & image->green_mask) >> 8);
      out[2] = static_cast<guchar>(pixel & image->blue_mask);
    }
  }
  XDestroyImage(image);
  const bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  return saved;
}

// With -displayfd, Xvfb writes its display number to the pipe's write end. A reply of "99\n" gives
// name_ ":99", and on any failure name_ stays empty. -noreset keeps the server from resetting when
// its last client disconnects.
XServer::XServer() {
  int fds[2];
  if (pipe(fds) != 0) return;
  const std::string fd = std::to_string(fds[1]);
  const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24",
                        "-nolisten", "tcp", "-noreset", nullptr};
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    // Silences the child's output; exit status 127 marks a failed exec.
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execvp(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
  // Closing the parent's write end lets read see end-of-file if Xvfb dies without writing, instead
  // of waiting for the timeout.
  close(fds[1]);
  // Xvfb writes its display number once it takes connections.
  std::string number;
  pollfd ready{fds[0], POLLIN, 0};
  char c = 0;
  while (pid_ > 0 && poll(&ready, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (!number.empty()) name_ = ":" + number;
}

XServer::~XServer() { stop(); }

// The child points HOME and the XDG directories at home so openbox keeps its config and cache
// there; --sm-disable keeps it from contacting a session manager.
WindowManager::WindowManager(const std::string& name, const std::string& home) {
  pid_ = fork();
  if (pid_ == 0) {
    setenv("DISPLAY", name.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
    _exit(127);
  }
}

WindowManager::~WindowManager() {
  // A pid_ of zero or less means the fork failed, so there is nothing to signal or reap.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

// Terminates and reaps Xvfb, then clears pid_ so the destructor's later call does nothing.
void XServer::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace halvern::testing
