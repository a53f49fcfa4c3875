#include "os/volume.hpp"

#include <algorithm>

#include "core/strutil.hpp"

namespace tulvo::os {

std::optional<VolumeChange> parseVolumeChange(std::string_view text) {
  std::string word = toLowerAscii(trim(text));
  if (word == "up") return VolumeChange{VolumeChange::Up, 0};
  if (word == "down") return VolumeChange{VolumeChange::Down, 0};
  auto n = findIntegerClamped(text, true);
  if (!n || *n < 0 || *n > 100) return std::nullopt;
  return VolumeChange{VolumeChange::Set, int(*n)};
}

Result<int> changeVolume(Volume& volume, VolumeChange change) {
  int target = change.percent;
  if (change.kind != VolumeChange::Set) {
    auto now = volume.level();
    if (!now) return fail(now.error());
    int step = change.kind == VolumeChange::Up ? kVolumeStep : -kVolumeStep;
    target = std::clamp(*now + step, 0, 100);
  }
  if (auto s = volume.setLevel(target); !s) return fail(s.error());
  // A level the user asks for is one to hear, as the volume keys unmute too.
  if (target > 0)
    if (auto m = changeMute(volume, false); !m) return fail(m.error());
  auto after = volume.level();
  if (!after) return fail("the volume could not be read back: " + after.error());
  if (*after != target)
    return fail(strformat("the volume stayed at %d %% (asked %d %%)", *after, target));
  return *after;
}

Status changeMute(Volume& volume, bool on) {
  if (auto s = volume.setMuted(on); !s) return s;
  auto now = volume.muted();
  if (!now) return fail("the mute state could not be read back: " + now.error());
  if (*now != on) return fail(on ? "the sound is still on" : "the sound is still muted");
  return ok();
}

}  // namespace tulvo::os
