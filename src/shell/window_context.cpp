/*
 * Turns the embedded assets into the startup WindowContext. The page URL comes from the embedded
 * page or a development server. The embedded PNG is decoded to the fixed 32 x 32 RGBA icon, and a
 * failed decode leaves the icon empty instead of failing the build.
 */
#include "src/shell/window_context.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "core/glib_ptr.hpp"
#include "src/shell/permissions.hpp"

namespace halvern {

Result<std::vector<unsigned char>> decode_icon_rgba(std::string_view png) {
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return CoreError::io("PNG loader unavailable");
  ErrorSlot error;
  if (!gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png.data()), png.size(),
                               error.out()) ||
      !gdk_pixbuf_loader_close(loader.get(), error.out())) {
    // Closing the loader finishes the decode, so damage found only at the end of the data is
    // reported here too.
    return CoreError::io(error ? error.get()->message : "damaged PNG");
  }
  GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!image) return CoreError::io("damaged PNG");
  // The image is stretched to 32 x 32 whatever its aspect ratio, and an alpha channel is added if
  // missing, giving 4 bytes per pixel.
  GObjectPtr<GdkPixbuf> scaled(gdk_pixbuf_scale_simple(image, 32, 32, GDK_INTERP_BILINEAR));
  GObjectPtr<GdkPixbuf> rgba(gdk_pixbuf_add_alpha(scaled.get(), FALSE, 0, 0, 0));
  const int stride = gdk_pixbuf_get_rowstride(rgba.get());
  const guchar* pixels = gdk_pixbuf_read_pixels(rgba.get());
  std::vector<unsigned char> out;
  out.reserve(32 * 32 * 4);
  // Rows may be padded up to `stride`, so only the first 128 bytes of each are copied, giving
  // exactly 4096 bytes.
  for (int row = 0; row < 32; ++row) {
    const guchar* line = pixels + static_cast<std::ptrdiff_t>(row) * stride;
    out.insert(out.end(), line, line + 32 * 4);
  }
  return out;
}

Result<WindowContext> build_app_context(const std::string& identifier, const std::string& dev_url) {
  WindowContext context;
  context.identifier = identifier;
  context.files = embedded_page_files();
  if (dev_url.empty()) {
    context.page_url = std::string(kPageUrl);
  } else {
    context.page_url = dev_url;
    context.dev_origin = uri_origin(dev_url);
  }
  // Without an icon the window simply has none.
  if (auto icon = decode_icon_rgba(embedded_icon_png())) context.icon_rgba = std::move(icon).value();
  return context;
}

}  // namespace halvern
