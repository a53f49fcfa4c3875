// The packed entry table and the delta-coded name index: every stored shape comes back as it
// went in, and candidates equal a plain substring scan.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <set>
#include <sstream>

#include "core/utf8.hpp"
#include "files/entry_table.hpp"
#include "files/index_file.hpp"
#include "files/name_index.hpp"

namespace tulvo::fileindex_detail {
namespace {

std::shared_ptr<EntryTable> tableOf(const std::vector<FileEntry>& es) {
  auto t = std::make_shared<EntryTable>();
  for (const auto& e : es) {
    uint32_t d = t->internDir(e.Dir);
    EXPECT_NE(t->add(e.Name, e.Path, d, e.Ext, e.Size, e.ModTime, e.IsDir), EntryTable::kNone)
        << e.Path;
  }
  return t;
}

TEST(EntryTable, EveryShapeComesBackAsStored) {
  const std::vector<FileEntry> cases = {
      {"a.txt", "/r/a.txt", "/r", ".txt", 3, 1700000000, false},
      {"Big Movie.MKV", "/r/Big Movie.MKV", "/r", ".mkv", 5'000'000'000, 4'300'000'000, false},
      {"old.txt", "/r/old.txt", "/r", ".txt", -1, -86400, false},
      {"edge", "/r/edge", "/r", "", 0xFFFFFFFF, 0xFFFFFFFE, false},
      // A path that is not the folder's prefix + name, and one whose prefix differs.
      {"moved.pdf", "/elsewhere/renamed.pdf", "/r", ".pdf", 1, 1, false},
      {"b.txt", "/r//b.txt", "/r", ".txt", 1, 1, false},
      {"c.txt", "c.txt", "/r", ".txt", 1, 1, false},
      // Extensions that are not the name's own lower-cased ending.
      {"Report.PDF", "/r/Report.PDF", "/r", ".PDF", 1, 1, false},
      {"notes", "/r/notes", "/r", ".md", 1, 1, false},
      {"pkg.d", "/r/pkg.d", "/r", "", 0, 0, true},
      {"ÉTÉ.Txt", "/r/ü/ÉTÉ.Txt", "/r/ü", ".txt", 9, 9, false},
      {"top", "/top", "/", "", 0, 0, true},
      {"x.lnk", "C:\\Users\\x.lnk", "C:\\Users", ".lnk", 1, 1, false},
      {"y", "C:\\y", "C:\\", "", 0, 0, true},
      {"", "/r/", "/r", "", 0, 0, false},
  };
  auto t = tableOf(cases);
  ASSERT_EQ(t->size(), cases.size());
  for (uint32_t i = 0; i < t->size(); ++i) {
    EXPECT_EQ(t->entry(i), cases[i]) << i;
    EXPECT_TRUE(t->pathEquals(i, cases[i].Path)) << i;
    EXPECT_FALSE(t->pathEquals(i, cases[i].Path + "x")) << i;
  }
  EXPECT_EQ(t->lowerExt(7), ".pdf");
  EXPECT_EQ(t->lowerName(10), "été.txt");

  // Through the file and back, in one parse and in blocks.
  Snapshot s;
  s.table = t;
  s.indexedAt = 5;
  std::string text = serializeIndex(s);
  EntryTable back;
  int64_t at = 0;
  ASSERT_TRUE(parseIndexText(text, back, at));
  EXPECT_EQ(at, 5);
  ASSERT_EQ(back.size(), cases.size());
  for (uint32_t i = 0; i < back.size(); ++i) EXPECT_EQ(back.entry(i), cases[i]) << i;

  // A word found only in a path kept whole, and only in a folder's prefix.
  s.names = std::make_unique<NameIndex>(NameIndex::build(*t));
  auto found = [&](std::string_view q) {
    std::set<std::string> out;
    for (auto& e : searchSnapshot(s, q, 30)) out.insert(e.Path);
    return out;
  };
  EXPECT_EQ(found("moved elsewhere"), std::set<std::string>{"/elsewhere/renamed.pdf"});
  EXPECT_EQ(found("été r/ü"), std::set<std::string>{"/r/ü/ÉTÉ.Txt"});
  EXPECT_EQ(found("x users"), std::set<std::string>{"C:\\Users\\x.lnk"});
  EXPECT_EQ(found(".pdf"), (std::set<std::string>{"/elsewhere/renamed.pdf", "/r/Report.PDF"}));
}

// Names of every length the columns code apart (empty, one byte, just under, at and over the
// one-byte length, the longest path), in folders whose entries come in interleaved runs, through
// whole spans of sixteen: every name, folder, extension and path comes back, a copy and an
// appended part answer the same, and each byte of the names maps back to its entry.
TEST(EntryTable, ColumnsKeepEveryLengthAndFolderOrder) {
  auto t = std::make_shared<EntryTable>();
  std::vector<FileEntry> want;
  const std::vector<size_t> lengths = {0, 1, 254, 255, 256, 1000, 3, 0, 0, 65530, 2};
  for (int i = 0; i < 200; ++i) {
    std::string dir = "/deep" + std::string(size_t(i % 3) * 40, 'd') + "/" + std::to_string(i % 3);
    size_t len = lengths[size_t(i) % lengths.size()];
    std::string name = len ? std::string(len - 1, char('a' + i % 26)) + "." : std::string();
    if (len == 1) name = "Q";
    std::string ext = len > 1 ? "." : "";
    if (i % 7 == 0 && len > 4) {
      name = "Mixed.Tar.GZ" + std::string(len, 'x');
      ext = ".tar.gz";  // not the name's own: kept apart
    }
    std::string path = dir + "/" + name;
    if (path.size() > 0xFFFF) continue;
    want.push_back({name, path, dir, ext, i * 1000, 1700000000 + i, i % 5 == 0});
    uint32_t d = t->internDir(dir);
    ASSERT_NE(t->add(name, path, d, ext, i * 1000, 1700000000 + i, i % 5 == 0), EntryTable::kNone)
        << i;
  }
  EntryTable copy = *t, appended;
  appended.append(*t, 0, 100);
  appended.append(*t, 100, uint32_t(t->size()));
  for (const EntryTable* x : {t.get(), &copy, &appended}) {
    ASSERT_EQ(x->size(), want.size());
    for (uint32_t i = 0; i < x->size(); ++i) EXPECT_EQ(x->entry(i), want[i]) << i;
  }
  std::string_view all = t->lowerArena();
  for (uint32_t i = 0, from = 0; i < t->size(); ++i) {
    std::string_view l = t->lowerName(i);
    for (size_t off = size_t(l.data() - all.data()); off < size_t(l.data() - all.data()) + l.size();
         off += 97)
      EXPECT_EQ(t->entryAtLowerOffset(off, from), i) << i << " at " << off;
    if (!l.empty()) from = i;
  }
}

TEST(NameIndex, VarintsRoundTripAtEveryLengthBoundary) {
  for (uint32_t v : {0u, 1u, 127u, 128u, 16383u, 16384u, (1u << 21) - 1, 1u << 21, (1u << 28) - 1,
                     1u << 28, 0xFFFFFFFFu}) {
    uint8_t buf[8] = {};
    size_t n = putVarint(buf, v);
    const uint8_t* p = buf;
    EXPECT_EQ(getVarint(p), v);
    EXPECT_EQ(size_t(p - buf), n) << v;
    EXPECT_EQ(n, v < 128          ? 1u
                 : v < 16384      ? 2u
                 : v < (1u << 21) ? 3u
                 : v < (1u << 28) ? 4u
                                  : 5u)
        << v;
  }
}

// Names over a three-letter alphabet give lists of every length, many blocks long; candidates
// (intersections through the cursors' skips) must equal the entries holding every trigram,
// whether the lists were built by one thread or by parts.
TEST(NameIndex, CandidatesEqualAScanOfTheNames) {
  std::mt19937 rng(7);
  auto t = std::make_shared<EntryTable>();
  uint32_t d = t->internDir("/r");
  std::vector<std::string> lower;
  for (int i = 0; i < 30000; ++i) {
    std::string name;
    // Long gaps between hits for some trigrams: runs of names without 'c'.
    const char* alpha = (i / 3000) % 2 ? "ab" : "abcC";
    size_t len = 3 + rng() % 6;
    for (size_t k = 0; k < len; ++k) name += alpha[rng() % std::strlen(alpha)];
    ASSERT_NE(t->add(name, "/r/" + name, d, "", 0, 0, false), EntryTable::kNone);
    std::string l = name;
    for (char& c : l) c = char(std::tolower(c));
    lower.push_back(l);
  }
  Snapshot s;
  s.table = t;
  // Handed over in uneven runs while a copy of the table grows (and moves), on several threads:
  // the same index as one thread builds over the whole table.
  {
    EntryTable growing;
    uint32_t gd = growing.internDir("/r");
    NameIndexBuilder b(4);
    for (uint32_t i = 0; i < t->size(); ++i) {
      growing.add(t->name(i), t->path(i), gd, "", 0, 0, false);
      if (rng() % 500 == 0) b.add(growing, uint32_t(growing.size()), true);
    }
    b.add(growing, uint32_t(growing.size()), false);
    EXPECT_TRUE(b.finish() == NameIndex::build(*t, 1));
  }
  for (size_t threads : {4u, 1u}) {
    s.names = std::make_unique<NameIndex>(NameIndex::build(*t, threads));
    for (std::string w : {"abc", "cab", "aaa", "ccc", "abca", "cccc", "bcab", "aacc", "abcabc",
                          "cacbcc", "ccccc"}) {
      std::vector<uint32_t> want, got;
      for (uint32_t i = 0; i < lower.size(); ++i) {
        bool all = true;
        for (size_t k = 0; k + 3 <= w.size(); ++k)
          all = all && lower[i].find(w.substr(k, 3)) != std::string::npos;
        if (all) want.push_back(i);
      }
      forEachCandidate(s, w, [&](uint32_t id) {
        got.push_back(id);
        return true;
      });
      EXPECT_EQ(got, want) << w << ", " << threads << " threads";
    }
  }
  // A seek that lands exactly on a block's first number, and past the end.
  auto list = s.names->find(trigramKey('a', 'b', 'c'));
  ASSERT_GT(list.count, 3 * NameIndex::kBlock);
  std::vector<uint32_t> all;
  for (NameIndex::Cursor c(list); !c.done(); c.next()) all.push_back(c.value());
  ASSERT_EQ(all.size(), list.count);
  for (uint32_t k : {NameIndex::kBlock, 2 * NameIndex::kBlock + 1, list.count - 1}) {
    NameIndex::Cursor c(list);
    c.seek(all[k]);
    ASSERT_FALSE(c.done());
    EXPECT_EQ(c.value(), all[k]);
    c.seek(all[k] + 1);
    if (k + 1 < all.size()) EXPECT_EQ(c.value(), all[k + 1]);
    else EXPECT_TRUE(c.done());
  }
}

// Names of every awkward shape around the spans the index posts: one name shared by 100,000
// entries (a list of consecutive spans, thousands of skips), names of one and two characters
// (no trigram), bytes that are not UTF-8 (stored as U+FFFD), non-ASCII trigrams, a match in the
// last, partly filled span, and a name holding a word's trigrams apart. Candidates must be
// exactly the entries whose names hold every trigram of the word, counted in code points.
TEST(NameIndex, SpansAnswerExactlyTheEntriesHoldingEveryTrigram) {
  auto t = std::make_shared<EntryTable>();
  uint32_t d = t->internDir("/r");
  auto add = [&](const std::string& name) {
    ASSERT_NE(t->add(name, "/r/" + name, d, "", 0, 0, false), EntryTable::kNone) << name;
  };
  for (int i = 0; i < 100000; ++i) {
    add("same.txt");
    if (i % 9973 == 5) add("x");
    if (i % 7919 == 3) add("ab");
    if (i % 15013 == 11) add("ñandú\xff\xfeübel.txt");
    if (i % 12007 == 1) add("txt_abcsame");  // "same" and "txt" apart from each other
  }
  // Thousands of distinct trigrams, so the lists are joined in many parts of keys.
  std::mt19937 rng(3);
  for (int i = 0; i < 4000; ++i) {
    std::string name;
    for (int k = 0; k < 12; ++k) name += char('a' + rng() % 20);
    add(name);
  }
  add("Überlast.TXT");  // the last span holds one entry
  ASSERT_NE(t->size() % NameIndex::kSpan, 0u);
  auto codePoints = [](std::string_view s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) out += utf8::decode(s, i);
    return out;
  };
  Snapshot s;
  s.table = t;
  s.names = std::make_unique<NameIndex>(NameIndex::build(*t, 4));
  ASSERT_GT(s.names->size(), 2000u);
  EXPECT_TRUE(*s.names == NameIndex::build(*t, 1));
  EXPECT_TRUE(*s.names == NameIndex::build(*t, 8));
  for (std::string w : {"same", "same.txt", "txtsame", "ame.t", "über", "übel", "ndú\uFFFD", "abcd",
                        "tjsa", "qrst", "\uFFFD\uFFFDü", "last.txt", "abc", "zzz", "ab"}) {
    std::u32string cw = codePoints(w);
    std::vector<uint32_t> want, got;
    for (uint32_t i = 0; i < t->size(); ++i) {
      std::u32string cn = codePoints(t->lowerName(i));
      bool all = true;
      for (size_t k = 0; k + 3 <= cw.size(); ++k)
        all = all && cn.find(cw.substr(k, 3)) != std::u32string::npos;
      if (all) want.push_back(i);
    }
    forEachCandidate(s, w, [&](uint32_t id) {
      got.push_back(id);
      return true;
    });
    if (cw.size() < 3) {  // no trigram: the scan of the names, stopped after 1001 hits
      want.clear();
      for (uint32_t i = 0; i < t->size() && want.size() < 1001; ++i)
        if (t->lowerName(i).find(w) != std::string_view::npos) want.push_back(i);
    }
    EXPECT_EQ(got, want) << w;
  }
  // Stopping early stops: the caller is not called again after it answered false.
  size_t calls = 0;
  forEachCandidate(s, "same", [&](uint32_t) { return ++calls < 40; });
  EXPECT_EQ(calls, 40u);
}

// Searches against the rules done the long way: every candidate scored in order until limit x 10
// matches, all of them stable-sorted by score and name, the first `limit` kept. Many names are
// equal (the same name in several folders), so ties must keep the candidates' order; a loaded
// list (no name index yet) must answer exactly what the name index answers.
TEST(NameIndex, SearchEqualsAFullStableSortOfTheMatches) {
  std::mt19937 rng(11);
  std::vector<FileEntry> es;
  const char* dirs[] = {"/r/ab", "/r/ba", "/r/x", "/r/Ab_b"};
  const char* exts[] = {".txt", ".TXT", ""};
  for (int i = 0; i < 4000; ++i) {
    std::string name;
    size_t len = 1 + rng() % 14;
    for (size_t k = 0; k < len; ++k) name += "abAB_."[rng() % 6];
    const char* ext = exts[rng() % 3];
    name += ext;
    std::string dir = dirs[rng() % 4];
    std::string lowerExt = ext;
    for (char& c : lowerExt) c = char(std::tolower(c));
    es.push_back({name, dir + "/" + name, dir, lowerExt, 1, 1, false});
  }
  auto lower = [](std::string v) {
    for (char& c : v) c = char(std::tolower(c));
    return v;
  };
  auto t = tableOf(es);
  auto want = [&](bool indexed, const std::string& query, int limit) {
    std::vector<std::string> ws;
    std::istringstream in(lower(query));
    for (std::string w; in >> w;) ws.push_back(w);
    std::vector<uint32_t> candidates;
    size_t holding = 0;
    for (uint32_t i = 0; i < es.size(); ++i) {
      std::string l = lower(es[i].Name);
      if (!indexed) {
        candidates.push_back(i);
      } else if (ws[0].size() < 3) {  // the first 1,001 names holding the word
        if (l.find(ws[0]) != std::string::npos && holding++ <= 1000) candidates.push_back(i);
      } else {  // names holding each of the word's trigrams
        bool all = true;
        for (size_t k = 0; k + 3 <= ws[0].size(); ++k)
          all = all && l.find(ws[0].substr(k, 3)) != std::string::npos;
        if (all) candidates.push_back(i);
      }
    }
    std::vector<std::pair<int, uint32_t>> matches;
    for (uint32_t i : candidates) {
      if (matches.size() >= size_t(limit) * 10) break;
      std::string l = lower(es[i].Name), path = lower(es[i].Path);
      std::string base = l.ends_with(es[i].Ext) ? l.substr(0, l.size() - es[i].Ext.size()) : l;
      int score = -1;
      if (ws.size() == 1) {
        const std::string& w = ws[0];
        score = base == w || l == w              ? 0
                : base.starts_with(w)            ? 1
                : l.find(w) != std::string::npos ? 2
                                                 : -1;
      } else {
        bool all = true;
        for (const auto& w : ws)
          all = all && (l.find(w) != std::string::npos || path.find(w) != std::string::npos);
        if (all) score = 1;
      }
      if (score >= 0) matches.push_back({score, i});
    }
    std::stable_sort(matches.begin(), matches.end(), [&](const auto& a, const auto& b) {
      if (a.first != b.first) return a.first < b.first;
      return es[a.second].Name < es[b.second].Name;
    });
    std::vector<FileEntry> out;
    for (size_t k = 0; k < matches.size() && k < size_t(limit); ++k)
      out.push_back(es[matches[k].second]);
    return out;
  };
  // The pass over the names finds every name holding the word, the last ones included.
  for (std::string w : {"a", "._", "ab", "b.t", "abab", "a_b_a.txt", "babab_a", "xy"}) {
    std::vector<uint32_t> holding, got;
    for (uint32_t i = 0; i < es.size(); ++i)
      if (lower(es[i].Name).find(w) != std::string::npos) holding.push_back(i);
    forEachNameHolding(*t, w, SIZE_MAX, [&](uint32_t id) {
      got.push_back(id);
      return true;
    });
    EXPECT_EQ(got, holding) << w;
  }
  Snapshot loaded, indexed;
  loaded.table = indexed.table = t;
  indexed.names = std::make_unique<NameIndex>(NameIndex::build(*t));
  for (std::string q :
       {"a",    "B",     "ab",    "b.",       "_a",      "aba",       "Ab_",
        "abab", "ba.t",  "a_b_a", "ab.txt",   "babab_",  "aaaaaaaaa", "abababab.txt",
        "zz",   "ab ba", "a x",   "aab r/ab", "b_ ab_b", "ba a b"}) {
    for (int limit : {1, 3, 30}) {
      auto got = searchSnapshot(indexed, q, limit);
      EXPECT_EQ(got, want(true, q, limit)) << q << ", limit " << limit;
      EXPECT_EQ(searchSnapshot(loaded, q, limit), want(false, q, limit))
          << q << ", limit " << limit;
      if (q.find(' ') == std::string::npos) {
        EXPECT_EQ(searchSnapshot(loaded, q, limit), got) << q;
      }
    }
  }
}

}  // namespace
}  // namespace tulvo::fileindex_detail
