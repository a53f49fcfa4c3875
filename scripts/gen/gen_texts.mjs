#!/usr/bin/env node
// Builds the back end's text table from the catalogue the page reads too (i18n/<lang>.json).
//
//   node gen_texts.mjs --dir i18n --out build/generated
//
// The back end reads the sections "results" (its rows' names, descriptions, labels and error
// texts) and "languages" (the translation languages' names). Each key becomes an enumerator of
// `tulvo::i18n::Text` (a language's as lang_<code>), so a key the C++ code names that the
// catalogue lacks fails the build. A text a language lacks is left empty here and read as
// English; tests/core/i18n_test.cpp and the page's tests fail on it.
import { existsSync, readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';

const LANGS = ['en', 'ru', 'de', 'es', 'fr', 'it', 'ja', 'zh'];
const SECTIONS = [
  ['results', (k) => k],
  ['languages', (k) => `lang_${k}`],
];

function arg(name) {
  const i = process.argv.indexOf(name);
  return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : undefined;
}
function die(msg) {
  console.error(`gen_texts: ${msg}`);
  process.exit(1);
}

const dir = arg('--dir');
const out = arg('--out');
if (!dir || !out) die('--dir and --out are required');

const tables = {};
for (const lang of LANGS) {
  const file = join(dir, `${lang}.json`);
  try {
    tables[lang] = JSON.parse(readFileSync(file, 'utf8'));
  } catch (e) {
    die(`${file}: ${e.message}`);
  }
}

const keys = [];
const seen = new Set();
for (const [section, name] of SECTIONS) {
  const en = tables.en[section];
  if (!en || typeof en !== 'object') die(`en.json has no section "${section}"`);
  for (const [key, text] of Object.entries(en)) {
    const id = name(key);
    if (!/^[A-Za-z_][A-Za-z0-9_]*$/.test(id)) die(`${section}.${key}: not a C++ name`);
    if (seen.has(id)) die(`${section}.${key}: the key is used twice`);
    if (typeof text !== 'string' || text === '') die(`en.${section}.${key}: empty`);
    seen.add(id);
    keys.push({ section, key, id });
  }
}

// A C++ string literal of any UTF-8 text: escapes keep the source plain and the bytes exact.
function literal(s) {
  let o = '"';
  for (const b of Buffer.from(s, 'utf8')) {
    if (b === 0x22) o += '\\"';
    else if (b === 0x5c) o += '\\\\';
    else if (b >= 0x20 && b < 0x7f && b !== 0x3f) o += String.fromCharCode(b);
    else o += `\\${b.toString(8).padStart(3, '0')}`;
  }
  return o + '"';
}

let hpp = '// Generated from i18n/*.json by scripts/gen/gen_texts.mjs. Do not edit.\n#pragma once\n';
hpp += '#include <cstdint>\n\nnamespace tulvo::i18n {\n\n';
hpp += 'enum class Text : uint16_t {\n';
for (const k of keys) hpp += `  ${k.id},\n`;
hpp += '};\n\n';
hpp += `inline constexpr int kTextCount = ${keys.length};\n\n}  // namespace tulvo::i18n\n`;

let cpp = '// Generated from i18n/*.json by scripts/gen/gen_texts.mjs. Do not edit.\n';
cpp += '#include <string_view>\n\n#include "i18n_texts.hpp"\n\nnamespace tulvo::i18n {\n\n';
cpp += 'extern const std::string_view kTextKeys[kTextCount];\n';
cpp += 'const std::string_view kTextKeys[kTextCount] = {\n';
for (const k of keys) cpp += `    ${literal(`${k.section}.${k.key}`)},\n`;
cpp += '};\n\n';
cpp += `extern const std::string_view kTexts[${LANGS.length}][kTextCount];\n`;
cpp += `const std::string_view kTexts[${LANGS.length}][kTextCount] = {\n`;
for (const lang of LANGS) {
  cpp += `    {  // ${lang}\n`;
  for (const k of keys) {
    const t = tables[lang][k.section]?.[k.key];
    cpp += `        ${literal(typeof t === 'string' ? t : '')},\n`;
  }
  cpp += '    },\n';
}
cpp += '};\n\n}  // namespace tulvo::i18n\n';

mkdirSync(out, { recursive: true });
// Rewritten only when changed, so a configure run recompiles nothing.
for (const [name, text] of [['i18n_texts.hpp', hpp], ['i18n_texts.cpp', cpp]]) {
  const path = join(out, name);
  if (!existsSync(path) || readFileSync(path, 'utf8') !== text) writeFileSync(path, text);
}
