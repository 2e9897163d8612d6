#pragma once
// Files carried inside the executable, generated at build time by halvern_embed.

#include <cstddef>
#include <span>
#include <string_view>

namespace halvern {

struct EmbeddedFile {
  std::string_view path;        // "/index.html", "/assets/..."
  std::string_view compressed;  // one brotli stream
  std::size_t size;             // the size once decompressed
};

// The built page (web/dist), sorted by path.
std::span<const EmbeddedFile> embedded_page_files();
// The default window icon, a 32 x 32 PNG (icons/32x32.png).
std::string_view embedded_icon_png();

}  // namespace halvern
