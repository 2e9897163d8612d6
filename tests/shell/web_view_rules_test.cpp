// The web view's two rules that need no display: the rendering mode chosen from the machine, and
// when a page whose web process keeps ending is given up.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "src/shell/rendering_mode.hpp"
#include "src/shell/web_process_restarts.hpp"
#include "tests/shell/files.hpp"

namespace halvern {
namespace {

namespace fs = std::filesystem;

// Every node shares the name "renderD128"; only the driver and whether it may be opened vary.
RenderNode node(const char* driver, bool usable = true) { return {"renderD128", driver, usable}; }

TEST(RenderingMode, ChosenFromTheEnvironmentAndTheRenderNodes) {
  using enum RenderingMode;
  const std::vector<RenderNode> gpu{node("i915")};
  struct Case {
    const char* what;
    RenderingFacts facts;
    RenderingMode mode;
  };
  // The fields run as the labels show: WebKit's disable and force variables,
  // LIBGL_ALWAYS_SOFTWARE, GALLIUM_DRIVER, the render nodes, then whether the nodes could be
  // listed. A WebKit variable of "1" gives WebKitDefault even with software GL or no node, while a
  // force value of "0" counts as unset. Software GL is asked for by "1" or "true", or by llvmpipe
  // or softpipe; "0", empty and iris ask nothing.
  const Case cases[] = {
      {"a GPU", {{}, {}, {}, {}, gpu}, WebKitDefault},
      {"amdgpu second", {{}, {}, {}, {}, {{"renderD128", "vgem", true}, {"renderD129", "amdgpu", true}}}, WebKitDefault},
      {"no render node", {{}, {}, {}, {}, {}}, Software},
      {"a node this user cannot open", {{}, {}, {}, {}, {node("i915", false)}}, Software},
      {"vgem renders nothing", {{}, {}, {}, {}, {node("vgem")}}, Software},
      {"vkms renders nothing", {{}, {}, {}, {}, {node("vkms")}}, Software},
      {"vgem and a node this user cannot open",
       {{}, {}, {}, {}, {{"renderD128", "vgem", true}, {"renderD129", "i915", false}}}, Software},
      // What cannot be read (no /sys/class/drm in a container, a closed /dev/dri) may well be a GPU.
      {"a node whose driver cannot be read", {{}, {}, {}, {}, {node("")}}, WebKitDefault},
      {"vgem beside a node whose driver cannot be read",
       {{}, {}, {}, {}, {{"renderD128", "vgem", true}, {"renderD129", "", true}}}, WebKitDefault},
      {"an unreadable driver on a node this user cannot open", {{}, {}, {}, {}, {node("", false)}}, Software},
      {"software GL asked for over an unreadable driver", {{}, {}, "1", {}, {node("")}}, Software},
      {"a /dev/dri that cannot be listed", {{}, {}, {}, {}, {}, false}, WebKitDefault},
      {"software GL asked for over a /dev/dri that cannot be listed", {{}, {}, {}, "llvmpipe", {}, false}, Software},
      {"LIBGL_ALWAYS_SOFTWARE=1", {{}, {}, "1", {}, gpu}, Software},
      {"LIBGL_ALWAYS_SOFTWARE=true", {{}, {}, "true", {}, gpu}, Software},
      {"LIBGL_ALWAYS_SOFTWARE=0", {{}, {}, "0", {}, gpu}, WebKitDefault},
      {"LIBGL_ALWAYS_SOFTWARE empty", {{}, {}, "", {}, gpu}, WebKitDefault},
      {"GALLIUM_DRIVER=llvmpipe", {{}, {}, {}, "llvmpipe", gpu}, Software},
      {"GALLIUM_DRIVER=softpipe", {{}, {}, {}, "softpipe", gpu}, Software},
      {"GALLIUM_DRIVER=iris", {{}, {}, {}, "iris", gpu}, WebKitDefault},
      // WebKit's own variables win over everything else: it applies them itself.
      {"forced compositing without a GPU", {{}, "1", {}, {}, {}}, WebKitDefault},
      {"forced compositing with software GL", {{}, "1", "1", "llvmpipe", {}}, WebKitDefault},
      {"compositing disabled by WebKit's variable", {"1", {}, {}, {}, {}}, WebKitDefault},
      {"WEBKIT_FORCE_COMPOSITING_MODE=0 is not set", {{}, "0", {}, {}, {}}, Software},
      {"WEBKIT_DISABLE_COMPOSITING_MODE=0 is not set", {"0", {}, {}, {}, gpu}, WebKitDefault},
  };
  for (const auto& c : cases) {
    const RenderingChoice choice = choose_rendering_mode(c.facts);
    EXPECT_EQ(choice.mode, c.mode) << c.what;
    // Every choice also carries a non-empty reason, whichever rule decided it.
    EXPECT_FALSE(choice.reason.empty()) << c.what;
  }
}

TEST(RenderingMode, RenderNodesAndTheirDriversAreRead) {
  testing::TempDir root;
  const fs::path dri = root.path() / "dev/dri";
  const fs::path drm = root.path() / "sys/class/drm";
  fs::create_directories(dri);
  fs::create_directories(root.path() / "sys/bus/pci/drivers/amdgpu");
  // card0 and by-path sit beside the render nodes, but only the renderD entries are read, which
  // gives two nodes.
  for (const char* name : {"card0", "renderD129", "renderD128", "by-path"}) std::ofstream(dri / name) << "";
  // Mode 0 makes renderD129 unopenable for a non-root user.
  chmod((dri / "renderD129").c_str(), 0);
  fs::create_directories(drm / "renderD128/device");
  // The link resolves to the amdgpu directory created above, and that last path component is what
  // comes back as the driver.
  fs::create_symlink("../../../bus/pci/drivers/amdgpu", drm / "renderD128/device/driver");
  // Without a driver link the driver reads as empty.
  fs::create_directories(drm / "renderD129/device");  // no driver link

  unsetenv("LIBGL_ALWAYS_SOFTWARE");
  // The GL variables are read from the process environment during the call, so they are set just
  // before it and GALLIUM_DRIVER is cleared after.
  setenv("GALLIUM_DRIVER", "llvmpipe", 1);
  const RenderingFacts facts = read_rendering_facts(dri, drm);
  EXPECT_EQ(facts.gallium_driver, std::optional<std::string>("llvmpipe"));
  EXPECT_EQ(facts.libgl_always_software, std::nullopt);
  ASSERT_EQ(facts.render_nodes.size(), 2u);
  // The nodes come back ordered renderD128 then renderD129, though their files were created the
  // other way round.
  EXPECT_EQ(facts.render_nodes[0].name, "renderD128");
  EXPECT_EQ(facts.render_nodes[0].driver, "amdgpu");
  EXPECT_TRUE(facts.render_nodes[0].usable);
  EXPECT_EQ(facts.render_nodes[1].name, "renderD129");
  EXPECT_EQ(facts.render_nodes[1].driver, "");
  // Root opens anything: only a user sees the node as closed to it.
  if (geteuid() != 0) {
    EXPECT_FALSE(facts.render_nodes[1].usable);
  }
  unsetenv("GALLIUM_DRIVER");

  EXPECT_TRUE(facts.render_nodes_known);

  // No /dev/dri: no render node, and that is known.
  const RenderingFacts none = read_rendering_facts(root.path() / "none", drm);
  EXPECT_TRUE(none.render_nodes.empty());
  EXPECT_TRUE(none.render_nodes_known);
  // No /sys/class/drm, as in a container: the nodes are there, their drivers unknown.
  const RenderingFacts container = read_rendering_facts(dri, root.path() / "no-sys");
  ASSERT_EQ(container.render_nodes.size(), 2u);
  EXPECT_EQ(container.render_nodes[0].driver, "");
  EXPECT_EQ(container.render_nodes[1].driver, "");
  EXPECT_TRUE(container.render_nodes_known);
  // A /dev/dri that cannot be listed (not a directory here; closed to a user elsewhere).
  std::ofstream(root.path() / "file") << "";
  // A regular file in the place of /dev/dri cannot be listed, so the nodes are unknown rather than
  // absent.
  const RenderingFacts unlisted = read_rendering_facts(root.path() / "file", drm);
  EXPECT_TRUE(unlisted.render_nodes.empty());
  EXPECT_FALSE(unlisted.render_nodes_known);
}

TEST(WebProcessEnds, ReloadedUntilTheThirdEndWithinAMinuteThenGivenUpUntilAskedAgain) {
  using enum WebProcessEndAnswer;
  // Timestamps go in as microseconds: step 102 becomes 102,000,000.
  constexpr std::int64_t s = 1'000'000;
  // A marker, not a time: such a step calls start_web_process_ends_afresh, and its answer and
  // count are unused.
  constexpr std::int64_t kAskedAgain = -1;  // the person asks for the page again
  struct Step {
    std::int64_t at;  // seconds, in order; or kAskedAgain
    WebProcessEndAnswer answer = Reload;
    int ends = 0;  // within the minute, this one included
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  // Only ends under 60 s old count. With ends at 100 and 130, one at 159 is the third within the
  // minute and gives up, while at 160 the end at 100 has aged out and the count stays 2. Once
  // given up, every later end answers StayGivenUp even as old ends age out, until the page is
  // asked for again, which clears the count.
  const Case cases[] = {
      {"one end", {{100, Reload, 1}}},
      {"two ends close together", {{100, Reload, 1}, {101, Reload, 2}}},
      {"the third within a minute", {{100, Reload, 1}, {101, Reload, 2}, {102, GiveUp, 3}}},
      {"the third a minute after the first", {{100, Reload, 1}, {130, Reload, 2}, {160, Reload, 2}}},
      {"the third just within the minute", {{100, Reload, 1}, {130, Reload, 2}, {159, GiveUp, 3}}},
      {"ends spread out never give up",
       {{0, Reload, 1}, {40, Reload, 2}, {80, Reload, 2}, {120, Reload, 2}, {160, Reload, 2}, {200, Reload, 2}}},
      {"further ends load nothing and are counted",
       {{100, Reload, 1}, {101, Reload, 2}, {102, GiveUp, 3}, {103, StayGivenUp, 4}, {104, StayGivenUp, 5}}},
      {"old ends do not bring the page back",
       {{100, Reload, 1}, {101, Reload, 2}, {102, GiveUp, 3}, {161, StayGivenUp, 2}, {300, StayGivenUp, 1}}},
      {"asked again, the count starts afresh",
       {{100, Reload, 1}, {101, Reload, 2}, {102, GiveUp, 3}, {kAskedAgain}, {103, Reload, 1}, {104, Reload, 2},
        {105, GiveUp, 3}}},
      {"asked again before giving up", {{100, Reload, 1}, {101, Reload, 2}, {kAskedAgain}, {102, Reload, 1}}},
  };
  for (const auto& c : cases) {
    WebProcessEnds ends;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      if (step.at == kAskedAgain) {
        start_web_process_ends_afresh(ends);
        EXPECT_FALSE(ends.given_up) << c.what;
        continue;
      }
      const WebProcessEndVerdict verdict = record_web_process_end(ends, step.at * s);
      EXPECT_EQ(verdict.answer, step.answer) << c.what << ", step " << i;
      EXPECT_EQ(verdict.ends_within_window, step.ends) << c.what << ", step " << i;
      // given_up follows the answer: true for GiveUp and StayGivenUp, false only after Reload.
      EXPECT_EQ(ends.given_up, step.answer != Reload) << c.what << ", step " << i;
    }
  }
}

}  // namespace
}  // namespace halvern
