#include "os/linux/proc_text.hpp"

#include <gtest/gtest.h>

#include "os/dns_message.hpp"

namespace tulvo::os {
namespace {

using namespace linuxtext;

// Captured from a machine with sshd listening on 22, a browser connection and a loopback pair.
constexpr const char* kProcNetTcp =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
    "inode\n"
    "   0: 00000000:0016 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 "
    "20417 1 0000000000000000 100 0 0 10 0\n"
    "   1: 0100007F:1F90 0100007F:C350 01 00000000:00000000 00:00000000 00000000  1000        0 "
    "88123 1 0000000000000000 20 4 30 10 -1\n"
    "   2: 0F02000A:D2F4 22D8B85D:01BB 01 00000000:00000000 02:0000B5A2 00000000  1000        0 "
    "91011 2 0000000000000000 23 4 28 10 -1\n"
    "   3: garbage line\n";
constexpr const char* kProcNetTcp6 =
    "  sl  local_address                         remote_address                        st tx_queue "
    "rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 00000000000000000000000000000000:0016 00000000000000000000000000000000:0000 0A "
    "00000000:00000000 00:00000000 00000000     0        0 20419 1 0000000000000000 100 0 0 10 0\n"
    "   1: 0000000000000000FFFF00000100007F:1F90 0000000000000000FFFF00000100007F:C351 01 "
    "00000000:00000000 00:00000000 00000000  1000        0 88200 1 0000000000000000 20 4 30 10 -1\n"
    "   2: B80D0120000000000000000001000000:0050 00000000000000000000000000000000:0000 0A "
    "00000000:00000000 00:00000000 00000000  1000        0 777 1 0000000000000000 20 4 30 10 -1\n";

TEST(ProcText, ProcNetTcpRowsWithAddressesPortsStatesAndInodes) {
  auto rows = parseProcNetTcp(kProcNetTcp, false);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].entry.localAddress, "0.0.0.0");
  EXPECT_EQ(rows[0].entry.localPort, 22);
  EXPECT_EQ(rows[0].entry.state, TcpState::kListen);
  EXPECT_EQ(rows[0].inode, 20417u);
  EXPECT_EQ(rows[1].entry.localAddress, "127.0.0.1");
  EXPECT_EQ(rows[1].entry.localPort, 8080);
  EXPECT_EQ(rows[1].entry.remotePort, 50000);
  EXPECT_EQ(rows[1].entry.state, TcpState::kEstablished);
  EXPECT_EQ(rows[2].entry.localAddress, "10.0.2.15");
  EXPECT_EQ(rows[2].entry.remoteAddress, "93.184.216.34");
  EXPECT_EQ(rows[2].entry.remotePort, 443);

  auto six = parseProcNetTcp(kProcNetTcp6, true);
  ASSERT_EQ(six.size(), 3u);
  EXPECT_EQ(six[0].entry.localAddress, "::");
  EXPECT_EQ(six[1].entry.localAddress, "::ffff:127.0.0.1");
  EXPECT_EQ(six[2].entry.localAddress, "2001:db8::1");
  EXPECT_EQ(six[2].entry.localPort, 80);
}

TEST(ProcText, MeminfoLoadIsTheUsedShare) {
  auto m =
      parseMeminfo("MemTotal:       16000000 kB\nMemFree:  100 kB\nMemAvailable:    4000000 kB\n");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->total, 16000000ull * 1024);
  EXPECT_EQ(m->available, 4000000ull * 1024);
  EXPECT_EQ(m->loadPercent, 75);
  EXPECT_FALSE(parseMeminfo("MemTotal: 10 kB\n"));
}

TEST(ProcText, LinkSpeeds) {
  const std::pair<const char*, const char*> cases[] = {{"1000\n", "1 Gbps"},
                                                       {"2500", "2.5 Gbps"},
                                                       {"100", "100 Mbps"},
                                                       {"-1", "Unknown"},
                                                       {"", "Unknown"}};
  for (auto [in, want] : cases) EXPECT_EQ(linkSpeedText(in), want) << in;
}

TEST(ProcText, SystemctlUnitsWithStatusFromTheSubState) {
  auto rows = parseSystemctlUnits(
      "cron.service                 loaded active   running Regular background program processing "
      "daemon\n"
      "● ntp.service                loaded failed   failed  Network Time Service\n"
      "ssh.service                  loaded inactive dead    OpenBSD Secure Shell server\n"
      "dev-sda1.device              loaded active   plugged Disk\n");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].name, "cron.service");
  EXPECT_EQ(rows[0].displayName, "Regular background program processing daemon");
  EXPECT_EQ(rows[0].status, "Running");
  EXPECT_EQ(rows[1].name, "ntp.service");
  EXPECT_EQ(rows[1].status, "Failed");
  EXPECT_EQ(rows[2].status, "Dead");
}

