// The real executable on a test display with a private session bus: visibility at start,
// "--autostart" with close-to-tray, a second launch (also without a display), close-to-tray,
// the remembered geometry (also when hidden to the tray, under a window manager, ended by a
// signal, with a close request that came with the signal, or cut off from its display), ending
// by the signal and leaving alone the signals started ignored, the start-up log, and a
// screenshot of the window with its page.
#include <gtest/gtest.h>
#include <gio/gio.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "core/glib_ptr.hpp"
#include "core/json.hpp"
#include "tests/shell/files.hpp"
#include "tests/shell/x_display.hpp"

namespace halvern {
namespace {

namespace fs = std::filesystem;
using testing::XDisplay;

using testing::read_file;
using testing::saved_window_entry;

// How a run of the program ended: the status it exited with, or the signal that ended it.
struct Ending {
  int status = -1;
  int signal = 0;
  static Ending exited(int status) { return {status, 0}; }
  static Ending by_signal(int signal) { return {-1, signal}; }
  bool operator==(const Ending&) const = default;
};

void PrintTo(const Ending& ending, std::ostream* out) {
  if (ending.signal != 0) {
    *out << "ended by signal " << ending.signal;
  } else {
    *out << "exited with status " << ending.status;
  }
}

// One run of the executable, its standard error in a file; killed if still running at the end.
class AppProcess {
 public:
  // `environment` sets variables for the program, or leaves out those given no value. The
  // program starts with SIGTERM, SIGINT and SIGHUP at their defaults, or ignored when `ignored`
  // names them, whatever the test itself was started with.
  AppProcess(const fs::path& home, std::vector<std::string> args, const fs::path& log,
             const std::vector<std::pair<const char*, const char*>>& environment = {},
             const std::vector<int>& ignored = {}) {
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);  // its own group, so that its web helpers end with it
      for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        const bool ignore = std::find(ignored.begin(), ignored.end(), number) != ignored.end();
        ::signal(number, ignore ? SIG_IGN : SIG_DFL);
      }
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      for (const auto& [name, value] : environment) value ? setenv(name, value, 1) : unsetenv(name);
      setenv("HOME", home.c_str(), 1);
      setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
      setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
      setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
      setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket", 1);
      unsetenv("SPDLOG_LEVEL");
      FILE* err = std::fopen(log.c_str(), "w");
      if (err) dup2(fileno(err), STDERR_FILENO);
      std::vector<char*> argv;
      static std::string program = std::getenv("HALVERN_APP");
      argv.push_back(program.data());
      for (auto& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    setpgid(pid_, pid_);  // also here, whichever of the two runs first
  }
  ~AppProcess() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGKILL);
    if (!status_) waitpid(pid_, nullptr, 0);
  }
  AppProcess(const AppProcess&) = delete;
  AppProcess& operator=(const AppProcess&) = delete;

  // How it ended, once it did within `ms`; nothing while it still runs.
  std::optional<Ending> wait_end(int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!status_) {
      int raw = 0;
      if (waitpid(pid_, &raw, WNOHANG) == pid_) {
        status_ = WIFSIGNALED(raw) ? Ending::by_signal(WTERMSIG(raw)) : Ending::exited(WEXITSTATUS(raw));
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
  }
  bool running() { return !wait_end(0).has_value(); }
  void signal(int number) { kill(pid_, number); }
  // To the main thread alone: it takes the signal before it runs anything else.
  void signal_main_thread(int number) { syscall(SYS_tgkill, pid_, pid_, number); }
  // Stops every thread of the program; returns once it is stopped.
  void pause() {
    kill(pid_, SIGSTOP);
    int raw = 0;
    waitpid(pid_, &raw, WUNTRACED);
  }
  void resume() { kill(pid_, SIGCONT); }

 private:
  pid_t pid_ = -1;
  std::optional<Ending> status_;
};

