/*
 * Registers methods of small local structs in a MethodTable, calls them by name with JSON arrays,
 * and compares the JSON answers, the error texts and the generated TypeScript. The recordDef
 * tables drive both sides: the same field list decides the keys of an answer and the interface
 * written for it.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <variant>
#include <vector>

#include "core/method_table.hpp"

namespace tulvo {
namespace {

struct Part {
  std::string id;
  int64_t size = 0;
  std::vector<std::string> tags;
};
// The pointer is never read; its type alone picks this overload. A Part with size 0 and no tags is
// written as {"id":"a","tags":null}: omitEmpty drops the key, nullWhenEmpty keeps it. In
// TypeScript these become size?: number and Array<string> | null.
constexpr auto recordDef(const Part*) {
  return record<Part>("Part", field("id", &Part::id),
                      field("size", &Part::size, Presence::omitEmpty),
                      field("tags", &Part::tags, Presence::nullWhenEmpty));
}

struct Shelf {
  std::string name;
  std::vector<Part> parts;
  bool open = false;
};
// Lists open before parts, the reverse of the struct, so a test can tell table order from member
// order.
constexpr auto recordDef(const Shelf*) {
  return record<Shelf>("Shelf", field("name", &Shelf::name), field("open", &Shelf::open),
                       field("parts", &Shelf::parts));
}

struct Store {
  Shelf shelf() { return {"top", {{"a", 0, {}}, {"b", 7, {"x"}}}, true}; }
  // One outcome for each shape of answer: negative n gives null, 0 gives the Failure object, and a
  // positive n gives a Part with n as its size. The JSON carries no tag telling which alternative
  // was held.
  std::optional<std::variant<Part, Failure>> take(int n) {
    if (n < 0) return std::nullopt;
    if (n == 0) return Failure{"empty"};
    return Part{"p", n, {}};
  }
};

struct Greeter {
  // The slash shows what arrived for lang: a left-out or null argument comes in as an empty
  // string, giving "ann/".
  std::string greet(std::string who, std::string lang) { return who + "/" + lang; }
};

// Only the signatures matter here, since the bindings are generated from them and no method is
// called.
struct Widget {
  std::vector<Item> list(std::string) { return {}; }
  std::map<std::string, int> counts() { return {}; }
  bool flag(bool b) { return b; }
};

TEST(MethodTableTest, TrailingOptionalArgumentsMayBeLeftOutOrNull) {
  Greeter g;
  MethodTable t;
  // The trailing question mark makes lang optional, so one or two arguments are accepted.
  t.add("Greet", {"who", "lang?"}, &g, &Greeter::greet);
  struct Case {
    json args;
    std::string answer;  // "" for an error
    std::string error;
  };
  // Null stands for a missing argument only where the parameter is optional; for who it is a type
  // error. Error texts count arguments from 1.
  const Case cases[] = {
      {json::array({"ann", "de"}), "ann/de", ""},
      {json::array({"ann"}), "ann/", ""},
      {json::array({"ann", nullptr}), "ann/", ""},
      {json::array(), "", "Greet: expected 1 to 2 argument(s), got 0"},
      {json::array({"ann", "de", "x"}), "", "Greet: expected 1 to 2 argument(s), got 3"},
      {json::array({nullptr, "de"}), "", "argument 1: expected a string"},
      {json::array({"ann", 5}), "", "argument 2: expected a string"},
  };
  for (const auto& c : cases) {
    auto r = t.call("Greet", c.args);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << c.args.dump() << ": " << r.error();
      EXPECT_EQ(*r, c.answer) << c.args.dump();
    } else {
      ASSERT_FALSE(r) << c.args.dump();
      EXPECT_EQ(r.error(), c.error) << c.args.dump();
    }
  }
  EXPECT_NE(t.generateTypeScript().find("Greet(who: string, lang?: string)"), std::string::npos);
}

TEST(MethodTableTest, GeneratedBindingsImportEveryRecordTheyName) {
  Widget w;
  MethodTable t;
  t.add("List", {"query"}, &w, &Widget::list);
  t.add("Counts", {}, &w, &Widget::counts);
  t.add("Flag", {"on"}, &w, &Widget::flag);
  std::string ts = t.generateTypeScript();
  EXPECT_NE(ts.find("import type { Item } from './types';"), std::string::npos) << ts;
  EXPECT_NE(ts.find("export function List(query: string): Promise<Array<Item>>"),
            std::string::npos);
  EXPECT_NE(ts.find("Promise<Record<string, number>>"), std::string::npos);
  // Array is built into TypeScript, so it must not be imported like a record from ./types.
  EXPECT_EQ(ts.find("Array, "), std::string::npos);
}

TEST(MethodTableTest, RecordsAnswerTheirTableKeysInOrder) {
  Store st;
  MethodTable t;
  t.add("Shelf", {}, &st, &Store::shelf);
  t.add("Take", {"n"}, &st, &Store::take);
  // Table order, not member order; empty optional keys left out, empty null keys written as null.
  EXPECT_EQ(
      t.call("Shelf", json::array())->dump(),
      R"({"name":"top","open":true,"parts":[{"id":"a","tags":null},{"id":"b","size":7,"tags":["x"]}]})");
  EXPECT_EQ(t.call("Take", json::array({-1}))->dump(), "null");
  EXPECT_EQ(t.call("Take", json::array({0}))->dump(), R"({"error":"empty"})");
  EXPECT_EQ(t.call("Take", json::array({3}))->dump(), R"({"id":"p","size":3,"tags":null})");
}

TEST(MethodTableTest, GeneratedTypesDescribeEveryRecordReached) {
  Store st;
  MethodTable t;
  t.add("Shelf", {}, &st, &Store::shelf);
  t.add("Take", {"n"}, &st, &Store::take);
  std::string ts = t.generateTypeScript();
  EXPECT_NE(ts.find("export function Take(n: number): Promise<Part | Failure | null>"),
            std::string::npos)
      << ts;
  // Part is reached both inside Shelf and straight from Take, yet it is imported once, and the
  // names are sorted.
  EXPECT_NE(ts.find("import type { Failure, Part, Shelf } from './types';"), std::string::npos)
      << ts;
  // Part and Failure need interfaces of their own although no method returns either of them alone.
  std::string types = t.generateTypeScriptTypes();
  EXPECT_NE(types.find("export interface Part {\n  id: string;\n  size?: number;\n  tags: "
                       "Array<string> | null;\n}\n"),
            std::string::npos)
      << types;
  EXPECT_NE(types.find("export interface Shelf {\n  name: string;\n  open: boolean;\n  parts: "
                       "Array<Part>;\n}\n"),
            std::string::npos)
      << types;
  EXPECT_NE(types.find("export interface Failure {\n  error: string;\n}\n"), std::string::npos)
      << types;
}

}  // namespace
}  // namespace tulvo
