/*
 * Chooses between WebKit's own rendering and software rendering. read_rendering_facts gathers the
 * relevant environment variables and the render nodes in the DRI directory, with each node's
 * kernel driver read from sysfs. choose_rendering_mode turns those facts into a mode plus the
 * reason it was picked. rendering_mode_name gives the mode's display text.
 */
#include "src/shell/rendering_mode.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace halvern {

namespace fs = std::filesystem;

namespace {

// WebKit reads its variables as set unless they are "0".
bool webkit_flag(const std::optional<std::string>& value) { return value && *value != "0"; }

// Mesa's reading of a boolean variable.
bool mesa_flag(const std::optional<std::string>& value) {
  if (!value) return false;
  std::string text = *value;
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The value is lowercased first, so "TRUE" and "Yes" count, while "on" or an empty value do not.
  return text == "1" || text == "true" || text == "yes" || text == "y";
}

// Mesa's software rasterisers.
bool software_gallium(const std::optional<std::string>& driver) {
  constexpr std::array<std::string_view, 3> kSoftware{"llvmpipe", "softpipe", "swr"};
  return driver && std::find(kSoftware.begin(), kSoftware.end(), *driver) != kSoftware.end();
}

// Kernel drivers that expose a render node without a GPU behind it.
bool renders_in_hardware(const RenderNode& node) {
  constexpr std::array<std::string_view, 2> kWithoutGpu{"vgem", "vkms"};
  return node.usable && !node.driver.empty() &&
         std::find(kWithoutGpu.begin(), kWithoutGpu.end(), node.driver) == kWithoutGpu.end();
}

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace

RenderingChoice choose_rendering_mode(const RenderingFacts& facts) {
  // The checks run in a fixed order: WebKit's variables win, then Mesa's software settings, then
  // the render nodes. An empty WebKit value counts as set, and GALLIUM_DRIVER=llvmpipe returns
  // Software with the reason "GALLIUM_DRIVER=llvmpipe".
  if (webkit_flag(facts.webkit_force_compositing)) return {RenderingMode::WebKitDefault, "WEBKIT_FORCE_COMPOSITING_MODE"};
  if (webkit_flag(facts.webkit_disable_compositing)) {
    return {RenderingMode::WebKitDefault, "WEBKIT_DISABLE_COMPOSITING_MODE"};
  }
  if (mesa_flag(facts.libgl_always_software)) return {RenderingMode::Software, "LIBGL_ALWAYS_SOFTWARE"};
  if (software_gallium(facts.gallium_driver)) return {RenderingMode::Software, "GALLIUM_DRIVER=" + *facts.gallium_driver};
  if (!facts.render_nodes_known) return {RenderingMode::WebKitDefault, "/dev/dri no se puede leer"};
  const auto& nodes = facts.render_nodes;
  // Nodes arrive sorted by name, so the first usable node with a known GPU driver in name order is
  // reported, as in "renderD128 (driver)".
  if (const auto gpu = std::find_if(nodes.begin(), nodes.end(), renders_in_hardware); gpu != nodes.end()) {
    return {RenderingMode::WebKitDefault, gpu->name + " (" + gpu->driver + ")"};
  }
  // A driver that cannot be read (no /sys/class/drm in a container) may well be a GPU.
  const auto unknown = std::find_if(nodes.begin(), nodes.end(),
                                    [](const RenderNode& node) { return node.usable && node.driver.empty(); });
  if (unknown != nodes.end()) return {RenderingMode::WebKitDefault, unknown->name + " (controlador desconocido)"};
  // This is also reached when the list was read but is empty, as when the DRI directory does not
  // exist.
  return {RenderingMode::Software, "sin nodo de renderizado con GPU"};
}

RenderingFacts read_rendering_facts(const fs::path& dri_dir, const fs::path& sys_drm_dir) {
  RenderingFacts facts;
  facts.webkit_disable_compositing = environment("WEBKIT_DISABLE_COMPOSITING_MODE");
  facts.webkit_force_compositing = environment("WEBKIT_FORCE_COMPOSITING_MODE");
  facts.libgl_always_software = environment("LIBGL_ALWAYS_SOFTWARE");
  facts.gallium_driver = environment("GALLIUM_DRIVER");

  // No directory means no render node; one that cannot be listed tells nothing.
  std::error_code error;
  // A failing increment ends the loop with the error set, and nodes found before it stay in the
  // list.
  for (fs::directory_iterator it(dri_dir, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with("renderD")) continue;
    // A node counts as usable only if this process can both read and write it.
    RenderNode node{name, {}, access(it->path().c_str(), R_OK | W_OK) == 0};
    std::error_code link_error;
    const fs::path driver = fs::read_symlink(sys_drm_dir / name / "device" / "driver", link_error);
    // Without the sysfs link the driver stays empty, which choose_rendering_mode treats as a
    // possible GPU.
    if (!link_error) node.driver = driver.filename().string();
    facts.render_nodes.push_back(std::move(node));
  }
  // A missing directory leaves render_nodes_known as it was. Any other listing error marks the
  // nodes unknown, even if some were collected.
  if (error && error != std::errc::no_such_file_or_directory) facts.render_nodes_known = false;
  // directory_iterator gives no order, so sorting makes the reported node the same from run to
  // run.
  std::sort(facts.render_nodes.begin(), facts.render_nodes.end(),
            [](const RenderNode& a, const RenderNode& b) { return a.name < b.name; });
  return facts;
}

const char* rendering_mode_name(RenderingMode mode) {
  // Any mode other than Software gets the WebKit text.
  return mode == RenderingMode::Software ? "sin aceleración por hardware" : "el de WebKit";
}

}  // namespace halvern
