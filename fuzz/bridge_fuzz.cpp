// Messages from the page as the web view delivers them: parsed, their arguments decoded by the
// method table for every argument type, and the reply script built. Nothing may crash, and the
// script carries the data as ASCII-only JSON whatever the bytes were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bridge/bridge_message.hpp"
#include "core/method_table.hpp"

using namespace tulvo;

namespace {

// One method per argument type the page sends; each answers what it was given.
struct Stub {
  std::string text(std::string s) { return s; }
  bool flag(bool b) { return b; }
  int small(int n) { return n; }
  int64_t big(int64_t n, uint32_t m) { return n ^ m; }
  double real(double d) { return d; }
  Item item(Item it) { return it; }
  Status mixed(std::string, int64_t, bool, Item) { return fail("refused"); }
};

const MethodTable& table() {
  static Stub stub;
  static const MethodTable t = [] {
    MethodTable m;
    m.add("Text", {"s"}, &stub, &Stub::text);
    m.add("Flag", {"b"}, &stub, &Stub::flag);
    m.add("Small", {"n"}, &stub, &Stub::small);
    m.add("Big", {"n", "m"}, &stub, &Stub::big);
    m.add("Real", {"d"}, &stub, &Stub::real);
    m.add("Item", {"item"}, &stub, &Stub::item);
    m.add("Mixed", {"s", "n", "b", "item"}, &stub, &Stub::mixed);
    return m;
  }();
  return t;
}

void mustBeAscii(const std::string& script) {
  for (unsigned char c : script)
    if (c >= 0x80 || (c < 0x20 && c != '\n')) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::optional<json> id;
  auto call = parseBridgeMessage(text, &id);
  if (!call) {
    if (id) mustBeAscii(replyScript(*id, false, call.error()));
    return 0;
  }
  if (!id) std::abort();  // a parsed call always has its id
  auto r = table().call(call->method, call->args);
  mustBeAscii(r ? replyScript(call->id, true, *r) : replyScript(call->id, false, r.error()));
  mustBeAscii(eventScript(call->method));
  return 0;
}
