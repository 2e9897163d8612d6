// The real window with the embedded page under Xvfb: the page loads from our scheme, calls go
// through the permission check to the command hook and back, events reach listeners (a stack
// run's result once, also when it comes before they listen), the window stays on our origin, the page comes back when its web process dies (and gives way to a message
// of the window's own when it keeps dying), hiding the window remembers its geometry, the window
// shown again shows the page as it is, and the frame painted before the page's script runs is in
// the saved theme and the desktop's preference.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <signal.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <future>
#include <optional>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <optional>
#include <sstream>
#include <thread>

#include "core/glib_ptr.hpp"
#include "src/app/application.hpp"
#include "src/app/setup.hpp"
#include "src/shell/logging.hpp"
#include "src/shell/embedded_files.hpp"
#include "src/shell/main_window.hpp"
#include "src/shell/window_context.hpp"
#include "tests/shell/files.hpp"

namespace halvern {
namespace {

namespace fs = std::filesystem;

void pump_until(const std::function<bool()>& done, gint64 ms = 10000) {
  const gint64 deadline = g_get_monotonic_time() + ms * 1000;
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
}

void pump_for(gint64 ms) { pump_until([] { return false; }, ms); }

// Runs `body` as an async function in the page and returns its result as JSON text.
std::string in_page(WebKitWebView* view, const std::string& body) {
  struct Slot {
    bool done = false;
    std::string text;
  } slot;
  const std::string wrapped = "return JSON.stringify(await (async () => {" + body + "})());";
  webkit_web_view_call_async_javascript_function(
      view, wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Slot*>(data);
        ErrorSlot error;
        GObjectPtr<JSCValue> value(
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, error.out()));
        if (value && jsc_value_is_string(value.get())) {
          GCharPtr text(jsc_value_to_string(value.get()));
          out->text = text.get();
        } else {
          out->text = std::string("<script failed: ") + (error ? error.get()->message : "not a string") + ">";
        }
        out->done = true;
      },
      &slot);
  pump_until([&] { return slot.done; });
  return slot.text;
}

std::string invoke(WebKitWebView* view, const std::string& cmd, const std::string& args = "{}") {
  return in_page(view, "try { return {value: await window.__HALVERN__.invoke(" + Json(cmd).dump() + ", " + args +
                           ")}; } catch (error) { return {error}; }");
}

using testing::read_file;
using testing::saved_window_entry;

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "halvern-window-XXXXXX").string();
    home_ = mkdtemp(pattern.data());
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home_ / ".local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home_ / ".cache").c_str(), 1);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }
  void TearDown() override { testing::remove_tree(home_); }

  // Starts the shell with `hook` as command hook and runs `scenario` once the page has loaded.
  void run_scenario(Application::CommandHook hook, const std::function<void(Application&, WebKitWebView*)>& scenario) {
    AppOptions options;
    options.args = {"service-halvern"};
    options.identifier = "dev.halvern.ServiceHalvern.Test";
    Application app(std::move(options));
    app.set_command_hook(std::move(hook));
    app.set_setup_hook([&](Application& a) {
      WebKitWebView* view = a.main_window()->view();
      pump_until([&] { return !webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view); });
      scenario(a, view);
      a.exit(0);
    });
    auto context = build_app_context("dev.halvern.ServiceHalvern.Test", "");
    ASSERT_TRUE(context.ok());
    auto status = app.start(std::move(context).value());
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status.value(), 0);
  }

  fs::path home_;
};

TEST_F(WindowTest, PageLoadsHiddenFromOurSchemeWithTheBridge) {
  run_scenario(nullptr, [](Application& app, WebKitWebView* view) {
    EXPECT_STREQ(webkit_web_view_get_uri(view), "halvern://app/index.html");
    EXPECT_FALSE(app.main_window_visible());
    EXPECT_EQ(in_page(view, "return document.title;"), "\"Service Halvern\"");
    EXPECT_EQ(in_page(view, "return typeof window.__HALVERN__.invoke + typeof window.__HALVERN__.listen;"),
              "\"functionfunction\"");
    // The page's own scripts ran (its root element has content).
    pump_until([&] { return in_page(view, "return document.getElementById('root').childElementCount > 0;") == "true"; });
    EXPECT_EQ(in_page(view, "return document.getElementById('root').childElementCount > 0;"), "true");

    GtkWindow* window = app.main_window()->window();
    EXPECT_STREQ(gtk_window_get_title(window), "Service Halvern");
    gint width = 0, height = 0;
    gtk_window_get_default_size(window, &width, &height);
    EXPECT_EQ(width, 1180);
    EXPECT_EQ(height, 760);
    GdkPixbuf* icon = gtk_window_get_icon(window);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(icon), 32);
    EXPECT_EQ(gdk_pixbuf_get_height(icon), 32);

    // Shown from another thread, carried out on the main thread.
    std::thread([&app] { app.show_main_window(); }).join();
    pump_until([&] { return app.main_window_visible(); });
    EXPECT_TRUE(app.main_window_visible());
    // It cannot be made smaller than 760 x 520.
    gtk_window_resize(window, 300, 200);
    pump_for(300);
    gtk_window_get_size(window, &width, &height);
    EXPECT_GE(width, 760);
    EXPECT_GE(height, 520);
  });
}

