#pragma once
// The back end's texts in the page's eight languages, from the catalogue the page reads too
// (i18n/<lang>.json; `Text` is generated from its back-end sections, so an unknown key does not
// compile). A search runs inside a `LangScope` with the page's language, and every text a row
// shows is read with `tx` in that language; paths, categories and fixed number formats never are.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "i18n_texts.hpp"

namespace tulvo::i18n {

enum class Lang : uint8_t { en, ru, de, es, fr, it, ja, zh };
inline constexpr int kLangCount = 8;

/// The language of a page language code ("de"); nullopt for any other text, "auto" included.
std::optional<Lang> langFromCode(std::string_view code);
std::string_view codeOf(Lang lang);

/// The text of `key` in `lang`; the English one where the catalogue lacks it.
std::string_view text(Text key, Lang lang);
/// Whether the catalogue has `key` in `lang` itself (tests).
bool hasOwnText(Text key, Lang lang);
/// "section.key", for messages and tests.
std::string_view keyName(Text key);

/// The language `tx` reads on this thread: the innermost `LangScope`'s; outside any, the
/// process's default (the page's language, so background work such as a timer's notification
/// speaks it too).
Lang currentLang();
/// Sets the process's default language (the page's last Search). Any thread.
void setDefaultLang(Lang lang);
Lang defaultLang();

/// Sets this thread's language for its lifetime (a search or a launch).
class LangScope {
 public:
  explicit LangScope(Lang lang);
  ~LangScope();
  LangScope(const LangScope&) = delete;
  LangScope& operator=(const LangScope&) = delete;

 private:
  uint8_t previous_;
};

using Fill = std::initializer_list<std::pair<std::string_view, std::string_view>>;

/// The text of `key` in this thread's language.
std::string tx(Text key);
/// The same with each "{name}" replaced by its value; names without a value stay as written.
std::string tx(Text key, Fill values);
/// `pattern` with each "{name}" replaced by its value.
std::string fillPlaceholders(std::string_view pattern, Fill values);

}  // namespace tulvo::i18n
