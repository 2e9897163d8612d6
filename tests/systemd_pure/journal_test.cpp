/*
 * Tests the journal reader's helpers on their own, then runs service_logs against a stub
 * journalctl placed first on PATH. The helper tests are tables. keep_journal_line filters a stream
 * of lines, carrying an in_hint flag from one call to the next. split_journal_lines breaks raw
 * output at line feeds, lossy_utf8 repairs bad bytes and journal_line_count clamps the requested
 * count. The StubJournal fixture writes a shell script into a fresh temporary directory. Each test
 * sets that script's stdout, stderr and exit status with output(), calls service_logs, and reads
 * back what the script saw with recorded().
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/errors.hpp"
#include "core/runtime/runtime.hpp"
#include "core/systemd/journal.hpp"
#include "core/text.hpp"
#include "tests/support/memory_guard.hpp"

namespace halvern {
namespace {

namespace fs = std::filesystem;

// Runs keep_journal_line over a whole input with one in_hint flag. The flag starts false and
// persists from line to line, so a Hint paragraph begun on one line can drop the lines after it.
// The kept lines are returned in their original order.
std::vector<std::string> kept_lines(const std::vector<std::string>& lines) {
  std::vector<std::string> kept;
  bool in_hint = false;
  for (const std::string& line : lines) {
    if (keep_journal_line(in_hint, line)) kept.push_back(line);
  }
  return kept;
}

using Lines = std::vector<std::string>;

// The cases show the rules. A line starting with "Hint:" is dropped, and so are the space-indented
// lines after it, until an empty line, a tab-indented line or an unindented line ends the
// paragraph. The match is case-sensitive and needs the colon. A line starting with "-- " is
// dropped, but bare "--", "--x" and an indented marker stay. In the fifth case the "-- Boot 1 --"
// marker is dropped and also ends the paragraph, so "  e" is kept.
TEST(JournalLines, HintParagraphsAndMarkersAreDropped) {
  struct Case {
    Lines input;
    Lines kept;
  };
  const Case cases[] = {
      {{"Hint: You are currently not seeing messages", "      Users in groups 'adm' can see all.", "  more", ""}, {""}},
      {{"Hint: x", "\tindented with a tab", "  after"}, {"\tindented with a tab", "  after"}},
      {{"hint: lower case", "Hint without colon", "Hint"}, {"hint: lower case", "Hint without colon", "Hint"}},
      {{"--", "--x", "-- ", "-- No entries --", " -- indented"}, {"--", "--x", " -- indented"}},
      {{"Hint: a", "  b", "Hint: c", "  d", "-- Boot 1 --", "  e"}, {"  e"}},
      {{"Hint: a", "", "  kept after the paragraph"}, {"", "  kept after the paragraph"}},
      {{"2024-01-01T00:00:00+0000 host nginx[1]: started", ""}, {"2024-01-01T00:00:00+0000 host nginx[1]: started", ""}},
  };
  // The first input line is streamed with a failure, so the message names the case that broke.
  for (const Case& c : cases) EXPECT_EQ(kept_lines(c.input), c.kept) << c.input.front();
}

// Only \n splits. One \r directly before \n is removed, so "a\r\r\nb\r" keeps one \r on "a" and
// the lone trailing \r on "b". A final line feed adds no empty line: "\n" gives one empty line and
// "" gives none.
TEST(JournalLines, SplitAtLineFeeds) {
  EXPECT_EQ(split_journal_lines(""), Lines{});
  EXPECT_EQ(split_journal_lines("a\r\nb\r\n"), (Lines{"a", "b"}));
  EXPECT_EQ(split_journal_lines("a\n\nb"), (Lines{"a", "", "b"}));
  EXPECT_EQ(split_journal_lines("a\n"), (Lines{"a"}));
  EXPECT_EQ(split_journal_lines("\n"), (Lines{""}));
  EXPECT_EQ(split_journal_lines("a\r\r\nb\r"), (Lines{"a\r", "b\r"}));
}

TEST(JournalLines, InvalidUtf8BecomesReplacementCharacters) {
  // Valid multibyte text passes through unchanged.
  EXPECT_EQ(lossy_utf8("plain ñ €"), "plain ñ €");
  EXPECT_EQ(lossy_utf8("a\xFF" "b"), "a\uFFFD" "b");
  // A truncated sequence is one replacement; a stray continuation byte is one each.
  EXPECT_EQ(lossy_utf8("\xE2\x82" "x"), "\uFFFD" "x");
  EXPECT_EQ(lossy_utf8("\x80\x80"), "\uFFFD\uFFFD");
  // The surrogate is rejected byte by byte, giving three replacements, whereas a truncated
  // sequence gives only one.
  EXPECT_EQ(lossy_utf8("\xED\xA0\x80"), "\uFFFD\uFFFD\uFFFD");  // a surrogate
  // The complete four-byte sequence passes through. The two-byte prefix cut off at the end of the
  // input becomes a single replacement.
  EXPECT_EQ(lossy_utf8("\xF0\x9F\x98\x80 \xF0\x9F"), "\U0001F600 \uFFFD");
  // An embedded NUL is kept; the explicit length of 3 stops the literal from ending at the NUL.
  EXPECT_EQ(lossy_utf8(std::string_view("a\0b", 3)), std::string("a\0b", 3));
}

// The count is clamped to the range 1..2000: 0 becomes 1 and 5000 becomes 2000.
TEST(JournalLines, CountIsHeldToItsRange) {
  EXPECT_EQ(journal_line_count(0), 1u);
  EXPECT_EQ(journal_line_count(1), 1u);
  EXPECT_EQ(journal_line_count(2000), 2000u);
  EXPECT_EQ(journal_line_count(5000), 2000u);
}

// A stub journalctl first on PATH: records its arguments and SYSTEMD_COLORS, then prints what the
// test put in its output files and exits with the test's status.
class StubJournal : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the name of the created
    // directory.
    char pattern[] = "/tmp/halvern-journal-XXXXXX";
    ASSERT_NE(g_mkdtemp(pattern), nullptr);
    dir = pattern;
    const auto script = dir / "journalctl";
    // The script writes each argument on its own line, and writes SYSTEMD_COLORS or "unset" when
    // it is absent. Errors from cat are discarded, so a test that never calls output() still gets
    // empty streams and exit status 0.
    std::ofstream(script) << "#!/bin/sh\n"
                             "d=$(dirname \"$0\")\n"
                             "printf '%s\\n' \"$@\" > \"$d/args\"\n"
                             "printf '%s' \"${SYSTEMD_COLORS-unset}\" > \"$d/colors\"\n"
                             "cat \"$d/stdout\" 2>/dev/null\n"
                             "cat \"$d/stderr\" >&2 2>/dev/null\n"
                             "exit $(cat \"$d/status\" 2>/dev/null || echo 0)\n";
    // owner_all sets the execute bit; without it the PATH lookup could not run the script.
    fs::permissions(script, fs::perms::owner_all);
    const char* path = g_getenv("PATH");
    saved_path = path != nullptr ? path : "";
    // Prepends the stub directory so that journalctl resolves to the script. The previous PATH was
    // saved above so that TearDown can restore it.
    g_setenv("PATH", (dir.string() + ":" + saved_path).c_str(), TRUE);
  }
  void TearDown() override {
    // PATH is restored before the directory is removed, so later tests never resolve journalctl to
    // a deleted stub.
    g_setenv("PATH", saved_path.c_str(), TRUE);
    fs::remove_all(dir);
  }

  // Overwrites the three files each time, so one test can run several scenarios one after another.
  // A status file is always written, so the script's exit code is the one given here.
  void output(const std::string& out, const std::string& err = "", int status = 0) {
    std::ofstream(dir / "stdout", std::ios::binary) << out;
    std::ofstream(dir / "stderr", std::ios::binary) << err;
    std::ofstream(dir / "status") << status;
  }
  // Returns the whole text of a file the script wrote, or an empty string when the file does not
  // exist.
  std::string recorded(const char* name) {
    std::ifstream in(dir / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir;
  std::string saved_path;
  TaskScope scope;
};

// SYSTEMD_COLORS=1 in this process must reach journalctl as 0. The arguments must be exactly -u,
// the unit, -n, the count, --no-pager, -o and short-iso, in that order. The trailing line feed in
// the output adds no empty entry.
TEST_F(StubJournal, RunsJournalctlWithTheExactArgumentsAndColoursOff) {
  g_setenv("SYSTEMD_COLORS", "1", TRUE);
  output("2024-05-01T10:00:00+0000 host nginx[1]: up\n");
  const auto logs = service_logs("nginx.service", 200);
  g_unsetenv("SYSTEMD_COLORS");
  ASSERT_TRUE(logs.ok()) << error_message(logs.error());
  EXPECT_EQ(logs.value().dump(), R"({"lines":["2024-05-01T10:00:00+0000 host nginx[1]: up"],"restricted":false})");
  EXPECT_EQ(recorded("args"), "-u\nnginx.service\n-n\n200\n--no-pager\n-o\nshort-iso\n");
  EXPECT_EQ(recorded("colors"), "0");
}

// Each requested count is checked by finding the "-n" line followed by the clamped value in the
// recorded arguments: 0 is sent as 1 and 5000 as 2000.
TEST_F(StubJournal, LineCountsAreClamped) {
  output("");
  for (const auto& [requested, sent] : {std::pair{0u, "1"}, std::pair{2000u, "2000"}, std::pair{5000u, "2000"}}) {
    ASSERT_TRUE(service_logs("nginx.service", requested).ok());
    EXPECT_NE(recorded("args").find("-n\n" + std::string(sent) + "\n"), std::string::npos) << requested;
  }
}

// "restricted" becomes true when "not seeing messages" appears on either stdout or stderr. The
// Hint lines themselves are still filtered out of "lines", and the "-- No entries --" marker
// leaves an empty list.
TEST_F(StubJournal, RestrictedFromEitherStreamAndCaseSensitive) {
  output("Hint: You are currently not seeing messages from other users.\n  Users in 'adm' can.\n\n");
  auto logs = service_logs("nginx.service", 10);
  ASSERT_TRUE(logs.ok());
  EXPECT_EQ(logs.value().dump(), R"({"lines":[""],"restricted":true})");

  output("-- No entries --\n", "Hint: not seeing messages\n");
  logs = service_logs("nginx.service", 10);
  ASSERT_TRUE(logs.ok());
  EXPECT_EQ(logs.value().dump(), R"({"lines":[],"restricted":true})");

  // A capital N does not match, so "restricted" stays false: the check is case-sensitive.
  output("app: Not seeing messages is fine\n");
  logs = service_logs("nginx.service", 10);
  ASSERT_TRUE(logs.ok());
  EXPECT_EQ(logs.value()["restricted"], false);
}

TEST_F(StubJournal, CrlfInvalidUtf8AndAFailingExitAreNoErrors) {
  // A failing exit status together with stderr text still yields ok. CRLF endings are stripped,
  // the 0xFF byte becomes U+FFFD and the last line, which has no line feed, is kept.
  output("one\r\ntwo \xFF\r\nlast without end", "journalctl: something failed\n", 1);
  const auto logs = service_logs("nginx.service", 10);
  ASSERT_TRUE(logs.ok()) << error_message(logs.error());
  EXPECT_EQ(logs.value()["lines"], (Json{"one", "two \uFFFD", "last without end"}));
}

// A name without a unit suffix is refused before any process is spawned; the absence of the args
// file proves the script never ran.
TEST_F(StubJournal, RefusedNameStartsNothing) {
  output("x\n");
  const auto logs = service_logs("nginx", 10);
  ASSERT_FALSE(logs.ok());
  EXPECT_EQ(error_message(logs.error()), "Nombre de unidad no válido: «nginx»");
  EXPECT_FALSE(fs::exists(dir / "args"));
}

// A journalctl that writes without end (here its output is /dev/zero) ends the command with an
// error once past a bound far above any real journal, instead of filling memory.
TEST_F(StubJournal, OutputWithoutEndIsAnIoErrorAndMemoryStaysBounded) {
  // output() first creates the stderr and status files. stdout is then swapped for a link to
  // /dev/zero, which the script's cat reads without end.
  output("", "");
  fs::remove(dir / "stdout");
  fs::create_symlink("/dev/zero", dir / "stdout");
  Result<Json> logs = Json();
  {
    // The guard is given a limit of 1 GiB (1 << 30) and a label for this call only; its scope
    // closes before the result is checked.
    const MemoryGuard guard(std::uint64_t{1} << 30, "service_logs with a journalctl writing without end");
    logs = service_logs("nginx.service", 10);
  }
  ASSERT_FALSE(logs.ok());
  EXPECT_EQ(error_to_json(logs.error()).dump(),
            R"({"kind":"io","message":"Error de E/S: journalctl wrote more than 256 MiB"})");
}

// With PATH pointing to a directory that does not exist, the spawn itself fails. The result is an
// io error carrying the OS text for ENOENT. PATH is restored before any assertion can return
// early.
TEST(MissingJournal, IsAnIoErrorWithTheSystemText) {
  TaskScope scope;
  const char* path = g_getenv("PATH");
  const std::string saved = path != nullptr ? path : "";
  g_setenv("PATH", "/nonexistent-halvern", TRUE);
  const auto logs = service_logs("nginx.service", 10);
  g_setenv("PATH", saved.c_str(), TRUE);
  ASSERT_FALSE(logs.ok());
  EXPECT_EQ(error_to_json(logs.error()).dump(),
            R"x({"kind":"io","message":"Error de E/S: No such file or directory (os error 2)"})x");
}

}  // namespace
}  // namespace halvern
