#pragma once
// Encoding tools that answer keyword queries inline: number bases, message digests, UUIDs,
// URL and Base64 encoding. Each answers finished items (category "calc", empty path) or nothing.
// Pure apart from the secure random source; safe on any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/item.hpp"
#include "core/result.hpp"

namespace tulvo {

/// "<number> to <bin|oct|dec|hex|2|8|10|16>": one item, or nothing.
std::optional<std::vector<Item>> parseBaseConvert(std::string_view query);

/// "md5|sha1|sha256|sha512 <text>": one item with the lower-case hex digest, or nothing.
std::optional<std::vector<Item>> parseHash(std::string_view query);

/// A random version-4 UUID in lower-case 8-4-4-4-12 form, from the secure random source.
std::string generateUUID();
/// The dispatcher's two identifier items ("UUID v4 (click to copy)").
std::vector<Item> uuidItems();

/// "urlencode <text>" / "urldecode <text>": one item (a failure item on a bad escape), or
/// nothing for any other query.
std::optional<std::vector<Item>> parseURLEncode(std::string_view query);

/// "b64 <text>", "b64e <text>", "b64d <base64>": one item (a failure item on bad input), or
/// nothing for any other query.
std::optional<std::vector<Item>> parseBase64(std::string_view query);

/// Query-component encoding: unreserved bytes stay, a space becomes "+", the rest "%XX".
std::string urlQueryEncode(std::string_view s);
/// The inverse; fails with `invalid URL escape "%zz"` on a bad escape.
Result<std::string> urlQueryDecode(std::string_view s);
/// Strict standard Base64 (padding required, no white space); fails with
/// "illegal base64 data at input byte N".
Result<std::string> base64StrictDecode(std::string_view s);

}  // namespace tulvo
