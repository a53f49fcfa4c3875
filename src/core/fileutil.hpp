#pragma once
// Whole-file I/O for the stores. Data files are replaced atomically so a crash mid-save
// leaves either the old or the new content.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tulvo {

/// Reads a whole file. Errors name the path.
Result<std::string> readFile(const std::filesystem::path& path);

/// Writes `bytes` to path + ".tmp" (created with mode `mode`), syncs it to disk, then renames it over
/// `path`. Answers the first error; the target is untouched and no .tmp is left on failure. Thread-safe for
/// distinct paths; callers serialise writers of the same path.
Status atomicWriteFile(const std::filesystem::path& path, std::string_view bytes, int mode = 0644);

/// Moves a damaged data file aside to "<name>.corrupt" so the next save cannot destroy it. An
/// earlier damaged copy is never replaced: the next free "<name>.corrupt.N" is used instead.
/// Answers the name it was moved to, or empty when it could not be moved.
std::filesystem::path keepCorruptCopy(const std::filesystem::path& path);

/// Writes (creates or truncates) a file directly, for files where atomicity is not wanted.
Status writeFile(const std::filesystem::path& path, std::string_view bytes, int mode = 0644);

}  // namespace tulvo
