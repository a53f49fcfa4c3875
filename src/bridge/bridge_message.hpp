#pragma once
// The web view's message shape: the page posts {id, method, args}. A shell that runs scripts
// (WebKitGTK) answers with a call of window.__tulvoReply(id, ok, payload) and pushes events
// with window.__tulvoEvent(name); a shell that posts messages (WebView2) sends the JSON texts
// {"id", "ok", "payload"} and {"event"} instead. Everything sent back is JSON data, spliced
// into a fixed call at most, never code from the message.
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace tulvo {

struct BridgeCall {
  json id;  // number or string, echoed back as given
  std::string method;
  json args = json::array();
};

/// Parses one posted message. An error names what is wrong; `idOut` receives the id whenever
/// one could be read, so even a malformed call can be answered. With a `pageKey`, a message
/// whose "key" is not that text is refused before its id is read: it was not posted by the
/// page's own top frame (in WebKitGTK a frame inside the page, a sandboxed plugin included,
/// reaches the same message handler), so it gets no answer at all.
Result<BridgeCall> parseBridgeMessage(std::string_view text, std::optional<json>* idOut = nullptr,
                                      std::string_view pageKey = {});

/// The top-frame script that gives the page `window.__tulvoHost`, a port that adds
/// `pageKey` to every message it posts to the "tulvo" handler. The key stays in the script's
/// closure: page scripts can post through the port but not read it.
std::string pageKeyScript(std::string_view pageKey);

/// The script that delivers a reply: payload is the result (ok) or the error text (not ok).
std::string replyScript(const json& id, bool ok, const json& payload);
/// The script that delivers an event without payload.
std::string eventScript(std::string_view name);

/// The posted-message forms of a reply and of an event.
std::string hostReplyMessage(const json& id, bool ok, const json& payload);
std::string hostEventMessage(std::string_view name);

}  // namespace tulvo
