#pragma once
// The kinds of result items: every category an item may carry, its default icon, what choosing
// it does and what its path holds. The list below is the one source: it makes the C++ enum and
// table here, and `tulvo --generate-kinds` prints the page's copy (frontend/src/lib/kinds.ts),
// which the build checks, so the page and the back end cannot disagree about a kind.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tulvo {

/// What choosing an item of a kind does. The back end's `Launcher` acts on the first group; the
/// page acts on the second itself and never sends those items to Launch.
enum class Activation {
  // Done by Launch.
  Open,           // open the path: a program, document, folder or address (counts one use)
  OpenUrl,        // open the address with the URL handler
  Copy,           // copy the path, or the name when the path is empty
  CopyName,       // copy the name (the value the row shows)
  CopyNote,       // copy the content of the note whose id is the path
  CreateNote,     // create a note with the path as text
  Timer,          // start a timer or add a reminder
  Plugin,         // run a script plugin's action
  Refuse,         // answer an error (a plugin that is gone)
  System,         // run a system command
  FocusWindow,    // bring the window forward
  KillProcess,    // end the process
  CaptureScreen,  // full-screen capture
  CaptureSnip,    // area capture
  // Done by the page.
  FillName,   // put the name into the search box (hints)
  FillQuery,  // put the path, a former query, into the search box
  View,       // switch to the view the path names; Launch acts on "snip_add:" paths only
  AskAi,      // open the AI chat with the path as question
  CopyGif,    // copy the GIF address
  Loading,    // replaced by the page before it can be chosen
  Inert,      // a failure row: nothing to do
};

/// What the page does once Launch has answered without an error.
enum class Feedback {
  Hide,          // hide the window
  Copied,        // show "copied" and keep the window open
  NoteSaved,     // clear the query, "note saved"
  TimerStarted,  // clear the query, "timer started" or "reminder set" by the path
  Refresh,       // "process terminated", search the query again
  None,          // the page acts itself; Launch is not called
};

// X(enumerator, category, default icon, activation, feedback, path fields, path form)
// Path fields are the parts the path is read into, comma-separated.
#define TULVO_ITEM_KINDS(X)                                                                       \
  X(App, "app", "app", Open, Hide, "location", "a file path, or shell:AppsFolder\\ and an AppID") \
  X(File, "file", "file", Open, Hide, "location", "a file or folder path")                        \
  X(Web, "web", "web", OpenUrl, Hide, "url", "an address, or a search keyword")                   \
  X(Calc, "calc", "calc", Copy, Copied, "text", "the text to copy; empty: the name")              \
  X(Color, "color", "color", Copy, Copied, "text", "a colour text")                               \
  X(Emoji, "emoji", "emoji", Copy, Copied, "text", "the character")                               \
  X(Define, "define", "book", Copy, Copied, "text", "the text to copy")                           \
  X(Convert, "convert", "convert", Copy, Hide, "text", "the text to copy")                        \
  X(Network, "network", "network", Copy, Copied, "text", "the value shown")                       \
  X(Sysinfo, "sysinfo", "cpu", CopyName, Copied, "", "usually empty; the name is the value")      \
  X(Note, "note", "note", CopyNote, Copied, "noteId", "a note id")                                \
  X(NoteCreate, "note_create", "note", CreateNote, NoteSaved, "text", "the note text")            \
  X(Timer, "timer", "timer", Timer, TimerStarted, "seconds,label",                                \
    "seconds|label, remind:seconds|label, or a timer id")                                         \
  X(Plugin, "plugin", "plugin", Plugin, Hide, "keyword,action", "plugin:keyword:action")          \
  X(PluginMissing, "plugin_missing", "plugin", Refuse, Hide, "", "none")                          \
  X(System, "system", "system", System, Hide, "command",                                          \
    "a command name, or a prefixed command (vol:, winsetting:, resize:, ...)")                    \
  X(Window, "window", "window", FocusWindow, Hide, "handle", "a window handle in decimal")        \
  X(Process, "process", "process", KillProcess, Refresh, "pid", "a process id in decimal")        \
  X(Action, "action", "system", View, None, "view", "a view name, or snip_add:name|content")      \
  X(ScreenshotFull, "screenshot_full", "screenshot", CaptureScreen, Hide, "", "full")             \
  X(ScreenshotSnip, "screenshot_snip", "screenshot", CaptureSnip, Hide, "", "snip")               \
  X(Hint, "hint", "system", FillName, None, "", "none; the name is the sample query")             \
  X(History, "history", "history", FillQuery, None, "query", "a former query")                    \
  X(Ai, "ai", "web", AskAi, None, "question", "the question")                                     \
  X(Gif, "gif", "gif", CopyGif, None, "url", "the GIF's address")                                 \
  X(GifLoading, "gif_loading", "gif", Loading, None, "query", "the search text")                  \
  X(WeatherLoading, "weather_loading", "web", Loading, None, "city", "the search text")           \
  X(GifError, "gif_error", "❌", Inert, None, "", "empty")                                        \
  X(WeatherError, "weather_error", "❌", Inert, None, "", "empty")                                \
  X(CurrencyError, "currency_error", "❌", Inert, None, "", "empty")                              \
  X(Notice, "notice", "info", Inert, None, "",                                                    \
    "empty; the row says what there is (nothing to copy)")

enum class ItemKind {
#define TULVO_ITEM_KIND_ENUM(name, ...) name,
  TULVO_ITEM_KINDS(TULVO_ITEM_KIND_ENUM)
#undef TULVO_ITEM_KIND_ENUM
  /// A category no producer of the program emits (a page plugin's own): opened like a file.
  Other,
};

struct ItemKindInfo {
  ItemKind kind;
  std::string_view category;
  std::string_view icon;
  Activation activation;
  Feedback feedback;
  std::string_view fields;  // comma-separated
  std::string_view pathForm;
};

/// Every kind in table order, Other last.
std::span<const ItemKindInfo> itemKinds();
const ItemKindInfo& itemKindInfo(ItemKind kind);
/// The kind of a category text; nullopt for one the table does not list.
std::optional<ItemKind> findItemKind(std::string_view category);
/// The kind Launch and the page act on: unlisted categories are Other.
ItemKind itemKindOf(std::string_view category);
/// The category text of a kind ("" for Other).
std::string_view categoryOf(ItemKind kind);
/// Whether the page acts on the kind itself.
bool handledByPage(Activation a);

std::string_view activationName(Activation a);
std::string_view feedbackName(Feedback f);

/// The page's copy of the table (frontend/src/lib/kinds.ts).
std::string generateItemKindsTypeScript();

}  // namespace tulvo
