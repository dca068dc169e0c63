// The page around the program: an 80 x 25 terminal widget in the colours of
// a PC text screen, the program compiled to WebAssembly, and the few calls
// between them (the `page` object below; the program's side is
// src/platform/browser/browser_bridge.cpp). The program draws on the widget
// with the same bytes it sends to a real terminal, and reads the bytes that
// the widget makes of the keys pressed in it.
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

const terminal = new Terminal({
  cols: 80,
  rows: 25,
  scrollback: 0,
  theme: kPcTheme,
  fontFamily: '"DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, monospace',
  fontSize: 16,
  // What a terminal shows when the program has set no shape.
  cursorStyle: 'block',
  cursorBlink: true,
  drawBoldTextInBrightColors: false,
  minimumContrastRatio: 1,
});
terminal.open(screen);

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
