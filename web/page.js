// The page around the program: an 80 x 25 terminal widget in the colours of
// a PC text screen, the program compiled to WebAssembly, and the few calls
// between them (the `page` object below; the program's side is
// src/platform/browser/browser_bridge.cpp). The program draws on the widget
// with the same bytes it sends to a real terminal, and reads the bytes that
// the widget makes of the keys pressed in it.
//
// For assistive technology the page writes its own account of the screen:
// the screen's text as lines (its empty rows left out, the Italian dialogue
// marked as Italian and the console's messages as English), and each time
// the program waits for a key a short, polite announcement of what changed:
// what it asks for, what it answered, where an editing key left the cursor.
// The page takes the keys of on-screen keyboards, a row of buttons types the
// keys that they lack, and the font is fitted to the window's width and
// height, or made larger on request.
import { Terminal } from './xterm.mjs';
import createVeldanor from './veldanor.js';

// The 16 colours of the PC text palette, in the terminal's ANSI order (the
// program turns PC colour numbers into ANSI indexes): black, red, green,
// brown, blue, magenta, cyan, light grey, then the bright eight.
export const kPcTheme = {
  background: '#000000',
  foreground: '#aaaaaa',
  cursor: '#aaaaaa',
  cursorAccent: '#000000',
  black: '#000000',
  red: '#aa0000',
  green: '#00aa00',
  yellow: '#aa5500',
  blue: '#0000aa',
  magenta: '#aa00aa',
  cyan: '#00aaaa',
  white: '#aaaaaa',
  brightBlack: '#555555',
  brightRed: '#ff5555',
  brightGreen: '#55ff55',
  brightYellow: '#ffff55',
  brightBlue: '#5555ff',
  brightMagenta: '#ff55ff',
  brightCyan: '#55ffff',
  brightWhite: '#ffffff',
};

const screen = document.getElementById('screen');
const status = document.getElementById('status');
const again = document.getElementById('again');

// The font size where the window has room for it, and the least it is
// made to fit a narrow one.
const kFontSize = 16;
const kSmallestFontSize = 4;

const terminal = new Terminal({
  cols: 80,
  rows: 25,
  scrollback: 0,
  theme: kPcTheme,
  fontFamily: '"DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, monospace',
  fontSize: kFontSize,
  // What a terminal shows when the program has set no shape.
  cursorStyle: 'block',
  cursorBlink: true,
  drawBoldTextInBrightColors: false,
  minimumContrastRatio: 1,
  // The widget's own list of rows and read-out are not used: the page tells
  // a screen reader what the screen says (see below).
  screenReaderMode: false,
});
terminal.open(screen);

// ==== What assistive technology is told ====

const screenText = document.getElementById('screen-text');
const announcer = document.getElementById('announce');

// The widget's input, where the keys go, is named for that and described by
// the page's line on what to type.
terminal.textarea.setAttribute('aria-label', 'Keys for the program');
terminal.textarea.setAttribute('aria-describedby', 'what-to-type');
terminal.textarea.setAttribute('enterkeyhint', 'enter');

// While a run goes on, every key is the program's, Tab and Shift+Tab too.
// Once it has ended, Tab takes the focus to "Start again" and Shift+Tab back
// up the page, as on any page, so that no visitor without a mouse is kept in
// the screen.
terminal.attachCustomKeyEventHandler((event) => {
  if (state.running || event.key !== 'Tab') return true;
  if (event.type === 'keydown' && !event.shiftKey && !again.disabled) {
    event.preventDefault();
    again.focus();
  }
  return false;
});

// The rows of the screen as the widget holds them, each as wide as the screen.
function screenRows() {
  const buffer = terminal.buffer.active;
  const rows = [];
  for (let y = 0; y < terminal.rows; y++) {
    rows.push((buffer.getLine(buffer.viewportY + y)?.translateToString(false) ?? '').padEnd(terminal.cols));
  }
  return rows;
}

// The console's messages are English; the rest of the screen is the
// program's Italian dialogue.
const kEnglish = new RegExp([
  'Hit any key to return to system', 'Redo from start', 'press ENTER to finish', '\\*Break\\*',
  '(?:Overflow|Type mismatch|Illegal function call|Division by zero|Input past end of file|Unprintable error)' +
    '(?: in module \\S+ at address [0-9A-F]{4}:[0-9A-F]{4})?',
  'Out of memory', 'Error during run-time initialization',
].join('|'), 'g');

