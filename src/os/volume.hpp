#pragma once
// The output volume and mute of the default playback device, in whole percent as the system's
// own volume slider shows it.
//
// Threads: any thread; every call finds the default device again (the user may have switched
// it), so calls may block briefly on the sound service.
// Absent: without a sound service or an output device each call answers an error saying which
// ("no audio output device", "no sound control: pactl or wpctl is not installed"). A null
// capability makes the volume commands answer "volume control is not available".
#include <optional>
#include <string_view>

#include "core/result.hpp"

namespace tulvo::os {

class Volume {
 public:
  virtual ~Volume() = default;
  /// The current level, 0..100.
  virtual Result<int> level() = 0;
  /// Sets the level, 0..100. The mute state is left as it is.
  virtual Status setLevel(int percent) = 0;
  virtual Result<bool> muted() = 0;
  virtual Status setMuted(bool on) = 0;
};

/// What a volume command asks for: an exact level, or a step up or down from the current one.
struct VolumeChange {
  enum Kind { Set, Up, Down };
  Kind kind = Set;
  int percent = 0;  // the level, for Set
  bool operator==(const VolumeChange&) const = default;
};

/// Percentage points of one "volume up" / "volume down".
inline constexpr int kVolumeStep = 10;

/// The text after "vol:": "up", "down" (any case, blanks around), else the first decimal integer
/// in it (a "-" right before counts), which must lie in 0..100. Nothing else is a change.
std::optional<VolumeChange> parseVolumeChange(std::string_view text);

/// Applies the change (a step is clamped to 0..100), unmutes when the new level is above 0, and
/// reads the device back: answers the level it reports, or an error when the level or the mute
/// state is not what was asked ("the volume stayed at 100 % (asked 50 %)").
Result<int> changeVolume(Volume& volume, VolumeChange change);

/// Sets the mute state and reads it back; an error when the device did not follow.
Status changeMute(Volume& volume, bool on);

}  // namespace tulvo::os
