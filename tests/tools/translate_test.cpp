/*
 * Drives the translation tools against a fake HTTP service and checks how queries are parsed,
 * which parameters are sent and what each reply turns into. A test sets the reply for a route with
 * `svc.on`, makes the call through a real curl client, then reads the recorded request back with
 * `svc.seen`. Setting a route again takes over from the earlier reply, which lets one test walk
 * through many answers.
 */
#include "tools/translate.hpp"

#include <gtest/gtest.h>

#include "os/linux/linux_os.hpp"
#include "support/fake_product.hpp"

namespace tulvo {
namespace {

// The language pair after the keyword is optional and defaults to en and ru, but then at least two
// words must follow: "tr hello" is refused here, and the prefix form further down reads the same
// string as "hello" into Turkish. A half-written pair such as "en>" is refused rather than filled
// in with a default.
TEST(TranslateQuery, KeywordForms) {
  struct Case {
    std::string q;
    bool ok;
    std::string from, to, text;
  } cases[] = {
      {"translate hello world", true, "en", "ru", "hello world"},
      {"tr en>de good morning", true, "en", "de", "good morning"},
      {"TR en-de good morning", true, "en", "de", "good morning"},
      {"trans fr>es Bonjour", true, "fr", "es", "Bonjour"},
      {"tr hello world", true, "en", "ru", "hello world"},
      {"trans de>en", false, "", "", ""},
      {"tr hello", false, "", "", ""},
      {"tr >de x", false, "", "", ""},
      {"tr en> x", false, "", "", ""},
      {"translator x y", false, "", "", ""},
  };
  for (const auto& c : cases) {
    auto r = parseTranslateQuery(c.q);
    ASSERT_EQ(r.has_value(), c.ok) << c.q;
    // A refused query holds no value to dereference, so the blank fields of those rows are never
    // compared.
    if (!r) continue;
    EXPECT_EQ(r->from, c.from) << c.q;
    EXPECT_EQ(r->to, c.to) << c.q;
    EXPECT_EQ(r->text, c.text) << c.q;
  }
}

// gtest builds a new fixture for each TEST_F, so routes and recorded requests do not carry over
// between tests; within one test the requests pile up.
class TranslateTest : public ::testing::Test {
 protected:
  test::FakeProduct svc;
  std::shared_ptr<os::HttpClient> http = os::makeCurlHttpClient();
};

TEST_F(TranslateTest, MyMemoryAnswers) {
  svc.on("GET /get", 200, R"({"responseData":{"translatedText":"Hola","match":1}})");
  // The text has a space and a non-ASCII letter, so finding it unchanged in `q` shows that it
  // survives URL encoding.
  auto items = translate(*http, svc.url(), "fr", "es", "bonjour à tous");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "Hola");
  EXPECT_EQ(items[0].desc, "fr → es (100% match)");
  EXPECT_EQ(items[0].icon, "🌐");
  EXPECT_EQ(items[0].category, "calc");
  auto seen = svc.seen("/get").at(0);
  EXPECT_EQ(seen.params.find("q")->second, "bonjour à tous");
  EXPECT_EQ(seen.params.find("langpair")->second, "fr|es");

