#include "online/aichat.hpp"

#include "core/fileutil.hpp"
#include "core/i18n.hpp"
#include "core/strutil.hpp"

namespace tulvo::online {

std::string aiUserError() { return i18n::tx(i18n::Text::aiChatError); }

std::vector<AIProvider> aiProviders() {
  return {{"gemini", "Google Gemini (free)"},
          {"openai", "OpenAI"},
          {"groq", "Groq (free)"},
          {"openrouter", "OpenRouter"}};
}

std::string providerLabel(const std::string& provider) {
  for (const auto& p : aiProviders())
    if (p.id == provider) return p.name;
  return aiProviders()[0].name;
}

const std::string& systemPrompt() {
  static const std::string prompt =
      "You are the AI assistant inside Tulvo, a keyboard launcher for Windows.\n"
      "\n"
      "About Tulvo: the user opens it with Alt+Space and types. It holds more than forty tools: "
      "app search, a calculator, a clipboard manager, timers, reminders, a translator for 20 "
      "languages, GIF search, weather, a process manager, brightness control, a speed test, "
      "notes, an emoji picker, a password generator and file search.\n"
      "\n"
      "How to answer:\n"
      "- Keep it short. People ask from a launcher because they want a quick answer.\n"
      "- Answer directly. When asked for an opinion, give one and say why; do not dodge.\n"
      "- Use Markdown (bold, code blocks, lists) where it makes the answer clearer.\n"
      "- For code, give code that works.\n"
      "- For maths and conversions, give the result first; explain only when asked.\n"
      "- Point to Tulvo commands when they fit, for example typing \"timer 5m\".\n"
      "- Reply in the language the user writes in.\n"
      "- Be friendly and efficient: a power tool, not a chatbot.\n"
      "- When something is unclear, make a sensible assumption instead of asking back.\n"
      "- Be confident, and a little opinionated.";
  return prompt;
}

std::string providerPath(const std::string& provider) {
  if (provider == "openai") return "/v1/chat/completions";
  if (provider == "openrouter") return "/api/v1/chat/completions";
  if (provider == "groq") return "/openai/v1/chat/completions";
  return "/v1beta/models/gemini-2.5-flash:generateContent";
}

std::string providerModel(const std::string& provider) {
  if (provider == "openai") return "gpt-4o-mini";
  if (provider == "openrouter") return "google/gemini-2.0-flash-exp:free";
  if (provider == "groq") return "llama-3.3-70b-versatile";
  return "";
}

bool isChatCompletions(const std::string& provider) { return !providerModel(provider).empty(); }

namespace {

// "error": {"message": ...} of a provider answer; nullopt when absent.
std::optional<std::string> providerError(const json& j) {
  auto it = j.find("error");
  if (it == j.end() || it->is_null()) return std::nullopt;
  if (it->is_object()) {
    auto m = it->find("message");
    return m != it->end() && m->is_string() ? m->get<std::string>() : std::string();
  }
  if (it->is_string()) return it->get<std::string>();
  return std::string();
}

// The body parsed as a JSON object, or the reader's message.
Result<json> parseObject(std::string_view body) {
  auto j = parseJsonBounded(body);
  if (!j) return fail(j.error());
  if (!j->is_object()) return fail("the answer is not a JSON object");
  return std::move(*j);
}

const json* path(const json& j, std::initializer_list<const char*> keys) {
  const json* cur = &j;
  for (const char* k : keys) {
    if (!cur->is_object()) return nullptr;
    auto it = cur->find(k);
    if (it == cur->end()) return nullptr;
    cur = &*it;
  }
  return cur;
}

}  // namespace

Result<std::string> askProxy(const ServiceClient& service, const std::string& token,
                             const std::string& question) {
  if (token.empty()) return fail(kAISignInError);
  json body = {{"question", question}};
  auto r = service.postJson(kPathAI, body.dump(-1, ' ', false, json::error_handler_t::replace),
                            kAITimeout, token, kAIMaxBody + 1);
  if (!r) return fail("network error: " + r.error());
  if (r->body.size() > kAIMaxBody) return fail(kAITooLarge);
  json j = json::parse(r->body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::string();
  auto err = j.find("error");
  if (err != j.end() && err->is_string() && !err->get<std::string>().empty())
    return fail(err->get<std::string>());
  auto ans = j.find("answer");
  return ans != j.end() && ans->is_string() ? ans->get<std::string>() : std::string();
}

std::string providerStreamPath(const std::string& provider) {
  if (isChatCompletions(provider)) return providerPath(provider);
  return "/v1beta/models/gemini-2.5-flash:streamGenerateContent";
}

os::HttpRequest directRequest(const DirectRoute& route, const std::string& question, bool stream) {
  const bool chat = isChatCompletions(route.provider);
  os::HttpRequest req;
  req.method = "POST";
  req.timeout = route.timeout;
  req.headers = {{"Content-Type", "application/json"}};
  json body;
  if (chat) {
    req.url = route.baseUrl + providerPath(route.provider);
    req.headers.emplace_back("Authorization", "Bearer " + route.key);
    body = {{"model", providerModel(route.provider)},
            {"messages", json::array({{{"role", "system"}, {"content", systemPrompt()}},
                                      {{"role", "user"}, {"content", question}}})}};
    if (stream) body["stream"] = true;
  } else {
    req.url = route.baseUrl +
              (stream ? providerStreamPath(route.provider) + "?alt=sse&key="
                      : providerPath(route.provider) + "?key=") +
              os::urlQueryEscape(route.key);
    body = {{"contents",
             json::array(
                 {{{"parts", json::array({{{"text", systemPrompt() + "\n\n" + question}}})}}})}};
  }
  if (stream) req.headers.emplace_back("Accept", "text/event-stream");
  req.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
  return req;
}

Result<std::string> answerFromBody(const std::string& provider, const std::string& body) {
  if (body.size() > kAIMaxBody) return fail(kAITooLarge);
  auto j = parseObject(body);
  if (!j) return fail("parse error: " + j.error());
  if (auto e = providerError(*j)) return fail("API error: " + *e);
  const json* text = nullptr;
  if (isChatCompletions(provider)) {
    auto choices = j->find("choices");
    if (choices != j->end() && choices->is_array() && !choices->empty())
      text = path((*choices)[0], {"message", "content"});
  } else {
    auto cands = j->find("candidates");
    if (cands != j->end() && cands->is_array() && !cands->empty()) {
      const json* parts = path((*cands)[0], {"content", "parts"});
      if (parts && parts->is_array() && !parts->empty()) text = path((*parts)[0], {"text"});
    }
  }
  if (!text) return fail("empty response");
  if (!text->is_string()) return fail("parse error: the answer text is not a string");
  return std::string(trim(text->get<std::string>()));
}

std::optional<std::string> providerErrorText(const json& j) { return providerError(j); }

Result<std::string> askDirect(os::HttpClient& http, const DirectRoute& route,
                              const std::string& question) {
  os::HttpRequest req = directRequest(route, question, false);
  req.maxBody = kAIMaxBody + 1;
  auto r = http.send(req);
  if (!r) return fail("network error: " + r.error());
  return answerFromBody(route.provider, r->body);
}

std::string reportAIFailure(const AskContext& ctx, bool direct, const std::string& error) {
  if (ctx.report) {
    if (direct)
      ctx.report("error", "AI direct (" + ctx.direct.provider + "): " + error,
                 {{"provider", ctx.direct.provider}});
    else ctx.report("error", "AI proxy: " + error, {});
  }
  return aiUserError();
}

Result<std::string> askAI(const AskContext& ctx, const std::string& question) {
  const bool direct = !ctx.direct.key.empty() && ctx.accessToken.empty();
  auto r = direct ? askDirect(ctx.http, ctx.direct, question)
                  : askProxy(ctx.service, ctx.accessToken, question);
  if (r) return r;
  return fail(reportAIFailure(ctx, direct, r.error()));
}

std::string loadAIChats(const std::filesystem::path& file) {
  auto r = readFile(file);
  return r ? *r : std::string("[]");
}

Status saveAIChats(const std::filesystem::path& file, const std::string& text) {
  return atomicWriteFile(file, text, 0600);
}

}  // namespace tulvo::online