bool name_owned(const char* name) {
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return false;
  VariantPtr reply(g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                               G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
  gboolean owned = FALSE;
  if (reply) g_variant_get(reply.get(), "(b)", &owned);
  return owned;
}

bool wait_for(const std::function<bool()>& done, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

constexpr const char* kBusName = "dev.halvern.ServiceHalvern.SingleInstance";

// Clicks the tray menu's entry with this label, as the desktop's tray does over dbusmenu.
bool click_tray_entry(const std::string& label) {
  constexpr const char* kMenuPath = "/org/ayatana/NotificationItem/main/Menu";
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return false;
  const char* labels[] = {"label", nullptr};
  VariantPtr layout(g_dbus_connection_call_sync(
      bus.get(), kBusName, kMenuPath, "com.canonical.dbusmenu", "GetLayout", g_variant_new("(ii^as)", 0, -1, labels),
      G_VARIANT_TYPE("(u(ia{sv}av))"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr));
  if (!layout) return false;
  VariantPtr root(g_variant_get_child_value(layout.get(), 1));
  VariantPtr children(g_variant_get_child_value(root.get(), 2));
  for (gsize i = 0; i < g_variant_n_children(children.get()); ++i) {
    VariantPtr boxed(g_variant_get_child_value(children.get(), i));
    VariantPtr item(g_variant_get_variant(boxed.get()));
    gint32 id = 0;
    const gchar* text = nullptr;
    g_variant_get_child(item.get(), 0, "i", &id);
    VariantPtr properties(g_variant_get_child_value(item.get(), 1));
    if (!g_variant_lookup(properties.get(), "label", "&s", &text) || label != text) continue;
    // The entry may end the program before it answers.
    VariantPtr ignored(g_dbus_connection_call_sync(bus.get(), kBusName, kMenuPath, "com.canonical.dbusmenu", "Event",
                                                   g_variant_new("(isvu)", id, "clicked", g_variant_new_string(""), 0u),
                                                   nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr));
    return true;
  }
  return false;
}

bool maximized(const std::vector<std::string>& states) {
  return std::find(states.begin(), states.end(), "_NET_WM_STATE_MAXIMIZED_VERT") != states.end() &&
         std::find(states.begin(), states.end(), "_NET_WM_STATE_MAXIMIZED_HORZ") != states.end();
}

constexpr int kStartMs = 30000;

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x_.ok()) << "no X display";
    std::string pattern = (fs::temp_directory_path() / "halvern-app-XXXXXX").string();
    home_ = mkdtemp(pattern.data());
  }
  void TearDown() override { testing::remove_tree(home_); }

  void write_config(bool close_to_tray) {
    fs::create_directories(home_ / ".config/service-halvern");
    std::ofstream(home_ / ".config/service-halvern/config.json")
        << R"({"favorites":[],"stacks":[],"settings":{"theme":"system","language":"","closeToTray":)"
        << (close_to_tray ? "true" : "false") << "}}";
  }
  fs::path state_file() const { return home_ / ".config/dev.halvern.ServiceHalvern/.window-state.json"; }
  fs::path log(const char* name) const { return home_ / name; }

  XDisplay x_;
  fs::path home_;
};

TEST_F(AppTest, ShowsTheWindowAfterSetupAndEndsWhenClosed) {
  AppProcess app(home_, {}, log("first.log"));
  ASSERT_TRUE(x_.wait_viewable(true, kStartMs)) << read_file(log("first.log"));
  const auto window = x_.app_window();
  ASSERT_TRUE(window);
  const auto g = x_.geometry(*window);
  EXPECT_EQ(g.width, 1180u);
  EXPECT_EQ(g.height, 760u);
  EXPECT_EQ(g.x, (1600 - 1180) / 2);  // centred on the 1600 x 1000 screen
  EXPECT_EQ(g.y, (1000 - 760) / 2);

  // Without a system bus the program runs and says so once, at error level.
  const std::string err = read_file(log("first.log"));
  EXPECT_NE(err.find("error service_halvern_lib: No se pudo conectar con systemd: "), std::string::npos) << err;

  // The page paints; keep a picture of it for people to look at.
  EXPECT_TRUE(wait_for([&] { return x_.painted(*window); }, kStartMs));
  if (const char* artifacts = std::getenv("HALVERN_ARTIFACTS")) {
    fs::create_directories(artifacts);
    EXPECT_TRUE(x_.save_screenshot((fs::path(artifacts) / "window.png").string()));
  }

  // Close-to-tray is off: closing ends the program with status 0.
  x_.request_close(*window);
  EXPECT_EQ(app.wait_end(10000), Ending::exited(0));
}

