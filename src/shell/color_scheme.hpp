#pragma once
// Follows the desktop's dark or light preference (the XDG desktop portal's color-scheme) by
// setting GTK's gtk-application-prefer-dark-theme, which the page's prefers-color-scheme follows.

namespace halvern {

// Reads the preference without blocking and keeps following its changes. Main thread, once;
// without a portal nothing is set and GTK's own default stays.
void follow_desktop_color_scheme();

}  // namespace halvern
