#pragma once
// The window "main": a GTK window holding the web view that shows the page, with the command
// channel's handler, the navigation rule, the geometry it tracks and the page's recovery when
// its web process ends. Main thread only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "src/shell/command_call.hpp"
#include "src/shell/window_context.hpp"
#include "src/shell/window_state.hpp"

namespace halvern {

struct WindowEvent;

class MainWindow {
 public:
  struct Hooks {
    // A permitted call; it must be answered (dropping it rejects it).
    std::function<void(std::shared_ptr<CommandCall>)> on_command;
    // Window events; a close request may be prevented.
    std::function<void(WindowEvent&)> on_event;
    // The window was hidden while the application goes on (not by a close that ends it).
    std::function<void()> on_hidden;
    // The shown window's size, position, maximized or full-screen state changed.
    std::function<void()> on_geometry_changed;
    // The window is gone.
    std::function<void()> on_destroyed;
  };

  // Creates the window hidden, with the page loading. `theme` is the saved theme setting the
  // page starts in (see bridge_script). `data_dir` and `cache_dir` hold the page's persistent
  // storage.
  static Result<std::unique_ptr<MainWindow>> create(const WindowContext& context, std::string_view theme,
                                                    bool automation, const std::string& data_dir,
                                                    const std::string& cache_dir, Hooks hooks);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Before the first show: size, position, maximized, decorations, full screen (not visibility).
  void restore(const WindowGeometry& geometry);
  // The geometry as last seen, with the current visibility; nothing while its place is unknown
  // (never shown and nothing restored), so that no made-up position is remembered. Once a close
  // goes through, or the window is destroyed, the geometry it had then.
  std::optional<WindowGeometry> geometry() const;

  // The theme setting (see bridge_script) the next page load starts in; the page shown now
  // keeps the one it started with.
  void set_page_theme(std::string_view theme);

  void show();  // unminimize, show, focus
  void hide();
  // Runs `script` in the page shown now, if there is one.
  void evaluate(const std::string& script);
  // Hands the event `name`, dispatched by `script` (see event_script), to the page's listeners:
  // kept while none takes it (no page yet, no listener yet, a web process starting again, a page
  // given up) and handed over once the page listens to it; never handed over twice.
  void hand_over(std::string name, std::string script);

  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }
  const std::string& label() const { return label_; }

  struct Private;

 private:
  MainWindow() = default;

  GtkWindow* window_ = nullptr;  // owned by GTK's toplevel list until destroyed, then by private_
  WebKitWebView* view_ = nullptr;
  std::string label_;
  std::unique_ptr<Private> private_;
};

}  // namespace halvern
