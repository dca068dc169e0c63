// make test-web: serves the page (build-wasm/page) on 127.0.0.1, types each key script into
// the page in headless Chromium and into the terminal program under the
// pseudo-terminal + libvterm harness (tools/screen_cells), and compares every
// cell (character, foreground, background, blink, bold), the cursor, the bell
// count and the exit status at each recorded point. Also checks that the
// page's terminal widget makes the same bytes of each key as the terminal
// family the program is built for, and that the screen is drawn in the PC
// colours. Leaves a screenshot of the finished typical run in
// build-wasm/page/screenshot.png.
//
//   node tests/web/run.mjs [--only TEXT]
// Environment: PAGE_DIR (the page), SCREEN_CELLS (the native tool),
// CHROMIUM (the browser).
import { spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { readFile, writeFile } from 'node:fs/promises';
import { dirname, extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { Browser } from './chromium.mjs';
import { keyByName } from './keys.mjs';
import { kKeptByBrowser, kScripts } from './scripts.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const site = resolve(root, process.env.PAGE_DIR ?? join('build-wasm', 'page'));
const screenCells = process.env.SCREEN_CELLS ?? join(root, 'build', 'tests', 'screen_cells');
const kWaitMs = 10000;

// ==== The page, served as any static server would ====

const kTypes = {
  '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.css': 'text/css', '.wasm': 'application/wasm', '.png': 'image/png',
};

function serve() {
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    const file = join(site, path === '/' ? 'index.html' : path);
    if (!file.startsWith(site)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, { 'Content-Type': kTypes[extname(file)] ?? 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((ready) => {
    server.listen(0, '127.0.0.1', () => ready(server));
  });
}

// ==== The terminal program ====

const hex = (bytes) => Buffer.from(bytes, 'utf8').toString('hex');
const bytesOf = (keys) => keys.map((name) => keyByName(name).bytes).join('');

function nativeCommands(script) {
  const lines = [];
  for (const step of script.steps) {
    if (step.keys.length > 0) lines.push(`keys ${hex(bytesOf(step.keys))}`);
    if (step.text !== undefined) lines.push(`text ${step.text}`);
    if (step.gone !== undefined) lines.push(`gone ${step.gone}`);
    if (step.cursor !== undefined) lines.push(`cursor ${step.cursor[0]} ${step.cursor[1]}`);
    if (step.bells !== undefined) lines.push(`bells ${step.bells}`);
    lines.push('settle');
    if (step.snap) lines.push(`snap ${step.snap}`);
  }
  lines.push(`exit ${hex(keyByName(script.exit).bytes)}`, 'snap end');
  return `${lines.join('\n')}\n`;
}

function runNative(script) {
  const run = spawnSync(screenCells, [], { input: nativeCommands(script), encoding: 'utf8',
    timeout: 120000, maxBuffer: 64 << 20 });
  if (run.error) throw run.error;
  if (run.status !== 0) throw new Error(`terminal program: ${run.stderr}`);
  return JSON.parse(run.stdout);
}

// ==== The page in the browser ====

// Put into the page after each load: records the bytes the widget makes of
// the keys, reads the widget's cells and cursor, and waits for conditions.
const kPageHelpers = `
window.__test = (() => {
  const term = veldanor.state.terminal;
  const typed = [];
  term.onData((data) => typed.push(data));
  const color = (isDefault, isPalette, value) => (isDefault ? -1 : isPalette ? value : -2);
  const text = () => {
    const buffer = term.buffer.active;
    const rows = [];
    for (let y = 0; y < term.rows; y++) rows.push(buffer.getLine(buffer.viewportY + y).translateToString(true).trimEnd());
    return rows.join('\\n');
  };
  const holds = (c) => {
    const buffer = term.buffer.active;
    if (c.text !== undefined && !text().includes(c.text)) return false;
    if (c.gone !== undefined && text().includes(c.gone)) return false;
    if (c.cursor !== undefined && (buffer.cursorY + 1 !== c.cursor[0] || buffer.cursorX + 1 !== c.cursor[1])) return false;
    if (c.bells !== undefined && veldanor.state.bells < c.bells) return false;
    return true;
  };
  return {
    takeTyped() { return typed.splice(0).join(''); },
    async waitFor(c, ms) {
      const end = performance.now() + ms;
      while (!holds(c)) {
        if (performance.now() > end) return text();
        await new Promise((r) => setTimeout(r, 5));
      }
      return null;
    },
    async waitForEnd(ms) {
      const end = performance.now() + ms;
      while (veldanor.state.running && performance.now() < end) await new Promise((r) => setTimeout(r, 5));
      return !veldanor.state.running;
    },
    snapshot(name) {
      const buffer = term.buffer.active;
      const cell = buffer.getNullCell();
      const cells = [];
      for (let y = 0; y < term.rows; y++) {
        const line = buffer.getLine(buffer.viewportY + y);
        const row = [];
        for (let x = 0; x < term.cols; x++) {
          line.getCell(x, cell);
          row.push([cell.getChars() || ' ',
            color(cell.isFgDefault(), cell.isFgPalette(), cell.getFgColor()),
            color(cell.isBgDefault(), cell.isBgPalette(), cell.getBgColor()),
            cell.isBlink() !== 0, cell.isBold() !== 0]);
        }
        cells.push(row);
      }
      // The widget keeps the cursor's visibility and the shape set by the
      // program in its core; an unset shape is the one in its options.
      const core = term._core.coreService;
      const modes = core.decPrivateModes;
      return { name, cells, cursor: {
        row: buffer.cursorY + 1, column: buffer.cursorX + 1, visible: !core.isCursorHidden,
        shape: modes.cursorStyle ?? term.options.cursorStyle,
        blink: modes.cursorBlink ?? term.options.cursorBlink } };
    },
    // The colour each palette entry is drawn in, as the page's style shows it.
    drawnColours() {
      const found = {};
      for (const span of document.querySelectorAll('.xterm-rows span')) {
        for (const name of span.classList) {
          const m = /^xterm-fg-(\\d+)$/.exec(name);
          if (m) found[m[1]] = getComputedStyle(span).color;
        }
      }
      const screen = document.querySelector('.xterm-screen');
      const background = getComputedStyle(document.querySelector('.xterm-viewport')).backgroundColor;
      return { foreground: found, background, screen: screen !== null };
    },
  };
})();
true`;

// A run of the script in a freshly loaded page, or (again) in the page as a
// run left it, started anew with its "Start again" button.
async function runWeb(page, url, script, again = false) {
  if (again) {
    await page.evaluate(`document.getElementById('again').click(); __test.takeTyped(); true`);
  } else {
    await page.navigate(url);
    await page.evaluate(kPageHelpers);
  }
  const failures = [];
  const snapshots = [];
  const pressAll = async (keys) => {
    for (const name of keys) await page.press(keyByName(name).event);
  };
  const checkTyped = async (keys, where) => {
    const made = await page.evaluate('__test.takeTyped()');
    const expected = bytesOf(keys);
    if (made !== expected) {
      failures.push(`${where}: the widget made ${JSON.stringify(made)} of ${keys.join(' ')}, ` +
                    `a terminal sends ${JSON.stringify(expected)}`);
    }
  };
  for (const [index, step] of script.steps.entries()) {
    const where = step.snap ?? `step ${index + 1}`;
    await pressAll(step.keys);
    const condition = { text: step.text, gone: step.gone, cursor: step.cursor, bells: step.bells };
    const screen = await page.evaluate(`__test.waitFor(${JSON.stringify(condition)}, ${kWaitMs})`);
    if (screen !== null) throw new Error(`${where}: ${JSON.stringify(condition)} did not come true:\n${screen}`);
    await page.evaluate('veldanor.whenIdle()');
    await checkTyped(step.keys, where);
    if (step.snap) snapshots.push(await page.evaluate(`__test.snapshot(${JSON.stringify(step.snap)})`));
  }
  const deadline = Date.now() + kWaitMs;
  let ended = false;
  while (!ended && Date.now() < deadline) {
    await pressAll([script.exit]);
    ended = await page.evaluate('__test.waitForEnd(100)');
  }
  if (!ended) throw new Error('the run did not end');
  await page.evaluate('veldanor.whenIdle()');
  snapshots.push(await page.evaluate('__test.snapshot("end")'));
  const state = await page.evaluate(
    '({ exitStatus: veldanor.state.exitStatus, bells: veldanor.state.bells, firstPromptMs: veldanor.state.firstPromptMs })');
  return { snapshots, failures, ...state };
}

// The keys the help text lists as kept by the browser give the page nothing;
// a key pressed after them does arrive.
async function checkKeptKeys(page, url) {
  await page.navigate(url);
  await page.evaluate(kPageHelpers);
  for (const name of [...kKeptByBrowser, '5']) await page.press(keyByName(name).event);
  await page.evaluate(`__test.waitFor({ text: 'Ore .......... 5' }, ${kWaitMs})`);
  const made = await page.evaluate('__test.takeTyped()');
  return made === '5' ? [] : [`the page got ${JSON.stringify(made)}`];
}

// ==== Comparison ====

function describeCell([ch, fg, bg, blink, bold]) {
  return `${JSON.stringify(ch)} fg ${fg} bg ${bg}${blink ? ' blink' : ''}${bold ? ' bold' : ''}`;
}

function compareSnapshots(native, web) {
  const differences = [];
  const names = (list) => list.map((s) => s.name).join(', ');
  if (names(native) !== names(web)) {
    return [`recorded points differ: terminal ${names(native)}; page ${names(web)}`];
  }
  for (const [i, n] of native.entries()) {
    const w = web[i];
    let cells = 0;
    for (let row = 0; row < n.cells.length; row++) {
      for (let column = 0; column < n.cells[row].length; column++) {
        const a = n.cells[row][column], b = w.cells[row]?.[column];
        if (b !== undefined && JSON.stringify(a) === JSON.stringify(b)) continue;
        if (++cells <= 5) {
          differences.push(`${n.name}: cell ${row + 1},${column + 1}: terminal ${describeCell(a)}, ` +
                           `page ${b === undefined ? 'none' : describeCell(b)}`);
        }
      }
    }
    if (cells > 5) differences.push(`${n.name}: ${cells - 5} more cells differ`);
    for (const field of ['row', 'column', 'visible', 'shape', 'blink']) {
      if (n.cursor[field] !== w.cursor[field]) {
        differences.push(`${n.name}: cursor ${field}: terminal ${n.cursor[field]}, page ${w.cursor[field]}`);
      }
    }
  }
  return differences;
}

const kPcColours = ['#000000', '#aa0000', '#00aa00', '#aa5500', '#0000aa', '#aa00aa', '#00aaaa', '#aaaaaa',
  '#555555', '#ff5555', '#55ff55', '#ffff55', '#5555ff', '#ff55ff', '#55ffff', '#ffffff'];

function rgb(hexColour) {
  const n = parseInt(hexColour.slice(1), 16);
  return `rgb(${n >> 16}, ${(n >> 8) & 255}, ${n & 255})`;
}

// ==== Main ====

async function main() {
  const only = process.argv.includes('--only') ? process.argv[process.argv.indexOf('--only') + 1] : null;
  const scripts = kScripts.filter((s) => only === null || s.name.includes(only));
  const server = await serve();
  const url = `http://127.0.0.1:${server.address().port}/`;
  const browser = await Browser.launch();
  let passed = 0, failed = 0;
  const report = (ok, name, details) => {
    if (ok) passed++; else failed++;
    console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}`);
    for (const line of details) console.log(`       ${line}`);
  };
  try {
    const page = await browser.newPage(1000, 960);
    const natives = new Map();
    const check = async (script, again) => {
      if (!natives.has(script)) natives.set(script, runNative(script));
      const native = natives.get(script);
      const web = await runWeb(page, url, script, again);
      const differences = [...web.failures, ...compareSnapshots(native.snapshots, web.snapshots)];
      if (native.exit_status !== script.exitStatus) {
        differences.push(`the terminal program ended with ${native.exit_status}, not ${script.exitStatus}`);
      }
      if (web.exitStatus !== native.exit_status) {
        differences.push(`exit status: terminal ${native.exit_status}, page ${web.exitStatus}`);
      }
      if (web.bells !== native.bells) differences.push(`bells: terminal ${native.bells}, page ${web.bells}`);
      differences.push(...page.errors.splice(0).map((e) => `page error: ${e}`));
      const when = again ? 'started again' : `first prompt ${web.firstPromptMs?.toFixed(0)} ms after load`;
      report(differences.length === 0, `${script.name}: ${web.snapshots.length} screens, ${when}`, differences);
    };
    for (const script of scripts) {
      try {
        await check(script, false);
        if (script !== kScripts[0]) continue;
        const colours = await page.evaluate('__test.drawnColours()');
        const wrong = [];
        if (colours.background !== rgb('#000000')) wrong.push(`background ${colours.background}`);
        if (Object.keys(colours.foreground).length === 0) wrong.push('no coloured text found');
        for (const [index, drawn] of Object.entries(colours.foreground)) {
          if (drawn !== rgb(kPcColours[index])) wrong.push(`colour ${index} drawn as ${drawn}, not ${kPcColours[index]}`);
        }
        report(wrong.length === 0,
          `the screen in the PC colours (${Object.keys(colours.foreground).sort().join(', ')} on black)`, wrong);
        const file = join(site, 'screenshot.png');
        await writeFile(file, await page.screenshot());
        console.log(`       screenshot: ${file}`);
        // The same run once more, from the page's "Start again".
        await check(script, true);
      } catch (error) {
        report(false, script.name, [String(error.stack ?? error)]);
      }
    }
    try {
      const problems = await checkKeptKeys(page, url);
      report(problems.length === 0, `the browser keeps ${kKeptByBrowser.join(', ')}`, problems);
    } catch (error) {
      report(false, 'the keys the browser keeps', [String(error.stack ?? error)]);
    }
  } finally {
    await browser.close();
    server.close();
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exitCode = failed === 0 ? 0 : 1;
}

await main();
