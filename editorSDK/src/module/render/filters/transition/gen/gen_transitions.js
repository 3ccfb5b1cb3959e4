#!/usr/bin/env node
// Builds the C++ table of transition snippets from transition_table.js, the
// own snippets under snippets/ and the shaders of the gl-transitions package.
//
// usage: gen_transitions.js <gl-transitions folder> <output .cpp> [table .js]
//
// Every published shader is rewritten into the snippet convention of the
// transition filter: its uniforms become constants, progress, ratio and the
// two picture reads name the filter's uniforms and fetches, its globals take
// the entry's prefix, and its entry function becomes FUNCNAME. Anything that
// does not match the package as expected stops the build with a message.
'use strict';

const fs = require('fs');
const path = require('path');

const kTypeCount = 70;
const kDefaultPrefix = 'PREFIX_';
// Names the filter's header declares; a published global never takes one.
const kHeaderNames = new Set([
  'PREFIX_uProgress', 'PREFIX_width', 'PREFIX_height', 'PREFIX_strength', 'PREFIX_dissolve',
  'PREFIX_centerx', 'PREFIX_texture_head', 'PREFIX_texture_tail', 'PREFIX_getColor',
  'PREFIX_cal_edge', 'INPUT1', 'INPUT2', 'FUNCNAME',
]);
// GLSL words that are never global names of a shader.
const kGlslWords = new Set((
  'attribute const uniform varying in out inout highp mediump lowp precision invariant flat ' +
  'smooth centroid struct void bool int uint float double vec2 vec3 vec4 bvec2 bvec3 bvec4 ' +
  'ivec2 ivec3 ivec4 uvec2 uvec3 uvec4 mat2 mat3 mat4 sampler2D return if else for while do ' +
  'break continue discard true false').split(' '));

function fail(message) {
  process.stderr.write(`gen_transitions: ${message}\n`);
  process.exit(1);
}

