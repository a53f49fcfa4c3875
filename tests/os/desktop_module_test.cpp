// The Linux bundle's stand-ins for the desktop module's capabilities, where the module cannot
// serve: without a display (never loaded), and with a display but no module beside the binary
// (a test program's folder has none). The module itself is loaded by tests/process.
#include "os/linux/desktop_module.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "os/linux/linux_os.hpp"

namespace tulvo::os {
namespace {

// Every capability answers what a session without a desktop answers.
void expectAbsent(const char* where) {
  SCOPED_TRACE(where);
  auto clip = makeLinuxClipboard();
  EXPECT_EQ(clip->sequence(), 0u);
  EXPECT_FALSE(clip->available(ClipFormat::Text));
  for (auto r : {clip->readText(), clip->readImageData(ClipFormat::Png)})
    EXPECT_EQ(r.error(), kClipboardUnavailable);
  EXPECT_EQ(clip->readFiles().error(), kClipboardUnavailable);
  for (auto st : {clip->writeText("a"), clip->writeFiles({"/tmp"}), clip->writePng("png")})
    EXPECT_EQ(st.error(), kClipboardUnavailable);

  auto tray = makeLinuxTray();
  EXPECT_EQ(tray->show(TraySpec{}).error(), "no desktop session for a tray icon");
  tray->remove();

  auto overlay = makeLinuxOverlayWindow();
  EXPECT_EQ(overlay->show("Tea", 60, 60).error(), "overlay unavailable: no desktop session");
  overlay->update("Tea", 60, 30);
  overlay->hide();
  EXPECT_FALSE(overlay->running());
  overlay->setLook(OverlayLook{false, true, true});
  EXPECT_FALSE(overlay->look().dark) << "the look is kept for a later window";
  EXPECT_TRUE(overlay->look().boldFont);
}

TEST(DesktopModule, WithoutADisplayItIsNeverLoaded) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  EXPECT_FALSE(haveDesktopDisplay());
  expectAbsent("no display");
  EXPECT_EQ(desktopModuleError(), "") << "nothing asked for the module";
}

TEST(DesktopModule, WithADisplayButNoModuleTheCapabilitiesAreAbsent) {
  setenv("DISPLAY", ":759", 1);
  unsetenv("WAYLAND_DISPLAY");
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  EXPECT_EQ(desktopModulePath(), std::filesystem::path(self).parent_path() / "tulvo-desktop.so");
  expectAbsent("no module");
  EXPECT_EQ(desktopModuleSymbol(kDesktopCapabilitiesSymbol), nullptr);
  EXPECT_NE(desktopModuleError().find("tulvo-desktop.so"), std::string::npos)
      << desktopModuleError();
}

}  // namespace
}  // namespace tulvo::os
