/* What the window manager would see of the application's main window on $DISPLAY.
 *
 *   x-window state   prints "viewable", "hidden" or "absent"
 *   x-window painted prints "painted" once the shown window holds at least 64 colours on a
 *                    3-pixel grid (the page, not a plain background), else "blank"
 *   x-window close   sends WM_DELETE_WINDOW, as a window manager does when the user closes it
 *   x-window grab    writes the whole screen to standard output as a binary PPM picture
 *
 * The window is the top-level one whose WM_CLASS name is "service-halvern" and whose title is
 * "Service Halvern". Exit status 2 when there is no display or (for close) no window. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <string.h>

/* The position of a colour channel's lowest bit in a pixel, and its width in bits. */
static void channel(unsigned long mask, int *shift, int *bits) {
  *shift = 0;
  *bits = 0;
  while (mask && !(mask & 1)) { mask >>= 1; ++*shift; }
  while (mask & 1) { mask >>= 1; ++*bits; }
}

static unsigned char channel_value(unsigned long pixel, int shift, int bits) {
  if (bits == 0) return 0;
  unsigned long value = (pixel >> shift) & ((1ul << bits) - 1);
  return (unsigned char)(value * 255 / ((1ul << bits) - 1));
}

static int grab_screen(Display *display) {
  Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, root, &attributes)) return 2;
  XImage *image = XGetImage(display, root, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height, AllPlanes, ZPixmap);
  if (!image) return 2;
  int shifts[3], bits[3];
  channel(image->red_mask, &shifts[0], &bits[0]);
  channel(image->green_mask, &shifts[1], &bits[1]);
  channel(image->blue_mask, &shifts[2], &bits[2]);
  printf("P6\n%d %d\n255\n", attributes.width, attributes.height);
  for (int y = 0; y < attributes.height; ++y) {
    for (int x = 0; x < attributes.width; ++x) {
      unsigned long pixel = XGetPixel(image, x, y);
      for (int c = 0; c < 3; ++c) putchar(channel_value(pixel, shifts[c], bits[c]));
    }
  }
  XDestroyImage(image);
  return fflush(stdout) == 0 ? 0 : 2;
}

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

static int painted(Display *display, Window window) {
  XWindowAttributes attributes;
  if (!window || !XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return 0;
  XImage *image = XGetImage(display, window, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height, AllPlanes, ZPixmap);
  if (!image) return 0;
  unsigned long colours[64];
  int count = 0;
  for (int y = 0; y < attributes.height && count < 64; y += 3) {
    for (int x = 0; x < attributes.width && count < 64; x += 3) {
      unsigned long pixel = XGetPixel(image, x, y);
      int known = 0;
      for (int i = 0; i < count && !known; ++i) known = colours[i] == pixel;
      if (!known) colours[count++] = pixel;
    }
  }
  XDestroyImage(image);
  return count >= 64;
}

int main(int argc, char **argv) {
  static const char *const commands[] = {"state", "painted", "close", "grab"};
  int known = 0;
  for (unsigned i = 0; argc == 2 && i < sizeof commands / sizeof commands[0]; ++i) known |= strcmp(argv[1], commands[i]) == 0;
  if (!known) {
    fprintf(stderr, "usage: x-window state|painted|close|grab\n");
    return 64;
  }
  Display *display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "x-window: cannot open the display\n");
    return 2;
  }
  if (strcmp(argv[1], "grab") == 0) {
    int status = grab_screen(display);
    XCloseDisplay(display);
    return status;
  }
  Window window = find_app_window(display);
  int status = 0;
  if (strcmp(argv[1], "state") == 0) {
    XWindowAttributes attributes;
    if (!window) puts("absent");
    else if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) puts("viewable");
    else puts("hidden");
  } else if (strcmp(argv[1], "painted") == 0) {
    puts(painted(display, window) ? "painted" : "blank");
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