// Written as the page's JSON.stringify writes it back.
constexpr const char* kWrittenAnswer = R"({"name":"ñandú \"x\" 🚀","list":[1,2.5,null,"\u0001"]})";

TEST_F(WindowTest, CallsAreCheckedDispatchedAndAnsweredOnce) {
  std::vector<std::string> seen;
  std::shared_ptr<CommandCall> kept;
  auto hook = [&](Application&, std::shared_ptr<CommandCall> call) {
    seen.push_back(call->command());
    const std::string& name = call->command();
    if (name == "get_config") {
      call->resolve(Json::parse(R"({"echo":)" + call->args().dump() + "}"));
    } else if (name == "run_stack") {
      call->reject(Json::parse(R"({"kind":"stackNotFound","message":"Stack no encontrado: x"})"));
    } else if (name == "service_logs") {
      std::thread([call] {
        call->reject(Json("first"));
        call->resolve(Json("second"));
      }).detach();
    } else if (name == "list_processes") {
      call->resolve(JsonText{kWrittenAnswer});
    } else if (name == "kill_process") {
      // dropped unanswered
    } else if (name == "service_details") {
      kept = call;
    } else {
      return false;
    }
    return true;
  };
  run_scenario(hook, [&](Application&, WebKitWebView* view) {
    EXPECT_EQ(invoke(view, "get_config", R"({"a":[1,"b"]})"), R"({"value":{"echo":{"a":[1,"b"]}}})");
    EXPECT_EQ(invoke(view, "run_stack"), R"({"error":{"kind":"stackNotFound","message":"Stack no encontrado: x"}})");
    EXPECT_EQ(invoke(view, "service_logs"), R"({"error":"first"})");
    EXPECT_EQ(invoke(view, "kill_process"), R"({"error":"command kill_process ended without an answer"})");
    // An answer that comes written reaches the page as that text, characters beyond ASCII too.
    EXPECT_EQ(in_page(view, "return JSON.stringify(await window.__HALVERN__.invoke('list_processes', {}));"),
              Json(kWrittenAnswer).dump());
    EXPECT_EQ(invoke(view, "list_services"), R"({"error":"Command list_services not found"})");
    // Arguments of another shape reach the hook as they are; its argument reader refuses them.
    EXPECT_EQ(invoke(view, "get_config", "[1]"), R"({"value":{"echo":[1]}})");
    // Outside the table: refused before the hook sees it, whatever the arguments.
    EXPECT_EQ(invoke(view, "restore_state"), R"({"error":"Command restore_state not allowed by ACL"})");
    EXPECT_EQ(invoke(view, "restore_state", "[1]"), R"({"error":"Command restore_state not allowed by ACL"})");
    EXPECT_EQ(invoke(view, "Get_config", "7"), R"({"error":"Command Get_config not allowed by ACL"})");
    // The page makes its own calls too; the refused names never reached the hook.
    for (const char* name : {"get_config", "run_stack", "service_logs", "kill_process", "list_services"}) {
      EXPECT_NE(std::find(seen.begin(), seen.end(), name), seen.end()) << name;
    }
    EXPECT_EQ(std::find(seen.begin(), seen.end(), "restore_state"), seen.end());
    EXPECT_EQ(std::find(seen.begin(), seen.end(), "Get_config"), seen.end());

    // A call still open when the page goes away is answered without harm.
    in_page(view, "window.__HALVERN__.invoke('service_details', {name: 'x.service'}); return 0;");
    pump_until([&] { return kept != nullptr; });
    ASSERT_NE(kept, nullptr);
    webkit_web_view_reload(view);
    pump_until([&] { return !webkit_web_view_is_loading(view); });
    kept->resolve(Json("late"));
    kept.reset();
    pump_for(200);
    EXPECT_EQ(invoke(view, "get_config"), R"({"value":{"echo":{}}})");

    // A page of another origin in the same window may call nothing.
    webkit_web_view_load_uri(view, "about:blank");
    pump_until([&] { return !webkit_web_view_is_loading(view); });
    ASSERT_STREQ(webkit_web_view_get_uri(view), "about:blank");
    seen.clear();
    EXPECT_EQ(invoke(view, "get_config"), R"({"error":"Command get_config not allowed by ACL"})");
    EXPECT_TRUE(seen.empty());
  });
}