// A text of the screen as nodes, in a container whose language is `base`:
// the parts in the other language are marked.
function marked(text, base) {
  const nodes = [];
  const add = (part, lang) => {
    if (part === '') return;
    if (lang === base) {
      nodes.push(part);
      return;
    }
    const span = document.createElement('span');
    span.lang = lang;
    span.textContent = part;
    nodes.push(span);
  };
  let at = 0;
  for (const match of text.matchAll(kEnglish)) {
    add(text.slice(at, match.index), 'it');
    add(match[0], 'en');
    at = match.index + match[0].length;
  }
  add(text.slice(at), 'it');
  return nodes;
}

// The screen's text for reading line by line: one paragraph for each row
// that holds text, the empty rows left out.
let shownText = '';
function showScreenText(rows) {
  const lines = rows.map((row) => row.trim()).filter((line) => line !== '');
  if (lines.join('\n') === shownText) return;
  shownText = lines.join('\n');
  screenText.replaceChildren(...lines.map((line) => {
    const paragraph = document.createElement('p');
    paragraph.append(...marked(line, 'it'));
    return paragraph;
  }));
}

// The prompts of the dialogue: where each one's line begins, and what it
// asks for.
const kPrompts = [
  { pattern: /^ {10}Ore \.{10} /, column: 25, word: 'Ore', asks: 'type the hours, then Enter' },
  { pattern: /^ {10}Minuti\(t\) \.{4} /, column: 25, word: 'Minuti', asks: 'type the minutes of time, then Enter' },
  { pattern: /^ {10}Secondi\(t\) \.{3} /, column: 25, word: 'Secondi', asks: 'type the seconds of time, then Enter' },
  { pattern: /^ {26}press ENTER to finish/, column: 47, word: null, asks: null },
];
// The headings of the dialogue, on the screen but left out of what is told.
const kHeadings = new Set(['CONVERSIONE LONGITUDINE DA ORE A GRADI', 'VALORE IN ORE, MINUTI E SECONDI DI TEMPO',
  'VALORE IN GRADI, MINUTI E SECONDI DI ARCO']);

// The line being typed at the cursor: the prompt it follows, the row of
// that prompt, its text and the cursor's place in it. A line of 255
// characters behind a prompt covers at most four rows.
function lineAt(rows, cursorRow, cursorColumn) {
  for (let row = cursorRow; row >= Math.max(0, cursorRow - 4); row--) {
    const prompt = kPrompts.find((p) => p.pattern.test(rows[row]));
    if (prompt === undefined) continue;
    const index = (cursorRow - row) * terminal.cols + cursorColumn - prompt.column;
    if (index < 0) return null;
    const all = rows[row].slice(prompt.column) + rows.slice(row + 1).join('');
    const text = all.slice(0, Math.max(all.trimEnd().length, index));
    return { prompt, row, text, index };
  }
  return null;
}

const kCharacterNames = { ' ': 'blank', '.': 'point', ',': 'comma', '-': 'minus', '+': 'plus', '&': 'ampersand',
  '%': 'percent', '#': 'number sign', '!': 'exclamation mark', '$': 'dollar', '*': 'star', '/': 'slash' };
const characterName = (ch) => kCharacterNames[ch] ?? ch;
const lineWords = (text) => (text.trim() === '' ? 'empty' : text);
const spelled = (text) => [...text].map(characterName).join(' ');
function cursorWords(line) {
  if (line.index >= line.text.length) return 'cursor at the end';
  return `cursor on ${characterName(line.text[line.index])}, ${line.index + 1} of ${line.text.length}`;
}

