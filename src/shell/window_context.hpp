#pragma once
// The description of the application the shell is started with: identity, the one window,
// where the page comes from, the icon. Built once before the event loop; read-only after.

#include <span>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "src/shell/embedded_files.hpp"

namespace halvern {

struct WindowContext {
  std::string product_name = "Service Halvern";
  std::string version = "0.1.0";
  std::string executable_name = "service-halvern";
  std::string identifier;
  std::string window_label = "main";
  std::string title = "Service Halvern";
  int width = 1180;
  int height = 760;
  int min_width = 760;
  int min_height = 520;
  std::string page_url;    // the embedded index page, or the development server
  std::string dev_origin;  // set only in development builds
  std::span<const EmbeddedFile> files;
  std::vector<unsigned char> icon_rgba;  // 32 x 32 RGBA, 4096 bytes; empty if it cannot be read
};

// Builds the context for `identifier`; `dev_url` non-empty loads the page from there.
Result<WindowContext> build_app_context(const std::string& identifier, const std::string& dev_url);

// The 32 x 32 RGBA pixels of a PNG image.
Result<std::vector<unsigned char>> decode_icon_rgba(std::string_view png);

}  // namespace halvern