TEST_F(AppTest, AutostartWithCloseToTrayStaysHiddenUntilASecondLaunch) {
  write_config(true);
  AppProcess first(home_, {"--autostart"}, log("first.log"));
  ASSERT_TRUE(wait_for([] { return name_owned(kBusName); }, kStartMs));
  // Setup has had its time: the window stays hidden.
  EXPECT_TRUE(x_.wait_viewable(false, 100));
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_TRUE(x_.wait_viewable(false, 100));
  ASSERT_TRUE(first.running());

  // A second launch, whatever its arguments, brings the first window forward and ends with 0
  // without running setup of its own (no systemd attempt in its log).
  AppProcess second(home_, {"--autostart", "extra"}, log("second.log"));
  EXPECT_EQ(second.wait_end(10000), Ending::exited(0));
  EXPECT_TRUE(x_.wait_viewable(true, 10000));
  EXPECT_EQ(read_file(log("second.log")).find("No se pudo conectar con systemd"), std::string::npos);
  EXPECT_TRUE(first.running());
}

TEST_F(AppTest, AutostartArgumentAloneOrCloseToTrayAloneStillShows) {
  struct Case {
    std::vector<std::string> args;
    bool close_to_tray;
  };
  const Case cases[] = {{{"--autostart"}, false}, {{}, true}, {{"--autostart=1"}, true}, {{"--AUTOSTART"}, true}};
  for (const auto& c : cases) {
    write_config(c.close_to_tray);
    {
      AppProcess app(home_, c.args, log("app.log"));
      EXPECT_TRUE(x_.wait_viewable(true, kStartMs)) << (c.args.empty() ? "" : c.args[0]) << " " << c.close_to_tray;
    }
    // The next case starts once the name and the window are gone.
    ASSERT_TRUE(wait_for([] { return !name_owned(kBusName); }, 10000));
    x_.wait_viewable(false, 5000);
  }
}

TEST_F(AppTest, CloseToTrayHidesInsteadOfQuitting) {
  write_config(true);
  AppProcess app(home_, {}, log("app.log"));
  ASSERT_TRUE(x_.wait_viewable(true, kStartMs));
  x_.request_close(*x_.app_window());
  EXPECT_TRUE(x_.wait_viewable(false, 5000));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_TRUE(app.running());
  AppProcess again(home_, {}, log("again.log"));
  EXPECT_EQ(again.wait_end(10000), Ending::exited(0));
  EXPECT_TRUE(x_.wait_viewable(true, 10000));
}

TEST_F(AppTest, RemembersGeometryButNotVisibility) {
  fs::create_directories(state_file().parent_path());
  std::ofstream(state_file()) << R"({"main":{"width":900,"height":600,"x":40,"y":30,"prev_x":40,"prev_y":30,
    "maximized":false,"visible":false,"decorated":true,"fullscreen":false}})";
  {
    AppProcess app(home_, {}, log("app.log"));
    ASSERT_TRUE(x_.wait_viewable(true, kStartMs));  // shown by setup although stored hidden
    const auto window = *x_.app_window();
    const auto g = x_.geometry(window);
    EXPECT_EQ(g.width, 900u);
    EXPECT_EQ(g.height, 600u);
    EXPECT_EQ(g.x, 40);
    EXPECT_EQ(g.y, 30);
    x_.request_close(window);
    ASSERT_EQ(app.wait_end(10000), Ending::exited(0));
  }
  const Json saved = Json::parse(read_file(state_file()));
  EXPECT_EQ(saved["main"], Json::parse(R"({"width":900,"height":600,"x":40,"y":30,"prev_x":40,"prev_y":30,
    "maximized":false,"visible":true,"decorated":true,"fullscreen":false})"));

  // Maximized, undecorated: both come back on the next start.
  std::ofstream(state_file()) << R"({"main":{"width":900,"height":600,"x":40,"y":30,"prev_x":40,"prev_y":30,
    "maximized":true,"visible":true,"decorated":false,"fullscreen":false}})";
  AppProcess app(home_, {}, log("app2.log"));
  ASSERT_TRUE(x_.wait_viewable(true, kStartMs));
  EXPECT_TRUE(maximized(x_.net_wm_state(*x_.app_window())));
}

