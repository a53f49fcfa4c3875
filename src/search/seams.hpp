#pragma once
// The tools the dispatcher consults, as one struct of plain functions.
//
// Each member is filled by src/app/app_search.cpp (wireTools) once its tool exists; a null member
// means "this tool is absent" and the step behaves as documented next to it. The dispatcher never
// changes when a tool lands: only the wiring does. Every member is called synchronously on the
// searching thread (several searches may run at once), must be thread-safe and must not throw.
//
// Convention for the answers: std::nullopt / an empty list = "the tool has nothing to say".
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/item.hpp"

namespace tulvo::search {

/// Extracts the icon text of a path (may be null: no icons).
using IconFn = std::function<std::string(const std::string& path)>;

/// A parsed "timer 5m tea" / "remind 30m call": seconds and label (label possibly empty).
struct ParsedDuration {
  int64_t seconds = 0;
  std::string label;
};
/// One row of the timer manager's list.
struct TimerRow {
  std::string id;
  std::string label;
  int64_t remaining = 0;  // seconds, never negative
};
/// One row of the emoji or the character table.
struct SymbolRow {
  std::string symbol;  // the emoji or character
  std::string name;
  std::string keywords;
};
struct ProcessRow {
  uint32_t pid = 0;
  std::string name;
  std::string memory;  // the working set as text
  uint64_t memRaw = 0;
};
struct WindowRow {
  std::string title;
  int64_t hwnd = 0;
  int x = 0, y = 0, width = 0, height = 0;
};
struct TranslateRequest {
  std::string from, to, text;  // language codes and the text
};
struct TranslateAnswer {
  std::string sourceName, targetName, translation;
};
struct QuickMathAnswer {
  std::string result, description;
};
struct CalcResult {
  std::string result;
  bool degrees = false;  // angles were read in degrees: the row says so
};
struct CurrencyAnswer {
  std::string from, to, result;  // upper-case codes, result text
  double amount = 0;
  std::string error;  // no rate could be had: answered as a failure row
};
struct UnitAnswer {
  std::string from, to, result;  // canonical unit names, result text
  double input = 0;
};
struct ColorAnswer {
  std::string hex, rgb, hsl, name;  // name empty when the colour has none
};
struct TextStats {
  int words = 0, chars = 0, lines = 0;
};

struct DispatcherTools {
  // ---- timers and reminders (personal) ----
  /// Step 1: recognises "timer 5m tea"-like queries (given T). Null or nullopt: the step continues.
  std::function<std::optional<ParsedDuration>(const std::string& t)> parseTimerQuery;
  /// Steps 4-5: recognises a reminder (given T). Null: never recognised (step 4 answers its hint).
  std::function<std::optional<ParsedDuration>(const std::string& t)> parseReminderQuery;
  /// "5m", "1h 30m": the duration text of timer, reminder and timer-list items. Null: steps 1 and 5
  /// continue (no item can be named) and the timer list reads "No active timers".
  std::function<std::string(int64_t seconds)> formatDuration;
  /// Step 8: the timer manager's rows. Null: no timer manager ("No active timers").
  std::function<std::vector<TimerRow>()> timers;
  /// Step 21: a password of the given length (the generator clamps it to 4..128) with or without
  /// symbols. Null: step 21 answers an empty list.
  std::function<std::string(int length, bool symbols)> generatePassword;
  /// Step 58: whether a note manager exists. Null: none (step 58 is skipped).
  std::function<bool()> noteManagerExists;

  // ---- symbols (tools) ----
  /// Step 11: emoji search (query passed as described at the step). Null: empty list.
  std::function<std::vector<SymbolRow>(const std::string& q)> searchEmoji;
  /// Step 12: character search. Null: empty list.
  std::function<std::vector<SymbolRow>(const std::string& q)> searchUnicode;

  // ---- text and encoding tools (tools) ----
  /// Step 7: regex tester (pattern, subject). Null: empty list.
  std::function<std::vector<Item>(const std::string& pattern, const std::string& subject)>
      testRegex;
  /// Step 27: words, characters, lines. Null: empty list.
  std::function<TextStats(const std::string& text)> wordCount;
  /// Step 28: converts the text into the case word's form. Null: empty list.
  std::function<std::string(const std::string& mode, const std::string& text)> caseConvert;
  /// Step 29: a fresh version 4 UUID. Null: empty list.
  std::function<std::string()> generateUUID;
  /// Steps 30-33, given T; an empty answer lets the cascade continue (as does null).
  std::function<std::vector<Item>(const std::string& t)> parseBaseConvert, parseHash,
      parseURLEncode, parseBase64;

