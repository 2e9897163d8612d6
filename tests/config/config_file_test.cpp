/*
 * Tests the configuration file layer. config_path uses XDG_CONFIG_HOME when it is absolute, then
 * HOME, then the user database's home, else the current directory. named_logger creates a logger
 * once and reuses it. load_config returns defaults for a missing, non-regular or oversized file
 * and leaves it alone, but moves a damaged file to its .bak sibling and warns on the
 * "halvern_core::config" log target. save_config checks unit names first, then writes and renames
 * through a temporary sibling, then calls its replace callback and then its refresh callback. A
 * failure at any step keeps the old file and calls neither callback.
 */
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <sstream>

#include "core/config/config_file.hpp"
#include "core/config/config_writer.hpp"
#include "core/config/named_logger.hpp"
#include "tests/config/print_records.hpp"
#include "tests/config/temp_dir.hpp"

namespace halvern {
namespace {

namespace fs = std::filesystem;

// variables are the only environment variables visible to the case; user_home is the user
// database's answer, nullopt when it has none.
struct LocationCase {
  std::map<std::string, std::string> variables;
  std::optional<std::string> user_home;
  const char* expected;
};

TEST(ConfigLocation, FollowsXdgThenHomeThenUserDatabase) {
  // A relative or empty XDG_CONFIG_HOME is ignored; an empty HOME falls through to the user
  // database; when that home is also empty or absent, the path is relative to the current
  // directory.
  const LocationCase cases[] = {
      {{{"XDG_CONFIG_HOME", "/x/cfg"}, {"HOME", "/home/u"}}, "/home/db", "/x/cfg/service-halvern/config.json"},
      {{{"XDG_CONFIG_HOME", "rel/cfg"}, {"HOME", "/home/u"}}, "/home/db", "/home/u/.config/service-halvern/config.json"},
      {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}}, "/home/db", "/home/u/.config/service-halvern/config.json"},
      {{{"HOME", "/home/u"}}, std::nullopt, "/home/u/.config/service-halvern/config.json"},
      {{{"HOME", ""}}, "/home/db", "/home/db/.config/service-halvern/config.json"},
      {{}, "/home/db", "/home/db/.config/service-halvern/config.json"},
      {{{"HOME", ""}}, "", "./service-halvern/config.json"},
      {{}, std::nullopt, "./service-halvern/config.json"},
  };
  for (const auto& c : cases) {
    // The environment is two lookups, one per variable name and one for the user's home, so
    // config_path can be tested without touching the process environment.
    const ConfigEnvironment environment{
        [&](const char* name) -> std::optional<std::string> {
          const auto found = c.variables.find(name);
          if (found == c.variables.end()) return std::nullopt;
          return found->second;
        },
        [&] { return c.user_home; }};
    EXPECT_EQ(config_path(environment), fs::path(c.expected));
  }
}

// Sets or unsets one environment variable and puts the old value back.
class ScopedVariable {
 public:
  // The old value is saved before the change so that the destructor can put it back; a null value
  // unsets the variable.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // Not copyable, so the old value is restored exactly once.
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  ~ScopedVariable() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; string literals are used here.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ConfigLocation, ProcessEnvironmentReadsTheRealVariables) {
  TempDir dir;
  {
    const ScopedVariable xdg("XDG_CONFIG_HOME", dir.path().c_str());
    EXPECT_EQ(config_path(process_environment()), dir.path() / "service-halvern" / "config.json");
  }
  // With XDG_CONFIG_HOME unset, the path must come from HOME.
  const ScopedVariable xdg("XDG_CONFIG_HOME", nullptr);
  const ScopedVariable home("HOME", dir.path().c_str());
  EXPECT_EQ(config_path(process_environment()), dir.path() / ".config" / "service-halvern" / "config.json");
}

TEST(NamedLogger, CreatesAMissingLoggerOnceAndReusesIt) {
  // The spdlog registry is shared by the whole process, so the name must be absent first and is
  // dropped at the end.
  ASSERT_EQ(spdlog::get("halvern_test_target"), nullptr);
  const auto first = named_logger("halvern_test_target");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name(), "halvern_test_target");
  EXPECT_EQ(named_logger("halvern_test_target"), first);
  spdlog::drop("halvern_test_target");
}