TEST_F(WindowTest, LaunchAtLoginThroughThePage) {
  run_scenario(nullptr, [&](Application&, WebKitWebView* view) {
    const fs::path entry = home_ / ".config/autostart/service-halvern.desktop";
    EXPECT_EQ(invoke(view, "autostart:is_enabled"), R"({"value":false})");
    EXPECT_EQ(invoke(view, "autostart:enable"), R"({"value":null})");
    EXPECT_EQ(invoke(view, "autostart:is_enabled"), R"({"value":true})");
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(read_file(entry), "[Desktop Entry]\nType=Application\nVersion=1.0\nName=service-halvern\n"
                                "Comment=service-halvernstartup script\nExec=" + exe + " --autostart\n"
                                "StartupNotify=false\nTerminal=false");
    EXPECT_EQ(invoke(view, "autostart:disable"), R"({"value":null})");
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(invoke(view, "autostart:is_enabled"), R"({"value":false})");
  });
}

TEST_F(WindowTest, EventsReachListenersUntilTheyUnlisten) {
  run_scenario(nullptr, [](Application& app, WebKitWebView* view) {
    in_page(view, R"(
      window.received = [];
      window.stop = window.__HALVERN__.listen('stack-finished', (p) => window.received.push(p));
      window.__HALVERN__.listen('services-changed', (p) => window.received.push({changed: p}));
      return 0;)");
    std::thread([&app] {
      app.emit_event("stack-finished", Json::parse(R"({"stack":"Web","action":"stop","failed":["php.service"]})"));
      app.emit_event("services-changed", Json());
    }).join();
    pump_until([&] { return in_page(view, "return window.received.length;") == "2"; });
    EXPECT_EQ(in_page(view, "return window.received;"),
              R"([{"stack":"Web","action":"stop","failed":["php.service"]},{"changed":null}])");
    in_page(view, "window.stop(); return 0;");
    app.emit_event("stack-finished", Json::object());
    app.emit_event("services-changed", Json());
    pump_until([&] { return in_page(view, "return window.received.length;") == "3"; });
    EXPECT_EQ(in_page(view, "return window.received.length;"), "3");
  });
}

TEST_F(WindowTest, ThePageStaysOnItsOriginAndThePolicyHolds) {
  run_scenario(nullptr, [](Application&, WebKitWebView* view) {
    // Network connections are allowed to nothing, our own scheme included.
    EXPECT_EQ(in_page(view, "return await fetch('/icon.png').then(() => 'loaded', () => 'blocked');"), "\"blocked\"");
    EXPECT_EQ(in_page(view, "return await fetch('http://127.0.0.1:9/').then(() => 'loaded', () => 'blocked');"),
              "\"blocked\"");
    // An image from our origin loads; an inline script does not run.
    EXPECT_EQ(in_page(view, R"(
      const img = new Image();
      const done = new Promise((r) => { img.onload = () => r('loaded'); img.onerror = () => r('error'); });
      img.src = '/icon.png'; document.body.appendChild(img); return await done;)"),
              "\"loaded\"");
    EXPECT_EQ(in_page(view, R"(
      window.inlineRan = false;
      const s = document.createElement('script'); s.textContent = 'window.inlineRan = true;';
      document.body.appendChild(s); return window.inlineRan;)"),
              "false");
    // Links to other pages never load in the window.
    in_page(view, "location.href = 'data:text/html,<p>away</p>'; return 0;");
    pump_for(500);
    EXPECT_STREQ(webkit_web_view_get_uri(view), "halvern://app/index.html");
    in_page(view, "const a = document.createElement('a'); a.href = 'https://example.com/'; a.target = '_blank';"
                  "document.body.appendChild(a); a.click(); return 0;");
    pump_for(500);
    EXPECT_STREQ(webkit_web_view_get_uri(view), "halvern://app/index.html");
    EXPECT_EQ(in_page(view, "return document.title;"), "\"Service Halvern\"");
  });
}

// The web processes this test process started (WebKit names them "WebKitWebProcess").
std::vector<pid_t> web_processes() {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = read_file(entry.path() / "stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos || stat.find("(WebKitWebProces") == std::string::npos) continue;
    int ppid = 0;
    char state = 0;
    if (std::sscanf(stat.c_str() + close + 2, "%c %d", &state, &ppid) == 2 && ppid == getpid() && state != 'Z') {
      found.push_back(std::stoi(name));
    }
  }
  return found;
}

// Kills the page's web process as the kernel's out-of-memory killer would.
void kill_web_process() {
  const auto pids = web_processes();
  ASSERT_FALSE(pids.empty());
  for (const pid_t pid : pids) kill(pid, SIGKILL);
}

class CapturedLog {
 public:
  CapturedLog() : logger_(spdlog::get("service_halvern_lib")) {
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out_);
    sink->set_pattern("%l %n: %v");
    logger_->sinks().push_back(std::move(sink));
  }
  ~CapturedLog() { logger_->sinks().pop_back(); }
  std::string text() const { return out_.str(); }

 private:
  std::ostringstream out_;
  std::shared_ptr<spdlog::logger> logger_;
};

