// The embedded page: every file byte for byte, the path fallbacks, content types, the policy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <set>

#include "src/shell/embedded_files.hpp"
#include "src/shell/page_assets.hpp"
#include "tests/shell/files.hpp"

namespace halvern {
namespace {

namespace fs = std::filesystem;

// The built page files are read from web/dist under the directory named in HALVERN_SOURCE_DIR,
// which the test run must set.
fs::path dist_dir() { return fs::path(std::getenv("HALVERN_SOURCE_DIR")) / "web" / "dist"; }

using testing::read_file;

// The check runs both ways. Each regular file on disk must be found under its slash-led relative
// path with identical bytes, and the embedded table must hold exactly the set of paths found on
// disk.
TEST(EmbeddedPage, EveryFileOfDistIsServedByteForByteUnderItsPath) {
  std::set<std::string> on_disk;
  for (const auto& entry : fs::recursive_directory_iterator(dist_dir())) {
    if (!entry.is_regular_file()) continue;
    const std::string path = "/" + entry.path().lexically_relative(dist_dir()).generic_string();
    on_disk.insert(path);
    auto asset = find_page_asset(embedded_page_files(), path);
    ASSERT_TRUE(asset.ok()) << path;
    EXPECT_EQ(asset->path, path);
    // Compared as a whole; the bodies are too long to print.
    EXPECT_TRUE(asset->body == read_file(entry.path())) << path << " differs from web/dist";
  }
  std::set<std::string> embedded;
  for (const auto& file : embedded_page_files()) embedded.emplace(file.path);
  EXPECT_EQ(embedded, on_disk);
  EXPECT_TRUE(on_disk.contains("/index.html"));
}

// Each entry keeps its compressed bytes alongside its unpacked size, and the total stored must be
// smaller than the total unpacked.
TEST(EmbeddedPage, FilesAreStoredCompressed) {
  std::size_t stored = 0;
  std::size_t unpacked = 0;
  for (const auto& file : embedded_page_files()) {
    stored += file.compressed.size();
    unpacked += file.size;
  }
  EXPECT_LT(stored, unpacked);
}

// find_page_asset drops a trailing slash and maps an empty path to /index.html. Next it tries the
// path with .html appended. Any path still unknown, compared case-sensitively, is answered with
// /index.html.
TEST(EmbeddedPage, PathFallbacks) {
  const std::string index = read_file(dist_dir() / "index.html");
  const std::string icon = read_file(dist_dir() / "icon.png");
  struct Case {
    const char* request;
    const char* answered_by;
    const std::string& body;
  };
  const Case cases[] = {
      {"", "/index.html", index},                     // bare root
      {"/", "/index.html", index},                    // trailing slash dropped, then empty
      {"/index", "/index.html", index},               // path + ".html"
      {"/icon.png/", "/icon.png", icon},              // trailing slash dropped
      {"/assets/index-XXXXXXXX.js", "/index.html", index},  // misspelt script name
      {"/nowhere/deep/path", "/index.html", index},
      {"/ICON.PNG", "/index.html", index},            // exact, case-sensitive
  };
  for (const auto& c : cases) {
    auto asset = find_page_asset(embedded_page_files(), c.request);
    ASSERT_TRUE(asset.ok()) << c.request;
    EXPECT_EQ(asset->path, c.answered_by) << c.request;
    EXPECT_TRUE(asset->body == c.body) << c.request;
  }
}

// Both entries share the compressed bytes of index.html, so only the lookup order decides which
// path answers.
TEST(EmbeddedPage, DirectoryIndexComesBeforeThePage) {
  const EmbeddedFile* index = nullptr;
  for (const auto& file : embedded_page_files()) {
    if (file.path == "/index.html") index = &file;
  }
  ASSERT_NE(index, nullptr);
  // A table with a directory index: "/docs" finds "/docs/index.html", not "/index.html".
  const EmbeddedFile table[] = {{"/docs/index.html", index->compressed, index->size},
                                {"/index.html", index->compressed, index->size}};
  auto asset = find_page_asset(table, "/docs");
  ASSERT_TRUE(asset.ok());
  EXPECT_EQ(asset->path, "/docs/index.html");
}

TEST(EmbeddedPage, ContentTypes) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},          {"/assets/index-D7FLAD0V.js", "text/javascript"},
      {"/assets/index-CG0WB2qA.css", "text/css"}, {"/assets/inter-latin-wght-normal-Dx4kXJAl.woff2", "font/woff2"},
      {"/icon.png", "image/png"},            {"/logo.svg", "image/svg+xml"},
      {"/manifest.json", "application/json"}, {"/data.bin", "application/octet-stream"},
  };
  // The type follows the extension, and an unknown extension falls back to
  // application/octet-stream. is_html marks an answer that is the HTML page.
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
  auto index = find_page_asset(embedded_page_files(), "/index.html");
  ASSERT_TRUE(index.ok());
  EXPECT_TRUE(index->is_html);
  auto icon = find_page_asset(embedded_page_files(), "/icon.png");
  ASSERT_TRUE(icon.ok());
  EXPECT_FALSE(icon->is_html);
}

// The policy is compared as exact text, so any change to kContentSecurityPolicy must also change
// this string.
TEST(EmbeddedPage, SecurityPolicyText) {
  EXPECT_EQ(kContentSecurityPolicy,
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
            "font-src 'self' data:; connect-src 'none'");
}

// A stream that does not decompress is an error. So is a table with no /index.html to fall back on
// when the path is not found.
TEST(EmbeddedPage, DamagedStreamAndMissingIndexAreErrors) {
  const EmbeddedFile damaged[] = {{"/index.html", "not brotli at all", 100}};
  EXPECT_FALSE(find_page_asset(damaged, "/").ok());
  const EmbeddedFile no_index[] = {{"/a.js", "", 0}};
  EXPECT_FALSE(find_page_asset(no_index, "/b.js").ok());
}

}  // namespace
}  // namespace halvern