// Catches the warnings of the configuration's log target.
class ConfigFile : public testing::Test {
 protected:
  void SetUp() override {
    // Registered under the configuration's target name, so load_config's warnings land in log_.
    // The pattern "%l %v" gives lines such as "warning <message>". Registering a name that already
    // exists makes spdlog throw, which is why TearDown drops it.
    logger_ = std::make_shared<spdlog::logger>("halvern_core::config",
                                               std::make_shared<spdlog::sinks::ostream_sink_mt>(log_));
    logger_->set_pattern("%l %v");
    spdlog::register_logger(logger_);
  }
  void TearDown() override { spdlog::drop("halvern_core::config"); }

  fs::path file() const { return dir_.path() / "service-halvern" / "config.json"; }
  void write_config(const std::string& bytes) {
    // The directory is created first so that the file can be placed in it.
    fs::create_directories(file().parent_path());
    write_file(file(), bytes);
  }
  std::string log() const { return log_.str(); }
  // Temporary files of saves still beside config.json.
  std::vector<fs::path> temporaries() const {
    std::vector<fs::path> found;
    // The error code is ignored, so a missing directory gives an empty list instead of throwing.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(file().parent_path(), ignored)) {
      if (is_temporary_sibling(file(), entry.path())) found.push_back(entry.path());
    }
    return found;
  }

  TempDir dir_;
  std::ostringstream log_;
  std::shared_ptr<spdlog::logger> logger_;
};

TEST_F(ConfigFile, ReadsAValidFileAndSkipsUnknownKeys) {
  // The unknown key "version" is skipped without a warning, and the file is neither moved nor
  // copied.
  write_config(R"({"version": 2, "favorites": ["nginx.service"], "settings": {"language": "en"}})");
  AppConfig expected;
  expected.favorites = {"nginx.service"};
  expected.settings.language = "en";
  EXPECT_EQ(load_config(file()), expected);
  EXPECT_TRUE(fs::exists(file()));
  EXPECT_FALSE(fs::exists(backup_sibling(file())));
  EXPECT_EQ(log(), "");
}

TEST_F(ConfigFile, UnreadableFilesGiveDefaultsAndStayUntouched) {
  EXPECT_EQ(load_config(file()), AppConfig{}) << "missing file";
  // A load must not create the directory of a missing file.
  EXPECT_FALSE(fs::exists(file().parent_path())) << "loading creates nothing";

  fs::create_directories(file());
  EXPECT_EQ(load_config(file()), AppConfig{}) << "a directory in its place";
  EXPECT_TRUE(fs::is_directory(file()));

  EXPECT_FALSE(fs::exists(backup_sibling(file())));
  EXPECT_EQ(log(), "");
}

// Makes a UNIX socket file at `path`; the file stays after the socket is closed.
void make_socket_file(const fs::path& path) {
  // bind creates the socket file on disk. The length check leaves room for the terminating zero
  // before strcpy writes into sun_path.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.string().size(), sizeof(address.sun_path));
  std::strcpy(address.sun_path, path.c_str());
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
}

// Returns the caller's path buffer, which stays valid for the call it is passed to.
const char* write_empty(const fs::path& path) {
  write_file(path, "");
  return path.c_str();
}