// What the shown window holds: the texts of its mapped labels, its mapped buttons, and whether
// the page's view is mapped.
struct Shown {
  std::string texts;
  std::vector<GtkButton*> buttons;
  bool page = false;
};

void collect_shown(GtkWidget* widget, Shown& shown) {
  if (!gtk_widget_get_mapped(widget)) return;
  if (WEBKIT_IS_WEB_VIEW(widget)) shown.page = true;
  if (GTK_IS_LABEL(widget)) shown.texts += std::string(gtk_label_get_text(GTK_LABEL(widget))) + "\n";
  if (GTK_IS_BUTTON(widget)) shown.buttons.push_back(GTK_BUTTON(widget));
  if (GTK_IS_CONTAINER(widget) && !WEBKIT_IS_WEB_VIEW(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child; child = child->next) collect_shown(GTK_WIDGET(child->data), shown);
    g_list_free(children);
  }
}

Shown shown_in(GtkWindow* window) {
  Shown shown;
  collect_shown(GTK_WIDGET(window), shown);
  return shown;
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t found = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++found;
  return found;
}

TEST_F(WindowTest, AWebProcessThatKeepsEndingIsGivenUpUntilThePersonAsksAgain) {
  install_logging();
  CapturedLog log;
  std::shared_ptr<CommandCall> waiting;
  run_scenario(
      [&](Application&, std::shared_ptr<CommandCall> call) {
        if (call->command() == "service_logs") {
          waiting = call;  // answered later, once the page is gone
        } else if (call->command() == "service_details") {
          call->resolve(Json("answered"));
        } else {
          return false;
        }
        return true;
      },
      [&](Application& app, WebKitWebView* view) {
        GtkWindow* window = app.main_window()->window();
        app.show_main_window();
        pump_until([&] { return shown_in(window).page; });
        ASSERT_TRUE(shown_in(window).page);

        const std::string page_answers = "return document.title + ' ' + (window.before === undefined);";
        auto page_comes_back = [&](const std::string& after) {
          pump_until([&] { return in_page(view, page_answers) == R"("Service Halvern true")"; }, 30000);
          EXPECT_EQ(in_page(view, page_answers), R"("Service Halvern true")") << after;
          EXPECT_STREQ(webkit_web_view_get_uri(view), "halvern://app/index.html") << after;
          EXPECT_EQ(invoke(view, "service_details"), R"({"value":"answered"})") << after;
          EXPECT_TRUE(shown_in(window).page) << after;
        };
        const std::string ended = "warning service_halvern_lib: El proceso web de la ventana terminó (fallo), ";
        for (int end = 1; end <= 2; ++end) {
          in_page(view, "window.before = true; return 0;");
          kill_web_process();
          page_comes_back("after end " + std::to_string(end));
        }

        // A call the page is still waiting for when the third end within the minute comes.
        in_page(view, "window.__HALVERN__.invoke('service_logs', {}); return 0;");
        pump_until([&] { return waiting != nullptr; });
        ASSERT_NE(waiting, nullptr);
        kill_web_process();
        // The third end: a message of the window's own, with no web process behind it.
        pump_until([&] { return !shown_in(window).buttons.empty(); }, 30000);
        Shown gone = shown_in(window);
        EXPECT_EQ(gone.buttons.size(), 1u) << gone.texts;
        EXPECT_FALSE(gone.page);
        EXPECT_NE(gone.texts.find("Service Halvern no puede mostrar su página"), std::string::npos) << gone.texts;
        if (!gone.buttons.empty()) {
          EXPECT_STREQ(gtk_button_get_label(gone.buttons[0]), "Volver a intentarlo");
          EXPECT_TRUE(gtk_widget_is_focus(GTK_WIDGET(gone.buttons[0])));
        }
        EXPECT_TRUE(web_processes().empty());
        EXPECT_EQ(count(log.text(), ended), 3u) << log.text();
        EXPECT_NE(log.text().find(ended + "1 vez en el último minuto; se vuelve a cargar la página"),
                  std::string::npos)
            << log.text();
        EXPECT_NE(log.text().find(ended + "2 veces en el último minuto; se vuelve a cargar la página"),
                  std::string::npos)
            << log.text();
        EXPECT_NE(log.text().find(ended + "3 veces en el último minuto; no se vuelve a cargar"), std::string::npos)
            << log.text();

        // Given up, nothing starts a web process by itself: not a further kill attempt, not the
        // page's events, not the late answer, not hiding and showing the window.
        for (int round = 0; round < 6; ++round) {
          for (const pid_t pid : web_processes()) kill(pid, SIGKILL);
          app.emit_event("services-changed", Json());
          if (round == 0) {
            app.emit_event("stack-finished", Json::parse(R"({"stack":"Meanwhile","action":"start","failed":[]})"));
          }
          if (round == 1) {
            waiting->resolve(Json("late"));
            waiting.reset();
          }
          if (round == 2) app.hide_main_window();
          if (round == 3) app.show_main_window();
          pump_until([] { return !web_processes().empty(); }, 1000);
          EXPECT_TRUE(web_processes().empty()) << "round " << round;
        }
        pump_until([&] { return !shown_in(window).buttons.empty(); });
        gone = shown_in(window);
        ASSERT_EQ(gone.buttons.size(), 1u);
        EXPECT_FALSE(gone.page);
        EXPECT_EQ(count(log.text(), ended), 3u) << log.text();

        // The button shows the page again, with a web process that answers, and the result that
        // came meanwhile.
        gtk_button_clicked(gone.buttons[0]);
        page_comes_back("after trying again");
        EXPECT_FALSE(web_processes().empty());
        EXPECT_TRUE(shown_in(window).buttons.empty());
        const std::string toasted = "return [...document.querySelectorAll('[data-sonner-toast]')]"
                                    ".filter((t) => t.textContent.includes('Meanwhile')).length;";
        pump_until([&] { return in_page(view, toasted) == "1"; });
        EXPECT_EQ(in_page(view, toasted), "1");

        // Asked for by the person, the count starts afresh: one more end reloads the page.
        kill_web_process();
        page_comes_back("after an end once tried again");
        EXPECT_EQ(count(log.text(), ended + "1 vez en el último minuto; se vuelve a cargar la página"), 2u)
            << log.text();
      });
}