// What an editing key did to the line, in words: a move tells the
// character under the cursor and its place (the whole line at its start or
// end), a deletion what went and what is left, Ins the mode. Typed
// characters are not told: the screen reader says the keys as they are
// typed.
function describeEdit(before, after, insertBefore, insertAfter, key) {
  const parts = [];
  const typed = key.length === 1 && key >= ' ' && key !== '\x7f';
  // What changed: the text between the common start and the common end.
  let start = 0;
  while (start < Math.min(before.text.length, after.text.length) && before.text[start] === after.text[start]) start++;
  let end = 0;
  while (end < Math.min(before.text.length, after.text.length) - start &&
         before.text[before.text.length - 1 - end] === after.text[after.text.length - 1 - end]) end++;
  const removed = before.text.slice(start, before.text.length - end);
  const added = after.text.slice(start, after.text.length - end);
  if (after.text.length < before.text.length) {
    if (after.text.trim() === '' && removed.length > 1) parts.push('Line cleared');
    else if (after.text.trim() === '') parts.push(`Deleted ${spelled(removed)}, line empty`);
    else parts.push(`Deleted ${spelled(removed)}, leaving ${after.text}, ${cursorWords(after)}`);
  } else if (!typed && added !== '' && added.trim() === '' && removed === '') {
    const blanks = added.length;
    parts.push(`${blanks === 1 ? 'A blank' : `${blanks} blanks`} added, ${cursorWords(after)}`);
  } else if (!typed && after.index !== before.index) {
    if (after.index >= after.text.length) parts.push(`End of line: ${lineWords(after.text)}`);
    else if (after.index === 0) parts.push(`Start of line: ${lineWords(after.text)}`);
    else parts.push(`${characterName(after.text[after.index])}, ${after.index + 1} of ${after.text.length}`);
  }
  if (insertAfter !== insertBefore) parts.push(insertAfter ? 'Insert mode' : 'Overwrite mode');
  return parts.join('. ');
}

// What the program wrote since the screen was last told: the rows that
// changed, the screen's scrolling allowed for, each as the text it gained.
// Rows above the row that the cursor stood on do not change but by
// scrolling.
function newOutput(before, after, beforeRow) {
  let shift = 0;
  const unchangedAbove = (s) => {
    for (let row = 0; row + s < beforeRow; row++) if (after[row] !== before[row + s]) return false;
    return true;
  };
  while (shift < after.length && !unchangedAbove(shift)) shift++;
  const found = [];
  for (let row = Math.max(0, beforeRow - shift); row < after.length; row++) {
    const old = (before[row + shift] ?? '').trimEnd();
    const now = after[row].trimEnd();
    if (now === old) continue;
    const text = (old !== '' && now.startsWith(old) ? now.slice(old.length) : now).trim();
    if (text !== '') found.push({ row, text });
  }
  return found;
}

// A row of the program's answer as it is told: its dots and stars left out
// ("Gradi ........ 84" is told as "Gradi 84"), a prompt as what it asks for.
function toldRow({ row, text }, line) {
  if (line !== null && line.row === row && line.prompt.asks !== null && line.text.trim() === '') {
    const word = document.createElement('span');
    word.lang = 'it';
    word.textContent = line.prompt.word;
    return [word, `: ${line.prompt.asks}`];
  }
  if (kHeadings.has(text)) return [];
  return marked(text.replace(/ ?\.{2,} ?/g, ' ').replaceAll('*Break*', 'Break').trim(), 'en');
}

// Each announcement replaces the last; a blank that comes and goes makes a
// repeated one (the same prompt after a second redo) a change still.
let announceFlip = false;
function announce(nodes) {
  announceFlip = !announceFlip;
  announcer.replaceChildren(...nodes, announceFlip ? '\u00a0' : '');
}

const kLeaveRule = 'While it runs, every key goes to the program, Tab too; Ctrl+C stops it.';

// What was told last: the screen then, where its cursor was, the line and
// the mode.
const told = { rows: [], cursorRow: 0, line: null, insert: false };
let insertMode = false;
// The program shows the mode by the cursor's shape: a block in insert mode,
// an underline in overwrite mode. The widget still sets the shape itself.
terminal.parser.registerCsiHandler({ intermediates: ' ', final: 'q' }, (params) => {
  const style = typeof params[0] === 'number' ? params[0] : 0;
  insertMode = style === 1 || style === 2;
  return false;
});

// Called each time the program waits for a key with all it wrote shown.
function tellScreen() {
  const rows = screenRows();
  const buffer = terminal.buffer.active;
  const line = lineAt(rows, buffer.cursorY, buffer.cursorX);
  showScreenText(rows);
  const key = state.lastKey;
  const first = told.rows.length === 0;
  const nodes = [];
  if (first || key === '\r' || key === '\x03' || told.line === null || line === null) {
    const output = newOutput(first ? rows.map(() => '') : told.rows, rows, told.cursorRow);
    for (const found of output) {
      const part = toldRow(found, line);
      if (part.length === 0) continue;
      if (nodes.length > 0) nodes.push('. ');
      nodes.push(...part);
    }
    if (first) nodes.push('. ', kLeaveRule);
  } else {
    const words = describeEdit(told.line, line, told.insert, insertMode, key);
    if (words !== '') nodes.push(words);
  }
  if (nodes.length > 0) announce(nodes);
  Object.assign(told, { rows, cursorRow: buffer.cursorY, line, insert: insertMode });
  followCursor();
}

