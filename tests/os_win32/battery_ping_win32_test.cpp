// The battery reading and ICMP echo of the Windows layer.
// clang-format off: Windows headers must come in this order.
#include <gtest/gtest.h>
#include <windows.h>
// clang-format on

#include "os/win32/win32_os.hpp"

namespace tulvo::os {
namespace {

using namespace std::chrono_literals;

TEST(Win32Battery, ReadingOfThePowerStatus) {
  using C = BatteryCharge;
  struct Case {
    uint8_t line, flag, percent;
    std::optional<BatteryReading> want;
  } cases[] = {
      {1, 128, 255, std::nullopt},                               // no system battery
      {0, 0, 87, BatteryReading{87, C::kDischarging, false}},    // high, on battery
      {1, 8 | 1, 64, BatteryReading{64, C::kCharging, true}},    // charging
      {1, 0, 100, BatteryReading{100, C::kFull, true}},          // full on mains
      {1, 2, 15, BatteryReading{15, C::kNotCharging, true}},     // low, held
      {255, 255, 255, std::nullopt},                             // nothing known
      {1, 255, 255, BatteryReading{-1, C::kUnknown, true}},      // only the line is known
  };
  for (const auto& c : cases)
    EXPECT_EQ(readingOf(c.line, c.flag, c.percent), c.want)
        << int(c.line) << " " << int(c.flag) << " " << int(c.percent);
  // The system answers: a battery or none, never an error.
  auto r = makeWin32Battery()->read();
  EXPECT_TRUE(r) << (r ? "" : r.error());
}

TEST(Win32Pinger, EchoesLoopback) {
  auto p = makeIcmpPinger();
  auto r = p->echo("127.0.0.1", 3s);
  EXPECT_EQ(r.kind, EchoResult::Kind::kReply) << r.detail;
  EXPECT_EQ(p->echo("::1", 1s).kind, EchoResult::Kind::kUnavailable);
  EXPECT_EQ(p->echo("localhost", 1s).kind, EchoResult::Kind::kUnavailable);
}

}  // namespace
}  // namespace tulvo::os