fs::path test_state_file(const fs::path& home) {
  return home / ".config/dev.halvern.ServiceHalvern.Test/.window-state.json";
}

TEST_F(WindowTest, HidingTheWindowRemembersItsGeometry) {
  run_scenario(nullptr, [&](Application& app, WebKitWebView*) {
    GtkWindow* window = app.main_window()->window();
    app.show_main_window();
    pump_until([&] { return app.main_window_visible(); });
    gtk_window_move(window, 70, 50);
    gtk_window_resize(window, 900, 640);
    pump_until([&] {
      gint x = 0, y = 0, width = 0, height = 0;
      gtk_window_get_position(window, &x, &y);
      gtk_window_get_size(window, &width, &height);
      return x == 70 && y == 50 && width == 900 && height == 640;
    });
    pump_for(300);  // the configure events of the move arrive
    // The shown window's place may be written already; the hide writes it with the visibility.
    app.hide_main_window();
    pump_until([&] { return !app.main_window_visible(); });
    EXPECT_EQ(saved_window_entry(test_state_file(home_)),
              Json::parse(R"({"width":900,"height":640,"x":70,"y":50,"prev_x":70,"prev_y":50,
                "maximized":false,"visible":false,"decorated":true,"fullscreen":false})"));
  });
}

TEST_F(WindowTest, ASessionThatNeverShowedTheWindowRemembersNoPlace) {
  run_scenario(nullptr, [&](Application& app, WebKitWebView*) {
    app.hide_main_window();
    pump_for(200);
  });
  // Nothing was shown and nothing restored: the next window is centred, not put at (0, 0).
  EXPECT_FALSE(fs::exists(test_state_file(home_)));

  // A restored place is kept as it was.
  fs::create_directories(test_state_file(home_).parent_path());
  const std::string restored = R"({"main":{"width":800,"height":600,"x":40,"y":30,"prev_x":40,"prev_y":30,
    "maximized":false,"visible":true,"decorated":true,"fullscreen":false}})";
  std::ofstream(test_state_file(home_)) << restored;
  run_scenario(nullptr, [](Application&, WebKitWebView*) {});
  auto expected = Json::parse(restored);
  expected["main"]["visible"] = false;
  EXPECT_EQ(Json::parse(read_file(test_state_file(home_))), expected);
}

// The colour the display shows at (x, y) of the window, as 0xRRGGBB; nothing when unreadable.
std::optional<guint32> shown_colour(GtkWindow* window, int x, int y) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (!surface || !gtk_widget_get_visible(GTK_WIDGET(window))) return std::nullopt;
  GObjectPtr<GdkPixbuf> pixel(gdk_pixbuf_get_from_window(surface, x, y, 1, 1));
  if (!pixel) return std::nullopt;
  const guchar* rgb = gdk_pixbuf_read_pixels(pixel.get());
  return (guint32{rgb[0]} << 16) | (guint32{rgb[1]} << 8) | rgb[2];
}

