#pragma once
// Quick notes kept in memory and in notes.json (pretty-printed array in creation order).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/json.hpp"
#include "core/record.hpp"
#include "core/result.hpp"
#include "personal/record_io.hpp"

namespace tulvo::personal {

struct Note {
  std::string id;  // "note_" + Unix milliseconds at creation
  std::string content;
  int64_t createdAt = 0;  // Unix seconds
  int64_t updatedAt = 0;  // Unix seconds of creation or the last content change
  bool pinned = false;
  bool operator==(const Note&) const = default;
};
constexpr auto recordDef(const Note*) {
  return record<Note>("Note", field("id", &Note::id), field("content", &Note::content),
                      field("createdAt", &Note::createdAt), field("updatedAt", &Note::updatedAt),
                      field("pinned", &Note::pinned));
}
void to_json(json& j, const Note& n);
/// The notes of a parsed notes.json. Strict: any element of the wrong shape rejects the whole
/// file (nullopt), so a damaged file is kept aside rather than half read. Pure.
std::optional<std::vector<Note>> decodeNotes(const json& arr);

class NoteManager {
 public:
  /// Loads dataDir/notes.json. A file that is not an array of notes starts an empty list
  /// and is kept aside as notes.json.corrupt rather than overwritten.
  NoteManager(std::filesystem::path dataDir, const Clock& clock);

  /// Pinned first, then most recently changed first.
  std::vector<Note> getAll() const;
  /// Notes containing the query (full Unicode case-insensitive), in display order.
  std::vector<Note> search(const std::string& query) const;
  // A change whose save fails is undone and answers the save's error, so the list never holds
  // what the file does not.
  Result<Note> create(const std::string& content);
  Result<bool> update(const std::string& id, const std::string& content);
  Result<bool> remove(const std::string& id);
  Result<bool> togglePin(const std::string& id);
  /// The note with that ID (the oldest when IDs collide).
  std::optional<Note> find(const std::string& id) const;

  const std::filesystem::path& dataFile() const { return dataFile_; }

 private:
  void load();
  Status saveLocked();  // caller holds mu_ exclusively

  std::vector<Note> notes_;
  IdSequence ids_{"note_"};  // under mu_
  mutable std::shared_mutex mu_;
  std::filesystem::path dataFile_;
  const Clock& clock_;
};

}  // namespace tulvo::personal
