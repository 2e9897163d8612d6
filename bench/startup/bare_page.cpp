// The floor the program's window is measured against: a GTK window with one WebKitGTK view
// showing a small static page, text in a few colours, and nothing else.
// Its rendering mode is WebKit's own choice; the benchmark sets the same WebKit switches for both.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

constexpr const char* kPage = R"html(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Bare page</title>
<style>
  body { font-family: sans-serif; margin: 32px; background: #f8fafc; color: #0f172a; }
  h1 { color: #1d4ed8; }
  .red { color: #b91c1c; }
  .green { color: #15803d; }
  .violet { color: #7c3aed; }
  .orange { color: #c2410c; }
</style>
</head>
<body>
<h1>A bare WebKitGTK page</h1>
<p class="red">One window, one web view, this static text and nothing else.</p>
<p class="green">It is the floor the program's own window is measured against.</p>
<p class="violet">First paint, memory and idle CPU are taken by the same harness.</p>
<p class="orange">The same rendering mode is given to both.</p>
<p>Plain text in the page's own colour closes it.</p>
</body>
</html>
)html";

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare WebKit page");
  gtk_window_set_default_size(GTK_WINDOW(window), 1180, 760);  // the program's window size
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
