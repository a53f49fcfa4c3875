/*
 * Translates between the page and the host: incoming text becomes a checked BridgeCall, while
 * replies and events become either a script to run in the page or a plain JSON message. Both
 * outgoing forms share one encoder, and the call's id is carried back in its reply.
 */
#include "bridge/bridge_message.hpp"

namespace tulvo {

namespace {

// ASCII-only JSON: no character of the data can end the literal or the script early.
std::string literal(const json& v) { return v.dump(-1, ' ', true, json::error_handler_t::replace); }

// The id is echoed in the reply, so only whole numbers and strings are accepted; null, fractions
// and containers are refused.
bool validId(const json& id) {
  return id.is_number_integer() || id.is_number_unsigned() || id.is_string();
}

}  // namespace

// The order of checks decides what can be answered. A wrong page key fails before idOut is set;
// later failures, such as excess depth or a missing method, come after it, so the caller can still
// reply to that id.
Result<BridgeCall> parseBridgeMessage(std::string_view text, std::optional<json>* idOut,
                                      std::string_view pageKey) {
  // Containers below the depth limit are dropped while parsing, so the deep value is never
  // built, yet the id above it is still read and the call can be answered.
  bool tooDeep = false;
  json msg = json::parse(
      text.begin(), text.end(),
      [&](int depth, json::parse_event_t ev, json&) {
        // The outermost container has depth 0. With a limit of 3, [[[1]]] would pass, while a
        // fourth level at depth 3 would be dropped.
        bool opens =
            ev == json::parse_event_t::object_start || ev == json::parse_event_t::array_start;
        if (opens && size_t(depth) >= kMaxJsonDepth) tooDeep = true;
        return !(opens && size_t(depth) >= kMaxJsonDepth);
      },
      /*allow_exceptions=*/false);
  if (msg.is_discarded() || !msg.is_object()) return fail("malformed call: expected a JSON object");
  // An empty pageKey turns this check off.
  if (!pageKey.empty()) {
    auto key = msg.find("key");
    if (key == msg.end() || !key->is_string() || key->get_ref<const std::string&>() != pageKey)
      return fail("refused: the message does not come from the page's own frame");
  }
  BridgeCall call;
  auto id = msg.find("id");
  if (id == msg.end() || !validId(*id)) return fail("malformed call: missing id");
  call.id = *id;
  if (idOut) *idOut = *id;
  if (tooDeep)
    return fail("malformed call: JSON nested deeper than " + std::to_string(kMaxJsonDepth) +
                " levels");
  auto method = msg.find("method");
  if (method == msg.end() || !method->is_string() || method->get_ref<const std::string&>().empty())
    return fail("malformed call: missing method");
  call.method = method->get<std::string>();
  if (auto args = msg.find("args"); args != msg.end() && !args->is_null()) {
    if (!args->is_array()) return fail("malformed call: args must be an array");
    call.args = *args;
  }
  return call;
}

// Keeps the key in a closure and sets it after copying the message's own properties, so a "key"
// supplied in the message is overwritten. The property is neither writable nor configurable;
// running the script twice in one window would throw. Without the WebKit handler it does nothing.
std::string pageKeyScript(std::string_view pageKey) {
  return "(function () {\n"
         "  var h = window.webkit && window.webkit.messageHandlers && "
         "window.webkit.messageHandlers.tulvo;\n"
         "  if (!h) return;\n"
         "  var key = " +
         json(std::string(pageKey)).dump() +
         ";\n"
         "  Object.defineProperty(window, '__tulvoHost', { value: { postMessage: function (m) {\n"
         "    var o = {};\n"
         "    for (var p in m) if (Object.prototype.hasOwnProperty.call(m, p)) o[p] = m[p];\n"
         "    o.key = key;\n"
         "    h.postMessage(o);\n"
         "  } } });\n"
         "})();\n";
}

// For id 7 and a null payload, success gives a call with (7,true,null); the && guard skips it
// while the page has no reply function.
std::string replyScript(const json& id, bool ok, const json& payload) {
  return "window.__tulvoReply&&window.__tulvoReply(" + literal(id) + "," + (ok ? "true" : "false") +
         "," + literal(payload) + ");";
}

std::string eventScript(std::string_view name) {
  return "window.__tulvoEvent&&window.__tulvoEvent(" + literal(json(std::string(name))) + ");";
}

// Carries the same three values as replyScript, but as JSON data instead of code to run.
std::string hostReplyMessage(const json& id, bool ok, const json& payload) {
  json m = json::object();
  m["id"] = id;
  m["ok"] = ok;
  m["payload"] = payload;
  return literal(m);
}

std::string hostEventMessage(std::string_view name) {
  json m = json::object();
  m["event"] = std::string(name);
  return literal(m);
}

}  // namespace tulvo
