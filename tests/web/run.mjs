// make test-web: serves the page (build-wasm/page) on 127.0.0.1, types each key script into
// the page in headless Chromium and into the terminal program under the
// pseudo-terminal + libvterm harness (tools/screen_cells), and compares every
// cell (character, foreground, background, blink, bold), the cursor, the bell
// count and the exit status at each recorded point. Also checks that the
// page's terminal widget makes the same bytes of each key as the terminal
// family the program is built for, and that the screen is drawn in the PC
// colours. Then the page for every visitor: what its accessibility tree
// gives a screen reader at each step of a run (the screen's text against
// the terminal program's screen, what the page announces and in which
// language, the labels, the focus after "Start again"), that none of it
// changes what a sighted visitor sees, the keys the browser keeps, the
// reduced motion and the focus outline, and runs on a phone's screen typed
// on its on-screen keyboard and the page's buttons, its button sizes, the
// phone held sideways and larger text. Leaves in a folder of its own, beside
// the page's and never in it (what is served stays what the build made, and
// the last check says so), a screenshot of the finished typical run
// (screenshot.png), one on a phone (screenshot-phone.png), one on a phone
// held sideways (screenshot-landscape.png), and what a screen reader is
// given at each step of the read-out runs (screen-reader.txt). Last, memory
// that runs out: the test build of the page (page-memory/ beside the page,
// served under /memory/) with each allocation of a run made to fail in turn.
//
//   node tests/web/run.mjs [--only TEXT]
// Environment: PAGE_DIR (the page), MEMORY_PAGE_DIR (its test build,
// page-memory beside PAGE_DIR by default), SCREEN_CELLS (the native tool),
// CHROMIUM (the browser), RESULTS_DIR (what the run leaves, build-wasm/test-web
// by default).
import { spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdir, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { dirname, extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { Browser, findChromium } from './chromium.mjs';
import { keyByName, typed } from './keys.mjs';
import { kBrowserKeys, kKeptByBrowser, kScripts, kSpokenScripts, kTouchScripts } from './scripts.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const site = resolve(root, process.env.PAGE_DIR ?? join('build-wasm', 'page'));
const memorySite = resolve(root, process.env.MEMORY_PAGE_DIR ?? join(dirname(site), 'page-memory'));
const results = resolve(root, process.env.RESULTS_DIR ?? join('build-wasm', 'test-web'));
// What older runs left in the page's folder, taken out before it is served.
const kOldResults = ['screenshot.png', 'screenshot-phone.png', 'screenshot-landscape.png', 'screen-reader.txt',
  'screen-reader-on.png', 'screen-reader-off.png'];
const screenCells = process.env.SCREEN_CELLS ?? join(root, 'build', 'tests', 'screen_cells');
const kWaitMs = 10000;

// ==== The page, served as any static server would ====

const kTypes = {
  '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.css': 'text/css', '.wasm': 'application/wasm', '.png': 'image/png',
};

function serve() {
  const server = createServer(async (request, response) => {
    let path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    let folder = site;
    if (path.startsWith('/memory/')) {
      folder = memorySite;
      path = path.slice('/memory'.length);
    }
    const file = join(folder, path === '/' ? 'index.html' : path);
    if (!file.startsWith(folder)) {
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
  let clicks = 0;
  document.addEventListener('click', () => { clicks += 1; }, true);
  const poll = async (test, ms) => {
    const end = performance.now() + ms;
    while (!test()) {
      if (performance.now() > end) return false;
      await new Promise((r) => setTimeout(r, 5));
    }
    return true;
  };
  const centre = (element) => {
    element.scrollIntoView({ block: 'nearest' });
    const r = element.getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  };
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
    // Where to tap for the button of a key, brought into view: its centre, or
    // while it is folded away under More keys, the centre of that.
    target(name) {
      const button = [...document.querySelectorAll('#keys button')].find((b) => b.dataset.key === name);
      if (button === undefined) return null;
      const folded = button.closest('details:not([open])');
      return { ...centre(folded ? folded.querySelector('summary') : button), clicks, unfolds: folded !== null };
    },
    clickedSince(count, ms) { return poll(() => clicks > count, ms); },
    // A tap on the screen, as a phone's user gives it the keys: where, and
    // then whether the widget's input took the focus.
    screenCentre() { return centre(document.querySelector('.xterm-screen')); },
    focused(ms) { return poll(() => document.activeElement === term.textarea, ms); },
    // How the screen sits in the window.
    fit() {
      const screen = document.querySelector('.xterm-screen').getBoundingClientRect();
      return { cols: term.cols, rows: term.rows, left: screen.left, right: screen.right, width: screen.width,
        innerWidth, scrollWidth: document.documentElement.scrollWidth, fontSize: term.options.fontSize };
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

// One key, as its name says: pressed on the keyboard, typed on a touch
// screen's keyboard, or its button tapped (unfolding More keys first where
// it is kept), the tap's click awaited.
async function pressKey(page, name) {
  const key = keyByName(name);
  if (key.event) return page.press(key.event);
  if (key.soft) return page.softKey(key.soft);
  for (;;) {
    const target = await page.evaluate(`__test.target(${JSON.stringify(key.button)})`);
    if (target === null) throw new Error(`the page has no button for ${key.button}`);
    await page.tap(target.x, target.y);
    if (!await page.evaluate(`__test.clickedSince(${target.clicks}, ${kWaitMs})`)) {
      throw new Error(`a tap on the button for ${key.button} made no click`);
    }
    if (!target.unfolds) return undefined;
  }
}

// A phone's user taps the screen to give it the keys (and bring up the
// on-screen keyboard).
async function tapScreen(page) {
  const { x, y } = await page.evaluate('__test.screenCentre()');
  await page.tap(x, y);
  if (!await page.evaluate(`__test.focused(${kWaitMs})`)) throw new Error('a tap on the screen did not focus it');
}

// A run of the script in a freshly loaded page, or (again) in the page as a
// run left it, started anew with its "Start again" button. `prepare` acts on
// the freshly loaded page before the first key.
async function runWeb(page, url, script, again = false, prepare = async () => {}) {
  if (again) {
    await page.evaluate(`document.getElementById('again').click(); __test.takeTyped(); true`);
  } else {
    await page.navigate(url);
    await page.evaluate(kPageHelpers);
    await prepare(page);
  }
  const failures = [];
  const snapshots = [];
  const pressAll = async (keys) => {
    for (const name of keys) await pressKey(page, name);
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

// ==== What a screen reader is given ====

const rowTexts = (snapshot) => Array.from({ length: 25 },
  (_, row) => (snapshot.cells[row] ?? []).map(([ch]) => ch).join('').trimEnd());
const spoken = (text) => text.replace(/[\s\u00a0]+/g, ' ').trim();

// The nodes inside the region of the page's screen, or null.
function screenNodes(tree) {
  const start = tree.findIndex((node) => node.role === 'region' && node.name.startsWith('Program screen'));
  if (start < 0) return null;
  const inside = [];
  for (let i = start + 1; i < tree.length && tree[i].depth > tree[start].depth; i++) inside.push(tree[i]);
  return inside;
}

// The parts of the page's screen in the tree: its text, one paragraph for
// each row that holds some, and the widget's input.
function heardScreen(tree) {
  const inside = screenNodes(tree);
  if (inside === null) return null;
  return {
    lines: inside.filter((node) => node.role === 'paragraph').map((node) => spoken(node.text)),
    input: inside.find((node) => node.role === 'textbox') ?? null,
  };
}

// The labels that tell assistive technology what is what: the screen is a
// named region holding its text and a named, described input that takes
// the focus; a polite live region tells what happens; every button has a
// name and takes the focus unless it is disabled, and each key's button is
// named as its key.
function checkLabels(tree, keys) {
  const problems = [];
  const screen = screenNodes(tree);
  if (screen === null) return ['no region named "Program screen ..."'];
  const input = screen.find((node) => node.role === 'textbox');
  if (!input?.name || !input.description || !input.focusable) {
    problems.push(`the screen's input: ${JSON.stringify(input)} (wants a name, a description of what to type, the focus)`);
  }
  if (screen.some((node) => node.role === 'listitem' || node.live === 'assertive')) {
    problems.push('the screen holds a list of rows or an assertive live region');
  }
  if (!tree.some((node) => node.live === 'polite' && node.role !== 'status')) problems.push('no polite live region');
  const buttons = tree.filter((node) => node.role === 'button');
  for (const button of buttons) {
    if (!button.name || (!button.focusable && !button.disabled)) problems.push(`a button ${JSON.stringify(button)}`);
  }
  for (const key of keys) {
    if (!buttons.some((button) => button.name === key)) problems.push(`no button named ${key}`);
  }
  if (!tree.some((node) => node.role === 'status')) problems.push('no status');
  return problems;
}

// The console's messages, in English; the rest of the screen is Italian.
const kEnglishOnScreen = /^(?:Hit any key to return to system|Redo from start|press ENTER to finish|\*Break\*|Out of memory|(?:Overflow|Type mismatch)(?: in module VELDANOR at address [0-9A-F]{4}:[0-9A-F]{4})?)$/;

// The language of each piece of the screen's text, as the page marks it:
// the English ones are the console's messages, the Italian ones hold none;
// the page's own texts are English.
async function checkLanguages(page) {
  const found = await page.evaluate(`(() => {
    const pieces = [];
    const walker = document.createTreeWalker(document.getElementById('screen-text'), NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (node.textContent.trim()) pieces.push([node.textContent.trim(), node.parentElement.closest('[lang]').lang]);
    }
    const own = ['h1', '#help', '#status', '#again', '#keys', '#announce'].map((s) =>
      [s, document.querySelector(s).closest('[lang]')?.lang]);
    return { pieces, own };
  })()`);
  const problems = [];
  for (const [text, lang] of found.pieces) {
    if (lang === 'en' && !kEnglishOnScreen.test(text)) problems.push(`${JSON.stringify(text)} is marked English`);
    if (lang === 'it' && /Redo from start|Hit any key|press ENTER|Overflow|Type mismatch|Break|Out of memory/.test(text)) {
      problems.push(`${JSON.stringify(text)} is marked Italian`);
    }
    if (lang !== 'en' && lang !== 'it') problems.push(`${JSON.stringify(text)} is marked ${lang}`);
  }
  for (const [selector, lang] of found.own) if (lang !== 'en') problems.push(`${selector} is marked ${lang}`);
  return { problems, pieces: found.pieces.length };
}

// What the page announces, as its live region changes: each change, in
// order, from what it holds when this is put into the page.
const kAnnouncements = `
window.__told = [];
{
  const told = () => document.getElementById('announce').textContent.replace(/[\\s\\u00a0]+/g, ' ').trim();
  if (told() !== '') window.__told.push(told());
  new MutationObserver(() => {
    if (told() !== '') window.__told.push(told());
    }).observe(document.getElementById('announce'), { childList: true, subtree: true, characterData: true });
}
true`;
const takeTold = (page) => page.evaluate('window.__told.splice(0)');
const toldMatches = (heard, wanted) => heard.length === wanted.length &&
  wanted.every((want, i) => (want instanceof RegExp ? want.test(heard[i]) : want === heard[i]));
const statusText = (tree) => spoken(tree.find((node) => node.role === 'status')?.text ?? '');

// The script typed on the keyboard, the accessibility tree read after each
// step once it shows the terminal program's screen of that step line for
// line. What the page announced during the step must be what the step
// says, once; the input keeps the focus all along; the end is told in the
// status.
async function runSpoken(page, url, script, native) {
  await page.navigate(url);
  await page.evaluate(kPageHelpers);
  await page.evaluate(kAnnouncements);
  const failures = [];
  const transcript = [];
  for (const step of script.steps) {
    for (const name of step.keys) await pressKey(page, name);
    await page.evaluate('veldanor.whenIdle()');
    const screen = native.snapshots.find((snapshot) => snapshot.name === step.snap);
    const lines = rowTexts(screen).map(spoken).filter((line) => line !== '');
    let heard = null;
    let told = [];
    const deadline = Date.now() + kWaitMs;
    for (;;) {
      heard = heardScreen(await page.accessibilityTree());
      told.push(...await takeTold(page));
      if (heard !== null && JSON.stringify(heard.lines) === JSON.stringify(lines) &&
          told.length >= step.told.length && heard.input?.focused) break;
      if (Date.now() > deadline) break;
      await new Promise((r) => setTimeout(r, 20));
    }
    if (heard === null) throw new Error(`${step.snap}: the screen is not in the accessibility tree`);
    if (JSON.stringify(heard.lines) !== JSON.stringify(lines)) {
      failures.push(`${step.snap}: the screen's text in the tree ${JSON.stringify(heard.lines)}, ` +
                    `on the terminal ${JSON.stringify(lines)}`);
    }
    // Anything told late would come within a few frames.
    await new Promise((r) => setTimeout(r, 30));
    told.push(...await takeTold(page));
    if (!toldMatches(told, step.told)) {
      failures.push(`${step.snap}: told ${JSON.stringify(told)}, not ${JSON.stringify(step.told.map(String))}`);
    }
    if (!heard.input?.focused) failures.push(`${step.snap}: the input does not have the focus`);
    transcript.push({ step: step.snap, keys: step.keys, told });
  }
  const deadline = Date.now() + kWaitMs;
  let ended = false;
  while (!ended && Date.now() < deadline) {
    await pressKey(page, script.exit);
    ended = await page.evaluate('__test.waitForEnd(100)');
  }
  if (!ended) throw new Error('the run did not end');
  const exitStatus = await page.evaluate('veldanor.state.exitStatus');
  if (exitStatus !== native.exit_status) failures.push(`exit status: terminal ${native.exit_status}, page ${exitStatus}`);
  // The tree follows the page a little later.
  let status = '';
  const statusDeadline = Date.now() + kWaitMs;
  while (status !== script.ended && Date.now() < statusDeadline) {
    status = statusText(await page.accessibilityTree());
    if (status !== script.ended) await new Promise((r) => setTimeout(r, 20));
  }
  const toldAtEnd = await takeTold(page);
  if (status !== script.ended || toldAtEnd.length > 0) {
    failures.push(`the end: status ${JSON.stringify(status)}, told ${JSON.stringify(toldAtEnd)}; ` +
                  `wanted the status ${JSON.stringify(script.ended)} alone`);
  }
  transcript.push({ step: 'the end', keys: [script.exit], told: toldAtEnd, status });
  return { failures, transcript };
}

function describeTranscript(script, transcript) {
  const lines = [script.name];
  for (const { step, keys, told, status } of transcript) {
    lines.push(`  ${step}${keys.length > 0 ? ` (keys: ${keys.join(' ')})` : ' (the page loaded)'}`,
      `    told:   ${JSON.stringify(told)}`);
    if (status !== undefined) lines.push(`    status: ${JSON.stringify(status)}`);
  }
  return lines.join('\n');
}

// "Start again", reached with Tab and pressed with Enter after a run: the
// focus lands on the screen's input while the button is still there (only
// disabled), the tree shows the input focused and the button disabled, the
// new run is announced, and the keys typed then are the program's.
async function checkStartAgain(page, url) {
  await runWeb(page, url, kScripts[0]);
  await page.evaluate(kAnnouncements);
  await page.evaluate(`(() => {
    const again = document.getElementById('again');
    veldanor.state.terminal.textarea.addEventListener('focus', () => {
      window.__landed = { present: again.isConnected && !again.hidden && again.checkVisibility() };
    }, { once: true });
    return true;
  })()`);
  await pressKey(page, 'Tab');
  const problems = [];
  // The document itself counts as focused too, holding the focused node;
  // the tree follows the page a little later.
  const focusedIn = (tree) => tree.filter((node) => node.focused && node.role !== 'RootWebArea');
  const onButton = (node) => node?.role === 'button' && node.name === 'Start again';
  let focusedBefore = null;
  const tabDeadline = Date.now() + kWaitMs;
  while (!onButton(focusedBefore) && Date.now() < tabDeadline) {
    focusedBefore = focusedIn(await page.accessibilityTree())[0];
    if (!onButton(focusedBefore)) await new Promise((r) => setTimeout(r, 20));
  }
  if (!onButton(focusedBefore)) {
    problems.push(`Tab after the end focused ${JSON.stringify(focusedBefore)}`);
  }
  await pressKey(page, 'Enter');
  await page.evaluate('veldanor.whenIdle()');
  let tree = null;
  let told = [];
  const deadline = Date.now() + kWaitMs;
  for (;;) {
    tree = await page.accessibilityTree();
    told.push(...await takeTold(page));
    const landed = focusedIn(tree)[0]?.role === 'textbox';
    if ((told.length > 0 && landed) || Date.now() > deadline) break;
    await new Promise((r) => setTimeout(r, 20));
  }
  const focused = focusedIn(tree);
  const input = heardScreen(tree)?.input;
  if (focused.length !== 1 || focused[0] !== input || input.name !== 'Keys for the program') {
    problems.push(`after Start again the tree's focus is on ${JSON.stringify(focused)}`);
  }
  const landed = await page.evaluate('window.__landed ?? null');
  if (!landed?.present) problems.push(`Start again was gone when the focus landed on the input (${JSON.stringify(landed)})`);
  const button = tree.find((node) => node.role === 'button' && node.name === 'Start again');
  if (!button?.disabled) problems.push(`during the new run Start again is ${JSON.stringify(button)}`);
  if (told.length !== 1 || !told[0].startsWith('Ore: type the hours, then Enter.')) {
    problems.push(`the new run was told as ${JSON.stringify(told)}`);
  }
  await page.evaluate('__test.takeTyped()');
  for (const name of [...'1E38', 'Enter']) await pressKey(page, name);
  const screen = await page.evaluate(`__test.waitFor({ text: 'Ore .......... 1E38' }, ${kWaitMs})`);
  if (screen !== null) problems.push(`1E38 typed after Start again did not reach the program:\n${screen}`);
  return { problems, told: told[0] };
}

// ==== What a sighted visitor sees ====

// The typical run typed into the page as it is and into the page without
// what it writes for assistive technology (the screen's text and the
// announcements), with every animation (the cursor's blinking) held still:
// the two pages look the same, pixel for pixel.
async function checkSightedView(page, url) {
  await page.send('Animation.enable');
  await page.send('Animation.setPlaybackRate', { playbackRate: 0 });
  try {
    const shots = [];
    for (const mode of ['on', 'off']) {
      const turnOff = (p) => p.evaluate(`document.querySelectorAll('.visually-hidden').forEach((e) => e.remove()); true`);
      await runWeb(page, url, kScripts[0], false, mode === 'off' ? turnOff : undefined);
      shots.push(await page.screenshot());
    }
    if (shots[0].equals(shots[1])) return [];
    const files = ['on', 'off'].map((mode) => join(results, `screen-reader-${mode}.png`));
    await Promise.all(files.map((file, i) => writeFile(file, shots[i])));
    return [`the screenshots differ: ${files.join(', ')}`];
  } finally {
    await page.send('Animation.setPlaybackRate', { playbackRate: 1 });
  }
}

// Every button and the More keys switch, unfolded, as large as a finger
// needs: 44 x 44 CSS pixels at least.
async function checkTargetSizes(page) {
  const sizes = await page.evaluate(`(() => {
    document.getElementById('more-keys').open = true;
    return [...document.querySelectorAll('button, summary')].map((e) => {
      const r = e.getBoundingClientRect();
      return [e.dataset.key ?? e.textContent.trim(), r.width, r.height];
    });
  })()`);
  const small = sizes.filter(([, width, height]) => width < 44 || height < 44);
  return { problems: small.map(([name, w, h]) => `${name} is ${w.toFixed(1)} x ${h.toFixed(1)}`), count: sizes.length };
}

// A phone held sideways: the screen fits both the width and the height of
// the window with the row of key buttons under it, both in view, and
// nothing scrolls sideways.
async function checkLandscape(page) {
  const fit = await page.evaluate(`(() => {
    const screen = document.querySelector('.xterm-screen').getBoundingClientRect();
    const keys = document.querySelector('#keys .key-row').getBoundingClientRect();
    return { top: screen.top, bottom: screen.bottom, left: screen.left, right: screen.right, height: screen.height,
      keysBottom: keys.bottom, innerWidth, innerHeight, scrollWidth: document.documentElement.scrollWidth,
      fontSize: veldanor.state.terminal.options.fontSize };
  })()`);
  const problems = [];
  if (fit.scrollWidth > fit.innerWidth) problems.push(`the page is ${fit.scrollWidth} pixels wide`);
  if (fit.left < 0 || fit.right > fit.innerWidth) problems.push(`the screen spans ${fit.left} to ${fit.right} across`);
  if (fit.top < 0 || fit.keysBottom > fit.innerHeight) {
    problems.push(`the screen's top is at ${fit.top}, the key row's bottom at ${fit.keysBottom}, in ${fit.innerHeight}`);
  }
  if (fit.height < 0.6 * fit.innerHeight) problems.push(`the screen is only ${fit.height} pixels high`);
  return { problems, fit };
}

// Larger text makes the screen's text larger by steps, beyond the width
// of the window: the screen's frame scrolls sideways, the page does not,
// and the cursor stays in view; Smaller text goes back.
async function checkLargerText(page) {
  const look = `(() => {
    const frame = document.getElementById('screen-frame').getBoundingClientRect();
    const cursor = document.querySelector('.xterm-cursor')?.getBoundingClientRect() ?? null;
    return { size: veldanor.state.terminal.options.fontSize, scrollWidth: document.documentElement.scrollWidth,
      innerWidth, frameScrolls: document.getElementById('screen-frame').scrollWidth >
        document.getElementById('screen-frame').clientWidth,
      cursorInView: cursor !== null && cursor.left >= frame.left && cursor.right <= frame.right };
  })()`;
  const clickButton = async (id) => {
    const { x, y } = await page.evaluate(`(() => {
      const button = document.getElementById('${id}');
      button.scrollIntoView({ block: 'center' });
      const r = button.getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    })()`);
    await page.tap(x, y);
    await page.evaluate('new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))');
  };
  const problems = [];
  await page.evaluate(`document.getElementById('screen-frame').scrollIntoView(); true`);
  const before = await page.evaluate(look);
  await clickButton('larger');
  await clickButton('larger');
  const after = await page.evaluate(look);
  if (after.size < 1.9 * before.size) problems.push(`Larger text twice took the font from ${before.size} to ${after.size} px`);
  if (after.scrollWidth > after.innerWidth) problems.push(`the page is ${after.scrollWidth} pixels wide`);
  if (!after.frameScrolls) problems.push('the screen\'s frame does not scroll');
  if (!after.cursorInView) problems.push('the cursor is out of view');
  await clickButton('smaller');
  await clickButton('smaller');
  const back = await page.evaluate(look);
  if (back.size !== before.size) problems.push(`Smaller text twice took the font to ${back.size} px, not ${before.size}`);
  return { problems, sizes: [before.size, after.size] };
}

// With reduced motion asked for, the cursor does not blink (without, it
// does); the screen shows a focus outline while it has the keys and none
// once it has lost them.
async function checkMotionAndFocus(page, url) {
  const look = `new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(drawn))).then(() => {
    const cursor = document.querySelector('.xterm-cursor');
    const frame = getComputedStyle(document.getElementById('screen'));
    return { animation: cursor ? getComputedStyle(cursor).animationName : null,
      outline: frame.outlineStyle, outlineWidth: parseFloat(frame.outlineWidth) };
  })`;
  const problems = [];
  const views = {};
  for (const motion of ['no-preference', 'reduce']) {
    await page.emulateMedia({ 'prefers-reduced-motion': motion });
    await page.navigate(url);
    await page.evaluate(kPageHelpers);
    await page.evaluate(`__test.waitFor({ text: 'Ore ..........' }, ${kWaitMs})`);
    await page.evaluate('veldanor.whenIdle()');
    views[motion] = await page.evaluate(look);
  }
  await page.emulateMedia({ 'prefers-reduced-motion': 'no-preference' });
  if (views['no-preference'].animation === 'none' || views['no-preference'].animation === null) {
    problems.push(`without reduced motion the cursor does not blink (${JSON.stringify(views['no-preference'])})`);
  }
  if (views.reduce.animation !== 'none') problems.push(`with reduced motion the cursor's animation is ${views.reduce.animation}`);
  if (views.reduce.outline === 'none' || views.reduce.outlineWidth < 2) {
    problems.push(`the focused screen's outline is ${views.reduce.outline} ${views.reduce.outlineWidth}px`);
  }
  await page.evaluate('document.getElementById("larger").focus(); true');
  const blurred = await page.evaluate(look);
  if (blurred.outline !== 'none') problems.push(`the screen without the focus has the outline ${blurred.outline}`);
  return problems;
}

// The keys that the program takes do nothing else to the page: none
// reloads it (F5 first, so that a reload would have come by the end),
// scrolls it or takes the focus away from the screen.
const kKeysWithBrowserActions = ['F5', 'PgDn', 'PgUp', 'Down', 'Up', 'End', 'Home', 'Tab', 'Shift+Tab'];
async function checkKeysStayInScreen(page, url) {
  await page.navigate(url);
  await page.evaluate(kPageHelpers);
  await page.evaluate('window.__loaded = true');
  for (const name of kKeysWithBrowserActions) await pressKey(page, name);
  await page.evaluate('window.veldanor?.whenIdle()');
  const after = await page.evaluate(`({ loaded: window.__loaded === true, scrollY,
    focused: document.activeElement === window.veldanor?.state.terminal.textarea })`);
  const problems = [];
  if (!after.loaded) problems.push('the page was loaded again');
  if (after.scrollY !== 0) problems.push(`the page scrolled by ${after.scrollY} pixels`);
  if (!after.focused) problems.push('the screen lost the focus');
  return problems;
}

// Once a run has ended the screen lets Tab go: it takes the focus to "Start
// again", the next thing on the page, so that no visitor without a mouse is
// kept in the screen.
async function checkTabLeavesEndedRun(page, url) {
  await runWeb(page, url, kScripts[0]);
  await pressKey(page, 'Tab');
  const focused = await page.evaluate(`(() => {
    const start = performance.now();
    return new Promise((resolve) => {
      const look = () => {
        const active = document.activeElement;
        const id = active?.id || ((active?.tagName ?? '') + '.' + (active?.className ?? ''));
        if (id === 'again' || performance.now() - start > ${kWaitMs}) resolve(id);
        else setTimeout(look, 10);
      };
      look();
    });
  })()`);
  return focused === 'again' ? [] : [`Tab after the run's end focused ${JSON.stringify(focused)}`];
}

// The help names every key the browser keeps, and each one has a button.
async function checkBrowserKeysHelp(page, url) {
  await page.navigate(url);
  const found = await page.evaluate(`(() => {
    const help = document.getElementById('help').textContent.replace(/\\s+/g, ' ');
    const buttons = [...document.querySelectorAll('#keys button')].map((b) => b.dataset.key);
    return ${JSON.stringify(kBrowserKeys)}.map((key) => [key, help.includes(key), buttons.includes(key)]);
  })()`);
  return found.flatMap(([key, named, button]) => [
    ...(named ? [] : [`the help does not name ${key}`]), ...(button ? [] : [`no button for ${key}`])]);
}

// ==== A phone ====

// A phone's screen, 390 x 844 CSS pixels, held upright.
const kPhone = { width: 390, height: 844 };

// The 80 x 25 screen fits the phone's width: nothing scrolls sideways (nor
// makes the phone zoom out, which widens the window past the phone's
// width), and the screen is made no smaller than it needs to be.
function checkFit(fit, width) {
  const problems = [];
  if (fit.cols !== 80 || fit.rows !== 25) problems.push(`the widget is ${fit.cols} x ${fit.rows}`);
  if (fit.innerWidth !== width) problems.push(`the window is ${fit.innerWidth} pixels wide on a ${width} pixel phone`);
  if (fit.scrollWidth > width) problems.push(`the page is ${fit.scrollWidth} pixels wide on a ${width} pixel phone`);
  if (fit.left < 0 || fit.right > width) problems.push(`the screen spans ${fit.left} to ${fit.right}`);
  if (fit.width < 0.8 * width) problems.push(`the screen is ${fit.width} pixels wide, on a ${width} pixel phone`);
  return problems;
}

// ==== Memory that runs out ====

const kTypicalKeys = [...typed('5'), 'Enter', ...typed('36'), 'Enter', ...typed('27.5'), 'Enter', 'Enter'];

// One typical run in the test build of the page, started anew (as "Start
// again" starts it) with its nth allocation set to fail (-1: none) and all
// its keys typed ahead: how it ended, what its screen shows, and how many
// allocations it made. Typed ahead, the keys give every run the same
// allocations.
async function runFailing(page, n) {
  const bytes = [...Buffer.from(bytesOf(kTypicalKeys), 'utf8')];
  await page.evaluate(`globalThis.veldanorTestFailAllocation = ${n}; veldanor.start();
    veldanor.state.input.push(...${JSON.stringify(bytes)}); true`);
  const ended = await page.evaluate(`__test.waitForEnd(${kWaitMs})`);
  await page.evaluate('veldanor.whenIdle()');
  return page.evaluate(`({ ended: ${ended}, exitStatus: veldanor.state.exitStatus,
    status: document.getElementById('status').textContent,
    screen: __test.snapshot('end').cells.map((row) => row.map(([ch]) => ch).join('').trimEnd()).join('\\n'),
    allocations: globalThis.veldanorTestAllocations })`);
}

// Each allocation of the typical run made to fail in turn, the others
// succeeding: wherever it is (the start-up, the console's set-up, the first
// drawing, the entries, the results, the put-back), the run ends as it does
// without the failure, or with "Out of memory" on the screen and the exit
// status 1 told to the page; it never stays running, nor throws into the
// page or writes to its console. Some of the failures come once the
// dialogue has started, and one at the results.
async function checkMemoryRunningOut(page, url) {
  // The run that the page starts as it loads, typed to its end first.
  await page.navigate(`${url}memory/`);
  await page.evaluate(kPageHelpers);
  for (const name of kTypicalKeys) await pressKey(page, name);
  if (!await page.evaluate(`__test.waitForEnd(${kWaitMs})`)) return { problems: ['the first run did not end'] };
  const whole = await runFailing(page, -1);
  if (!whole.ended || whole.exitStatus !== 0) return { problems: [`the whole run: ${JSON.stringify(whole)}`] };
  const problems = [];
  let inDialogue = 0, atResults = 0;
  for (let n = 1; n <= whole.allocations + 1; n++) {
    const run = await runFailing(page, n);
    const where = `allocation ${n} of ${whole.allocations}`;
    problems.push(...page.errors.splice(0).map((e) => `${where}: page error: ${e}`));
    if (!run.ended) {
      problems.push(`${where}: the run did not end:\n${run.screen}`);
    } else if (run.exitStatus === 0) {
      if (run.screen !== whole.screen) problems.push(`${where}: ended with 0 and another screen:\n${run.screen}`);
    } else if (run.exitStatus !== 1 || !run.screen.includes('Out of memory')) {
      problems.push(`${where}: ended with ${run.exitStatus} (${run.status}):\n${run.screen}`);
    } else {
      if (run.screen.includes('Ore ....')) inDialogue += 1;
      if (run.screen.includes('Gradi ....')) atResults += 1;
    }
  }
  if (inDialogue === 0) problems.push('no allocation failed once the dialogue had started');
  if (atResults === 0) problems.push('no allocation failed at the results');
  return { problems, count: whole.allocations, inDialogue };
}

// ==== Main ====

// Every file under the folder, as paths relative to it, sorted.
async function filesUnder(folder) {
  const entries = await readdir(folder, { recursive: true, withFileTypes: true });
  return entries.filter((e) => !e.isDirectory())
    .map((e) => join(e.parentPath ?? e.path, e.name).slice(folder.length + 1)).sort();
}

async function main() {
  try {
    findChromium();
  } catch (e) {
    console.error(`test-web: ${e.message}`);
    process.exitCode = 1;
    return;
  }
  await Promise.all(kOldResults.map((name) => rm(join(site, name), { force: true })));
  await mkdir(results, { recursive: true });
  const served = await filesUnder(site);
  const only = process.argv.includes('--only') ? process.argv[process.argv.indexOf('--only') + 1] : null;
  const chosen = (list) => list.filter((s) => only === null || s.name.includes(only));
  const scripts = chosen(kScripts);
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
    const nativeRun = (script) => {
      if (!natives.has(script)) natives.set(script, runNative(script));
      return natives.get(script);
    };
    // A run in the page against the terminal program's run of the same
    // keys; a script that is the same run as another (sameAs) typed another
    // way must also show that run's screens.
    const check = async (script, again, on = page, prepare = undefined) => {
      const native = nativeRun(script);
      const web = await runWeb(on, url, script, again, prepare);
      const differences = [...web.failures, ...compareSnapshots(native.snapshots, web.snapshots)];
      if (script.sameAs) {
        differences.push(...compareSnapshots(nativeRun(script.sameAs).snapshots, web.snapshots)
          .map((d) => `against ${script.sameAs.name}: ${d}`));
      }
      if (native.exit_status !== script.exitStatus) {
        differences.push(`the terminal program ended with ${native.exit_status}, not ${script.exitStatus}`);
      }
      if (web.exitStatus !== native.exit_status) {
        differences.push(`exit status: terminal ${native.exit_status}, page ${web.exitStatus}`);
      }
      if (web.bells !== native.bells) differences.push(`bells: terminal ${native.bells}, page ${web.bells}`);
      differences.push(...on.errors.splice(0).map((e) => `page error: ${e}`));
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
        const file = join(results, 'screenshot.png');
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
    const attempt = async (name, body) => {
      try {
        await body();
      } catch (error) {
        report(false, name, [String(error.stack ?? error)]);
      }
    };

    // The keys the browser keeps have opened tabs in front of that page:
    // the rest is done in tabs of its own, in front.
    const front = await browser.newPage(1000, 960);

    // What a screen reader is given, step by step.
    const transcripts = [];
    for (const script of chosen(kSpokenScripts)) {
      await attempt(`read out: ${script.name}`, async () => {
        const { failures, transcript } = await runSpoken(front, url, script, nativeRun(script));
        failures.push(...front.errors.splice(0).map((e) => `page error: ${e}`));
        report(failures.length === 0,
          `read out: ${script.name}: the screen's text and what is told at ${transcript.length} steps`, failures);
        transcripts.push(describeTranscript(script, transcript));
        const { problems: wrong, pieces } = await checkLanguages(front);
        report(wrong.length === 0, `${script.name}: the screen's text in Italian, its ${pieces} pieces ` +
          'the console\'s messages in English, the page\'s own texts in English', wrong);
        if (script !== kSpokenScripts[0]) return;
        // The buttons folded away under More keys are in the tree once unfolded.
        await front.evaluate(`document.getElementById('more-keys').open = true`);
        const keys = await front.evaluate(`[...document.querySelectorAll('#keys button')].map((b) => b.dataset.key)`);
        const problems = checkLabels(await front.accessibilityTree(), keys);
        report(problems.length === 0, 'the screen, its input, its rows and every button are labelled', problems);
      });
    }
    if (transcripts.length > 0) {
      const file = join(results, 'screen-reader.txt');
      await writeFile(file, `${transcripts.join('\n\n')}\n`);
      console.log(`       what a screen reader is given: ${file}`);
    }
    if (only === null) {
      await attempt('the screen reader\'s view', async () => {
        const problems = await checkSightedView(front, url);
        report(problems.length === 0, 'the screen reader\'s view changes nothing a sighted visitor sees', problems);
      });
      await attempt('the keys stay in the screen', async () => {
        const problems = await checkKeysStayInScreen(front, url);
        report(problems.length === 0, `${kKeysWithBrowserActions.join(', ')} stay in the screen`, problems);
      });
      await attempt('Tab after the end of a run', async () => {
        const problems = await checkTabLeavesEndedRun(front, url);
        report(problems.length === 0, 'once a run has ended, Tab leaves the screen for Start again', problems);
      });
      await attempt('Start again', async () => {
        const { problems, told } = await checkStartAgain(front, url);
        report(problems.length === 0, 'Tab, Enter on Start again: the focus on the named input with the button ' +
          `still there, disabled; told ${JSON.stringify(told)}; 1E38 reaches the program`, problems);
      });
      await attempt('reduced motion and the focus outline', async () => {
        const problems = await checkMotionAndFocus(front, url);
        report(problems.length === 0, 'reduced motion stops the cursor\'s blinking; the focused screen has an outline',
          problems);
      });
      await attempt('the button sizes', async () => {
        const { problems, count } = await checkTargetSizes(front);
        report(problems.length === 0, `all ${count} buttons at least 44 x 44 pixels`, problems);
      });
      await attempt('the help on the keys the browser keeps', async () => {
        const problems = await checkBrowserKeysHelp(front, url);
        report(problems.length === 0, `the help names ${kBrowserKeys.join(', ')}, each with a button`, problems);
      });
    }

    // A phone: the screen fits its width, and runs typed on its on-screen
    // keyboard and with the page's buttons give the terminal's screens.
    const phone = await browser.newPage(kPhone.width, kPhone.height, { phone: true });
    for (const script of chosen(kTouchScripts)) {
      await attempt(script.name, async () => {
        await check(script, false, phone, tapScreen);
        if (script !== kTouchScripts[0]) return;
        const fit = await phone.evaluate('__test.fit()');
        const problems = checkFit(fit, kPhone.width);
        report(problems.length === 0,
          `the screen fits a ${kPhone.width} x ${kPhone.height} phone (font ${fit.fontSize} px, ` +
          `${fit.width.toFixed(0)} pixels wide)`, problems);
        // The finished typical run, as a phone shows it.
        const file = join(results, 'screenshot-phone.png');
        await writeFile(file, await phone.screenshot());
        console.log(`       screenshot: ${file}`);
        const { problems: small, count } = await checkTargetSizes(phone);
        report(small.length === 0, `all ${count} buttons at least 44 x 44 pixels on the phone`, small);
        const { problems: larger, sizes } = await checkLargerText(phone);
        report(larger.length === 0, `Larger text on the phone: font ${sizes[0]} px to ${sizes[1]} px, ` +
          'the screen\'s frame scrolls, the page does not', larger);
      });
    }

    // The phone held sideways.
    if (only === null) {
      await attempt('the phone held sideways', async () => {
        const sideways = await browser.newPage(kPhone.height, kPhone.width, { phone: true });
        await check(kTouchScripts[0], false, sideways, tapScreen);
        const { problems, fit } = await checkLandscape(sideways);
        report(problems.length === 0, `the screen fits a ${kPhone.height} x ${kPhone.width} phone held sideways ` +
          `(font ${fit.fontSize} px, ${(fit.right - fit.left).toFixed(0)} x ${fit.height.toFixed(0)} pixels, ` +
          `the key row ending at ${fit.keysBottom.toFixed(0)})`, problems);
        const file = join(results, 'screenshot-landscape.png');
        await writeFile(file, await sideways.screenshot());
        console.log(`       screenshot: ${file}`);
      });
    }
    if (only === null || 'memory that runs out'.includes(only)) {
      await attempt('memory that runs out', async () => {
        // A tab of its own, in front: a tab behind others has its timers slowed.
        const tab = await browser.newPage(1000, 960);
        const started = Date.now();
        const { problems, count, inDialogue } = await checkMemoryRunningOut(tab, url);
        report(problems.length === 0, `each of the ${count} allocations of a run failing in turn: "Out of memory" ` +
          `and status 1 (${inDialogue} of them in the dialogue) or the run as ever, in ${Date.now() - started} ms`,
        problems);
      });
    }
  } finally {
    await browser.close();
    server.close();
  }
  const left = await filesUnder(site);
  const added = left.filter((f) => !served.includes(f));
  const removed = served.filter((f) => !left.includes(f));
  report(added.length === 0 && removed.length === 0, `the page's folder holds what the build put there`,
    [...added.map((f) => `added: ${f}`), ...removed.map((f) => `removed: ${f}`)]);
  console.log(`${passed} passed, ${failed} failed`);
  process.exitCode = failed === 0 ? 0 : 1;
}

await main();