// ==== The touch keyboard ====

// An on-screen keyboard often sends no key that the widget can read (its
// keydown says only "a key"), just the edit it makes: the text it puts in,
// a deletion backwards, a line break. Those edits are taken here as the
// keys that make them, unless the widget has already taken the key that
// made them; a composition (a word being formed) the widget takes itself.
const kEditKeys = {
  insertText: (event) => event.data,
  deleteContentBackward: () => '\x7f',  // Backspace
  insertLineBreak: () => '\r',          // Enter
  insertParagraph: () => '\r',
};
let keyTaken = false;
screen.addEventListener('keydown', () => { keyTaken = false; }, true);
screen.addEventListener('keyup', () => { keyTaken = false; }, true);
terminal.onKey(() => { keyTaken = true; });
terminal.textarea.addEventListener('beforeinput', (event) => {
  if (keyTaken || event.isComposing) return;
  const bytes = kEditKeys[event.inputType]?.(event);
  if (!bytes) return;
  event.preventDefault();
  terminal.input(bytes, true);
});

// ==== The button row ====

// The keys that a touch keyboard lacks and the line editor uses (the row
// under the screen, and more under More keys), then those that the browser
// keeps for itself and that mean something to the program: each with its
// label, its name, the bytes that the widget makes of it on a keyboard (as
// a terminal of the xterm family sends it) and what it does.
const kButtonKeys = {
  main: [
    ['Esc', 'Esc', '\x1b', 'clears the line'],
    ['Tab', 'Tab', '\t', 'fills blanks to the next multiple of eight'],
    ['\u2190', 'Left', '\x1b[D', 'moves left'],
    ['\u2192', 'Right', '\x1b[C', 'moves right'],
    ['\u2191', 'Up', '\x1b[A', 'sounds the bell'],
    ['\u2193', 'Down', '\x1b[B', 'sounds the bell'],
    ['Home', 'Home', '\x1b[H', 'moves to the start of the line'],
    ['End', 'End', '\x1b[F', 'moves to the end of the line'],
    ['Ins', 'Ins', '\x1b[2~', 'switches between overwrite and insert'],
    ['Del', 'Del', '\x1b[3~', 'deletes the character under the cursor'],
    ['Ctrl+C', 'Ctrl+C', '\x03', 'stops the program'],
  ],
  more: [
    ['Ctrl+\u2190', 'Ctrl+Left', '\x1b[1;5D', 'moves to the word before'],
    ['Ctrl+\u2192', 'Ctrl+Right', '\x1b[1;5C', 'moves to the next word'],
    ['Ctrl+End', 'Ctrl+End', '\x1b[1;5F', 'deletes to the end of the line'],
  ],
  kept: [
    ['Ctrl+N', 'Ctrl+N', '\x0e', 'moves to the end of the line'],
    ['Ctrl+T', 'Ctrl+T', '\x14', 'switches the key line'],
    ['Ctrl+W', 'Ctrl+W', '\x17', 'types the character with code 23'],
    ['Ctrl+F4', 'Ctrl+F4', '\x1b[1;5S', 'sounds the bell'],
    ['Alt+F4', 'Alt+F4', '\x1b[1;3S', 'sounds the bell'],
    ['Ctrl+PgUp', 'Ctrl+PgUp', '\x1b[5;5~', 'sounds the bell'],
    ['Ctrl+PgDn', 'Ctrl+PgDn', '\x1b[6;5~', 'sounds the bell'],
  ],
};

