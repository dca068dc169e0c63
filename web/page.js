// The page around the program: an 80 x 25 terminal widget in the colours of
// a PC text screen, the program compiled to WebAssembly, and the few calls
// between them (the `page` object below; the program's side is
// src/platform/browser/browser_bridge.cpp). The program draws on the widget
// with the same bytes it sends to a real terminal, and reads the bytes that
// the widget makes of the keys pressed in it.
//
// The widget's screen-reader mode is on: it keeps a list of the rows and a
// live region with what the program writes, both invisible, for assistive
// technology. The page takes the keys of on-screen keyboards, a row of
// buttons types the keys that they lack, and the font is made smaller where
// the window is too narrow for the 80 x 25 screen.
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
  // Its list of rows and its live region are drawn in no colour; the keys
  // act as they do without it (see the widget's keys below).
  screenReaderMode: true,
});
terminal.open(screen);

// ==== What assistive technology is told ====

// The widget's input, where the keys go, is named for that and described by
// the page's line on what to type; its list of rows is named too.
terminal.textarea.setAttribute('aria-label', 'Keys for the program');
terminal.textarea.setAttribute('aria-describedby', 'what-to-type');
terminal.textarea.setAttribute('enterkeyhint', 'enter');
screen.querySelector('.xterm-accessibility-tree')?.setAttribute('aria-label', 'Rows of the screen');

// The widget's keys. In screen-reader mode the widget lets the browser act
// on the keys it has turned into bytes, so that the typed characters land
// in its input for a screen reader to read back. For every other key that
// action is the browser's own (Shift+Tab leaves the page's screen, F5
// reloads the page, PgDn scrolls it), which the keys never do without that
// mode: it is cancelled. Once the run has ended, Tab and Shift+Tab move the
// focus as on any page, so that a visitor without a mouse reaches "Start
// again" and the rest of the page.
const isCharacter = (data) => data.length === 1 && data >= ' ' && data !== '\x7f';
terminal.onKey(({ key, domEvent }) => {
  if (domEvent.type === 'keydown' && !isCharacter(key)) domEvent.preventDefault();
});
terminal.attachCustomKeyEventHandler((event) => state.running || event.key !== 'Tab');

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

// The screen is 80 x 25 at any size: where the window is too narrow for it
// at the full font size, the font is made smaller until the screen fits, so
// the page never scrolls sideways. The widget draws at the new size itself,
// so it stays sharp and a tap lands on the cell under the finger.
function fitScreen() {
  const px = (value) => parseFloat(value) || 0;
  const frame = getComputedStyle(screen);
  const around = getComputedStyle(screen.parentElement);
  const room = screen.parentElement.clientWidth - px(around.paddingLeft) - px(around.paddingRight) -
    px(frame.paddingLeft) - px(frame.paddingRight) - px(frame.borderLeftWidth) - px(frame.borderRightWidth);
  const cells = screen.querySelector('.xterm-screen');
  const fits = (size) => {
    if (terminal.options.fontSize !== size) terminal.options.fontSize = size;
    return cells.getBoundingClientRect().width <= room;
  };
  if (fits(kFontSize)) return;
  // The largest size in half pixels that fits, found by halving the range.
  let low = kSmallestFontSize * 2, high = kFontSize * 2;
  while (high - low > 1) {
    const middle = Math.floor((low + high) / 2);
    if (fits(middle / 2)) low = middle; else high = middle;
  }
  fits(low / 2);
}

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
  input: [],           // keyboard bytes not yet taken by the program
  waiting: null,       // the program's pending wait: { resolve, timer, forever }
  pendingWrites: 0,    // writes the widget has not parsed yet
  idleWaiters: [],
};

function notifyIfIdle() {
  if (!isIdle()) return;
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
    status.textContent = `The run has ended (exit status ${exitStatus}).`;
    again.hidden = false;
    notifyIfIdle();
  },
};

function start() {
  state.runs += 1;
  state.bells = 0;
  state.running = true;
  state.exitStatus = null;
  state.input.length = 0;
  again.hidden = true;
  status.textContent = 'Running.';
  terminal.reset();
  terminal.focus();
  createVeldanor({
    page,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onAbort: (what) => {
      state.running = false;
      status.textContent = `The program stopped with an internal error (${what}).`;
      again.hidden = false;
      notifyIfIdle();
    },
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