// A FIFO would block an open until a writer comes, and /dev/zero never ends. A sparse 64 MiB file
// is larger than the reader takes. Each must give defaults and stay as it is, with no .bak and no
// warning.
TEST_F(ConfigFile, FilesThatAreNotRegularOrTooLargeAreUnreadableAndNeverWaitedFor) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    fs::file_type type;
  };
  const Case cases[] = {
      {"a FIFO", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, fs::file_type::fifo},
      {"a socket", make_socket_file, fs::file_type::socket},
      {"a link to a device", [](const fs::path& path) { fs::create_symlink("/dev/null", path); },
       fs::file_type::symlink},
      {"a link to a device without end", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); },
       fs::file_type::symlink},
      // Sparse: larger than any configuration, yet it costs the disk nothing.
      {"a regular file of 64 MiB", [](const fs::path& path) { ASSERT_EQ(::truncate(write_empty(path), 64L << 20), 0); },
       fs::file_type::regular},
  };
  fs::create_directories(file().parent_path());
  for (const auto& c : cases) {
    c.make(file());
    // Loaded on another thread, so that a load waiting for a writer fails the test instead of
    // hanging it: after a while the test opens the FIFO for writing and closes it.
    auto loading = std::async(std::launch::async, [&] { return load_config(file()); });
    // After a timeout, opening the FIFO for writing releases a reader blocked in open; O_NONBLOCK
    // keeps the test itself from waiting when nothing reads.
    if (loading.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
      ADD_FAILURE() << c.what << ": load_config waited for a writer";
      const int writer = ::open(file().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0) ::close(writer);
    }
    EXPECT_EQ(loading.get(), AppConfig{}) << c.what;
    // symlink_status checks the link itself, not the device it points to.
    EXPECT_EQ(fs::symlink_status(file()).type(), c.type) << c.what << " stays in place";
    EXPECT_FALSE(fs::exists(fs::symlink_status(backup_sibling(file())))) << c.what;
    EXPECT_EQ(log(), "") << c.what;
    // Both files are removed so the next case starts from an empty directory.
    fs::remove(file());
    fs::remove(backup_sibling(file()));
  }
}

TEST_F(ConfigFile, DamagedFileIsSetAsideWithAWarning) {
  struct Case {
    std::string text;
    const char* reason;
  };
  // Each reason carries the line and the column where reading stopped.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"stacks": [{"id": "web", "name": "Web", "units": []}]})", "missing field `color` at line 1 column 53"},
      // Written in Latin-1 by another tool: well-formed apart from its encoding, and the user's
      // stacks and favourites in it must survive the first save.
      {"{\n  \"favorites\": [\"nginx.service\"],\n  \"stacks\": [{\"id\": \"cafe\", \"name\": \"Caf\xE9 web\", "
       "\"color\": \"#22c55e\", \"units\": [], \"startOnLaunch\": true}],\n  \"settings\": {\"theme\": \"light\"}\n}",
       "text is not valid UTF-8 at line 3 column 41"},
      // A truncated sequence at the very end, after text that reads as a whole configuration.
      {"{}\n\xC3", "text is not valid UTF-8 at line 2 column 1"},
  };
  for (const auto& c : cases) {
    log_.str("");
    write_config(c.text);
    EXPECT_EQ(load_config(file()), AppConfig{});
    // One warning line per load, in Spanish, with the reason inside the parentheses.
    EXPECT_EQ(log(), std::string("warning Configuración inválida (") + c.reason + "), se crea una copia .bak\n");
    // After the load the damaged file exists only as the .bak copy, which replaces the previous
    // case's copy.
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(read_file(backup_sibling(file())), c.text) << "an older copy is replaced";
  }
}

TEST_F(ConfigFile, SaveWritesTheFileThenReplacesThenRefreshes) {
  AppConfig config;
  config.favorites = {"nginx.service"};
  config.stacks = {Stack{"web", "Web", "#22c55e", {"nginx.service", "php8.2-fpm.service"}, true}};
  std::vector<std::string> steps;
  AppConfig in_memory;
  // Each callback records its step; replace also checks that config.json already holds the new
  // encoding when it runs.
  const Status saved = save_config(
      file(), config,
      [&](AppConfig replaced) {
        steps.push_back("replace");
        EXPECT_EQ(read_file(file()), encode_config_file(config)) << "the file is written first";
        in_memory = std::move(replaced);
      },
      [&] { steps.push_back("tray"); });
  ASSERT_TRUE(saved.ok()) << error_message(saved.error());
  EXPECT_EQ(steps, (std::vector<std::string>{"replace", "tray"}));
  EXPECT_EQ(in_memory, config);
  EXPECT_EQ(load_config(file()), config);
  EXPECT_TRUE(temporaries().empty());
}