// Splits GLSL into tokens: ws, comment, id, num, punct. Joining the texts
// gives the input back.
function tokenize(text) {
  const tokens = [];
  const re = /(\s+)|(\/\/[^\n]*)|(\/\*[\s\S]*?\*\/)|([A-Za-z_]\w*)|((?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?[uUfF]?)|([\s\S])/g;
  let m;
  while ((m = re.exec(text)) !== null) {
    if (m[1]) tokens.push({ kind: 'ws', text: m[1] });
    else if (m[2] || m[3]) tokens.push({ kind: 'comment', text: m[2] || m[3] });
    else if (m[4]) tokens.push({ kind: 'id', text: m[4] });
    else if (m[5]) tokens.push({ kind: 'num', text: m[5] });
    else tokens.push({ kind: 'punct', text: m[6] });
  }
  return tokens;
}

// The comments outside function bodies (authors, licences), and the code
// with every comment removed.
function splitComments(text) {
  const notices = [];
  let depth = 0;
  let code = '';
  let lineHasCode = false;
  for (const t of tokenize(text)) {
    if (t.kind === 'ws') {
      if (t.text.includes('\n')) lineHasCode = false;
    } else if (t.kind !== 'comment') {
      lineHasCode = true;
    }
    if (t.kind === 'comment') {
      // Trailing remarks on a code line are not notices.
      if (depth === 0 && !lineHasCode) notices.push(t.text);
      code += t.text.includes('\n') ? '\n' : ' ';
      continue;
    }
    if (t.text === '{') depth++;
    if (t.text === '}') depth--;
    code += t.text;
  }
  return { notices, code };
}

// A regular expression for `from` in which every run of white space matches
// any white space, also none.
function flexible(from) {
  const parts = from.trim().split(/\s+/).map((p) => p.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'));
  return new RegExp(parts.join('\\s*'), 'g');
}

// Indents the lines after the first of `text` as they stand relative to each
// other, starting at `column`.
function reindent(text, column) {
  const lines = text.split('\n');
  const rest = lines.slice(1).filter((l) => l.trim() !== '');
  if (!rest.length) return text;
  const shared = Math.min(...rest.map((l) => /^ */.exec(l)[0].length));
  const pad = ' '.repeat(column);
  return [lines[0]].concat(lines.slice(1).map((l) => (l.trim() === '' ? '' : pad + l.slice(shared))))
    .join('\n');
}

function applyEdits(code, edits, where) {
  for (const [from, to] of edits || []) {
    const re = flexible(from);
    if (!re.test(code)) fail(`${where}: edit does not match: ${from}`);
    code = code.replace(re, (match, offset) => {
      const column = offset - (code.lastIndexOf('\n', offset - 1) + 1);
      return reindent(to, column);
    });
  }
  return code;
}

function applyConstants(code, constants, where) {
  for (const [name, value] of Object.entries(constants || {})) {
    const constRe = new RegExp(`(const\\s+\\w+\\s+${name}\\s*=\\s*)[^;]+;`);
    const defineRe = new RegExp(`(#define\\s+${name}\\s+)[^\\n]+`);
    if (constRe.test(code)) code = code.replace(constRe, (all, head) => `${head}${value};`);
    else if (defineRe.test(code)) code = code.replace(defineRe, (all, head) => `${head}${value}`);
    else fail(`${where}: no constant ${name}`);
  }
  return code;
}

function floatLiteral(v) {
  if (typeof v !== 'number' || !isFinite(v)) fail(`not a number: ${v}`);
  const s = String(v);
  return /[.eE]/.test(s) ? s : `${s}.0`;
}

// The GLSL literal of a parameter value of a uniform type.
function literal(type, value, where) {
  const list = Array.isArray(value) ? value : [value];
  const vec = /^(b|i|u)?vec([234])$/.exec(type);
  const one = (kind, v) => {
    if (kind === 'b') return v ? 'true' : 'false';
    if (kind === 'i' || kind === 'u') {
      if (!Number.isInteger(v)) fail(`${where}: ${v} is not an integer`);
      return String(v);
    }
    return floatLiteral(v);
  };
  if (type === 'float') return one('', list[0]);
  if (type === 'int') return one('i', list[0]);
  if (type === 'bool') return one('b', list[0]);
  if (vec) {
    const n = Number(vec[2]);
    if (list.length !== 1 && list.length !== n) fail(`${where}: ${type} needs ${n} values`);
    return `${type}(${list.map((v) => one(vec[1] || '', v)).join(', ')})`;
  }
  fail(`${where}: cannot fix a uniform of type ${type}`);
  return '';
}

// Turns every uniform into a constant with the entry's value or the
// package's default.
function fixUniforms(code, params, defaults, where) {
  const given = Object.assign({}, params);
  code = code.replace(/uniform\s+(\w+)\s+(\w+)\s*;/g, (all, type, name) => {
    let value = given[name];
    delete given[name];
    if (value === undefined) value = defaults[name];
    if (value === undefined) fail(`${where}: no value for uniform ${name}`);
    return `const ${type} ${name} = ${literal(type, value, `${where} ${name}`)};`;
  });
  const unknown = Object.keys(given);
  if (unknown.length) fail(`${where}: no uniform ${unknown.join(', ')}`);
  return code;
}

// The names a shader declares at file scope: functions, variables,
// constants, structures and macros.
function globalNames(code) {
  const names = new Set();
  const tokens = tokenize(code).filter((t) => t.kind !== 'ws' && t.kind !== 'comment');
  let braces = 0;
  let parens = 0;
  for (let i = 0; i < tokens.length; i++) {
    const t = tokens[i];
    if (t.text === '#') {
      const directive = tokens[i + 1];
      if (directive && directive.text === 'define' && tokens[i + 2]) names.add(tokens[i + 2].text);
      continue;
    }
    if (t.text === '{') braces++;
    else if (t.text === '}') braces--;
    else if (t.text === '(') parens++;
    else if (t.text === ')') parens--;
    if (braces !== 0 || parens !== 0 || t.kind !== 'id' || kGlslWords.has(t.text)) continue;
    const prev = tokens[i - 1];
    const next = tokens[i + 1];
    if (prev && prev.text === 'struct') {
      names.add(t.text);
    } else if (prev && prev.kind === 'id' && prev.text !== 'precision' && next &&
               ['(', '=', ';', ',', '['].includes(next.text)) {
      names.add(t.text);
    }
  }
  return names;
}

// Renames identifiers (not members after a dot) by the map.
function rename(code, map) {
  let out = '';
  let prev = null;
  for (const t of tokenize(code)) {
    if (t.kind === 'id' && map.has(t.text) && !(prev && prev.text === '.')) out += map.get(t.text);
    else out += t.text;
    if (t.kind !== 'ws') prev = t;
  }
  return out;
}

function usesName(code, name) {
  return tokenize(code).some((t) => t.kind === 'id' && t.text === name);
}

function tidy(code) {
  return code.replace(/[ \t]+\n/g, '\n').replace(/\n{3,}/g, '\n\n').trim() + '\n';
}

function readText(file) {
  try {
    return fs.readFileSync(file, 'utf8').replace(/\r\n?/g, '\n');
  } catch (e) {
    fail(`cannot read ${file}: ${e.message}`);
  }
  return '';
}

function substitute(text, vars, where) {
  return text.replace(/\$\{(\w+)\}/g, (all, name) => {
    if (!vars || vars[name] === undefined) fail(`${where}: no value for \${${name}}`);
    return vars[name];
  });
}

function ownSnippet(row, snippetDir) {
  const where = `type ${row.type}`;
  const text = row.own.map((f) => readText(path.join(snippetDir, f))).join('\n');
  return { text: tidy(substitute(text, row.vars, where)), notices: [] };
}

function publishedSnippet(row, packageDir, snippetDir, catalogue) {
  const where = `type ${row.type} (${row.source})`;
  if (!/^[\w-]+$/.test(row.source)) fail(`${where}: not a shader name`);
  const file = path.join(packageDir, 'transitions', `${row.source}.glsl`);
  const { notices, code: bare } = splitComments(readText(file));
  const entry = catalogue.find((e) => e.name === row.source);
  const defaults = entry ? entry.defaultParams : {};
  const prefix = row.prefix === undefined ? kDefaultPrefix : row.prefix;
  const published = row.orientation === 'published';
  if (row.orientation && !published) fail(`${where}: unknown orientation ${row.orientation}`);

  let code = applyEdits(bare, row.edits, where);
  code = applyConstants(code, row.constants, where);
  code = fixUniforms(code, row.params, defaults, where);
  if (!globalNames(code).has('transition')) fail(`${where}: no function transition`);

  const map = new Map();
  for (const name of globalNames(code)) {
    let renamed = prefix + name;
    while (kHeaderNames.has(renamed)) renamed += '_';
    map.set(name, renamed);
  }
  const ratio = `${prefix}ratio`;
  const from = published ? `${prefix}fromColor` : 'INPUT1';
  const to = published ? `${prefix}toColor` : 'INPUT2';
  const entryName = published ? `${prefix}transition` : 'FUNCNAME';
  map.set('progress', 'PREFIX_uProgress');
  map.set('ratio', ratio);
  map.set('getFromColor', row.fetch && !published ? `${prefix}fromColor` : from);
  map.set('getToColor', row.fetch && !published ? `${prefix}toColor` : to);
  map.set('transition', entryName);
  code = rename(code, map);

  let head = '';
  if (usesName(code, ratio)) {
    head += row.ratio ? `const float ${ratio} = ${row.ratio};\n`
                      : `float ${ratio} = PREFIX_width / PREFIX_height;\n`;
  }
  for (const f of row.prelude || []) head += readText(path.join(snippetDir, f)) + '\n';
  if (published || row.fetch) {
    // Reads at the coordinate the formula sees, flipped back for published ones.
    const at = published ? 'vec2(p.x, 1.0 - p.y)' : 'p';
    const read = (input) => (row.fetch ? `${row.fetch}(${input}(q), q)` : `${input}(q)`);
    head += `vec4 ${prefix}fromColor(vec2 p) { vec2 q = ${at}; return ${read('INPUT1')}; }\n`;
    head += `vec4 ${prefix}toColor(vec2 p) { vec2 q = ${at}; return ${read('INPUT2')}; }\n`;
  }
  let tail = '';
  if (published) {
    tail = `vec4 FUNCNAME(vec2 uv) { return ${entryName}(vec2(uv.x, 1.0 - uv.y)); }\n`;
  }
  return { text: tidy(`${head}${code}\n${tail}`), notices };
}

// True when `text` reads both pictures only at its own coordinate: one
// function, FUNCNAME, whose coordinate parameter is passed unchanged to
// every INPUT1/INPUT2 and never assigned. The filter then reads pictures of
// its own size texel by texel.
function samplesInPlace(text) {
  const parameter = /FUNCNAME\s*\(\s*vec2\s+(\w+)\s*\)/.exec(text);
  if (!parameter) return false;
  const name = parameter[1];
  const count = (re) => (text.match(new RegExp(re.source, 'g')) || []).length;
  // A helper function could pass the pictures a moved coordinate.
  if (count(/\b\w+\s+\w+\s*\([^;{}()]*\)\s*\{/) !== 1) return false;
  // Assigned, whole or a component of it, or stepped.
  const named = `(^|[^A-Za-z0-9_.])${name}(\\s*\\.\\s*\\w+|\\s*\\[[^\\]]*\\])*\\s*`;
  if (new RegExp(`${named}([-+*/]?=(?!=)|\\+\\+|--)`).test(text)) return false;
  if (new RegExp(`(\\+\\+|--)\\s*${name}\\b`).test(text)) return false;
  const calls = count(/INPUT[12]\s*\(/);
  return calls > 0 && calls === count(new RegExp(`INPUT[12]\\s*\\(\\s*${name}\\s*\\)`));
}

// True when `text` is the plain cross-fade mix(INPUT1(c), INPUT2(c),
// PREFIX_uProgress) of its coordinate c and nothing else, which the track
// may blend straight over the before picture.
function isCrossFade(text) {
  const bare = text.replace(/\s/g, '');
  return /^vec4FUNCNAME\(vec2(\w+)\)\{returnmix\(INPUT1\(\1\),INPUT2\(\1\),PREFIX_uProgress\);\}$/
    .test(bare);
}

function cppString(text) {
  if (text.includes(')glsl"')) fail('a snippet holds the raw-string delimiter');
  return `R"glsl(${text})glsl"`;
}

function cppComment(lines) {
  return lines.map((l) => `// ${l}`.trimEnd()).join('\n');
}

function main() {
  const [packageDir, outFile, tableFile] = process.argv.slice(2);
  if (!packageDir || !outFile) {
    fail('usage: gen_transitions.js <gl-transitions folder> <output .cpp> [table .js]');
  }
  const here = __dirname;
  const snippetDir = path.join(here, 'snippets');
  const table = require(path.resolve(tableFile || path.join(here, 'transition_table.js')));
  if (!Array.isArray(table)) fail('the table is not a list');
  const catalogue = JSON.parse(readText(path.join(packageDir, 'gl-transitions.json')));

  const rows = new Array(kTypeCount);
  for (const row of table) {
    if (!Number.isInteger(row.type) || row.type < 0 || row.type >= kTypeCount) {
      fail(`type ${row.type} lies outside 0..${kTypeCount - 1}`);
    }
    if (rows[row.type]) fail(`type ${row.type} is listed twice`);
    if (!row.own === !row.source) fail(`type ${row.type} needs either own or source`);
    rows[row.type] = row;
  }
  for (let type = 0; type < kTypeCount; type++) if (!rows[type]) fail(`type ${type} is missing`);

  const parts = [];
  const entries = [];
  for (const row of rows) {
    const built = row.own ? ownSnippet(row, snippetDir)
                          : publishedSnippet(row, packageDir, snippetDir, catalogue);
    const name = row.name || row.source;
    const origin = row.own ? 'own' : `gl-transitions/${row.source}`;
    const notice = row.own ? [] : [`From transitions/${row.source}.glsl:`]
      .concat(...built.notices.map((c) => c.replace(/^\/\*|\*\/$/g, '').replace(/^\/\/ ?/, '').split('\n')))
      .filter((l) => l.trim() !== '');
    parts.push(`${cppComment([`${row.type}: ${name}`].concat(notice))}\n` +
               `const char kSnippet${row.type}[] = ${cppString(built.text)};\n`);
    if (row.halfProgress !== undefined && typeof row.halfProgress !== 'boolean') {
      fail(`type ${row.type}: halfProgress is not true or false`);
    }
    const flags = [row.halfProgress === true, samplesInPlace(built.text), isCrossFade(built.text)];
    entries.push(`    {${row.type}, "${name}", "${origin}", kSnippet${row.type}, ${flags.join(', ')}},`);
  }

  const out = `// Generated by gen_transitions.js from transition_table.js, the snippets under
// snippets/ and the shaders of the gl-transitions package (MIT licence; the
// package's LICENSE is copied next to this file, and the notices of the
// individual shaders are kept above their snippets). Do not edit.
#include "module/render/filters/transition/tyx_transition_table.h"

namespace {

${parts.join('\n')}
}  // namespace

const TYXTransitionSnippet kTransitionSnippets[kTransitionTypeCount] = {
${entries.join('\n')}
};
`;
  fs.mkdirSync(path.dirname(outFile), { recursive: true });
  fs.writeFileSync(outFile, out);
  fs.copyFileSync(path.join(packageDir, 'LICENSE'), path.join(path.dirname(outFile), 'LICENSE'));
}

if (require.main === module) main();
module.exports = { samplesInPlace, isCrossFade };
