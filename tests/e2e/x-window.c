/* What the window manager would see of the application's main window on $DISPLAY.
 *
 *   x-window state   prints "viewable", "hidden" or "absent"
 *   x-window close   sends WM_DELETE_WINDOW, as a window manager does when the user closes it
 *
 * The window is the top-level one whose WM_CLASS name is "service-halvern" and whose title is
 * "Service Halvern". Exit status 2 when there is no display or (for close) no window. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <string.h>

static Window find_app_window(Display *display) {
  Window root = DefaultRootWindow(display), parent = 0, *children = NULL, found = 0;
  unsigned count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    XClassHint hint = {0};
    if (!XGetClassHint(display, children[i], &hint)) continue;
    int ours = hint.res_name && strcmp(hint.res_name, "service-halvern") == 0;
    XFree(hint.res_name);
    XFree(hint.res_class);
    char *name = NULL;
    if (ours && XFetchName(display, children[i], &name) && name) {
      if (strcmp(name, "Service Halvern") == 0) found = children[i];
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

int main(int argc, char **argv) {
  if (argc != 2 || (strcmp(argv[1], "state") != 0 && strcmp(argv[1], "close") != 0)) {
    fprintf(stderr, "usage: x-window state|close\n");
    return 64;
  }
  Display *display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "x-window: cannot open the display\n");
    return 2;
  }
  Window window = find_app_window(display);
  int status = 0;
  if (strcmp(argv[1], "state") == 0) {
    XWindowAttributes attributes;
    if (!window) puts("absent");
    else if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) puts("viewable");
    else puts("hidden");
  } else if (!window) {
    fprintf(stderr, "x-window: no application window\n");
    status = 2;
  } else {
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
  }
  XCloseDisplay(display);
  return status;
}
