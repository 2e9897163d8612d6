/*
 * Tests the listing helpers with no systemd involved. read_unit_description takes a unit file's
 * Description from its [Unit] section. merge_units combines rows for loaded units with rows from
 * unit files to produce ServiceInfo entries. display_sort_key and sort_services order services by
 * a lower-cased display name that does not depend on the locale. The UnitFiles fixture gives each
 * test a fresh temporary directory to write unit files into. TurkishLocale switches the process
 * locale for one scope, to show that the keys and the sort order stay the same under it.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "core/systemd/listing.hpp"

namespace halvern {
namespace {

namespace fs = std::filesystem;

class UnitFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/halvern-pure-XXXXXX";
    ASSERT_NE(g_mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  // Removes the directory and every file the test wrote into it.
  void TearDown() override { fs::remove_all(dir); }

  // Writes the text byte for byte, so CRLF and invalid UTF-8 reach the reader unchanged, and
  // returns the path.
  fs::path write(const std::string& name, const std::string& text) {
    const auto path = dir / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  fs::path dir;
};

// Expected rules: whitespace around lines and around the value is trimmed, and CR is dropped. The
// key must be exactly "Description=", in that case and with no space before '='. Only [Unit]
// sections count, and a later [Unit] header reopens one. The first Description wins even when it
// is empty. A trailing no-break space counts as whitespace.
TEST_F(UnitFiles, DescriptionComesFromTheUnitSection) {
  struct Case {
    const char* text;
    const char* description;
  };
  const Case cases[] = {
      {"[Unit]\nDescription=Web server\n", "Web server"},
      {"[Unit]\r\nDescription=Web server\r\n", "Web server"},
      {"  [Unit]  \n\t Description=  Web server \t\n", "Web server"},
      {"[Service]\nDescription=not this\n", ""},
      {"[Unit]\nDescription = x\n", ""},
      {"[Unit]\ndescription=x\n", ""},
      {"Description=before any section\n[Unit]\n", ""},
      {"[Unit]\nDescription=\nDescription=second\n", ""},
      {"[Unit]\n\nAfter=network.target\n\nDescription=after blank lines", "after blank lines"},
      {"[Service]\nExecStart=x\n[Unit]\nDescription=second unit header\n", "second unit header"},
      {"[Unit]\n[Install]\nDescription=install\n", ""},
      {"[Unit]\nDescription=ünïcødé\u00A0\n", "ünïcødé"},
      {"", ""},
  };
  // Every case reuses the name x.service, so each write overwrites the previous case's file.
  for (const Case& c : cases) EXPECT_EQ(read_unit_description(write("x.service", c.text)), c.description) << c.text;
}

// A missing path, a file that is not valid UTF-8 and a directory all give an empty description
// rather than an error.
TEST_F(UnitFiles, UnreadableOrInvalidFilesGiveNothing) {
  EXPECT_EQ(read_unit_description(dir / "missing.service"), "");
  EXPECT_EQ(read_unit_description(write("bad.service", "[Unit]\nDescription=caf\xE9\n")), "");
  EXPECT_EQ(read_unit_description(dir), "");
}

// Expected outcome, four entries. The repeated loaded row's later description wins, and that entry
// gets the file state of its first file row. The second file row of the same name becomes its own
// not-loaded, inactive entry. The own.service file row yields an entry whose description is read
// from the file. The template row, the alias row, the "/" row and the not-found loaded row produce
// nothing. The template instance keeps a null file state.
TEST_F(UnitFiles, MergeOfLoadedUnitsAndUnitFiles) {
  const auto own = write("own.service", "[Unit]\nDescription=From its file\n");
  std::vector<UnitTexts> units = {
      {"nginx.service", "old", "loaded", "active", "running"},
      {"nginx.service", "Web", "loaded", "active", "running"},  // a later row replaces the earlier one
      {"getty@tty1.service", "Getty", "loaded", "active", "running"},
      {"gone.service", "gone", "not-found", "inactive", "dead"},
  };
  const std::vector<UnitFileRow> files = {
      {"/lib/systemd/system/nginx.service", "enabled"},
      {"/etc/systemd/system/nginx.service", "enabled"},  // second row of the same name: not loaded
      {"/lib/systemd/system/getty@.service", "enabled"},
      {"/lib/systemd/system/sshd.service", "alias"},
      {own.string(), "disabled"},
      {"/", "enabled"},
  };
  const std::vector<ServiceInfo> services = merge_units(std::move(units), files);
  ASSERT_EQ(services.size(), 4u);
  EXPECT_EQ(services[0].description, "Web");
  EXPECT_EQ(services[0].unit_file_state, "enabled");
  EXPECT_EQ(services[1].name, "nginx.service");
  EXPECT_EQ(services[1].load_state, "not-loaded");
  EXPECT_EQ(services[1].sub_state, "dead");
  EXPECT_EQ(services[1].active_state, UnitActiveState::Inactive);
  EXPECT_EQ(services[2].name, "own.service");
  EXPECT_EQ(services[2].description, "From its file");
  EXPECT_EQ(services[3].name, "getty@tty1.service");
  EXPECT_EQ(services[3].unit_file_state, std::nullopt);
}

// LC_ALL switched to a Turkish UTF-8 locale for the scope. Where the machine has not compiled
// one, it is compiled from the system's locale sources into a private directory (LOCPATH).
class TurkishLocale {
 public:
  // Tries a compiled locale first. Only if that fails does it build tr_TR.UTF-8 with localedef
  // into a temporary directory and point LOCPATH there. Any failing step just returns, leaving
  // active() false, so the test's ASSERT reports the missing locale.
  TurkishLocale() {
    // The name is copied at once, because the string setlocale returns can be overwritten by the
    // next setlocale call.
    saved_ = setlocale(LC_ALL, nullptr);
    if (setlocale(LC_ALL, kName) != nullptr) return;
    char pattern[] = "/tmp/halvern-locale-XXXXXX";
    if (g_mkdtemp(pattern) == nullptr) return;
    dir_ = pattern;
    const std::string target = (dir_ / kName).string();
    const char* const argv[] = {"localedef", "-i", "tr_TR", "-f", "UTF-8", target.c_str(), nullptr};
    gint status = 0;
    // localedef is looked up on PATH. A spawn failure and a non-zero or abnormal exit both count
    // as failure.
    if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                      nullptr, &status, nullptr) ||
        !g_spawn_check_wait_status(status, nullptr)) {
      return;
    }
    // LOCPATH must be set before the second setlocale, so that glibc looks for the locale in the
    // private directory.
    g_setenv("LOCPATH", dir_.c_str(), TRUE);
    setlocale(LC_ALL, kName);
  }
  // Restores the saved locale first. LOCPATH is unset and the compiled files removed only when
  // this object created them.
  ~TurkishLocale() {
    setlocale(LC_ALL, saved_.c_str());
    if (!dir_.empty()) {
      g_unsetenv("LOCPATH");
      fs::remove_all(dir_);
    }
  }
  TurkishLocale(const TurkishLocale&) = delete;
  TurkishLocale& operator=(const TurkishLocale&) = delete;

  // Checks LC_CTYPE, the category that governs case mapping, rather than trusting the return value
  // of the constructor's setlocale.
  bool active() const { return std::string_view(setlocale(LC_CTYPE, nullptr)).starts_with("tr_TR"); }

 private:
  static constexpr const char* kName = "tr_TR.UTF-8";
  std::string saved_;
  fs::path dir_;
};

TEST(SortKeys, SameKeysAndOrderWhateverTheLocale) {
  struct Case {
    const char* display_name;
    const char* key;
  };
  const Case cases[] = {
      {"Nginx", "nginx"},
      {"InfluxDB", "influxdb"},
      {"CUPS (impresión)", "cups (impresión)"},
      // U+0130 lower-cases to "i" and a combining dot above (two characters); dotless ı stays.
      {"\u0130STANBUL", "i\u0307stanbul"},
      {"\u0131rmak", "\u0131rmak"},
      {"\u01C4", "\u01C6"},  // DŽ
      {"\u01C5", "\u01C6"},  // Dž, title case
      // Σ is final only after a cased letter (past marks and word-inner dots) and before none.
      {"ΣΊΣΥΦΟΣ", "σίσυφος"},
      {"Σ", "σ"},
      {"Σ Server", "σ server"},
      {"ΟΔΟΣ ΑΒ", "οδος αβ"},
      {"ΑΣ.Β", "ασ.β"},
      {"Α\u0301Σ", "α\u0301ς"},
      {"Α.Σ", "α.ς"},
      {"1Σ", "1σ"},
      {"Caf\xE9 X", "caf\xE9 x"},  // a byte that is not UTF-8 is kept
      // Roman numerals and circled capitals have lower-case forms without being letters.
      {"\u2160", "\u2170"},         // Ⅰ
      {"\u216F", "\u217F"},         // Ⅿ
      {"Ⅻ Server", "ⅻ server"},
      {"\u24B6", "\u24D0"},         // Ⓐ
      {"\u24CF", "\u24E9"},         // Ⓩ
      {"Ⓗ\u24B4", "ⓗ\u24B4"},      // ⒴, a parenthesised small letter, has no other case
      {"\u2170\u2180\u24D0", "\u2170\u2180\u24D0"},  // small forms and ↀ stay
      {"ⅫΣ", "ⅻς"},                // a numeral is cased, so the sigma ends a word
  };
  for (const Case& c : cases) EXPECT_EQ(display_sort_key(c.display_name), c.key) << c.display_name;

  const TurkishLocale turkish;
  ASSERT_TRUE(turkish.active()) << "no Turkish locale: the locales package provides its sources";
  for (const Case& c : cases) EXPECT_EQ(display_sort_key(c.display_name), c.key) << c.display_name << " under tr_TR";

  // Under the Turkish locale's own lower-casing, dotless ı would put these two last.
  std::vector<ServiceInfo> services;
  // Two names begin with a capital or small i, which Turkish lower-casing would treat differently
  // from Latin.
  for (const char* name : {"zerotier-one.service", "influxdb.service", "jenkins.service", "Ipsum.service"}) {
    services.push_back(build_service_info({name, "", "loaded", "active", "running"}, std::nullopt));
  }
  sort_services(services);
  std::vector<std::string> names;
  for (const ServiceInfo& service : services) names.push_back(service.name);
  EXPECT_EQ(names, (std::vector<std::string>{"influxdb.service", "Ipsum.service", "jenkins.service",
                                             "zerotier-one.service"}));
}

// Order follows lower-cased display names, with the unit name breaking ties. A capital "Zebra"
// still sorts after a lower-case "apple".
TEST(SortKeys, ByLowerCasedDisplayNameThenName) {
  std::vector<ServiceInfo> services;
  for (const char* name : {"nginx.service", "postgresql.service", "lighttpd.service", "docker.service",
                           "postgresql-13.service", "containerd.service", "Zebra.service", "apple.service"}) {
    services.push_back(build_service_info({name, "", "loaded", "active", "running"}, std::nullopt));
  }
  sort_services(services);
  std::vector<std::string> names;
  for (const ServiceInfo& service : services) names.push_back(service.name);
  EXPECT_EQ(names, (std::vector<std::string>{"apple.service", "containerd.service", "docker.service",
                                             "lighttpd.service", "nginx.service", "postgresql-13.service",
                                             "postgresql.service", "Zebra.service"}));
}

}  // namespace
}  // namespace halvern
