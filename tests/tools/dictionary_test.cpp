/*
 * Tests word lookup against a fake dictionary service, through a real HTTP client. The service's
 * nested answer of entries, meanings and definitions is flattened into rows, one per usable
 * definition. Lookups that yield none still return a single row, which tells an unknown word from
 * a failed request.
 */
#include "tools/dictionary.hpp"

#include <gtest/gtest.h>

#include "os/linux/linux_os.hpp"
#include "support/fake_product.hpp"

namespace tulvo {
namespace {

class DictionaryTest : public ::testing::Test {
 protected:
  test::FakeProduct svc;
  std::shared_ptr<os::HttpClient> http = os::makeCurlHttpClient();
};

// Blank, missing and non-object definitions are skipped and do not count towards the limit. What
// remains is the long sentence, then d2 to d6, which makes six rows and drops d7. The route is in
// lower case, so the capital in the query must be lowered before the request.
TEST_F(DictionaryTest, DefinitionsInTheServicesOrderUpToTheLimit) {
  svc.on("GET /api/v2/entries/en/serendipity", 200, R"([
    {"word":"serendipity","phonetic":"/ˌsɛɹ.ənˈdɪp.ɪ.ti/","meanings":[
      {"partOfSpeech":"noun","definitions":[{"definition":"A combination of events which have come together by chance."},
                                            {"definition":"  "},{"x":1},7]},
      {"partOfSpeech":"verb","definitions":[{"definition":"d2"},{"definition":"d3"}]}]},
    {"word":"serendipity","meanings":[{"definitions":[{"definition":"d4"},{"definition":"d5"},{"definition":"d6"},
                                                      {"definition":"d7"}]}]}])");
  auto rows = defineWord(*http, svc.url(), "Serendipity");
  ASSERT_EQ(rows.size(), kMaxDefinitions);
  EXPECT_EQ(rows[0].name, "A combination of events which have come together by chance.");
  EXPECT_EQ(rows[0].path, rows[0].name);  // Enter copies the definition
  EXPECT_EQ(rows[0].desc, "serendipity /ˌsɛɹ.ənˈdɪp.ɪ.ti/ · noun");
  EXPECT_EQ(rows[0].category, "define");
  EXPECT_EQ(rows[1].desc, "serendipity /ˌsɛɹ.ənˈdɪp.ɪ.ti/ · verb");
  EXPECT_EQ(rows[3].name, "d4");
  // The second entry has neither phonetic nor part of speech, and the description must then leave
  // no stray separator behind.
  EXPECT_EQ(rows[3].desc, "serendipity");
  EXPECT_EQ(rows.back().name, "d6");
}

TEST_F(DictionaryTest, UnknownWordsAndFailuresAnswerOneRow) {
  svc.on("GET /api/v2/entries/en/ice cream", 404, R"({"title":"No Definitions Found"})");
  auto unknown = defineWord(*http, svc.url(), "ice cream");
  ASSERT_EQ(unknown.size(), 1u);
  EXPECT_EQ(unknown[0].name, "No definition found");
  EXPECT_EQ(unknown[0].path, "");
  EXPECT_EQ(svc.seen().back().path, "/api/v2/entries/en/ice cream");  // sent as one path segment

  // A well-formed list without usable definitions means the word is unknown. Text that is not
  // JSON, an object where a list is due, or a 500 status counts as a failed lookup, even when the
  // 500 has an otherwise valid body.
  struct Case {
    int status;
    std::string body, name;
  } cases[] = {
      {200, "[]", "No definition found"},
      {200, R"([{"word":"x","meanings":"none"}])", "No definition found"},
      {200, "not json", "Dictionary lookup failed"},
      {200, R"({"word":"x"})", "Dictionary lookup failed"},
      {500, "[]", "Dictionary lookup failed"},
  };
  for (const auto& c : cases) {
    svc.on("GET /api/v2/entries/en/x", c.status, c.body);
    auto rows = defineWord(*http, svc.url(), "x");
    ASSERT_EQ(rows.size(), 1u) << c.body;
    EXPECT_EQ(rows[0].name, c.name) << c.body;
  }
  // Nothing is expected to listen on port 1, so the connection itself fails. The reason must be
  // shown, but its wording is left open.
  auto down = defineWord(*http, "http://127.0.0.1:1", "x");
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].name, "Dictionary lookup failed");
  EXPECT_FALSE(down[0].desc.empty());
}

}  // namespace
}  // namespace tulvo
