// Volume and Wi-Fi on Linux against stand-ins for pactl and nmcli on PATH that keep their state
// in files, so a change is only seen when the command line was right.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "core/fileutil.hpp"
#include "os/linux/linux_os.hpp"
#include "support/temp_home.hpp"

namespace tulvo::os {
namespace {

namespace fs = std::filesystem;

class SoundAndRadio : public ::testing::Test {
 protected:
  void SetUp() override {
    bin = home.home() / "bin";
    fs::create_directories(bin);
    oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // Only the stand-ins: whatever the machine has installed stays out of reach.
    setenv("PATH", bin.c_str(), 1);
  }
  void TearDown() override { setenv("PATH", oldPath.c_str(), 1); }

  void tool(const std::string& name, const std::string& body) {
    fs::path p = bin / name;
    std::ofstream(p) << "#!/bin/sh\nPATH=/usr/bin:/bin\nd=" << bin.string()
                     << "\necho \"$*\" >> $d/" << name << ".log\n"
                     << body;
    fs::permissions(p, fs::perms::owner_all);
  }
  std::string file(const std::string& name) { return readFile(bin / name).value_or(""); }

  test::TempHome home;
  fs::path bin;
  std::string oldPath;
};

const char* kPactl = R"SH(case "$1" in
  get-sink-volume) v=$(cat $d/vol); echo "Volume: front-left: 1 / $v% / 0 dB,   front-right: 1 / $v% / 0 dB";;
  set-sink-volume) [ -e $d/stuck ] || echo "${3%\%}" > $d/vol;;
  get-sink-mute) echo "Mute: $(cat $d/mute)";;
  set-sink-mute) if [ "$3" = 1 ]; then echo yes > $d/mute; else echo no > $d/mute; fi;;
  *) exit 1;;
esac
)SH";

TEST_F(SoundAndRadio, PactlSetsExactPercentAndReadsItBack) {
  tool("pactl", kPactl);
  std::ofstream(bin / "vol") << "100\n";
  std::ofstream(bin / "mute") << "yes\n";
  auto volume = makeLinuxVolume(makeLinuxSpawn());
  auto now = changeVolume(*volume, {VolumeChange::Set, 50});
  ASSERT_TRUE(now) << now.error();
  EXPECT_EQ(*now, 50);
  EXPECT_EQ(file("mute"), "no\n");
  EXPECT_NE(file("pactl.log").find("set-sink-volume @DEFAULT_SINK@ 50%\n"), std::string::npos);
  now = changeVolume(*volume, {VolumeChange::Up, 0});
  ASSERT_TRUE(now) << now.error();
  EXPECT_EQ(*now, 60);
  ASSERT_TRUE(changeMute(*volume, true));
  EXPECT_EQ(file("mute"), "yes\n");

  std::ofstream(bin / "stuck") << "";
  auto stuck = changeVolume(*volume, {VolumeChange::Set, 20});
  ASSERT_FALSE(stuck);
  EXPECT_EQ(stuck.error(), "the volume stayed at 60 % (asked 20 %)");
}

TEST_F(SoundAndRadio, MissingOrSilentToolsSaySo) {
  auto volume = makeLinuxVolume(makeLinuxSpawn());
  EXPECT_EQ(volume->level().error(), "no sound control: pactl or wpctl is not installed");
  auto wifi = makeNmcliWifi(makeLinuxSpawn());
  EXPECT_EQ(wifi->setRadio(false).error(), "no Wi-Fi control: nmcli is not installed");
  tool("pactl", "echo 'Connection failure: Connection refused' >&2; exit 1\n");
  EXPECT_EQ(volume->setLevel(10).error(), "the sound server does not answer");
  // A tool that exits 0 and changes nothing cannot make the command look done.
  tool("nmcli", "exit 0\n");
  auto st = switchWifi(*wifi, false);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(),
            "the Wi-Fi state could not be read back: NetworkManager gave no Wi-Fi state");
}

TEST_F(SoundAndRadio, NmcliRadioFollowsAndIsReadBack) {
  tool("nmcli", R"SH(if [ $# -eq 2 ]; then cat $d/radio; else
  if [ "$3" = on ]; then echo enabled > $d/radio; else echo disabled > $d/radio; fi; fi
)SH");
  std::ofstream(bin / "radio") << "enabled\n";
  auto wifi = makeNmcliWifi(makeLinuxSpawn());
  ASSERT_TRUE(switchWifi(*wifi, false));
  EXPECT_EQ(file("radio"), "disabled\n");
  ASSERT_TRUE(switchWifi(*wifi, true));
  EXPECT_EQ(file("nmcli.log"), "radio wifi off\nradio wifi\nradio wifi on\nradio wifi\n");
}

}  // namespace
}  // namespace tulvo::os