// A window brought back from the tray shows the page as it is now, also what changed while it
// was hidden, and goes on showing its changes.
TEST_F(WindowTest, AWindowShownAgainShowsThePageAsItIsNow) {
  run_scenario(nullptr, [](Application& app, WebKitWebView* view) {
    GtkWindow* window = app.main_window()->window();
    // A block of one colour over the page, at 100..300 in both directions.
    auto paint = [&](const char* colour) {
      return in_page(view, std::string(R"(
        let block = document.getElementById('probe');
        if (!block) {
          block = document.createElement('div');
          block.id = 'probe';
          block.style.cssText = 'position:fixed;left:100px;top:100px;width:200px;height:200px;z-index:2147483647';
          document.body.appendChild(block);
        }
        block.style.background = ')") + colour + "'; return true;");
    };
    auto shows = [&](guint32 colour) {
      pump_until([&] { return shown_colour(window, 200, 200) == colour; });
      return shown_colour(window, 200, 200) == colour;
    };

    app.show_main_window();
    ASSERT_EQ(paint("#ff0000"), "true");
    EXPECT_TRUE(shows(0xff0000));

    app.hide_main_window();
    pump_until([&] { return !app.main_window_visible(); });
    ASSERT_EQ(paint("#0000ff"), "true");
    pump_for(300);
    app.show_main_window();
    EXPECT_TRUE(shows(0x0000ff)) << "shows " << std::hex << shown_colour(window, 200, 200).value_or(0);

    ASSERT_EQ(paint("#00ff00"), "true");
    EXPECT_TRUE(shows(0x00ff00)) << "shows " << std::hex << shown_colour(window, 200, 200).value_or(0);
  });
}

TEST_F(WindowTest, PageStorageSurvivesARestart) {
  run_scenario(nullptr, [](Application&, WebKitWebView* view) {
    EXPECT_EQ(in_page(view, "localStorage.setItem('suggestion-dismissed', '1'); return 0;"), "0");
  });
  run_scenario(nullptr, [](Application&, WebKitWebView* view) {
    EXPECT_EQ(in_page(view, "return localStorage.getItem('suggestion-dismissed');"), "\"1\"");
  });
}


// The desktop portal's Settings interface on the test's session bus, served from a thread of its
// own: Read answers the color-scheme with the value given (1 dark, 2 light); `change` switches
// it and says so with SettingChanged, as the desktop does.
class FakePortal {
 public:
  explicit FakePortal(guint32 scheme) : scheme_(scheme) {
    std::promise<bool> ready;
    auto owned = ready.get_future();
    thread_ = std::thread([this, ready = std::move(ready)]() mutable { serve(std::move(ready)); });
    owned_ = owned.get();
  }
  ~FakePortal() {
    g_main_loop_quit(loop_);
    thread_.join();
  }
  FakePortal(const FakePortal&) = delete;
  FakePortal& operator=(const FakePortal&) = delete;

  bool owned() const { return owned_; }
  void change(guint32 scheme) {
    scheme_ = scheme;
    g_dbus_connection_emit_signal(connection_.get(), nullptr, kPath, kInterface, "SettingChanged",
                                  g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme",
                                                g_variant_new_uint32(scheme)),
                                  nullptr);
  }

 private:
  static constexpr const char* kPath = "/org/freedesktop/portal/desktop";
  static constexpr const char* kInterface = "org.freedesktop.portal.Settings";

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakePortal*>(data);
    const gchar* name_space = nullptr;
    const gchar* key = nullptr;
    g_variant_get(parameters, "(&s&s)", &name_space, &key);
    if (g_strcmp0(method, "Read") != 0 || g_strcmp0(name_space, "org.freedesktop.appearance") != 0 ||
        g_strcmp0(key, "color-scheme") != 0) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound", "no such key");
      return;
    }
    // Older portals wrap the value twice, as this one does.
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(self->scheme_.load()))));
  }

  void serve(std::promise<bool> ready) {
    MainContextPtr context(g_main_context_new());
    g_main_context_push_thread_default(context.get());
    GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    connection_.reset(g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr));
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.portal.Settings'>"
        "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='v' direction='out'/></method>"
        "<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
        "</interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
    const guint registration = g_dbus_connection_register_object(connection_.get(), kPath, node->interfaces[0],
                                                                 &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    VariantPtr reply(g_dbus_connection_call_sync(
        connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
    guint32 result = 0;
    if (reply) g_variant_get(reply.get(), "(u)", &result);
    MainLoopPtr loop(g_main_loop_new(context.get(), FALSE));
    loop_ = loop.get();
    ready.set_value(registration != 0 && result == 1 /* primary owner */);
    g_main_loop_run(loop.get());
    g_dbus_connection_unregister_object(connection_.get(), registration);
    g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);  // the name goes with it
    g_main_context_pop_thread_default(context.get());
  }

  std::atomic<guint32> scheme_;
  GMainLoop* loop_ = nullptr;  // set before the constructor returns
  GObjectPtr<GDBusConnection> connection_;
  std::thread thread_;
  bool owned_ = false;
};

// The built page without its scripts: every script request is answered with the page itself,
// which is no script, so the window shows what the HTML and its style sheet paint alone.
std::vector<EmbeddedFile> page_without_scripts() {
  std::vector<EmbeddedFile> files;
  for (const EmbeddedFile& file : embedded_page_files()) {
    if (!file.path.ends_with(".js")) files.push_back(file);
  }
  return files;
}

