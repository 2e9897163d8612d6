#pragma once
// Remembered window geometry: ".window-state.json" in the per-application configuration
// directory, one entry per window label. Size, position, maximized, decorations and full screen
// are restored; visibility is stored but never restored.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace halvern {

inline constexpr std::string_view kWindowStateFile = ".window-state.json";

struct WindowGeometry {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t prev_x = 0;  // the position before maximizing or going full screen
  std::int32_t prev_y = 0;
  bool maximized = false;
  bool visible = false;
  bool decorated = true;
  bool fullscreen = false;

  bool operator==(const WindowGeometry&) const = default;
};

// XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config.
std::filesystem::path user_config_dir();

// The remembered geometry of every window in `file`; empty when the file is missing or damaged,
// and without the entries whose fields do not fit.
std::map<std::string, WindowGeometry> load_window_states(const std::filesystem::path& file);
// Writes `geometry` under `label`, keeping the other windows' entries.
Status save_window_state(const std::filesystem::path& file, const std::string& label,
                         const WindowGeometry& geometry);

}  // namespace halvern
