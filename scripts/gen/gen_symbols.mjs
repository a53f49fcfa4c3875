#!/usr/bin/env node
// Builds the emoji and Unicode symbol tables compiled into Tulvo.
//
//   node gen_symbols.mjs --ucd /usr/share/unicode/UnicodeData.txt --out symbol_tables.cpp
//
// Which characters and in what order come from emoji.txt and unicode.txt beside this script;
// names and keywords from the CLDR English annotations, with the Unicode character names as the
// fallback for symbols CLDR does not annotate, and overrides.txt on top.
import { readFileSync, writeFileSync, existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);

function arg(name, fallback) {
  const i = process.argv.indexOf(name);
  return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}
function die(msg) {
  console.error(`gen_symbols: ${msg}`);
  process.exit(1);
}

const outPath = arg('--out');
const ucdPath = arg('--ucd', '/usr/share/unicode/UnicodeData.txt');
if (!outPath) die('--out is required');

let base, derived;
try {
  base = require('cldr-annotations-full/annotations/en/annotations.json').annotations.annotations;
  derived = require('cldr-annotations-derived-full/annotationsDerived/en/annotations.json')
    .annotationsDerived.annotations;
} catch (e) {
  die(`CLDR annotations missing (run scripts/setup.sh): ${e.message}`);
}
if (!existsSync(ucdPath)) die(`${ucdPath} missing (run scripts/setup.sh)`);

// Unicode character names by code point.
const ucdNames = new Map();
for (const line of readFileSync(ucdPath, 'utf8').split('\n')) {
  const f = line.split(';');
  if (f.length > 1 && !f[1].startsWith('<')) ucdNames.set(parseInt(f[0], 16), f[1]);
}

const VS16 = '\uFE0F';
const stripVs = (s) => s.replaceAll(VS16, '');
const annotation = (s) => base[stripVs(s)] ?? derived[stripVs(s)];
const words = (text) => text.toLowerCase().split(/\s+/).filter(Boolean);
const unique = (list) => [...new Set(list)];

// --- overrides

const overrides = { emoji: new Map(), unicode: new Map() };
for (const raw of readFileSync(join(here, 'overrides.txt'), 'utf8').split('\n')) {
  if (!raw.trim() || raw.startsWith('#')) continue;
  const [table, ch, name, keywords] = raw.split('|');
  if (!overrides[table] || !ch) die(`bad override line: ${raw}`);
  overrides[table].set(stripVs(ch), { name, keywords });
}
function applyOverride(table, row) {
  const o = overrides[table].get(stripVs(row.ch));
  if (!o) return row;
  o.used = true;
  return { ch: row.ch, name: o.name || row.name, keywords: o.keywords || row.keywords };
}

// --- list files

function readList(file) {
  const groups = [];
  let rows = -1;
  for (const raw of readFileSync(join(here, file), 'utf8').split('\n')) {
    const line = raw.trim();
    if (!line || line.startsWith('#')) continue;
    if (line.startsWith('rows ')) {
      rows = Number(line.slice(5));
    } else if (line.startsWith('group ')) {
      const [name, keywords = ''] = line.slice(6).split('|').map((s) => s.trim());
      groups.push({ name, keywords: words(keywords), tokens: [] });
    } else {
      if (!groups.length) die(`${file}: entries before the first group`);
      groups.at(-1).tokens.push(...line.split(/\s+/));
    }
  }
  return { rows, groups };
}

function checkCount(file, list, got) {
  if (list.rows >= 0 && got !== list.rows) die(`${file}: ${got} rows, expected ${list.rows}`);
}

// --- emoji

const order = Object.keys(base);
const orderIndex = new Map(order.map((k, i) => [k, i]));

function isGendered(key) {
  return key.includes('\u200D') && (/[\u2640\u2642]/u.test(key) || /^(\u{1F468}|\u{1F469})\u200D/u.test(key));
}