  // Each reply must still give exactly one item. A 403 with an empty translation keeps the
  // ordinary icon, while a body that is not JSON, or whose `responseData` is a string, is a parse
  // error.
  struct Case {
    test::FakeProduct::Answer answer;
    std::string name, icon;
  } cases[] = {
      {{200, R"({"responseData":{"translatedText":"Hallo","match":0.856}})"}, "Hallo", "🌐"},
      {{403, R"({"responseData":{"translatedText":""},"responseStatus":403})"},
       "No translation found",
       "🌐"},
      {{200, "<html>quota</html>"}, "Parse error", "❌"},
      {{200, R"({"responseData":"oops"})"}, "Parse error", "❌"},
  };
  for (const auto& c : cases) {
    svc.on("GET /get", {c.answer});
    auto r = translate(*http, svc.url(), "en", "de", "hello");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].name, c.name);
    EXPECT_EQ(r[0].icon, c.icon);
  }
  svc.on("GET /get", 200, R"({"responseData":{"translatedText":""}})");
  EXPECT_EQ(translate(*http, svc.url(), "en", "de", "x")[0].desc, "x")
      << "no translation: the text";
  // 0.856 is 85.6 %, shown as 86: the share is rounded, not cut to 85.
  svc.on("GET /get", 200, R"({"responseData":{"translatedText":"Hallo","match":0.856}})");
  EXPECT_EQ(translate(*http, svc.url(), "en", "de", "x")[0].desc, "en → de (86% match)");

  // Nothing is expected to listen on port 1, so the connection itself fails. The description must
  // say something, but its wording is not pinned.
  auto down = translate(*http, "http://127.0.0.1:1", "en", "de", "hello");
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].name, "Translation failed");
  EXPECT_FALSE(down[0].desc.empty());
  EXPECT_EQ(down[0].icon, "❌");
}

TEST_F(TranslateTest, PrefixFormDetectsTheSource) {
  // The translation joins the first element of each segment: "Guten " + "Morgen", with the
  // `[null]` segment adding nothing. The third top-level element is the detected source language.
  svc.on("GET /translate_a/single", 200,
         R"([[["Guten ","good ",null],["Morgen","morning"],[null]],null,"en"])");
  auto r = tryTranslate(*http, svc.url(), "de good morning");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->translation, "Guten Morgen");
  EXPECT_EQ(r->sourceName, "English");
  EXPECT_EQ(r->targetName, "German");
  auto seen = svc.seen("/translate_a/single").at(0);
  EXPECT_EQ(seen.params.find("client")->second, "gtx");
  EXPECT_EQ(seen.params.find("sl")->second, "auto");
  EXPECT_EQ(seen.params.find("tl")->second, "de");
  EXPECT_EQ(seen.params.find("dt")->second, "t");
  EXPECT_EQ(seen.params.find("q")->second, "good morning");

  // The code is matched without regard to case and mapped to the one the service gets: "ZH" is
  // sent as zh-CN. `back()` picks the newest request, since the earlier one is still recorded.
  ASSERT_TRUE(tryTranslate(*http, svc.url(), "ZH hello"));
  EXPECT_EQ(svc.seen("/translate_a/single").back().params.find("tl")->second, "zh-CN");

  svc.on("GET /translate_a/single", 200, R"([[["Hei"]],null,"fi"])");
  // The reply's "fi" comes back as the bare code, unlike "en", which is turned into a name.
  EXPECT_EQ(tryTranslate(*http, svc.url(), "tr hello")->sourceName, "fi");
  EXPECT_EQ(tryTranslate(*http, svc.url(), "tr hello")->targetName, "Turkish");

  // An unknown code, or a code with no text after it, must be turned down before any request, so
  // the total count may not move.
  size_t before = svc.seen().size();
  for (std::string q : {"xx hello", "de", "de   "})
    EXPECT_FALSE(tryTranslate(*http, svc.url(), q)) << q;
  EXPECT_EQ(svc.seen().size(), before) << "not the prefix form: nothing is sent";

  // The query is valid in each round, so the empty result comes from the body: no source language,
  // an object instead of an array, no JSON at all, or a string where the segments belong.
  for (std::string body : {R"([[["x"]],null])", R"({"a":1})", "nope", R"(["x",null,"en"])"}) {
    svc.on("GET /translate_a/single", 200, body);
    EXPECT_FALSE(tryTranslate(*http, svc.url(), "de hello")) << body;
  }
  EXPECT_FALSE(tryTranslate(*http, "http://127.0.0.1:1", "de hello"));
}

}  // namespace
}  // namespace tulvo
