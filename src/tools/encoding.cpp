/*
 * Recognises keyword queries for number bases, digests, URL escapes and Base64, and answers them
 * as finished items. Each parser trims the query, checks its keyword and returns nullopt when the
 * form is not its own. The two decoders report bad input through a Result, and their parsers turn
 * that error text into the description of a failure item. UUID items are made without a query.
 */
#include "tools/encoding.hpp"

#include <cstdint>
#include <random>

#include "core/crypto.hpp"
#include "core/i18n.hpp"
#include "core/strutil.hpp"
#include "core/utf8.hpp"
#include "tools/textutils.hpp"

namespace tulvo {

namespace {

Item encItem(std::string name, std::string desc, std::string icon) {
  return makeItem(std::move(name), std::move(desc), std::move(icon), "calc");
}

// 99 is above any base used here, so the single test d >= base in parseInt64 rejects both foreign
// characters and digits too large for the base.
int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// Signed 64-bit reading in one base: an optional sign, then at least one digit, no prefix.
std::optional<int64_t> parseInt64(std::string_view s, int base) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // The negative range reaches one further than the positive one, so the allowed magnitude is 2^63
  // with a minus sign and 2^63 - 1 without.
  const uint64_t limit = neg ? (uint64_t(1) << 63) : (uint64_t(1) << 63) - 1;
  uint64_t v = 0;
  for (char c : s) {
    int d = digitValue(c);
    if (d >= base) return std::nullopt;
    // Checked before multiplying, so v cannot wrap. In base 10 without a minus sign, v =
    // 922337203685477580 accepts d = 7, which gives exactly 2^63 - 1, but with d = 8 the quotient
    // drops to 922337203685477579 and the number is refused.
    if (v > (limit - uint64_t(d)) / uint64_t(base)) return std::nullopt;
    v = v * uint64_t(base) + uint64_t(d);
  }
  // A magnitude of 2^63 does not fit in int64_t, so it maps straight to INT64_MIN instead of being
  // negated.
  if (neg) return v == (uint64_t(1) << 63) ? INT64_MIN : -static_cast<int64_t>(v);
  return static_cast<int64_t>(v);
}

std::string formatInBase(int64_t n, int base) {
  // Subtracting in unsigned arithmetic yields the magnitude even for INT64_MIN, where negating the
  // signed value would overflow.
  uint64_t mag = n < 0 ? uint64_t(0) - uint64_t(n) : uint64_t(n);
  std::string digits;
  // The body runs at least once so that 0 prints "0". Digits come out lowest first and the sign
  // goes last, then the whole is reversed: -10 in base 2 collects "0101-" and returns "-1010".
  do {
    digits += "0123456789ABCDEF"[mag % uint64_t(base)];
    mag /= uint64_t(base);
  } while (mag > 0);
  if (n < 0) digits += '-';
  return std::string(digits.rbegin(), digits.rend());
}

bool isHex(char c) { return hexDigitValue(c) >= 0; }

// Quotes a text the way the decoder reports it: printable text as is, escapes for the rest.
std::string quoteText(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    size_t at = i;
    char32_t c = utf8::decode(s, i);
    // U+FFFD can also be real text. It counts as such only when it took three bytes starting with
    // EF; otherwise it marks undecodable input, and the byte is shown as an escape.
    bool invalid = c == 0xFFFD && !(i - at == 3 && uint8_t(s[at]) == 0xEF);
    if (invalid) {
      out += strformat("\\x%02x", unsigned(uint8_t(s[at])));
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c == 0x7F) {
      out += strformat("\\x%02x", unsigned(c));
    } else {
      out.append(s.substr(at, i - at));
    }
  }
  return out + "\"";
}

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

Result<std::string> hexDigest(crypto::Hash md, std::string_view data) {
  auto raw = crypto::digest(md, data);
  if (!raw) return fail("digest unavailable");
  std::string hex;
  for (unsigned char c : *raw) hex += strformat("%02x", unsigned(c));
  return hex;
}

}  // namespace