// The fully qualified form: VS16 after each component that defaults to text presentation.
function qualify(key) {
  const cps = [...key];
  let out = '';
  for (let i = 0; i < cps.length; i++) {
    const c = cps[i];
    out += c;
    const next = cps[i + 1];
    if (next === VS16) continue;
    const keycapBase = /^[0-9#*]$/.test(c) && next === '\u20E3';
    const textDefault = /\p{Emoji}/u.test(c) && !/\p{Emoji_Presentation}/u.test(c) &&
      !/\p{Emoji_Modifier}/u.test(c) && !/^[0-9#*]$/.test(c) && c !== '\u200D';
    if (keycapBase || textDefault) out += VS16;
  }
  return out;
}

function emojiRow(key) {
  const a = annotation(key);
  if (!a) die(`emoji ${key} has no annotation`);
  const name = words(a.tts[0].replace(/[:,]/g, ' ')).join(' ');
  const nameWords = new Set(words(name));
  const keywords = unique(a.default.flatMap(words)).filter((w) => !nameWords.has(w));
  return { ch: qualify(key), name, keywords: keywords.join(' ') };
}

function flagRows() {
  const isRi = (c) => c.codePointAt(0) >= 0x1f1e6 && c.codePointAt(0) <= 0x1f1ff;
  const flags = Object.keys(derived).filter((k) => [...k].length === 2 && [...k].every(isRi));
  const rows = flags.map((k) => {
    const code = [...k].map((c) => String.fromCharCode(c.codePointAt(0) - 0x1f1e6 + 97)).join('');
    const country = derived[k].tts[0].replace(/^flag:\s*/, '');
    const name = words(`flag ${country.replace(/[:,]/g, ' ')}`).join(' ');
    return { ch: k, code, name, keywords: unique([code, ...words(country.replace(/[:,]/g, ' '))]).join(' ') };
  });
  const last = ['eu', 'un'];
  rows.sort((x, y) => {
    const lx = last.indexOf(x.code), ly = last.indexOf(y.code);
    if (lx !== ly) return lx - ly;
    return x.name.localeCompare(y.name, 'en');
  });
  return rows.map(({ ch, name, keywords }) => ({ ch, name, keywords }));
}

function buildEmoji() {
  const list = readList('emoji.txt');
  const rows = [];
  const seen = new Set();
  for (const g of list.groups) {
    const keys = [];
    const drop = new Set();
    for (const tok of g.tokens) {
      if (tok === '@flags') {
        keys.push(...flagRows().map((r) => ({ row: r })));
      } else if (tok.startsWith('-') && tok.length > 1) {
        drop.add(stripVs(tok.slice(1)));
      } else if (tok.includes('..')) {
        const [from, to] = tok.split('..').map(stripVs);
        const i = orderIndex.get(from), j = orderIndex.get(to);
        if (i === undefined || j === undefined || j < i) die(`emoji.txt: bad span ${tok}`);
        for (const k of order.slice(i, j + 1)) if (!isGendered(k)) keys.push({ key: k });
      } else {
        keys.push({ key: stripVs(tok) });
      }
    }
    for (const k of keys) {
      const row = k.row ?? emojiRow(k.key);
      const id = stripVs(row.ch);
      if (drop.has(id) || seen.has(id)) continue;
      seen.add(id);
      rows.push(applyOverride('emoji', row));
    }
    if (process.env.GEN_VERBOSE) console.error(`emoji ${g.name}: ${rows.length}`);
  }
  checkCount('emoji.txt', list, rows.length);
  return rows;
}

// --- Unicode symbols

const STOP = new Set(['latin', 'capital', 'small', 'with', 'and', 'of', 'the', 'vulgar', 'sign']);

function ucdShortName(cp) {
  const full = ucdNames.get(cp);
  if (!full) die(`U+${cp.toString(16).toUpperCase()} has no Unicode name`);
  let n = full.toLowerCase();
  n = n.replace(/\blatin capital letter ([a-z])$/, (_, l) => l.toUpperCase());
  n = n.replace(/\blatin small letter ([a-z])$/, '$1');
  n = n.replace(/^greek small letter /, '');
  n = n.replace(/^greek capital letter /, 'capital ');
  n = n.replace(/\bcapital ([a-z])$/, (_, l) => l.toUpperCase());
  n = n.replace(/\bsmall ([a-z])$/, '$1');
  n = n.replace(/^vulgar fraction /, 'fraction ');
  return { name: n, words: words(full) };
}

function unicodeRow(ch, groupKeywords) {
  const cps = [...ch];
  if (cps.length !== 1) die(`unicode.txt: "${ch}" is not one character`);
  const a = base[ch];
  let name, source;
  if (a) {
    name = words(a.tts[0].replace(/-pointing/g, '')).join(' ');
    source = a.default.flatMap(words);
  } else {
    const u = ucdShortName(ch.codePointAt(0));
    name = u.name;
    source = u.words;
  }
  const nameWords = new Set(words(name).filter((w) => w.length > 1));
  const keywords = unique([...source.filter((w) => !STOP.has(w) && !nameWords.has(w)), ...groupKeywords]);
  return { ch, name, keywords: keywords.join(' ') };
}

function buildUnicode() {
  const list = readList('unicode.txt');
  const rows = [];
  const seen = new Set();
  for (const g of list.groups) {
    const chars = [];
    for (const tok of g.tokens) {
      // Code points also stand for characters that text tools would normalise away (U+2126 ohm).
      const range = /^U\+([0-9A-F]+)(?:\.\.U\+([0-9A-F]+))?$/i.exec(tok);
      if (range) {
        const last = parseInt(range[2] ?? range[1], 16);
        for (let cp = parseInt(range[1], 16); cp <= last; cp++) chars.push(String.fromCodePoint(cp));
      } else {
        chars.push(tok);
      }
    }
    for (const ch of chars) {
      if (seen.has(ch)) die(`unicode.txt: "${ch}" listed twice`);
      seen.add(ch);
      rows.push(applyOverride('unicode', unicodeRow(ch, g.keywords)));
    }
    if (process.env.GEN_VERBOSE) console.error(`unicode ${g.name}: ${rows.length}`);
  }
  checkCount('unicode.txt', list, rows.length);
  return rows;
}

// --- output

const emoji = buildEmoji();
const unicode = buildUnicode();
for (const [table, m] of Object.entries(overrides)) {
  for (const [ch, o] of m) if (!o.used) die(`override for ${table} ${ch} matches no row`);
}

const lit = (s) => JSON.stringify(s);  // UTF-8 text with only quote and backslash escaped
const rowsCpp = (rows) => rows.map((r) => `    {${lit(r.ch)}, ${lit(r.name)}, ${lit(r.keywords)}},`).join('\n');
const text = `// Generated by scripts/gen/gen_symbols.mjs; do not edit.
#include "tools/emoji.hpp"
#include "tools/unicode.hpp"

namespace tulvo::symbols {

const SymbolRow kEmojiRows[] = {
${rowsCpp(emoji)}
};
const size_t kEmojiRowCount = sizeof(kEmojiRows) / sizeof(kEmojiRows[0]);

const SymbolRow kUnicodeRows[] = {
${rowsCpp(unicode)}
};
const size_t kUnicodeRowCount = sizeof(kUnicodeRows) / sizeof(kUnicodeRows[0]);

}  // namespace tulvo::symbols
`;
if (!existsSync(outPath) || readFileSync(outPath, 'utf8') !== text) writeFileSync(outPath, text);
