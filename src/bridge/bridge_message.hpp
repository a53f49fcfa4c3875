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
/// one could be read, so even a malformed call can be answered.
Result<BridgeCall> parseBridgeMessage(std::string_view text, std::optional<json>* idOut = nullptr);

/// The script that delivers a reply: payload is the result (ok) or the error text (not ok).
std::string replyScript(const json& id, bool ok, const json& payload);
/// The script that delivers an event without payload.
std::string eventScript(std::string_view name);

/// The posted-message forms of a reply and of an event.
std::string hostReplyMessage(const json& id, bool ok, const json& payload);
std::string hostEventMessage(std::string_view name);

}  // namespace tulvo