std::optional<std::vector<Item>> parseBaseConvert(std::string_view query) {
  auto words = splitFields(trim(query));
  if (words.size() < 3 || toLowerAscii(words[1]) != "to") return std::nullopt;
  const std::string& first = words[0];
  std::string lower = toLowerAscii(first);
  std::optional<int64_t> n;
  // Prefixes are tested before bare digits, so "0b11" is binary 3 and not the hex number 0B11.
  if (startsWith(lower, "0x")) {
    n = parseInt64(std::string_view(first).substr(2), 16);
  } else if (startsWith(lower, "0b")) {
    n = parseInt64(std::string_view(first).substr(2), 2);
  } else if (startsWith(lower, "0o")) {
    n = parseInt64(std::string_view(first).substr(2), 8);
  } else {
    // Decimal goes first so that "10" means ten; hex is only the fallback for text that fails as
    // decimal.
    n = parseInt64(first, 10);
    if (!n) n = parseInt64(first, 16);  // "ff" reads as 255
  }
  if (!n) return std::nullopt;

  std::string target = toLowerAscii(words[2]);
  std::string out;
  if (target == "2" || target == "bin" || target == "binary") {
    out = "0b" + formatInBase(*n, 2);
  } else if (target == "8" || target == "oct" || target == "octal") {
    out = "0o" + formatInBase(*n, 8);
  } else if (target == "10" || target == "dec" || target == "decimal") {
    out = formatInBase(*n, 10);
  } else if (target == "16" || target == "hex") {
    out = "0x" + formatInBase(*n, 16);
  } else {
    return std::nullopt;
  }
  return std::vector<Item>{encItem(out, first + " \u2192 " + target, "\U0001F522")};
}

std::optional<std::vector<Item>> parseHash(std::string_view query) {
  std::string_view t = trim(query);
  size_t sp = t.find(' ');
  if (sp == std::string_view::npos) return std::nullopt;
  std::string algo = toLowerAscii(t.substr(0, sp));
  // Only the first space separates the keyword; further ones belong to the hashed text, so "md5
  // a" digests " a". Blanks at the end of the query are already trimmed away.
  std::string_view rest = t.substr(sp + 1);
  crypto::Hash md;
  if (algo == "md5") {
    md = crypto::Hash::Md5;
  } else if (algo == "sha1") {
    md = crypto::Hash::Sha1;
  } else if (algo == "sha256") {
    md = crypto::Hash::Sha256;
  } else if (algo == "sha512") {
    md = crypto::Hash::Sha512;
  } else {
    return std::nullopt;
  }
  auto hex = hexDigest(md, rest);
  if (!hex) return std::nullopt;
  return std::vector<Item>{
      encItem(*hex, toUpperAscii(algo) + " (\"" + std::string(rest) + "\")", "#\uFE0F\u20E3")};
}

std::string generateUUID() {
  unsigned char b[16];
  if (!crypto::randomBytes(b, sizeof b)) {
    // The system generator failed; the kernel's source is just as unpredictable.
    std::random_device rd;
    for (auto& x : b) x = static_cast<unsigned char>(rd());
  }
  // The high four bits of byte 6 carry the version and the top two bits of byte 8 the variant; the
  // rest stays random. A byte F7 becomes 47 here and B7 on the next line.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  std::string s;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
    s += strformat("%02x", unsigned(b[i]));
  }
  return s;
}

std::vector<Item> uuidItems() {
  std::vector<Item> items;
  for (int i = 0; i < 2; ++i) {
    std::string id = generateUUID();
    items.push_back(Item{id, i18n::tx(i18n::Text::uuidDesc), id, "\U0001F194", "calc", "", ""});
  }
  return items;
}

std::string urlQueryEncode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      // A literal "+" is not in this set and becomes "%2B", which keeps it distinct from the "+"
      // written for a space.
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += strformat("%%%02X", unsigned(c));
    }
  }
  return out;
}

