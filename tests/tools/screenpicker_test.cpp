#include "tools/screenpicker.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "os/fake/fake_screen.hpp"

namespace tulvo {
namespace {

using namespace std::chrono_literals;
using os::PickInput;
using os::ScreenPoint;
using os::ScreenRgb;

// Drives one pick against the fake screen; waits and sleeps move the fake clock only.
struct Picker {
  FakeClock clock;
  os::fake::FakeScreen screen{true};
  std::vector<std::string> window;  // "hide", "show", "show with grab held"
  std::vector<std::string> sleeps;

  Picker() {
    screen.onWait = [this](std::chrono::milliseconds d) { clock.advance(d); };
  }
  Result<std::string> run() {
    ScreenPickerHooks h;
    h.hideWindow = [this] { window.push_back("hide"); };
    h.showWindow = [this] {
      window.push_back(screen.grabbed() || screen.openSessions() ? "show with grab held" : "show");
    };
    h.sleep = [this](std::chrono::milliseconds d) {
      sleeps.push_back(std::to_string(d.count()));
      clock.advance(d);
    };
    return pickScreenColor(screen, clock, h);
  }
};

TEST(ScreenPicker, FormatsTheColourCode) {
  struct Case {
    ScreenRgb c;
    const char* want;
  };
  for (const Case& t : {Case{{0, 0, 0}, "#000000"}, Case{{255, 170, 0}, "#FFAA00"},
                        Case{{1, 2, 171}, "#0102AB"}, Case{{255, 255, 255}, "#FFFFFF"}})
    EXPECT_EQ(formatPickedColor(t.c), t.want);
}

TEST(ScreenPicker, ClickAnswersThePixelUnderThePointer) {
  Picker p;
  p.screen.setPixel({640, 360}, {250, 128, 114});
  p.screen.queueInput({});
  p.screen.queueInput({PickInput::kClick, {640, 360}});
  auto r = p.run();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "#FA8072");
  EXPECT_EQ(p.window, (std::vector<std::string>{"hide", "show"}));
  EXPECT_EQ(p.sleeps, std::vector<std::string>{"200"});
  EXPECT_EQ(p.screen.calls(), (std::vector<std::string>{"open", "button", "grab", "wait 30",
                                                        "wait 30", "pixel 640,360", "close"}));
}

TEST(ScreenPicker, WaitsForTheStartingClickToEndBeforeGrabbing) {
  Picker p;
  p.screen.holdButton(3);
  p.screen.queueInput({PickInput::kClick, {1, 2}});
  ASSERT_TRUE(p.run());
  EXPECT_EQ(p.sleeps, (std::vector<std::string>{"200", "50", "50", "50"}));
  auto calls = p.screen.calls();
  ASSERT_GE(calls.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 6),
            (std::vector<std::string>{"open", "button", "button", "button", "button", "grab"}));
}

// Every way a pick ends without a colour: the text answered, the grab released before the
// launcher shows again, and no pixel read.
TEST(ScreenPicker, FailuresShowTheWindowAgainAfterReleasing) {
  struct Case {
    const char* name;
    std::function<void(os::fake::FakeScreen&)> setup;
    const char* error;
    std::vector<std::string> window;
  };
  const Case cases[] = {
      {"escape",
       [](auto& s) { s.queueInput({PickInput::kEscape, {}}); },
       "cancelled",
       {"hide", "show"}},
      {"escape after waiting",
       [](auto& s) {
         s.queueInput({});
         s.queueInput({});
         s.queueInput({PickInput::kEscape, {}});
       },
       "cancelled",
       {"hide", "show"}},
      {"no click", [](auto&) {}, "timeout", {"hide", "show"}},
      {"button never released",
       [](auto& s) { s.holdButton(1'000'000); },
       "timeout",
       {"hide", "show"}},
      {"grab refused",
       [](auto& s) { s.setGrabFailure("another program holds the mouse"); },
       "another program holds the mouse",
       {"hide", "show"}},
      {"no display",
       [](auto& s) { s.setOpenFailure("screen colour picking needs a display"); },
       "screen colour picking needs a display",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picker p;
    c.setup(p.screen);
    auto start = p.clock.monotonic();
    auto r = p.run();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
    EXPECT_EQ(p.window, c.window);
    EXPECT_EQ(p.screen.openSessions(), 0);
    for (const auto& call : p.screen.calls()) EXPECT_NE(call.rfind("pixel", 0), 0u) << call;
    if (std::string(c.error) == "timeout") {
      EXPECT_GE(p.clock.monotonic() - start, 30s);
      EXPECT_LT(p.clock.monotonic() - start, 30s + 200ms + 50ms);
    }
  }
}

TEST(ScreenPicker, SecondPickWhileOneWaitsIsRefused) {
  Picker p;
  std::optional<Result<std::string>> second;
  p.screen.onWait = [&](std::chrono::milliseconds) {
    if (!second) second = p.run();
    p.screen.queueInput({PickInput::kClick, {0, 0}});
  };
  ASSERT_TRUE(p.run());
  ASSERT_TRUE(second);
  ASSERT_FALSE(*second);
  EXPECT_EQ(second->error(), "a colour pick is already running");
  EXPECT_EQ(p.window, (std::vector<std::string>{"hide", "show"}));
  EXPECT_TRUE(p.run()) << "the next pick after the first ends";
}

TEST(ScreenPicker, UnreadablePixelAnswersTheScreenError) {
  Picker p;
  p.screen.setPixelFailure("cannot read the screen");
  p.screen.queueInput({PickInput::kClick, {5, 5}});
  auto r = p.run();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "failed to get screen DC");
  EXPECT_EQ(p.window, (std::vector<std::string>{"hide", "show"}));
  EXPECT_EQ(p.screen.openSessions(), 0);
}

}  // namespace
}  // namespace tulvo
