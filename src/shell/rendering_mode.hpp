#pragma once
// How the web view composites, chosen from the machine without creating a GL context: where
// OpenGL is known to be software only (no render node, none this user may open, or only drivers
// with no GPU behind them), WebKit's accelerated compositing costs more than it saves, so it is
// turned off. Where the machine cannot be read (a driver or /dev/dri that cannot be read, as in
// some containers), WebKit's default stays. WebKit's own variables
// (WEBKIT_DISABLE_COMPOSITING_MODE, WEBKIT_FORCE_COMPOSITING_MODE) win.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace halvern {

enum class RenderingMode {
  WebKitDefault,  // the web view's settings are left as they are
  Software,       // hardware acceleration off: no compositing through software GL
};

// A render node under /dev/dri and the kernel driver behind it.
struct RenderNode {
  std::string name;    // "renderD128"
  std::string driver;  // "i915", "amdgpu", "vgem"; empty when unknown
  bool usable = false; // this user may open it for reading and writing
};

// What the decision looks at: the environment and the render nodes.
struct RenderingFacts {
  std::optional<std::string> webkit_disable_compositing;  // WEBKIT_DISABLE_COMPOSITING_MODE
  std::optional<std::string> webkit_force_compositing;    // WEBKIT_FORCE_COMPOSITING_MODE
  std::optional<std::string> libgl_always_software;       // LIBGL_ALWAYS_SOFTWARE
  std::optional<std::string> gallium_driver;              // GALLIUM_DRIVER
  std::vector<RenderNode> render_nodes;
  bool render_nodes_known = true;  // false: /dev/dri exists but could not be listed
};

struct RenderingChoice {
  RenderingMode mode = RenderingMode::WebKitDefault;
  std::string reason;  // for the debug log
};

RenderingChoice choose_rendering_mode(const RenderingFacts& facts);

// The facts of this machine: the process environment, the render nodes in `dri_dir` and their
// drivers under `sys_drm_dir`.
RenderingFacts read_rendering_facts(const std::filesystem::path& dri_dir = "/dev/dri",
                                    const std::filesystem::path& sys_drm_dir = "/sys/class/drm");

const char* rendering_mode_name(RenderingMode mode);

}  // namespace halvern
