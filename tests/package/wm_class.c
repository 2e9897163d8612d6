/* Prints the WM_CLASS (name, then class, one per line) of the top-level window titled
 * "Service Halvern" on $DISPLAY. Exit status 2 when there is no display or no such window. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <string.h>

int main(void) {
  Display *display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "wm_class: cannot open the display\n");
    return 2;
  }
  Window root = DefaultRootWindow(display), parent = 0, *children = NULL;
  unsigned count = 0;
  int found = 0;
  if (XQueryTree(display, root, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) {
      char *title = NULL;
      if (!XFetchName(display, children[i], &title) || !title) continue;
      const int ours = strcmp(title, "Service Halvern") == 0;
      XFree(title);
      XClassHint hint = {0};
      if (!ours || !XGetClassHint(display, children[i], &hint)) continue;
      printf("%s\n%s\n", hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : "");
      XFree(hint.res_name);
      XFree(hint.res_class);
      found = 1;
    }
  }
  if (children) XFree(children);
  XCloseDisplay(display);
  return found ? 0 : 2;
}