for (const row of document.querySelectorAll('[data-keys]')) {
  for (const [text, name, bytes, effect] of kButtonKeys[row.dataset.keys]) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = text;
    button.dataset.key = name;
    button.setAttribute('aria-label', name);
    button.title = `${name}: ${effect}`;
    // A press with the mouse or a finger leaves the focus (and with it the
    // touch keyboard) where it was; Enter or Space on the button keeps it
    // on the button.
    button.addEventListener('mousedown', (event) => event.preventDefault());
    button.addEventListener('click', () => terminal.input(bytes, true));
    row.append(button);
  }
}
// Unfolding More keys with a tap leaves the focus where it was too.
document.querySelector('#more-keys summary').addEventListener('mousedown', (event) => event.preventDefault());

// ==== The screen's size ====

// The screen is 80 x 25 at any size: where the window is too narrow or too
// low for it at the full font size, the font is made smaller until the
// screen fits its width, and its height with the row of key buttons under
// it, so the page never scrolls sideways. Larger text makes it larger than
// that, by steps: the screen's frame then scrolls sideways and follows the
// cursor. The widget draws at the new size itself, so it stays sharp and a
// tap lands on the cell under the finger.
const frame = document.getElementById('screen-frame');
const larger = document.getElementById('larger');
const smaller = document.getElementById('smaller');
const keyRow = document.querySelector('#keys .key-row');
const kTextScales = [1, 1.5, 2, 3];
let textScale = 0;

function fitScreen() {
  const px = (value) => parseFloat(value) || 0;
  const box = getComputedStyle(screen);
  const around = getComputedStyle(frame);
  const width = frame.clientWidth - px(around.paddingLeft) - px(around.paddingRight) -
    px(box.paddingLeft) - px(box.paddingRight) - px(box.borderLeftWidth) - px(box.borderRightWidth);
  const keys = getComputedStyle(keyRow.parentElement);
  const height = window.innerHeight - px(around.paddingTop) - px(around.paddingBottom) -
    px(box.paddingTop) - px(box.paddingBottom) - px(box.borderTopWidth) - px(box.borderBottomWidth) -
    px(keys.marginTop) - keyRow.offsetHeight;
  const cells = screen.querySelector('.xterm-screen');
  const setSize = (size) => {
    if (terminal.options.fontSize !== size) terminal.options.fontSize = size;
  };
  const fits = (size) => {
    setSize(size);
    const drawn = cells.getBoundingClientRect();
    return drawn.width <= width && drawn.height <= height;
  };
  let fitted = kFontSize;
  if (!fits(kFontSize)) {
    // The largest size in half pixels that fits, found by halving the range.
    let low = kSmallestFontSize * 2, high = kFontSize * 2;
    while (high - low > 1) {
      const middle = Math.floor((low + high) / 2);
      if (fits(middle / 2)) low = middle; else high = middle;
    }
    fitted = low / 2;
  }
  setSize(Math.round(fitted * kTextScales[textScale] * 2) / 2);
  larger.disabled = textScale === kTextScales.length - 1;
  smaller.disabled = textScale === 0;
  followCursor();
}

// Where the screen is wider than its frame, the frame scrolls so that the
// cursor's cell is in view.
function followCursor() {
  if (frame.scrollWidth <= frame.clientWidth) return;
  const cell = screen.querySelector('.xterm-screen').getBoundingClientRect().width / terminal.cols;
  const x = screen.offsetLeft + 8 + terminal.buffer.active.cursorX * cell;
  if (x < frame.scrollLeft || x + cell > frame.scrollLeft + frame.clientWidth) {
    frame.scrollLeft = Math.max(0, x - frame.clientWidth / 2);
  }
}

function changeTextSize(step) {
  textScale = Math.min(kTextScales.length - 1, Math.max(0, textScale + step));
  fitScreen();
  announce([`Text ${kTextScales[textScale] * 100}%`]);
}
larger.addEventListener('click', () => changeTextSize(1));
smaller.addEventListener('click', () => changeTextSize(-1));

let fitPending = false;
window.addEventListener('resize', () => {
  if (fitPending) return;
  fitPending = true;
  requestAnimationFrame(() => {
    fitPending = false;
    fitScreen();
  });
});
fitScreen();
document.fonts?.ready.then(fitScreen);

const encoder = new TextEncoder();

// The state of the page that scripts and tests read: the widget, whether a
// run is going on, its exit status, and when it first waited for a key.
const state = {
  terminal,
  running: false,
  exitStatus: null,
  runs: 0,
  bells: 0,
  firstPromptMs: null,
  lastKey: '',         // the bytes of the last key given to the program
  input: [],           // keyboard bytes not yet taken by the program
  waiting: null,       // the program's pending wait: { resolve, timer, forever }
  pendingWrites: 0,    // writes the widget has not parsed yet
  idleWaiters: [],
};

