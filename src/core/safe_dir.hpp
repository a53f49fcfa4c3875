#pragma once
// Work inside a folder of ours that an outside hand cannot redirect. The folder is opened once;
// every step below it is taken relative to what was opened, never follows a link (symbolic link,
// junction, reparse point) and never crosses onto another device or volume. A link met on the
// way is refused, or removed itself when removing is the job; its target is never touched.
//
// Threads: any thread; nothing is shared between calls.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tulvo::safedir {

/// The parts of a relative path ("a/b.txt"; "\\" also separates on Windows), empty and "."
/// parts dropped; nullopt for an absolute path, "..", a NUL or a drive/stream colon, or nothing.
std::optional<std::vector<std::string>> relativeParts(std::string_view rel);

/// Removes every entry inside `folder` (not the folder itself), whole trees included. A link is
/// removed, never its target; a folder on another device, a socket, pipe or device node, and a
/// file `inUse` holds are left. Answers how many entries directly inside were removed; an error
/// only when `folder` cannot be opened or listed.
Result<int> clearFolder(const std::filesystem::path& folder,
                        const std::function<bool(const std::filesystem::path&)>& inUse);

/// The content of the regular file `rel` below `base`; an error for a link anywhere below
/// `base`, a folder, a special file, another device, or a file over `maxBytes`.
Result<std::string> readBelow(const std::filesystem::path& base, std::string_view rel,
                              size_t maxBytes);

/// Replaces the file `rel` below `base` with `bytes` (mode `mode`): written to a new file beside
/// it, created exclusively, then renamed over it, so a link at that name is replaced rather than
/// written through. The folders on the way must exist and none may be a link.
Status writeBelow(const std::filesystem::path& base, std::string_view rel, std::string_view bytes,
                  int mode = 0644);

/// Creates the folder `name` directly in `base` unless it exists; a link of that name is refused.
Status makeFolderIn(const std::filesystem::path& base, std::string_view name);

}  // namespace tulvo::safedir