  // ---- dates (tools) ----
  /// Steps 34-35, given L (lower-cased); empty or null: continue.
  std::function<std::vector<Item>(const std::string& l)> parseTimezone, parseDateCalc;

  // ---- maths, conversion, colours (tools) ----
  /// Step 51, given T. Null or nullopt: continue.
  std::function<std::optional<QuickMathAnswer>(const std::string& t)> tryQuickMath;
  /// Step 52, given T: the result text. Null or nullopt: continue.
  std::function<std::optional<CalcResult>(const std::string& t)> tryCalc;
  /// Steps 53-54, given T. Null or nullopt: continue.
  std::function<std::optional<CurrencyAnswer>(const std::string& t)> tryCurrency;
  std::function<std::optional<UnitAnswer>(const std::string& t)> tryConvert;
  /// Step 55, given T. Null or nullopt: continue.
  std::function<std::optional<ColorAnswer>(const std::string& t)> parseColor;
  /// Step 46, given the palette text. Empty or null: continue.
  std::function<std::vector<Item>(const std::string& p)> colorPalette;

  // ---- translation (tools) ----
  /// Step 48: keyword form ("tr en de text"), given T. Null or nullopt: continue.
  std::function<std::optional<TranslateRequest>(const std::string& t)> parseTranslateQuery;
  /// Step 48: the translation items (never empty by contract). Null: empty list.
  std::function<std::vector<Item>(const TranslateRequest& r)> translate;
  /// Step 50: prefix form ("tr hello"), given T. Null or nullopt: continue.
  std::function<std::optional<TranslateAnswer>(const std::string& t)> tryTranslate;
  /// "define <word>", given the word: definition rows (never empty by contract). Null: continue.
  std::function<std::vector<Item>(const std::string& word)> defineWord;

  // ---- network, system, processes, windows (tools) ----
  /// Steps 13-14. Null: empty list.
  std::function<std::vector<Item>()> networkItems;
  /// Step 47. Null: empty list.
  std::function<std::vector<Item>()> networkStats;
  /// Step 43 (host), 44 (host). Null: empty list.
  std::function<std::vector<Item>(const std::string& host)> dnsLookup, pingHost;
  /// Step 45 (method word as typed, the rest after the first blank). Null: empty list.
  std::function<std::vector<Item>(const std::string& method, const std::string& rest)> httpRequest;
  /// Steps 36, 37, 41, 61. Null: empty list.
  std::function<std::vector<Item>()> diskUsage, startupItems, tempStats, sysInfoItems;
  /// The battery row ("battery"); null: no answer.
  std::function<std::vector<Item>()> batteryItems;
  /// Step 38 (service filter). Empty or null: continue.
  std::function<std::vector<Item>(const std::string& s)> searchServices;
  /// Step 39 (filter, may be empty), step 40 (port text). Null: empty list.
  std::function<std::vector<Item>(const std::string& s)> searchEnvVars, portInfo;
  /// Step 63: every process, unsorted. Null: empty list.
  std::function<std::vector<ProcessRow>()> processes;
  /// Step 63 with a filter: the matching rows, ordered. Null: empty list for a non-empty filter.
  std::function<std::vector<ProcessRow>(const std::vector<ProcessRow>& rows, const std::string& q)>
      searchProcesses;
  /// Step 64: top-level windows, front to back. Null: empty list.
  std::function<std::vector<WindowRow>()> windows;
  /// Step 64: why windows cannot be listed on this desktop (Wayland, no display), or empty.
  /// Non-empty: the step answers one row saying so instead of an empty list.
  std::function<std::string()> windowsUnavailable;

  // ---- files (files) ----
  /// Step 42. Null: empty list.
  std::function<std::vector<Item>()> recentFiles;
  /// Free text: file-index hits for T (at most 30). Null: no file index.
  std::function<std::vector<Item>(const std::string& t)> searchFiles;

  // ---- plugins (online) ----
  /// Step 22: the plugins listing. Null: empty list.
  std::function<std::vector<Item>()> pluginsListing;
  /// Step 23, given T. Empty or null: continue.
  std::function<std::vector<Item>(const std::string& t)> searchPlugins;
};

}  // namespace tulvo::search
