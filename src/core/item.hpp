#pragma once
// The result record every producer answers and the page shows.
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/record.hpp"
#include "core/result.hpp"

namespace tulvo {

struct Item {
  std::string name;
  std::string desc;
  std::string path;
  std::string icon;
  std::string category;
  std::string extra;     // left out of JSON when empty
  std::string iconData;  // left out of JSON when empty
  bool operator==(const Item&) const = default;
};

constexpr auto recordDef(const Item*) {
  return record<Item>("Item", field("name", &Item::name), field("desc", &Item::desc),
                      field("path", &Item::path), field("icon", &Item::icon),
                      field("category", &Item::category),
                      field("extra", &Item::extra, Presence::omitEmpty),
                      field("iconData", &Item::iconData, Presence::omitEmpty));
}
/// The Item most producers answer; `extra` and `iconData` are set on the result where needed.
Item makeItem(std::string name, std::string desc, std::string icon, std::string category,
              std::string path = "");

void to_json(json& j, const Item& it);
/// Reads an Item sent by the page: missing keys stay empty; a non-text value is an error.
Result<Item> itemFromJson(const json& j);

}  // namespace tulvo