function notifyIfIdle() {
  if (!isIdle()) return;
  if (state.running && state.waiting !== null && !state.waiting.told) {
    state.waiting.told = true;
    tellScreen();
  }
  const waiters = state.idleWaiters.splice(0);
  for (const resolve of waiters) resolve();
}

// Idle: everything written is on the widget, and the program has ended or
// waits for a key with none waiting for it.
function isIdle() {
  if (state.pendingWrites !== 0) return false;
  if (!state.running) return true;
  return state.waiting !== null && state.waiting.forever && state.input.length === 0;
}

function wakeProgram(hasInput) {
  const waiting = state.waiting;
  if (waiting === null) return;
  state.waiting = null;
  if (waiting.timer !== null) clearTimeout(waiting.timer);
  waiting.resolve(hasInput);
}

terminal.onData((data) => {
  if (!state.running) return;
  state.lastKey = data;
  for (const byte of encoder.encode(data)) state.input.push(byte);
  wakeProgram(true);
});

terminal.onBell(() => {
  state.bells += 1;
  screen.classList.add('bell');
  setTimeout(() => screen.classList.remove('bell'), 120);
});

// The calls the program makes (Module.page).
const page = {
  write(bytes) {
    state.pendingWrites += 1;
    terminal.write(bytes, () => {
      state.pendingWrites -= 1;
      notifyIfIdle();
    });
  },
  takeInput(capacity) {
    return Uint8Array.from(state.input.splice(0, capacity));
  },
  waitForInput(timeoutMs) {
    if (state.input.length > 0) return Promise.resolve(true);
    return new Promise((resolve) => {
      const forever = timeoutMs < 0;
      const timer = forever ? null : setTimeout(() => wakeProgram(false), timeoutMs);
      state.waiting = { resolve, timer, forever };
      if (forever && state.firstPromptMs === null) state.firstPromptMs = performance.now();
      notifyIfIdle();
    });
  },
  ended(exitStatus) {
    state.running = false;
    state.exitStatus = exitStatus;
    state.input.length = 0;
    const rows = screenRows();
    showScreenText(rows);
    announcer.replaceChildren();
    const how = exitStatus === 0 ? 'The run has ended.'
      : rows.some((row) => row.includes('*Break*')) ? 'The run was stopped with Ctrl+C.'
        : 'The run has ended with an error.';
    finish(`${how} Its screen stays as it was. Press Tab for Start again, to begin a new run.`);
  },
};

// The end of a run: what happened, said once, and "Start again" to be had.
function finish(message) {
  state.running = false;
  status.textContent = message;
  again.disabled = false;
  notifyIfIdle();
}

function start() {
  state.runs += 1;
  state.bells = 0;
  state.running = true;
  state.exitStatus = null;
  state.input.length = 0;
  state.lastKey = '';
  Object.assign(told, { rows: [], cursorRow: 0, line: null, insert: false });
  insertMode = false;
  status.textContent = '';
  announcer.replaceChildren();
  terminal.reset();
  // The focus goes to the screen's input first; "Start again", which may
  // have had it, stays where it is, disabled, so that a screen reader sees
  // the focus move to the input and goes on with it there.
  terminal.focus();
  again.disabled = true;
  // A window too low for the screen and the key buttons under the page's
  // heading shows the screen at its top.
  const shown = frame.getBoundingClientRect();
  if (shown.top < 0 || keyRow.getBoundingClientRect().bottom > window.innerHeight) {
    frame.scrollIntoView({ block: 'start' });
  }
  createVeldanor({
    page,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onAbort: (what) => finish(`The program stopped with an internal error (${what}). ` +
      'Press Tab for Start again, to begin a new run.'),
  }).catch((error) => {
    state.running = false;
    status.textContent = `The program could not be loaded (${error}).`;
    notifyIfIdle();
  });
}

again.addEventListener('click', start);
screen.addEventListener('click', () => terminal.focus());

// For scripts and tests that drive the page.
window.veldanor = {
  state,
  start,
  whenIdle() {
    if (isIdle()) return Promise.resolve();
    return new Promise((resolve) => state.idleWaiters.push(resolve));
  },
};

start();
