#pragma once
// Named pieces of text with a lookup keyword, kept in snippets.json (pretty-printed array).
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

struct Snippet {
  std::string id;  // "snip_" + Unix milliseconds at creation
  std::string name;
  std::string content;
  std::string keyword;
  int64_t createdAt = 0;
  bool operator==(const Snippet&) const = default;
};
constexpr auto recordDef(const Snippet*) {
  return record<Snippet>("Snippet", field("id", &Snippet::id), field("name", &Snippet::name),
                         field("content", &Snippet::content), field("keyword", &Snippet::keyword),
                         field("createdAt", &Snippet::createdAt));
}
void to_json(json& j, const Snippet& s);
/// Appends the snippets of a parsed snippets.json to `out`, leaving out elements of the wrong
/// shape; false when there was one or the value is not a list (the file is damaged). Pure.
bool decodeSnippets(const json& arr, std::vector<Snippet>& out);

/// Splits a launcher path "snip_add:" + name + "|" + content at the first "|"; nullopt when
/// the prefix or the separator is missing. The result is (name, content).
std::optional<std::pair<std::string, std::string>> parseSnippetAddPath(const std::string& path);

class SnippetManager {
 public:
  /// Loads dataDir/snippets.json; whatever decodes before a bad element stays. A damaged
  /// file is kept aside as snippets.json.corrupt.
  SnippetManager(std::filesystem::path dataDir, const Clock& clock);

  std::vector<Snippet> getAll() const;
  /// A change whose save fails is undone and answers the save's error.
  Result<Snippet> create(const std::string& name, const std::string& content,
                         const std::string& keyword);
  /// New name, content and keyword for the snippet with that id (its id and creation time
  /// stay); false when there is none. A failed save undoes the change.
  Result<bool> update(const std::string& id, const std::string& name, const std::string& content,
                      const std::string& keyword);
  Result<bool> remove(const std::string& id);
  /// Name, keyword or content containing the query (Unicode case-insensitive); creation order.
  std::vector<Snippet> search(const std::string& query) const;
  /// The first snippet whose keyword equals this one, ignoring case.
  std::optional<Snippet> findByKeyword(const std::string& keyword) const;

 private:
  void load();
  Status saveLocked();

  mutable std::shared_mutex mu_;
  std::vector<Snippet> snippets_;
  IdSequence ids_{"snip_"};  // under mu_
  std::filesystem::path dataFile_;
  const Clock& clock_;
};

}  // namespace tulvo::personal
