#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/method_table.hpp"

namespace tulvo {
namespace {

struct Widget {
  std::vector<Item> list(std::string) { return {}; }
  std::map<std::string, int> counts() { return {}; }
  bool flag(bool b) { return b; }
};

TEST(MethodTableTest, GeneratedBindingsImportEveryRecordTheyName) {
  Widget w;
  MethodTable t;
  t.add("List", {"query"}, &w, &Widget::list);
  t.add("Counts", {}, &w, &Widget::counts);
  t.add("Flag", {"on"}, &w, &Widget::flag);
  std::string ts = t.generateTypeScript();
  EXPECT_NE(ts.find("import type { Item } from './types';"), std::string::npos) << ts;
  EXPECT_NE(ts.find("export function List(query: string): Promise<Array<Item>>"), std::string::npos);
  EXPECT_NE(ts.find("Promise<Record<string, number>>"), std::string::npos);
  EXPECT_EQ(ts.find("Array, "), std::string::npos);
}

}  // namespace
}  // namespace tulvo
