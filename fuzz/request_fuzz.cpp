// Serve mode's request parsing on any bytes: the request head (request line, header fields,
// percent-decoding of the path and query), the token parameter, and the call body's bounded JSON
// parse. The parsing helpers are private to the serve unit, so it is compiled in here whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../src/bridge/http/serve.cpp"

using namespace tulvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  Request req;
  if (parseHead(in, req)) {
    if (req.method.empty() || req.path.empty()) std::abort();
    for (const auto& [name, value] : req.headers)
      if (name.empty() || name.find_first_of(" \t") != std::string::npos ||
          toLowerAscii(name) != name)
        std::abort();
    (void)queryParam(req.query, "token");
  }
  (void)percentDecode(in, true);

  // The call body: refused beyond the nesting bound, and never deeper than it when accepted.
  auto body = parseJsonBounded(in);
  if (body && jsonNestingDepth(in) > kMaxJsonDepth) std::abort();
  if (body) (void)serialize(jsonReply(200, {{"result", *body}}));
  return 0;
}
