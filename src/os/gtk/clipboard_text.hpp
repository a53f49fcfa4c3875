#pragma once
// Conversions between the desktop clipboard's data and what the history reads.
#include <cstddef>
#include <string>
#include <vector>

namespace tulvo::os {

/// UTF-8 text up to its first NUL and at most `maxUnits` UTF-16 code units (a character is
/// never split).
std::string clipText(const char* s, size_t maxUnits = 1'048'576);

/// The local paths of the file:// URIs of a text/uri-list (or, with `gnome`, of an
/// x-special/gnome-copied-files text, whose first line is "copy" or "cut"). Comment lines,
/// other schemes and empty lines are left out.
std::vector<std::string> pathsFromUris(const std::string& text, bool gnome);

}  // namespace tulvo::os