struct Rgb {
  int red = -1, green = -1, blue = -1;
  bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "rgb(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

// One pixel of the shown window, as it is on the display.
Rgb pixel(GtkWindow* window, int x, int y) {
  GObjectPtr<GdkPixbuf> image(gdk_pixbuf_get_from_window(gtk_widget_get_window(GTK_WIDGET(window)), x, y, 1, 1));
  if (!image) return {};
  const guchar* p = gdk_pixbuf_read_pixels(image.get());
  return {p[0], p[1], p[2]};
}

// The page's background token in each theme.
constexpr Rgb kLightBackground{246, 246, 250};
constexpr Rgb kDarkBackground{13, 13, 18};

class FirstFrameTest : public WindowTest {
 protected:
  void write_theme(const std::string& theme) {
    fs::create_directories(home_ / ".config/service-halvern");
    std::ofstream(home_ / ".config/service-halvern/config.json")
        << R"({"favorites":[],"stacks":[],"settings":{"theme":)" << Json(theme).dump()
        << R"(,"language":"","closeToTray":false}})";
  }
  // GTK's settings outlive the window: the next start begins from the desktop's default.
  static void forget_desktop_preference() {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
  }
  void TearDown() override {
    forget_desktop_preference();
    WindowTest::TearDown();
  }

  // Starts the shell as `run` does as far as the page is concerned: the theme from config.json,
  // read before the window exists. `scenario` runs with the window shown.
  void start(std::span<const EmbeddedFile> files, const std::function<void(Application&, GtkWindow*)>& scenario) {
    AppOptions options;
    options.args = {"service-halvern"};
    options.identifier = "dev.halvern.ServiceHalvern.Test";
    Application app(std::move(options));
    app.set_page_theme_hook([](Application&) { return read_startup_config().config.settings.theme; });
    app.set_setup_hook([&](Application& a) {
      a.show_main_window();
      pump_until([&] { return a.main_window_visible(); });
      scenario(a, a.main_window()->window());
      a.exit(0);
    });
    auto context = build_app_context("dev.halvern.ServiceHalvern.Test", "");
    ASSERT_TRUE(context.ok());
    context->files = files;
    auto status = app.start(std::move(context).value());
    ASSERT_TRUE(status.ok());
  }
};

TEST_F(FirstFrameTest, TheFramePaintedBeforeThePageScriptIsInTheSavedThemeAndTheDesktopPreference) {
  struct Case {
    const char* saved;
    std::optional<guint32> desktop;  // the portal's color-scheme; none: no portal
    bool dark;
  };
  const Case cases[] = {
      {"dark", std::nullopt, true}, {"light", std::nullopt, false}, {"system", 1u, true},
      {"system", 2u, false},        {"light", 1u, false},           {"dark", 2u, true},
  };
  const auto files = page_without_scripts();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("saved ") + c.saved + ", desktop " + (c.desktop ? std::to_string(*c.desktop) : "none"));
    write_theme(c.saved);
    std::optional<FakePortal> portal;
    if (c.desktop) {
      portal.emplace(*c.desktop);
      ASSERT_TRUE(portal->owned());
    }
    start(files, [&](Application&, GtkWindow* window) {
      // The main area shows the page's background once the frame is painted.
      const auto background = [&] { return pixel(window, 1100, 400); };
      pump_until([&] { return background() == kLightBackground || background() == kDarkBackground; }, 20000);
      pump_for(500);
      EXPECT_EQ(background(), c.dark ? kDarkBackground : kLightBackground);
      // The sidebar too: its surface token, at 60 % over the background.
      const Rgb sidebar = pixel(window, 40, 700);
      EXPECT_EQ(sidebar.red < 128, c.dark) << sidebar;
    });
    forget_desktop_preference();
  }
}

// After a saved change of theme, the page loaded again (a reload, a new web process) paints its
// frame in the new theme.
TEST_F(FirstFrameTest, APageLoadedAgainStartsInTheSavedTheme) {
  write_theme("light");
  start(page_without_scripts(), [&](Application& app, GtkWindow* window) {
    const auto background = [&] { return pixel(window, 1100, 400); };
    pump_until([&] { return background() == kLightBackground; }, 20000);
    ASSERT_EQ(background(), kLightBackground);
    app.set_page_theme("dark");
    webkit_web_view_reload(app.main_window()->view());
    pump_until([&] { return background() == kDarkBackground; }, 20000);
    EXPECT_EQ(background(), kDarkBackground);
  });
}

// The back end keeps any text as the theme; the page gets it as it is, and only "dark" and
// "system" ever darken the frame.
TEST_F(FirstFrameTest, AnyThemeTextReachesThePageAsItIs) {
  const std::string odd = "x\"');\\\n</script>\u2028dark";
  write_theme(odd);
  start(embedded_page_files(), [&](Application& app, GtkWindow*) {
    WebKitWebView* view = app.main_window()->view();
    pump_until([&] { return !webkit_web_view_is_loading(view); });
    EXPECT_EQ(in_page(view, "return window.__HALVERN__.theme;"), Json(odd).dump());
    EXPECT_EQ(in_page(view, "return typeof window.__HALVERN__.invoke;"), "\"function\"");
    EXPECT_EQ(in_page(view, "return document.documentElement.classList.contains('dark');"), "false");
  });
}

