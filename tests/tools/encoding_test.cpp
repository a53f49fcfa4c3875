#include "tools/encoding.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tulvo {
namespace {

// The one item a tool answers, or a marker when it answers nothing.
Item only(const std::optional<std::vector<Item>>& r) {
  if (!r) return Item{"<none>"};
  EXPECT_EQ(r->size(), 1u);
  return r->empty() ? Item{"<empty>"} : r->front();
}

TEST(Encoding, BaseConversion) {
  const std::pair<const char*, const char*> cases[] = {
      {"255 to hex", "0xFF"},
      {"0xff to dec", "255"},
      {"ff to bin", "0b11111111"},
      {"0b1010 to 8", "0o12"},
      {"10 to 10", "10"},
      {"-255 to hex", "0x-FF"},
      {"0o777 TO Decimal", "511"},
      {"0XFF to binary", "0b11111111"},
      {"9223372036854775807 to hex", "0x7FFFFFFFFFFFFFFF"},
      {"-9223372036854775808 to oct", "0o-1000000000000000000000"},
      {"-8 to oct extra words", "0o-10"},
      {"+42 to hex", "0x2A"},
      {"0x-ff to dec", "-255"},
      {"255 to base64", "<none>"},
      {"hello to hex", "<none>"},
      {"2 to 3", "<none>"},
      {"9223372036854775808 to hex", "<none>"},  // too large in decimal and in hex
      {"0x to dec", "<none>"},
      {"0b102 to dec", "<none>"},
      {"255 hex", "<none>"},
      {"-0xff to dec", "<none>"},
  };
  for (const auto& [q, want] : cases) EXPECT_EQ(only(parseBaseConvert(q)).name, want) << q;
  EXPECT_EQ(only(parseBaseConvert("0xFF to HEX")),
            (Item{"0xFF", "0xFF \u2192 hex", "", "\U0001F522", "calc", "", ""}));
}

TEST(Encoding, Digests) {
  // Expected digests from md5sum / sha1sum / sha256sum / sha512sum.
  const std::pair<const char*, const char*> cases[] = {
      {"md5 abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"md5  abc", "12cfaf7fd98f33be8038b3d56c18f061"},
      {"SHA1 The quick brown fox", "c519c1a06cdbeb2bc499e22137fb48683858b345"},
      {"sha256 h\u00e9llo w\u00f6rld",
       "a1003f7d04a4115711d0b48a2eaf1359ce565d2d2a6fd65098dfcffadeeef59f"},
      {"sha512 a b  c",
       "e9228b7fadca41bbdc83c9f0de71d92b9a4af2757ef5f0018f176db290227c72e9d241c5a27c9cefb05e664fd85"
       "11f6f30e3601ca50868cc05e3473486bd0291"},
      {"md5", "<none>"},
      {"md5 ", "<none>"},
      {"sha3 abc", "<none>"},
      {"md5abc", "<none>"},
  };
  for (const auto& [q, want] : cases) EXPECT_EQ(only(parseHash(q)).name, want) << q;
  EXPECT_EQ(only(parseHash("Md5 abc")).desc, "MD5 (\"abc\")");
  EXPECT_EQ(only(parseHash("md5 abc")).icon, "#\uFE0F\u20E3");
}

TEST(Encoding, UuidsAreRandomVersion4) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string u = generateUUID();
    ASSERT_EQ(u.size(), 36u) << u;
    for (size_t p : {8u, 13u, 18u, 23u}) EXPECT_EQ(u[p], '-') << u;
    EXPECT_EQ(u[14], '4') << u;
    EXPECT_NE(std::string("89ab").find(u[19]), std::string::npos) << u;
    EXPECT_EQ(u.find_first_not_of("0123456789abcdef-"), std::string::npos) << u;
    seen.insert(u);
  }
  EXPECT_EQ(seen.size(), 50u);
  auto items = uuidItems();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_NE(items[0].name, items[1].name);
  EXPECT_EQ(items[0].path, items[0].name);
  EXPECT_EQ(items[0].desc, "UUID v4 (click to copy)");
}

