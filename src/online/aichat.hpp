#pragma once
// AI answers: one question at a time, through the makers' proxy (signed in) or directly to a
// model provider with the user's own key. Also the page's opaque chat history file.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "online/auth.hpp"
#include "online/online_records.hpp"
#include "online/service.hpp"
#include "os/http_client.hpp"

namespace tulvo::online {

/// The provider choices, in the order the settings view lists them.
std::vector<AIProvider> aiProviders();

/// The display name of a provider value ("gemini", empty and unknown values: Gemini's).
std::string providerLabel(const std::string& provider);

/// What the model is told before every question.
const std::string& systemPrompt();

/// The one text the page sees for every failure, in the page's language; the detail goes to the
/// error report.
std::string aiUserError();
inline constexpr const char* kAISignInError = "Please sign in to use AI Chat";
/// Direct providers have no limit of their own; a stalled one must not hold the view forever.
inline constexpr std::chrono::seconds kAIDirectTimeout{60};
/// The most of an answer's body that is read; a longer one fails (it never reaches the page).
inline constexpr size_t kAIMaxBody = size_t(8) << 20;
inline constexpr const char* kAITooLarge = "the answer is larger than 8 MiB";

/// A direct route: the provider value as set, the API host to use and the user's key.
struct DirectRoute {
  std::string provider;  // Settings.aiProvider, compared exactly
  std::string baseUrl;   // the provider's API host (a setting), without trailing "/"
  std::string key;
  std::chrono::milliseconds timeout = kAIDirectTimeout;
};

/// The endpoint path of a provider value ("gemini", empty and unknown values: Gemini).
std::string providerPath(const std::string& provider);
/// The model a chat-completions provider is asked for; empty for Gemini.
std::string providerModel(const std::string& provider);
bool isChatCompletions(const std::string& provider);
/// The streaming endpoint path (chat completions: the same path with "stream": true; Gemini:
/// streamGenerateContent, asked with alt=sse).
std::string providerStreamPath(const std::string& provider);

/// The request of the direct route: the provider's body, endpoint and headers (`stream`: its
/// server-sent-event form).
os::HttpRequest directRequest(const DirectRoute& route, const std::string& question, bool stream);
/// A whole (not streamed) provider answer: its text trimmed, or the route's error text.
Result<std::string> answerFromBody(const std::string& provider, const std::string& body);
/// The text of a provider answer's "error" member, when it has one.
std::optional<std::string> providerErrorText(const json& j);

/// The proxy route with the given access token (empty: the sign-in error, nothing sent).
Result<std::string> askProxy(const ServiceClient& service, const std::string& token,
                             const std::string& question);
/// The direct route.
Result<std::string> askDirect(os::HttpClient& http, const DirectRoute& route,
                              const std::string& question);

struct AskContext {
  const ServiceClient& service;
  os::HttpClient& http;
  std::string accessToken;  // read under the account lock by the caller
  DirectRoute direct;       // key empty: no direct route
  ReportFn report;
};
/// The route rule, the request, and on failure the report and aiUserError().
Result<std::string> askAI(const AskContext& ctx, const std::string& question);
/// Reports a failed answer (provider or proxy, with the detail) and answers the text the page
/// shows for it.
std::string reportAIFailure(const AskContext& ctx, bool direct, const std::string& error);

/// "ai_chats.json": its text, or "[]" when it cannot be read.
std::string loadAIChats(const std::filesystem::path& file);
/// Replaces the file (mode 0600).
Status saveAIChats(const std::filesystem::path& file, const std::string& text);

}  // namespace tulvo::online
