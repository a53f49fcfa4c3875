/*
 * Lower-cases pure ASCII directly and sends other text through ICU; when ICU fails, only the ASCII
 * letters are lowered and no error is reported.
 */
#include "personal/text_lower.hpp"

#include <unicode/ucasemap.h>

#include "core/utf8.hpp"
#include "core/strutil.hpp"

namespace tulvo::personal {

std::string lowerText(std::string_view s) {
  std::string in = utf8::sanitize(s);
  bool ascii = true;
  for (unsigned char c : in) ascii = ascii && c < 0x80;
  if (ascii) return toLowerAscii(in);
  UErrorCode err = U_ZERO_ERROR;
  UCaseMap* map = ucasemap_open("", 0, &err);
  if (U_FAILURE(err)) return toLowerAscii(in);
  // Lower-casing can lengthen text: U+0130 grows from two bytes to three. If the spare 16 bytes
  // run out, ICU still returns the needed length, which sizes the second try.
  std::string out(in.size() + 16, '\0');
  err = U_ZERO_ERROR;
  int32_t n = ucasemap_utf8ToLower(map, out.data(), int32_t(out.size()), in.data(), int32_t(in.size()), &err);
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(size_t(n), '\0');
    err = U_ZERO_ERROR;
    n = ucasemap_utf8ToLower(map, out.data(), int32_t(out.size()), in.data(), int32_t(in.size()), &err);
  }
  ucasemap_close(map);
  if (U_FAILURE(err)) return toLowerAscii(in);
  out.resize(size_t(n));
  return out;
}

}  // namespace tulvo::personal
