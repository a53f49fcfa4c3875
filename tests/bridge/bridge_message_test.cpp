/*
 * Covers both directions of the bridge between page and host. Incoming text goes through
 * parseBridgeMessage, which yields a call or an error and hands out the id separately, so that a
 * bad call can still be answered. Outgoing replies and events are built either as scripts to run
 * in the page or as JSON messages to post to it, and the tests feed both forms text that would
 * break careless quoting. The last test adds the page key, which a message must carry before it is
 * heard.
 */
#include "bridge/bridge_message.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace tulvo {
namespace {

TEST(BridgeMessage, ParsesCallsAndNamesWhatIsWrong) {
  struct Case {
    const char* text;
    const char* error;  // empty: parses
    bool hasId;
  } cases[] = {
      {R"({"id":1,"method":"Search","args":["x"]})", "", true},
      {R"({"id":"a7","method":"GetVersion"})", "", true},
      {R"({"id":2,"method":"GetVersion","args":null})", "", true},
      {R"([1,2])", "malformed call: expected a JSON object", false},
      {R"(not json)", "malformed call: expected a JSON object", false},
      {R"({"method":"Search"})", "malformed call: missing id", false},
      {R"({"id":{"x":1},"method":"Search"})", "malformed call: missing id", false},
      {R"({"id":3})", "malformed call: missing method", true},
      {R"({"id":3,"method":""})", "malformed call: missing method", true},
      {R"({"id":4,"method":"Search","args":"x"})", "malformed call: args must be an array", true},
  };
  for (const auto& c : cases) {
    // A fresh id for each case, so that one left by an earlier text cannot pass for this one's.
    std::optional<json> id;
    auto r = parseBridgeMessage(c.text, &id);
    if (*c.error) {
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error(), c.error) << c.text;
    } else {
      ASSERT_TRUE(r) << c.text << ": " << r.error();
    }
    // An id is handed out as soon as it is valid, even if a later check fails: a missing method
    // still leaves 3 to reply to, while an object as id leaves nothing.
    EXPECT_EQ(id.has_value(), c.hasId) << c.text;
  }
  // Too deep to build: refused, yet answered to its id.
  std::string deep = R"({"id":9,"method":"Search","args":[)" + std::string(50000, '[') +
                     std::string(50000, ']') + "]}";
  std::optional<json> id;
  auto d = parseBridgeMessage(deep, &id);
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error(), "malformed call: JSON nested deeper than 256 levels");
  EXPECT_EQ(id, json(9));

  auto r = parseBridgeMessage(R"({"id":1,"method":"Search","args":["x",2]})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->method, "Search");
  EXPECT_EQ(r->args, json::parse(R"(["x",2])"));
}

TEST(BridgeMessage, ScriptsCarryDataOnly) {
  // The id and payload are written as JSON, which is also valid script. The && guard turns the
  // script into a no-op while the page has not yet defined its handler.
  EXPECT_EQ(replyScript(7, true, json::array({1, "a"})),
            R"(window.__tulvoReply&&window.__tulvoReply(7,true,[1,"a"]);)");
  // Quotes, line separators and a closing script tag stay inside the string literal.
  std::string nasty = "\");alert(1);//\u2028</script>";
  // The quote in the id is escaped just like those in the payload. U+2028 comes out as an escape
  // because older script engines end a line there, even inside a string.
  std::string s = replyScript("id\"x", false, nasty);
  EXPECT_EQ(s,
            "window.__tulvoReply&&window.__tulvoReply(\"id\\\"x\",false,"
            "\"\\\");alert(1);//\\u2028</script>\");");
  EXPECT_EQ(eventScript("clipboard-changed"),
            R"(window.__tulvoEvent&&window.__tulvoEvent("clipboard-changed");)");
  // Invalid UTF-8 in a result is replaced rather than breaking the reply.
  EXPECT_NE(replyScript(1, true, std::string("\xff")).find("\\ufffd"), std::string::npos);
}

// The posted-message forms (WebView2) are JSON the page parses: what goes in comes back whole.
TEST(BridgeMessage, PostedRepliesAndEventsAreJsonOfTheirParts) {
  std::string nasty = "\");alert(1);//\u2028</script>";
  for (const auto& [id, ok, payload] :
       {std::tuple<json, bool, json>{7, true, json::parse(R"({"a":[1,null]})")},
        {"id\"x", false, nasty},
        {1, true, nullptr}}) {
    // Parsing the message again must give the same id, flag and payload, whether the payload is an
    // object, an awkward string or null.
    json m = json::parse(hostReplyMessage(id, ok, payload));
    EXPECT_EQ(m, (json{{"id", id}, {"ok", ok}, {"payload", payload}}));
  }
  EXPECT_EQ(hostEventMessage("auth-changed"), R"({"event":"auth-changed"})");
  std::string r = hostReplyMessage(1, true, std::string("x\xff\u2028"));
  // The message must be pure ASCII. The cast matters because char may be signed, and a byte such
  // as 0xFF would then be negative and pass the comparison.
  EXPECT_TRUE(std::all_of(r.begin(), r.end(), [](char c) { return (unsigned char)c < 0x80; })) << r;
}

TEST(BridgeMessage, WithAPageKeyOnlyThePagesOwnFrameIsHeard) {
  const std::string key = "0123456789abcdef0123456789abcdef";
  std::optional<json> id;
  auto good = parseBridgeMessage(
      R"({"id":3,"method":"GetNotes","args":[],"key":"0123456789abcdef0123456789abcdef"})", &id,
      key);
  ASSERT_TRUE(good.has_value()) << good.error();
  EXPECT_EQ(good->method, "GetNotes");
  // A frame inside the page posts without the key (or guesses): no call, and no id to answer.
  for (const char* text : {R"({"id":4,"method":"GetVaultEntries","args":[]})",
                           R"({"id":4,"method":"GetVaultEntries","args":[],"key":"guess"})",
                           R"({"id":4,"method":"GetVaultEntries","args":[],"key":null})"}) {
    // The id stays unset here although each text has one, so the host has nothing to reply to.
    std::optional<json> seen;
    EXPECT_FALSE(parseBridgeMessage(text, &seen, key).has_value()) << text;
    EXPECT_FALSE(seen.has_value()) << text;
  }
  EXPECT_TRUE(parseBridgeMessage(R"({"id":5,"method":"GetNotes"})", &id).has_value())
      << "no key asked";
  std::string script = pageKeyScript(key);
  // The key has to appear as a quoted string literal in the script that gives it to the page.
  EXPECT_NE(script.find("\"" + key + "\""), std::string::npos);
  EXPECT_NE(script.find("__tulvoHost"), std::string::npos);
}

}  // namespace
}  // namespace tulvo