Result<std::string> urlQueryDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%') {
      // The length test comes first so that a "%" near the end never reads past the input. In the
      // error, substr shortens itself, so a trailing "%4" is quoted as is.
      if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2]))
        return fail("invalid URL escape " + quoteText(s.substr(i, 3)));
      // "%41" gives 4 * 16 + 1 = 65, "A". The loop's own increment steps over the "%", the line
      // below over the two digits.
      out += static_cast<char>(digitValue(s[i + 1]) * 16 + digitValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

Result<std::string> base64StrictDecode(std::string_view s) {
  auto bad = [](size_t at) { return fail(strformat("illegal base64 data at input byte %zu", at)); };
  std::string out;
  out.reserve(s.size() / 4 * 3);
  size_t i = 0;
  while (i < s.size()) {
    // One quantum of up to four characters; "=" may end it after two or three.
    uint32_t val = 0;
    int have = 0;
    size_t start = i;
    while (have < 4) {
      // Input ending inside a quantum is reported at the quantum's first character, not at the
      // end: "TWF" fails at byte 0.
      if (i == s.size()) return bad(start);  // missing padding
      char c = s[i];
      int v = base64Value(c);
      if (v >= 0) {
        val = (val << 6) | uint32_t(v);
        ++have;
        ++i;
        continue;
      }
      if (c != '=' || have < 2) return bad(i);
      // Two characters need two "=". This branch checks for the second and steps over the first;
      // the shared increment below then passes the last one.
      if (have == 2) {
        if (i + 1 == s.size()) return bad(s.size());
        if (s[i + 1] != '=') return bad(i);
        ++i;
      }
      ++i;
      if (i < s.size()) return bad(i);  // nothing may follow the padding
      break;
    }
    // Left-aligns a short quantum to 24 bits so the same shifts extract its bytes. "TQ==" has T =
    // 19 and Q = 16, so val is 1232, shifted by 12 it is 0x4D0000, and the one byte written is
    // 0x4D, "M".
    val <<= 6 * (4 - have);
    out += static_cast<char>(val >> 16);
    if (have >= 3) out += static_cast<char>((val >> 8) & 0xFF);
    if (have == 4) out += static_cast<char>(val & 0xFF);
  }
  return out;
}

// Keywords match in lower case only. As the query is trimmed first, a keyword with no text loses
// its blank and gives nothing.
std::optional<std::vector<Item>> parseURLEncode(std::string_view query) {
  std::string_view t = trim(query);
  if (startsWith(t, "urlencode ")) {
    return std::vector<Item>{
        encItem(urlQueryEncode(t.substr(10)), i18n::tx(i18n::Text::urlEncoded), "\U0001F517")};
  }
  if (startsWith(t, "urldecode ")) {
    auto r = urlQueryDecode(t.substr(10));
    if (!r)
      return std::vector<Item>{
          encItem(i18n::tx(i18n::Text::invalidUrlEncoding), r.error(), "\u274C")};
    return std::vector<Item>{encItem(*r, i18n::tx(i18n::Text::urlDecoded), "\U0001F517")};
  }
  return std::nullopt;
}

std::optional<std::vector<Item>> parseBase64(std::string_view query) {
  std::string_view t = trim(query);
  // The spelled-out word, in any case: "base64 decode <text>", "base64 encode <text>",
  // "base64 <text>".
  if (toLowerAscii(t.substr(0, 7)) == "base64 ") {
    std::string_view rest = trim(t.substr(7));
    // The blank after the verb is part of the match, so "base64 decode" with no text after it
    // encodes the word "decode" itself.
    const std::string verb = toLowerAscii(rest.substr(0, 7));
    if (verb == "decode " || verb == "encode ") {
      std::string_view text = rest.substr(7);
      if (verb == "encode ")
        return std::vector<Item>{
            encItem(base64Encode(text), i18n::tx(i18n::Text::base64Encoded), "\U0001F4E6")};
      // The strict decoder rejects white space, so blanks around the data are removed first; text
      // to encode keeps its extra leading blanks.
      auto r = base64StrictDecode(trim(text));
      if (!r)
        return std::vector<Item>{encItem(i18n::tx(i18n::Text::invalidBase64), r.error(), "\u274C")};
      return std::vector<Item>{encItem(*r, i18n::tx(i18n::Text::base64Decoded), "\U0001F4E6")};
    }
    if (rest.empty()) return std::nullopt;
    return std::vector<Item>{
        encItem(base64Encode(rest), i18n::tx(i18n::Text::base64Encoded), "\U0001F4E6")};
  }
  for (std::string_view kw : {"b64e ", "b64 "}) {
    if (startsWith(t, kw))
      return std::vector<Item>{encItem(base64Encode(t.substr(kw.size())),
                                       i18n::tx(i18n::Text::base64Encoded), "\U0001F4E6")};
  }
  if (startsWith(t, "b64d ")) {
    auto r = base64StrictDecode(trim(t.substr(5)));
    if (!r)
      return std::vector<Item>{encItem(i18n::tx(i18n::Text::invalidBase64), r.error(), "\u274C")};
    return std::vector<Item>{encItem(*r, i18n::tx(i18n::Text::base64Decoded), "\U0001F4E6")};
  }
  return std::nullopt;
}

}  // namespace tulvo