TEST(Encoding, UrlEncoding) {
  const std::pair<const char*, const char*> cases[] = {
      {"urlencode a b&c", "a+b%26c"},
      {"urldecode a+b%26c", "a b&c"},
      // Expected values from python3 urllib.parse.quote_plus / unquote_plus.
      {"urlencode a b&c/d?e=f~g_h.i-j", "a+b%26c%2Fd%3Fe%3Df~g_h.i-j"},
      {"urlencode h\u00e9llo w\u00f6rld!*()", "h%C3%A9llo+w%C3%B6rld%21%2A%28%29"},
      {"urldecode %E2%9C%93+ok%2B", "\u2713 ok+"},
      {"urldecode %zz", "Invalid URL encoding"},
      {"URLENCODE x", "<none>"},
      {"urlencode", "<none>"},
  };
  for (const auto& [q, want] : cases) EXPECT_EQ(only(parseURLEncode(q)).name, want) << q;
  EXPECT_EQ(only(parseURLEncode("urlencode x")).desc, "URL Encoded");
  EXPECT_EQ(only(parseURLEncode("urldecode x")).desc, "URL Decoded");
  Item bad = only(parseURLEncode("urldecode ok%zz"));
  EXPECT_EQ(bad, (Item{"Invalid URL encoding", "invalid URL escape \"%zz\"", "", "\u274C", "calc",
                       "", ""}));
  const std::pair<const char*, const char*> errors[] = {
      {"abc%", "invalid URL escape \"%\""},       {"abc%4", "invalid URL escape \"%4\""},
      {"%4g%zz", "invalid URL escape \"%4g\""},   {"%\"x", "invalid URL escape \"%\\\"x\""},
      {"%\xff", "invalid URL escape \"%\\xff\""},
  };
  for (const auto& [in, want] : errors) EXPECT_EQ(urlQueryDecode(in).error(), want) << in;
}

TEST(Encoding, Base64) {
  const std::pair<const char*, const char*> cases[] = {
      {"b64 hello", "aGVsbG8="},
      {"b64e hello", "aGVsbG8="},
      {"b64d aGVsbG8=", "hello"},
      {"b64d aGVsbG8", "Invalid Base64"},
      {"b64e b64 x", "YjY0IHg="},
      // Expected values from base64(1).
      {"b64 Tulvo 2.0.1", "VHVsdm8gMi4wLjE="},
      {"b64d   VHVsdm8gMi4wLjE=", "Tulvo 2.0.1"},
      {"b64d YWJjZA==", "abcd"},
      {"b64d YWJj", "abc"},
      {"B64 hello", "<none>"},
      {"b64x hello", "<none>"},
      {"base64 hello", "aGVsbG8="},
      {"Base64 encode hello", "aGVsbG8="},
      {"base64 decode aGVsbG8=", "hello"},
      {"BASE64 DECODE   aGVsbG8=", "hello"},
      {"base64 decode aGVsbG8", "Invalid Base64"},
      {"base64 decoder", "ZGVjb2Rlcg=="},
  };
  for (const auto& [q, want] : cases) EXPECT_EQ(only(parseBase64(q)).name, want) << q;
  EXPECT_EQ(only(parseBase64("b64d aGVsbG8")),
            (Item{"Invalid Base64", "illegal base64 data at input byte 4", "", "\u274C", "calc", "",
                  ""}));
  EXPECT_EQ(only(parseBase64("b64 x")).desc, "Base64 Encoded");
  EXPECT_EQ(only(parseBase64("b64d eA==")).desc, "Base64 Decoded");
  EXPECT_EQ(*base64StrictDecode("aMOpbGxvAHg="), std::string("h\xc3\xa9llo\0x", 8));
  EXPECT_EQ(*base64StrictDecode("//4="), "\xff\xfe");

  // Position of the first offending byte.
  const std::pair<const char*, int> errors[] = {
      {"YQ=", 3},   {"YQ=x", 2}, {"YQ===", 4},      {"Y===", 1}, {"a b=", 1},
      {"YWJj!", 4}, {"YW=j", 2}, {"YWJj\nYQ==", 4}, {"YW-_", 2}, {"=", 0},
  };
  for (const auto& [in, at] : errors)
    EXPECT_EQ(base64StrictDecode(in).error(),
              "illegal base64 data at input byte " + std::to_string(at))
        << in;
}

}  // namespace
}  // namespace tulvo