Json geometry_entry(const testing::XGeometry& g, bool visible) {
  return Json::parse("{\"width\":" + std::to_string(g.width) + ",\"height\":" + std::to_string(g.height) +
                     ",\"x\":" + std::to_string(g.x) + ",\"y\":" + std::to_string(g.y) + ",\"prev_x\":" +
                     std::to_string(g.x) + ",\"prev_y\":" + std::to_string(g.y) +
                     ",\"maximized\":false,\"visible\":" + (visible ? "true" : "false") +
                     ",\"decorated\":true,\"fullscreen\":false}");
}

// Which file is at `path` now (0: none): every write puts a new one in place.
ino_t file_identity(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST_F(AppTest, HidingToTheTrayRemembersTheGeometry) {
  write_config(true);
  AppProcess app(home_, {}, log("app.log"));
  ASSERT_TRUE(x_.wait_viewable(true, kStartMs));
  const auto window = *x_.app_window();
  const testing::XGeometry moved{60, 40, 1000, 700};
  x_.move_resize(window, moved);
  // Written once it settles, while shown; then again on hiding, with the visibility.
  ASSERT_TRUE(wait_for([&] { return saved_window_entry(state_file()) == geometry_entry(moved, true); }, 20000))
      << saved_window_entry(state_file());
  x_.request_close(window);
  ASSERT_TRUE(x_.wait_viewable(false, 5000));
  EXPECT_TRUE(wait_for([&] { return saved_window_entry(state_file()) == geometry_entry(moved, false); }, 5000))
      << saved_window_entry(state_file());

  // Moves of the hidden window are not the user's: nothing is written for them.
  const ino_t written = file_identity(state_file());
  x_.move_resize(window, {300, 200, 900, 650});
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_EQ(file_identity(state_file()), written);
  EXPECT_EQ(saved_window_entry(state_file()), geometry_entry(moved, false));
  EXPECT_TRUE(app.running());
}

// A window manager that follows the standard clears the state of a window withdrawn from the
// screen: the maximized window hidden to the tray seems to lose its maximization then, but that
// is not the person's doing, and quitting from the tray must not remember it.
TEST_F(AppTest, AWindowHiddenMaximizedUnderAWindowManagerComesBackMaximized) {
  write_config(true);
  testing::XServer server;
  ASSERT_TRUE(server.ok()) << "Xvfb did not start";
  testing::WindowManager manager(server.name(), home_.string());
  XDisplay own(server.name());
  ASSERT_TRUE(own.wait_window_manager(kStartMs)) << "openbox did not start";
  const std::vector<std::pair<const char*, const char*>> environment{{"DISPLAY", server.name().c_str()}};
  {
    AppProcess app(home_, {}, log("app.log"), environment);
    ASSERT_TRUE(own.wait_viewable(true, kStartMs)) << read_file(log("app.log"));
    const auto window = *own.app_window();
    own.maximize(window);
    ASSERT_TRUE(wait_for([&] { return saved_window_entry(state_file()).contains("maximized") &&
                                      saved_window_entry(state_file())["maximized"] == true; },
                         20000))
        << saved_window_entry(state_file());
    own.request_close(window);
    ASSERT_TRUE(own.wait_viewable(false, 5000));
    ASSERT_TRUE(wait_for([&] { return !maximized(own.net_wm_state(window)); }, 10000))
        << "the window manager kept the hidden window's state";
    ASSERT_TRUE(click_tray_entry("Salir"));
    EXPECT_EQ(app.wait_end(10000), Ending::exited(0));
  }
  const Json saved = saved_window_entry(state_file());
  ASSERT_TRUE(saved.is_object()) << read_file(state_file());
  EXPECT_EQ(saved["maximized"], true) << saved;
  EXPECT_EQ(saved["visible"], false) << saved;
  ASSERT_TRUE(wait_for([] { return !name_owned(kBusName); }, 10000));

  AppProcess again(home_, {}, log("again.log"), environment);
  ASSERT_TRUE(own.wait_viewable(true, kStartMs));
  EXPECT_TRUE(wait_for([&] { return maximized(own.net_wm_state(*own.app_window())); }, 10000));
}

// A program whose display goes away is ended inside the toolkit, where nothing more can run:
// the geometry it keeps is what it wrote while the window was in use.
TEST_F(AppTest, GeometryWrittenWhileInUseSurvivesLosingTheDisplay) {
  const testing::XGeometry moved{90, 70, 1040, 680};
  {
    testing::XServer server;
    ASSERT_TRUE(server.ok()) << "Xvfb did not start";
    AppProcess app(home_, {}, log("app.log"), {{"DISPLAY", server.name().c_str()}});
    {
      XDisplay own(server.name());
      ASSERT_TRUE(own.wait_viewable(true, kStartMs)) << read_file(log("app.log"));
      const auto window = *own.app_window();
      own.move_resize(window, moved);
      ASSERT_TRUE(wait_for([&] { return saved_window_entry(state_file()) == geometry_entry(moved, true); }, 20000))
          << saved_window_entry(state_file());

      // Away and back before it settles: nothing new to write.
      const ino_t written = file_identity(state_file());
      own.move_resize(window, {200, 150, 900, 600});
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      own.move_resize(window, moved);
      std::this_thread::sleep_for(std::chrono::seconds(3));
      EXPECT_EQ(file_identity(state_file()), written);
    }  // the test's own connection closes before the server goes
    server.stop();
    ASSERT_TRUE(app.wait_end(10000)) << "still running without its display";
  }
  EXPECT_EQ(saved_window_entry(state_file()), geometry_entry(moved, true));
  ASSERT_TRUE(wait_for([] { return !name_owned(kBusName); }, 10000));

  AppProcess app(home_, {}, log("next.log"));
  ASSERT_TRUE(x_.wait_viewable(true, kStartMs));
  const auto g = x_.geometry(*x_.app_window());
  EXPECT_EQ(g.x, moved.x);
  EXPECT_EQ(g.y, moved.y);
  EXPECT_EQ(g.width, moved.width);
  EXPECT_EQ(g.height, moved.height);
}

// Whoever started the program (a shell, systemd at logout) sees that the signal ended it, not a
// failure; the geometry is written before it goes.
TEST_F(AppTest, AnEndingSignalEndsTheProgramByItselfOnceTheGeometryIsWritten) {
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  for (std::size_t i = 0; i < std::size(signals); ++i) {
    AppProcess app(home_, {}, log("app.log"));
    ASSERT_TRUE(x_.wait_viewable(true, kStartMs)) << signals[i];
    const testing::XGeometry moved{80 + 20 * static_cast<int>(i), 50, 1100, 720};
    x_.move_resize(*x_.app_window(), moved);
    app.signal(signals[i]);
    EXPECT_EQ(app.wait_end(10000), Ending::by_signal(signals[i])) << read_file(log("app.log"));
    EXPECT_EQ(saved_window_entry(state_file()), geometry_entry(moved, true)) << signals[i];
    ASSERT_TRUE(wait_for([] { return !name_owned(kBusName); }, 10000));
    x_.wait_viewable(false, 5000);
  }
}

// Started by nohup, or as a background job its shell keeps from Ctrl+C: hang-up and interrupt
// stay ignored. An ignored signal is dropped when it is sent; a caught one would end the
// program before the SIGTERM sent after it.
TEST_F(AppTest, SignalsStartedIgnoredStayIgnored) {
  AppProcess app(home_, {}, log("app.log"), {}, {SIGHUP, SIGINT});
  ASSERT_TRUE(x_.wait_viewable(true, kStartMs)) << read_file(log("app.log"));
  const testing::XGeometry moved{50, 90, 1000, 680};
  x_.move_resize(*x_.app_window(), moved);
  app.signal(SIGHUP);
  app.signal(SIGINT);
  app.signal(SIGTERM);
  EXPECT_EQ(app.wait_end(10000), Ending::by_signal(SIGTERM)) << read_file(log("app.log"));
  EXPECT_EQ(saved_window_entry(state_file()), geometry_entry(moved, true));
}

// At a logout the session may close the window and send SIGTERM at about the same time. Here
// both wait while the program is stopped: when it goes on, its main thread takes the signal
// first and then finds the close request among the display's events, which ends the window.
TEST_F(AppTest, ACloseRequestThatCameWithTheSignalLeavesTheLiveWindowsGeometry) {
  for (int round = 0; round < 2; ++round) {
    AppProcess app(home_, {}, log("app.log"));
    ASSERT_TRUE(x_.wait_viewable(true, kStartMs)) << read_file(log("app.log"));
    const auto window = *x_.app_window();
    const testing::XGeometry moved{70 + 40 * round, 60, 1060, 700};
    x_.move_resize(window, moved);
    app.pause();
    x_.request_close(window);
    app.signal_main_thread(SIGTERM);
    app.resume();
    EXPECT_EQ(app.wait_end(10000), Ending::by_signal(SIGTERM)) << round;
    const std::string err = read_file(log("app.log"));
    EXPECT_EQ(err.find("CRITICAL"), std::string::npos) << err;
    EXPECT_EQ(saved_window_entry(state_file()), geometry_entry(moved, true)) << round;
    ASSERT_TRUE(wait_for([] { return !name_owned(kBusName); }, 10000));
    x_.wait_viewable(false, 5000);
  }
}

TEST_F(AppTest, ASessionThatNeverShowedTheWindowLeavesTheNextOneCentred) {
  write_config(true);
  {
    AppProcess hidden(home_, {"--autostart"}, log("hidden.log"));
    // Setup has tried systemd (its first step) and gone on.
    ASSERT_TRUE(wait_for([&] { return read_file(log("hidden.log")).find("No se pudo conectar") != std::string::npos; },
                         kStartMs));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    hidden.signal(SIGTERM);
    EXPECT_EQ(hidden.wait_end(10000), Ending::by_signal(SIGTERM));
  }
  EXPECT_TRUE(saved_window_entry(state_file()).is_null()) << read_file(state_file());
  ASSERT_TRUE(wait_for([] { return !name_owned(kBusName); }, 10000));

  AppProcess app(home_, {}, log("app.log"));
  ASSERT_TRUE(x_.wait_viewable(true, kStartMs));
  const auto g = x_.geometry(*x_.app_window());
  EXPECT_EQ(g.x, (1600 - 1180) / 2);
  EXPECT_EQ(g.y, (1000 - 760) / 2);
}

TEST_F(AppTest, ASecondLaunchWithoutADisplayStillReachesTheFirst) {
  write_config(true);
  {
    AppProcess first(home_, {"--autostart"}, log("first.log"));
    ASSERT_TRUE(wait_for([] { return name_owned(kBusName); }, kStartMs));
    AppProcess second(home_, {}, log("second.log"), {{"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}});
    EXPECT_EQ(second.wait_end(10000), Ending::exited(0));
    EXPECT_EQ(read_file(log("second.log")), "");
    EXPECT_TRUE(x_.wait_viewable(true, 10000));
    EXPECT_TRUE(first.running());
  }
  ASSERT_TRUE(wait_for([] { return !name_owned(kBusName); }, 10000));

  // Alone, a launch without a display cannot start.
  AppProcess alone(home_, {}, log("alone.log"), {{"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}});
  EXPECT_EQ(alone.wait_end(10000), Ending::exited(1));
  EXPECT_NE(read_file(log("alone.log")).find("error al iniciar Service Halvern: cannot open the display"),
            std::string::npos)
      << read_file(log("alone.log"));
}

}  // namespace
}  // namespace halvern
