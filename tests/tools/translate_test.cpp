#include "tools/translate.hpp"

#include <gtest/gtest.h>

#include "core/i18n.hpp"
#include "os/linux/linux_os.hpp"
#include "support/fake_product.hpp"

namespace tulvo {
namespace {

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
      // A target named in words, in any page language: the source is detected.
      {"translate hello to french", true, "auto", "fr", "hello"},
      {"Translate Good Morning INTO Japanese", true, "auto", "ja", "Good Morning"},
      {"tr hello to de", true, "auto", "de", "hello"},
      {"trans hallo to Französisch", true, "auto", "fr", "hallo"},
      {"translate cat to フランス語", true, "auto", "fr", "cat"},
      {"translate merci to español", true, "auto", "es", "merci"},
      {"translate go to school to russian", true, "auto", "ru", "go to school"},
      // Lower-casing "İ" changes its length: the text is still cut where the connector is.
      {"translate İİİ hi to french", true, "auto", "fr", "İİİ hi"},
      // No language at the end, or a pair given: the forms as before.
      {"translate how to cook", true, "en", "ru", "how to cook"},
      {"translate to french", true, "en", "ru", "to french"},
      {"tr en>de go to french", true, "en", "de", "go to french"},
  };
  for (const auto& c : cases) {
    auto r = parseTranslateQuery(c.q);
    ASSERT_EQ(r.has_value(), c.ok) << c.q;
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
  auto items = translate(*http, svc.url(), "fr", "es", "bonjour à tous");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "Hola");
  EXPECT_EQ(items[0].desc, "fr → es (100% match)");
  EXPECT_EQ(items[0].icon, "🌐");
  EXPECT_EQ(items[0].category, "calc");
  auto seen = svc.seen("/get").at(0);
  EXPECT_EQ(seen.params.find("q")->second, "bonjour à tous");
  EXPECT_EQ(seen.params.find("langpair")->second, "fr|es");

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
  svc.on("GET /get", 200, R"({"responseData":{"translatedText":"Hallo","match":0.856}})");
  EXPECT_EQ(translate(*http, svc.url(), "en", "de", "x")[0].desc, "en → de (86% match)");

  // A failure says what happened in the user's words; the system's text is only logged.
  auto down = translate(*http, "http://127.0.0.1:1", "en", "de", "hello");
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].name, "Translation failed");
  EXPECT_EQ(down[0].desc, "The service could not be reached");
  EXPECT_EQ(down[0].icon, "❌");
  i18n::LangScope de(i18n::Lang::de);
  svc.on("GET /get", 200, "<html>quota</html>");
  auto bad = translate(*http, svc.url(), "en", "de", "hello");
  EXPECT_EQ(bad[0].name, "Lesefehler");
  EXPECT_EQ(bad[0].desc, "Etwas ist schiefgegangen (Details in tulvo.log)");
}

TEST_F(TranslateTest, NamedTargetsAreDetectedFromTheSource) {
  svc.on("GET /translate_a/single", 200, R"([[["bonjour"]],null,"en"])");
  auto items = translateDetected(*http, svc.url(), "fr", "hello");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "bonjour");
  EXPECT_EQ(items[0].desc, "English → French");
  EXPECT_EQ(items[0].extra, "English → French");
  EXPECT_EQ(items[0].path, "bonjour");
  auto seen = svc.seen("/translate_a/single").back();
  EXPECT_EQ(seen.params.find("sl")->second, "auto");
  EXPECT_EQ(seen.params.find("tl")->second, "fr");
  EXPECT_EQ(seen.params.find("q")->second, "hello");

  // "<text> in <language name>": names in every page language; a code is not a name there.
  svc.on("GET /translate_a/single", 200, R"([[["おはよう"]],null,"en"])");
  auto r = tryTranslate(*http, svc.url(), "good morning in japanese");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->translation, "おはよう");
  EXPECT_EQ(svc.seen("/translate_a/single").back().params.find("q")->second, "good morning");
  {
    i18n::LangScope ja(i18n::Lang::ja);
    auto named = tryTranslate(*http, svc.url(), "good morning in Japanisch");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->sourceName, "英語");
    EXPECT_EQ(named->targetName, "日本語");
  }
  size_t before = svc.seen().size();
  for (std::string q : {"files in downloads", "hello in de", "in french", "10 km in miles"})
    EXPECT_FALSE(tryTranslate(*http, svc.url(), q)) << q;
  EXPECT_EQ(svc.seen().size(), before) << "no language named: nothing is sent";

  auto down = translateDetected(*http, "http://127.0.0.1:1", "fr", "hello");
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].name, "Translation failed");
  EXPECT_EQ(down[0].desc, "The service could not be reached");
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