TEST_F(ConfigFile, SaveCreatesMissingDirectoriesUnderTheUmask) {
  const fs::path nested = dir_.path() / "a" / "b" / "service-halvern" / "config.json";
  // With umask 027, new directories get 0777 & ~027 = 0750 and the file gets 0666 & ~027 = 0640.
  // The umask belongs to the whole process, so it is restored right after the save.
  const mode_t previous = ::umask(027);
  const Status saved = save_config(nested, AppConfig{}, [](AppConfig) {}, [] {});
  ::umask(previous);
  ASSERT_TRUE(saved.ok()) << error_message(saved.error());
  EXPECT_EQ(read_file(nested), encode_config_file(AppConfig{}));
  struct stat info {};
  ASSERT_EQ(::stat(nested.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0750U);
  ASSERT_EQ(::stat(nested.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640U);
}

TEST_F(ConfigFile, InvalidUnitStopsTheSaveBeforeAnyWrite) {
  struct Case {
    std::vector<std::string> favorites;
    std::vector<std::string> units;
    const char* refused;
  };
  // Favorites are checked before stack units, so in the second case "b" is refused and "c" is
  // never reached; a unit name containing a space is refused too.
  const Case cases[] = {
      {{"nginx"}, {"a.service"}, "nginx"},
      {{"a.service", "b"}, {"c"}, "b"},
      {{"a.service"}, {"ok.service", "bad unit.service"}, "bad unit.service"},
  };
  for (const auto& c : cases) {
    AppConfig config;
    config.favorites = c.favorites;
    config.stacks = {Stack{"web", "Web", "#fff", c.units, false}};
    bool called = false;
    const Status saved = save_config(file(), config, [&](AppConfig) { called = true; }, [&] { called = true; });
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), CoreError::invalid_unit(c.refused));
    EXPECT_FALSE(called);
    // Validation runs before anything is written, not even the directory.
    EXPECT_FALSE(fs::exists(file().parent_path())) << "nothing is created";
  }

  // An existing file keeps its content after a refused save, and no temporary is left beside it.
  write_config("old");
  AppConfig bad;
  bad.favorites = {"nginx"};
  EXPECT_FALSE(save_config(file(), bad, [](AppConfig) {}, [] {}).ok());
  EXPECT_EQ(read_file(file()), "old");
  EXPECT_TRUE(temporaries().empty());
}

TEST_F(ConfigFile, IoFailuresLeaveFileAndMemoryAsTheyWere) {
  bool called = false;
  const auto replace = [&](AppConfig) { called = true; };
  const auto refresh = [&] { called = true; };
  AppConfig config;
  config.settings.theme = "dark";

  // The program's directory cannot be made: its parent is a file.
  write_file(dir_.path() / "blocker", "x");
  // The parent is a regular file, so creating the directory fails with ENOTDIR.
  const Status no_dir = save_config(dir_.path() / "blocker" / "service-halvern" / "config.json", config, replace, refresh);
  ASSERT_FALSE(no_dir.ok());
  EXPECT_EQ(no_dir.error(), CoreError::io_errno(ENOTDIR));

  // The temporary file cannot be written whole: a file-size limit stops the write, even for root.
  write_config("old");
  // The file-size limit of 16 bytes is below any encoded configuration. SIGXFSZ is ignored so that
  // the oversized write fails with EFBIG instead of ending the process; both are restored right
  // after the save.
  struct rlimit previous {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  const auto previous_signal = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = previous;
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const Status no_tmp = save_config(file(), config, replace, refresh);
  ::setrlimit(RLIMIT_FSIZE, &previous);
  ::signal(SIGXFSZ, previous_signal);
  ASSERT_FALSE(no_tmp.ok());
  EXPECT_EQ(no_tmp.error(), CoreError::io_errno(EFBIG));
  EXPECT_EQ(read_file(file()), "old");
  EXPECT_TRUE(temporaries().empty()) << "the partial temporary file is removed";

  // The rename fails: a non-empty directory holds the file's place.
  fs::remove(file());
  // A directory that is not empty cannot be replaced by a rename, so the save fails with EISDIR
  // and the directory stays.
  fs::create_directories(file() / "inside");
  const Status no_rename = save_config(file(), config, replace, refresh);
  ASSERT_FALSE(no_rename.ok());
  EXPECT_EQ(no_rename.error(), CoreError::io_errno(EISDIR));
  EXPECT_TRUE(temporaries().empty());
  EXPECT_TRUE(fs::is_directory(file() / "inside"));

  // None of the three failures reached the replace or the refresh callback.
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace halvern
