// Volume, Wi-Fi and the app list of the Windows layer through the system's own interfaces, as
// Wine implements them: no program is started for any of them.
#include <gtest/gtest.h>
#include <windows.h>

#include "os/win32/win32_os.hpp"

namespace tulvo::os {
namespace {

TEST(Win32Volume, EndpointVolumeSetsExactPercentOrSaysThereIsNoDevice) {
  auto volume = makeWin32Volume();
  auto before = volume->level();
  if (!before) {
    // A session without a sound driver has no output device to speak of.
    EXPECT_EQ(before.error(), "no audio output device");
    EXPECT_EQ(changeVolume(*volume, {VolumeChange::Set, 50}).error(), "no audio output device");
    return;
  }
  for (int want : {50, 80, 0, 100, 7}) {
    auto now = changeVolume(*volume, {VolumeChange::Set, want});
    ASSERT_TRUE(now) << now.error();
    EXPECT_EQ(*now, want);
    EXPECT_EQ(volume->level().value_or(-1), want);
  }
  ASSERT_TRUE(changeMute(*volume, true));
  EXPECT_EQ(volume->muted().value_or(false), true);
  auto up = changeVolume(*volume, {VolumeChange::Up, 0});
  ASSERT_TRUE(up) << up.error();
  EXPECT_EQ(*up, 17);
  EXPECT_EQ(volume->muted().value_or(true), false) << "a level to hear unmutes";
  (void)volume->setLevel(*before);
}

TEST(Win32Wifi, WlanWithoutAdaptersSaysSo) {
  auto wifi = makeWlanWifi();
  auto on = wifi->radioOn();
  ASSERT_FALSE(on) << "Wine has no wireless adapter";
  EXPECT_EQ(on.error(), "no Wi-Fi adapter");
  EXPECT_EQ(switchWifi(*wifi, false).error(), "no Wi-Fi adapter");
}

}  // namespace
}  // namespace tulvo::os
