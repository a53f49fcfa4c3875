#include "core/item.hpp"

#include "core/utf8.hpp"

namespace tulvo {

Item makeItem(std::string name, std::string desc, std::string icon, std::string category,
              std::string path) {
  Item it;
  it.name = std::move(name);
  it.desc = std::move(desc);
  it.path = std::move(path);
  it.icon = std::move(icon);
  it.category = std::move(category);
  return it;
}

void to_json(json& j, const Item& it) { j = recordToJson(it); }

Result<Item> itemFromJson(const json& j) {
  if (!j.is_object()) return fail("item: expected an object");
  Item it;
  std::pair<const char*, std::string Item::*> keys[] = {
      {"name", &Item::name},        {"desc", &Item::desc},         {"path", &Item::path},
      {"icon", &Item::icon},        {"category", &Item::category}, {"extra", &Item::extra},
      {"iconData", &Item::iconData}};
  for (auto& [k, m] : keys) {
    auto f = j.find(k);
    if (f == j.end() || f->is_null()) continue;
    if (!f->is_string()) return fail(std::string("item: ") + k + ": expected a string");
    it.*m = f->get<std::string>();
  }
  return it;
}

}  // namespace tulvo