TEST_F(FirstFrameTest, TheDesktopsLaterSwitchReachesThePage) {
  write_theme("system");
  FakePortal portal(2u);
  ASSERT_TRUE(portal.owned());
  start(embedded_page_files(), [&](Application& app, GtkWindow*) {
    WebKitWebView* view = app.main_window()->view();
    const std::string dark_now = "return [matchMedia('(prefers-color-scheme: dark)').matches, "
                                 "document.documentElement.classList.contains('dark')];";
    pump_until([&] { return in_page(view, "return document.getElementById('main') !== null;") == "true"; });
    EXPECT_EQ(in_page(view, dark_now), "[false,false]");
    portal.change(1u);
    pump_until([&] { return in_page(view, dark_now) == "[true,true]"; });
    EXPECT_EQ(in_page(view, dark_now), "[true,true]");
    portal.change(2u);
    pump_until([&] { return in_page(view, dark_now) == "[false,false]"; });
    EXPECT_EQ(in_page(view, dark_now), "[false,false]");
  });
}


// A stack run from the tray or at launch may end before the page listens: before its document
// exists, before its scripts subscribe, while its web process starts again. Its result reaches
// the first listener once, and a page loaded again does not get it a second time.
TEST_F(WindowTest, AResultEmittedBeforeThePageListensReachesItOnce) {
  const auto finished = [](const std::string& stack) {
    return Json{{"stack", stack}, {"action", "start"}, {"failed", Json::array({"hve.service"})}};
  };
  const std::string received = "return window.received;";
  AppOptions options;
  options.args = {"service-halvern"};
  options.identifier = "dev.halvern.ServiceHalvern.Test";
  Application app(std::move(options));
  app.set_setup_hook([&](Application& a) {
    WebKitWebView* view = a.main_window()->view();
    // The page's load has only begun.
    a.emit_event("stack-finished", finished("before the document"));
    a.emit_event("services-changed", Json());
    pump_until([&] { return !webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view); });

    // A document, with nothing listening to results yet. Events arrive in order: once the
    // change has, the result has been dispatched too.
    in_page(view, "window.changes = 0; window.__HALVERN__.listen('services-changed', () => window.changes++);"
                  "return 0;");
    a.emit_event("stack-finished", finished("before the listener"));
    a.emit_event("services-changed", Json());
    pump_until([&] { return in_page(view, "return window.changes;") == "1"; });
    ASSERT_EQ(in_page(view, "return window.changes;"), "1");

    kill_web_process();
    a.emit_event("stack-finished", finished("while the web process was down"));
    a.emit_event("services-changed", Json());
    const auto came_back = [&](const char* mark) {
      return !webkit_web_view_is_loading(view) &&
             in_page(view, std::string("return document.title === 'Service Halvern' && window.") + mark +
                               " === undefined;") == "true";
    };
    pump_until([&] { return came_back("changes"); }, 30000);
    ASSERT_TRUE(came_back("changes"));

    // The first listener gets every result kept for it, in order; changes are not kept.
    const std::string listen = R"(
      window.received = []; window.changes = 0;
      window.__HALVERN__.listen('services-changed', () => window.changes++);
      window.__HALVERN__.listen('stack-finished', (p) => window.received.push(p.stack));
      return 0;)";
    in_page(view, listen);
    a.emit_event("stack-finished", finished("while listening"));
    pump_until([&] { return in_page(view, "return window.received.length;") == "4"; });
    EXPECT_EQ(in_page(view, received),
              R"(["before the document","before the listener","while the web process was down","while listening"])");
    EXPECT_EQ(in_page(view, "return window.changes;"), "0");
    EXPECT_EQ(in_page(view, "return window.received.length;"), "4") << "each once";

    // Loaded again, the page gets only what came after.
    webkit_web_view_reload(view);
    pump_until([&] { return came_back("received"); });
    ASSERT_TRUE(came_back("received"));
    in_page(view, listen);
    a.emit_event("stack-finished", finished("after the reload"));
    pump_until([&] { return in_page(view, "return window.received.length;") == "1"; });
    EXPECT_EQ(in_page(view, received), R"(["after the reload"])");
    a.exit(0);
  });
  auto context = build_app_context("dev.halvern.ServiceHalvern.Test", "");
  ASSERT_TRUE(context.ok());
  const auto files = page_without_scripts();  // no script of the page listens by itself
  context->files = files;
  auto status = app.start(std::move(context).value());
  ASSERT_TRUE(status.ok());
}

}  // namespace
}  // namespace halvern
