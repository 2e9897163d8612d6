#pragma once
// Answers for the page's requests under our scheme: the embedded file for a path, with the
// path fallbacks, its content type and, for HTML, the security policy.

#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "src/shell/embedded_files.hpp"

namespace halvern {

// Sent with every HTML answer. The commands travel over a script message handler, not over the
// network, so connections are allowed to nothing.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data:; font-src 'self' data:; connect-src 'none'";

struct PageAsset {
  std::string path;          // the embedded path that answered
  std::string content_type;  // "text/html", "text/javascript", ...
  std::string body;          // the whole decompressed file
  bool is_html = false;
};

// The content type for a file path, from its extension.
std::string_view content_type_for(std::string_view path);

// The embedded file that answers `request_path`: a trailing "/" is dropped and an empty path
// means "index.html"; then the path, path + ".html", path + "/index.html" and "/index.html" are
// tried in that order. An error only when even "/index.html" is missing or a stream is damaged.
Result<PageAsset> find_page_asset(std::span<const EmbeddedFile> files, std::string_view request_path);

// Decompresses one brotli stream of a known size.
Result<std::string> decompress_brotli(std::string_view compressed, std::size_t size);

}  // namespace halvern