TEST(ProcText, DdcutilDetectAndBrightnessReply) {
  auto d = parseDdcutilDetect(
      "Display 1\n   I2C bus:  /dev/i2c-4\n   Monitor:  DEL:DELL U2415:7MT0186\n\n"
      "Invalid display\n   I2C bus:  /dev/i2c-5\n\nDisplay 2\n   I2C bus:  /dev/i2c-6\n   Monitor: "
      " GSM:LG HDR 4K:\n");
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].number, 1);
  EXPECT_EQ(d[0].model, "DELL U2415");
  EXPECT_EQ(d[1].number, 2);
  EXPECT_EQ(d[1].model, "LG HDR 4K");
  auto v = parseDdcutilVcp("VCP 10 C 70 100\n");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->current, 70);
  EXPECT_EQ(v->max, 100);
  EXPECT_FALSE(parseDdcutilVcp("VCP 10 ERR\n"));
  EXPECT_FALSE(parseDdcutilVcp("Display not found\n"));
}

TEST(ProcText, SoundServerReplies) {
  EXPECT_EQ(parsePactlVolume("Volume: front-left: 32768 /  50% / -18.06 dB,   front-right: 32768 / "
                             " 50% / -18.06 dB\n        balance 0.00\n"),
            50);
  EXPECT_EQ(parsePactlVolume("Volume: mono: 65536 / 100% / 0.00 dB\n"), 100);
  EXPECT_FALSE(parsePactlVolume("Connection failure: Connection refused\n"));
  EXPECT_EQ(parsePactlMute("Mute: yes\n"), true);
  EXPECT_EQ(parsePactlMute("Mute: no\n"), false);
  EXPECT_FALSE(parsePactlMute("Mute: maybe\n"));
  auto w = parseWpctlVolume("Volume: 0.35 [MUTED]\n");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->percent, 35);
  EXPECT_TRUE(w->muted);
  w = parseWpctlVolume("Volume: 1.00\n");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->percent, 100);
  EXPECT_FALSE(w->muted);
  EXPECT_FALSE(parseWpctlVolume("Volume: loud\n"));
  EXPECT_FALSE(parseWpctlVolume(""));
}

TEST(ProcText, OsReleasePrettyName) {
  EXPECT_EQ(
      osReleasePrettyName("NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
      "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(osReleasePrettyName("NAME=x\n"), "");
}

// A reply for example.com MX (two exchangers, the second name compressed against the first)
// followed by an unrelated A record in the answer section.
std::string mxReply() {
  std::string m("\x12\x34\x81\x80\x00\x01\x00\x03\x00\x00\x00\x00", 12);
  m += std::string(
           "\x07"
           "example"
           "\x03"
           "com"
           "\x00",
           13) +
       std::string("\x00\x0f\x00\x01", 4);
  auto rr = [&](uint16_t type, std::string rdata) {
    m += std::string("\xc0\x0c", 2);
    m += char(type >> 8), m += char(type & 0xff);
    m += std::string("\x00\x01\x00\x00\x0e\x10", 6);
    m += char(rdata.size() >> 8), m += char(rdata.size() & 0xff);
    m += rdata;
  };
  rr(15, std::string("\x00\x0a\x04mail\xc0\x0c", 9));  // 10 mail.example.com.
  rr(15, std::string("\x00\x14\x03mx2\xc0\x0c", 8));   // 20 mx2.example.com.
  rr(1, std::string("\x5d\xb8\xd8\x22", 4));
  return m;
}

TEST(DnsMessage, MxAnswersWithCompressedNames) {
  auto a = parseDnsAnswers(mxReply(), DnsType::kMX);
  ASSERT_TRUE(a) << a.error();
  ASSERT_EQ(a->size(), 2u);
  EXPECT_EQ((*a)[0].text, "mail.example.com.");
  EXPECT_EQ((*a)[0].preference, 10);
  EXPECT_EQ((*a)[1].text, "mx2.example.com.");
  auto onlyA = parseDnsAnswers(mxReply(), DnsType::kA);
  ASSERT_TRUE(onlyA);
  ASSERT_EQ(onlyA->size(), 1u);
  EXPECT_EQ((*onlyA)[0].text, "93.184.216.34");
}

TEST(DnsMessage, TxtJoinsItsStringsAndBadMessagesFail) {
  std::string m("\x00\x01\x81\x80\x00\x00\x00\x01\x00\x00\x00\x00", 12);
  m += std::string(
           "\x01"
           "a"
           "\x00",
           3) +
       std::string("\x00\x10\x00\x01\x00\x00\x00\x3c\x00\x08", 10);
  m += std::string(
      "\x03"
      "v=s"
      "\x03"
      "pf1",
      8);
  auto t = parseDnsAnswers(m, DnsType::kTXT);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->size(), 1u);
  EXPECT_EQ((*t)[0].text, "v=spf1");
  EXPECT_FALSE(parseDnsAnswers(m.substr(0, m.size() - 3), DnsType::kTXT));  // cut short
  std::string loop = mxReply();
  // Header 12, question 17, record head 12, preference 2: "mail" starts at 43, its pointer at 48.
  loop[48] = '\xc0';  // the first exchanger's name now points back at itself
  loop[49] = char(43);
  EXPECT_FALSE(parseDnsAnswers(loop, DnsType::kMX));
  EXPECT_FALSE(parseDnsAnswers("abc", DnsType::kA));
}

}  // namespace
}  // namespace tulvo::os
