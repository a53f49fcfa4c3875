#include "personal/notes.hpp"

#include <algorithm>
#include <mutex>
#include <system_error>

#include "core/fileutil.hpp"
#include "core/strutil.hpp"
#include "core/textcase.hpp"
#include "personal/list_store.hpp"

namespace tulvo::personal {

namespace fs = std::filesystem;

void to_json(json& j, const Note& n) { j = recordToJson(n); }

namespace {

RecordFate decodeNote(const json& e, Note& n) {
  bool bad = false;
  readString(e, "id", n.id, bad);
  readString(e, "content", n.content, bad);
  readInt64(e, "createdAt", n.createdAt, bad);
  readInt64(e, "updatedAt", n.updatedAt, bad);
  readBool(e, "pinned", n.pinned, bad);
  return bad ? RecordFate::kDamaged : RecordFate::kKeep;
}

}  // namespace

std::optional<std::vector<Note>> decodeNotes(const json& arr) {
  auto list = decodeList<Note>(arr, decodeNote);
  if (!list.isArray || list.damaged) return std::nullopt;
  return std::move(list.records);
}

namespace {

void sortForDisplay(std::vector<Note>& v) {
  std::sort(v.begin(), v.end(), [](const Note& a, const Note& b) {
    if (a.pinned != b.pinned) return a.pinned;
    return a.updatedAt > b.updatedAt;
  });
}

}  // namespace

NoteManager::NoteManager(fs::path dataDir, const Clock& clock)
    : dataFile_(dataDir / "notes.json"), clock_(clock) {
  load();
}

void NoteManager::load() {
  auto notes = loadListFile<Note>(dataFile_, OnDamagedRecord::kRejectFile, decodeNote).records;
  ids_.adopt(notes, &Note::id, clock_.unixMillis());
  notes_ = std::move(notes);
}

Status NoteManager::saveLocked() {
  json arr = json::array();
  for (const auto& n : notes_) arr.push_back(n);
  return writeStoreJson(dataFile_, arr, 2);
}

std::vector<Note> NoteManager::getAll() const {
  std::shared_lock lk(mu_);
  std::vector<Note> out = notes_;
  lk.unlock();
  sortForDisplay(out);
  return out;
}

std::vector<Note> NoteManager::search(const std::string& query) const {
  std::string q = lowerReplacingInvalid(query);
  std::vector<Note> out;
  {
    std::shared_lock lk(mu_);
    for (const auto& n : notes_) {
      if (q.empty() || lowerReplacingInvalid(n.content).find(q) != std::string::npos)
        out.push_back(n);
    }
  }
  sortForDisplay(out);
  return out;
}

Result<Note> NoteManager::create(const std::string& content) {
  Note n;
  n.content = content;
  n.createdAt = n.updatedAt = clock_.unixSeconds();
  std::unique_lock lk(mu_);
  n.id = ids_.next(clock_.unixMillis());
  notes_.push_back(n);
  if (auto st = saveLocked(); !st) {
    notes_.pop_back();
    return fail(st.error());
  }
  return n;
}

Result<bool> NoteManager::update(const std::string& id, const std::string& content) {
  std::unique_lock lk(mu_);
  for (auto& n : notes_) {
    if (n.id != id) continue;
    Note before = n;
    n.content = content;
    n.updatedAt = clock_.unixSeconds();
    if (auto st = saveLocked(); !st) {
      n = std::move(before);
      return fail(st.error());
    }
    return true;
  }
  return false;
}

Result<bool> NoteManager::remove(const std::string& id) {
  std::unique_lock lk(mu_);
  auto it = std::find_if(notes_.begin(), notes_.end(), [&](const Note& n) { return n.id == id; });
  if (it == notes_.end()) return false;
  size_t at = size_t(it - notes_.begin());
  Note removed = std::move(*it);
  notes_.erase(it);
  if (auto st = saveLocked(); !st) {
    notes_.insert(notes_.begin() + ptrdiff_t(at), std::move(removed));
    return fail(st.error());
  }
  return true;
}

Result<bool> NoteManager::togglePin(const std::string& id) {
  std::unique_lock lk(mu_);
  for (auto& n : notes_) {
    if (n.id != id) continue;
    n.pinned = !n.pinned;
    if (auto st = saveLocked(); !st) {
      n.pinned = !n.pinned;
      return fail(st.error());
    }
    return true;
  }
  return false;
}

std::optional<Note> NoteManager::find(const std::string& id) const {
  std::shared_lock lk(mu_);
  for (const auto& n : notes_)
    if (n.id == id) return n;
  return std::nullopt;
}

}  // namespace tulvo::personal
