/*
 * Resolves a request path to one embedded file and turns it into a complete answer.
 * find_page_asset walks its fallback candidates through a binary search over the file list, which
 * must therefore be sorted by path. It brotli-decompresses the first hit and labels it with
 * content_type_for. No state is kept between calls.
 */
#include "src/shell/page_assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace halvern {

namespace {

const EmbeddedFile* find_exact(std::span<const EmbeddedFile> files, std::string_view path) {
  // lower_bound needs the files sorted by path in string_view order. The equality test then
  // rejects the nearest larger path, so only an exact match is returned.
  auto it = std::lower_bound(files.begin(), files.end(), path,
                             [](const EmbeddedFile& file, std::string_view key) { return file.path < key; });
  return it != files.end() && it->path == path ? &*it : nullptr;
}

}  // namespace

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> types{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".woff2", "font/woff2"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".json", "application/json"},
      {".ico", "image/x-icon"},
  }};
  // The first matching suffix wins, and the test is case-sensitive, so "logo.PNG" falls through to
  // application/octet-stream.
  for (const auto& [extension, type] : types) {
    if (path.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

Result<std::string> decompress_brotli(std::string_view compressed, std::size_t size) {
  std::string body(size, '\0');
  // decoded goes in as the room in body and comes back as the bytes written. A stream that decodes
  // shorter than size fails the equality test, and one that would run longer fails for lack of
  // room.
  std::size_t decoded = size;
  const auto result = BrotliDecoderDecompress(
      compressed.size(), reinterpret_cast<const uint8_t*>(compressed.data()), &decoded,
      reinterpret_cast<uint8_t*>(body.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != size) {
    return CoreError::io("embedded file is damaged");
  }
  return body;
}

Result<PageAsset> find_page_asset(std::span<const EmbeddedFile> files, std::string_view request_path) {
  std::string path(request_path);
  if (path.ends_with('/')) path.pop_back();
  if (path.empty()) path = "index.html";

  // For "/about/", the slash is dropped and "/about", "/about.html", "/about/index.html" and then
  // "/index.html" are looked up, so unknown paths get the index page.
  const std::array<std::string, 4> candidates{path, path + ".html", path + "/index.html", "/index.html"};
  for (const auto& candidate : candidates) {
    const EmbeddedFile* file = find_exact(files, candidate);
    if (!file) continue;
    auto body = decompress_brotli(file->compressed, file->size);
    // A damaged stream ends the search instead of trying the next candidate.
    if (!body) return body.error();
    PageAsset asset;
    asset.path = std::string(file->path);
    asset.content_type = std::string(content_type_for(file->path));
    asset.body = std::move(body).value();
    asset.is_html = asset.content_type == "text/html";
    return asset;
  }
  return CoreError::not_found("/index.html is not embedded");
}

}  // namespace halvern
