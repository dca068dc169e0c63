// make test-web: serves the page (build-wasm/page) on 127.0.0.1, types each key script into
// the page in headless Chromium and into the terminal program under the
// pseudo-terminal + libvterm harness (tools/screen_cells), and compares every
// cell (character, foreground, background, blink, bold), the cursor, the bell
// count and the exit status at each recorded point. Also checks that the
// page's terminal widget makes the same bytes of each key as the terminal
// family the program is built for, and that the screen is drawn in the PC
// colours. Then the page for every visitor: what its accessibility tree
// gives a screen reader at each step of a run (the rows against the
// terminal program's screen, what is read out, the labels), that the screen
// reader's view changes nothing a sighted visitor sees, the keys the
// browser keeps, and runs on a phone's screen typed on its on-screen
// keyboard and the page's buttons. Leaves in a folder of its own, beside
// the page's and never in it (what is served stays what the build made, and
// the last check says so), a screenshot of the finished typical run
// (screenshot.png), one of the typical run on a phone (screenshot-phone.png),
// and what a screen reader is given at each step of the read-out runs
// (screen-reader.txt).
//
//   node tests/web/run.mjs [--only TEXT]
// Environment: PAGE_DIR (the page), RESULTS_DIR (what the run leaves,
// build-wasm/test-web by default), SCREEN_CELLS (the native tool), CHROMIUM
// (the browser).
import { spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdir, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { dirname, extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { Browser, findChromium } from './chromium.mjs';
import { keyByName } from './keys.mjs';
import { kBrowserKeys, kKeptByBrowser, kScripts, kSpokenScripts, kTouchScripts } from './scripts.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const site = resolve(root, process.env.PAGE_DIR ?? join('build-wasm', 'page'));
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

const kBlankScreen = { cells: [], cursor: { row: 1 } };
const rowTexts = (snapshot) => Array.from({ length: 25 },
  (_, row) => (snapshot.cells[row] ?? []).map(([ch]) => ch).join('').trimEnd());
const spoken = (text) => text.replace(/\s+/g, ' ').trim();

// The nodes inside the region of the page's screen, or null.
function screenNodes(tree) {
  const start = tree.findIndex((node) => node.role === 'region' && node.name.startsWith('Program screen'));
  if (start < 0) return null;
  const inside = [];
  for (let i = start + 1; i < tree.length && tree[i].depth > tree[start].depth; i++) inside.push(tree[i]);
  return inside;
}

// The parts of the page's screen in the tree: the list of rows (each as
// text), what the live region reads out, and the widget's input.
function heardScreen(tree) {
  const inside = screenNodes(tree);
  if (inside === null) return null;
  return {
    rows: inside.filter((node) => node.role === 'listitem').map((node) => node.text.replaceAll('\u00a0', ' ').trimEnd()),
    readOut: spoken(inside.filter((node) => node.live === 'assertive').map((node) => node.text).join(' ')),
    input: inside.find((node) => node.role === 'textbox')?.value ?? null,
  };
}

// The labels that tell assistive technology what is what: the screen is a
// named region holding a named and described input, a named list of its 25
// rows and a live region; every button has a name and takes the focus,
// and each key's button is named as its key.
function checkLabels(tree, keys) {
  const problems = [];
  const screen = screenNodes(tree);
  if (screen === null) return ['no region named "Program screen ..."'];
  const input = screen.find((node) => node.role === 'textbox');
  if (!input?.name || !input.description || !input.focusable) {
    problems.push(`the screen's input: ${JSON.stringify(input)} (wants a name, a description of what to type, the focus)`);
  }
  const list = screen.find((node) => node.role === 'list');
  const items = screen.filter((node) => node.role === 'listitem').length;
  if (!list?.name || items !== 25) problems.push(`the rows: a list named ${JSON.stringify(list?.name)} of ${items} items`);
  if (!screen.some((node) => node.live === 'assertive')) problems.push('no live region in the screen');
  const buttons = tree.filter((node) => node.role === 'button');
  for (const button of buttons) {
    if (!button.name || !button.focusable) problems.push(`a button ${JSON.stringify(button)}`);
  }
  for (const key of keys) {
    if (!buttons.some((button) => button.name === key)) problems.push(`no button named ${key}`);
  }
  if (!tree.some((node) => node.role === 'status')) problems.push('no status');
  return problems;
}

// The script typed on the keyboard, the accessibility tree read after each
// step once it shows the terminal program's screen of that step row for
// row. What the live region reads out must hold every row that the program
// changed (the row of the typed entry aside: the typed characters are read
// back from the widget's input, whose value is the entry).
async function runSpoken(page, url, script, native) {
  await page.navigate(url);
  await page.evaluate(kPageHelpers);
  const failures = [];
  const transcript = [];
  let before = kBlankScreen;
  let entry = '';
  for (const step of script.steps) {
    for (const name of step.keys) await pressKey(page, name);
    await page.evaluate('veldanor.whenIdle()');
    const screen = native.snapshots.find((snapshot) => snapshot.name === step.snap);
    const rows = rowTexts(screen);
    // The widget brings its list up to date at most once a second.
    let heard = null;
    const deadline = Date.now() + kWaitMs;
    for (;;) {
      heard = heardScreen(await page.accessibilityTree());
      if (heard !== null && JSON.stringify(heard.rows) === JSON.stringify(rows)) break;
      if (Date.now() > deadline) break;
      await new Promise((r) => setTimeout(r, 20));
    }
    if (heard === null) throw new Error(`${step.snap}: the screen is not in the accessibility tree`);
    for (const [row, text] of rows.entries()) {
      if (heard.rows[row] !== text) {
        failures.push(`${step.snap}: row ${row + 1} in the tree ${JSON.stringify(heard.rows[row])}, ` +
                      `on the terminal ${JSON.stringify(text)}`);
      }
    }
    let typedSome = false;
    for (const name of step.keys) {
      if (name === 'Enter') entry = '';
      else if ([...name].length === 1) { entry += name; typedSome = true; }
    }
    const earlier = rowTexts(before);
    for (const [row, text] of rows.entries()) {
      if (text === earlier[row] || (typedSome && row + 1 === before.cursor.row) || spoken(text) === '') continue;
      if (!heard.readOut.includes(spoken(text))) {
        failures.push(`${step.snap}: row ${row + 1} ${JSON.stringify(spoken(text))} is not read out ` +
                      `(read out: ${JSON.stringify(heard.readOut)})`);
      }
    }
    if (heard.input !== entry) failures.push(`${step.snap}: the input holds ${JSON.stringify(heard.input)}, not ${JSON.stringify(entry)}`);
    transcript.push({ step: step.snap, keys: step.keys, readOut: heard.readOut, input: heard.input });
    before = screen;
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
  return { failures, transcript };
}

function describeTranscript(script, transcript) {
  const lines = [script.name];
  for (const { step, keys, readOut, input } of transcript) {
    lines.push(`  ${step}${keys.length > 0 ? ` (keys: ${keys.join(' ')})` : ' (the page loaded)'}`,
      `    read out: ${JSON.stringify(readOut)}`, `    input:    ${JSON.stringify(input)}`);
  }
  return lines.join('\n');
}

// ==== What a sighted visitor sees ====

// The typical run typed into the page as it is and into the page with the
// widget's screen-reader mode turned off, with every animation (the
// cursor's blinking) held still: the two pages look the same, pixel for
// pixel.
async function checkSightedView(page, url) {
  await page.send('Animation.enable');
  await page.send('Animation.setPlaybackRate', { playbackRate: 0 });
  try {
    const shots = [];
    for (const mode of ['on', 'off']) {
      const turnOff = (p) => p.evaluate('veldanor.state.terminal.options.screenReaderMode = false; true');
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
          `read out: ${script.name}: the rows in the accessibility tree at ${transcript.length} steps`, failures);
        transcripts.push(describeTranscript(script, transcript));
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
