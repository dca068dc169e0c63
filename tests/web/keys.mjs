// The keys the scripts press: how each is sent to the page as a keyboard
// event (key, code, Windows key code, text), and the bytes that a terminal
// of the xterm family sends for it, which the terminal program gets. The
// test checks that the page's terminal widget makes those same bytes.
const ALT = 1, CTRL = 2, SHIFT = 8;

const ESC = '\x1b';

// Named keys without modifiers: [key, code, keyCode, bytes, text].
const kNamed = {
  Enter: ['Enter', 'Enter', 13, '\r', '\r'],
  Backspace: ['Backspace', 'Backspace', 8, '\x7f'],
  Tab: ['Tab', 'Tab', 9, '\t'],
  Esc: ['Escape', 'Escape', 27, ESC],
  Left: ['ArrowLeft', 'ArrowLeft', 37, `${ESC}[D`],
  Up: ['ArrowUp', 'ArrowUp', 38, `${ESC}[A`],
  Right: ['ArrowRight', 'ArrowRight', 39, `${ESC}[C`],
  Down: ['ArrowDown', 'ArrowDown', 40, `${ESC}[B`],
  Home: ['Home', 'Home', 36, `${ESC}[H`],
  End: ['End', 'End', 35, `${ESC}[F`],
  PgUp: ['PageUp', 'PageUp', 33, `${ESC}[5~`],
  PgDn: ['PageDown', 'PageDown', 34, `${ESC}[6~`],
  Ins: ['Insert', 'Insert', 45, `${ESC}[2~`],
  Del: ['Delete', 'Delete', 46, `${ESC}[3~`],
  F1: ['F1', 'F1', 112, `${ESC}OP`],
  F4: ['F4', 'F4', 115, `${ESC}OS`],
  F5: ['F5', 'F5', 116, `${ESC}[15~`],
  F11: ['F11', 'F11', 122, `${ESC}[23~`],
  F12: ['F12', 'F12', 123, `${ESC}[24~`],
};

// The same keys with a modifier: [base, modifiers, bytes].
const kModified = {
  'Ctrl+Left': ['Left', CTRL, `${ESC}[1;5D`],
  'Ctrl+Right': ['Right', CTRL, `${ESC}[1;5C`],
  'Ctrl+Home': ['Home', CTRL, `${ESC}[1;5H`],
  'Ctrl+End': ['End', CTRL, `${ESC}[1;5F`],
  'Shift+Tab': ['Tab', SHIFT, `${ESC}[Z`],
  'Shift+F1': ['F1', SHIFT, `${ESC}[1;2P`],
  'Ctrl+PgUp': ['PgUp', CTRL, `${ESC}[5;5~`],
  'Ctrl+PgDn': ['PgDn', CTRL, `${ESC}[6;5~`],
  'Ctrl+Tab': ['Tab', CTRL, '\t'],
  'Ctrl+F4': ['F4', CTRL, `${ESC}[1;5S`],
  'Alt+F4': ['F4', ALT, `${ESC}[1;3S`],
};

function characterKey(ch) {
  if (ch >= '0' && ch <= '9') return { key: ch, code: `Digit${ch}`, keyCode: ch.charCodeAt(0) };
  if (ch >= 'a' && ch <= 'z') {
    return { key: ch, code: `Key${ch.toUpperCase()}`, keyCode: ch.toUpperCase().charCodeAt(0) };
  }
  if (ch >= 'A' && ch <= 'Z') {
    return { key: ch, code: `Key${ch}`, keyCode: ch.charCodeAt(0), modifiers: SHIFT };
  }
  const punctuation = {
    ' ': ['Space', 32], '.': ['Period', 190], ',': ['Comma', 188], '-': ['Minus', 189],
    '+': ['Equal', 187, SHIFT], '=': ['Equal', 187], '&': ['Digit7', 55, SHIFT],
    '%': ['Digit5', 53, SHIFT],
  };
  const found = punctuation[ch];
  if (!found) throw new Error(`no key for the character ${JSON.stringify(ch)}`);
  return { key: ch, code: found[0], keyCode: found[1], modifiers: found[2] ?? 0 };
}

// The keys of an on-screen keyboard, whose key events name no key (only
// "a key", code 229): what each edits in the page's input. A character is
// put in as text; Backspace and Enter are the editing commands they run.
const kSoftCommands = { Backspace: 'deleteBackward', Enter: 'insertNewline' };

// A key by name: 'Enter', 'Ctrl+Left', 'Ctrl+C', 'Alt+A' or a single
// character, pressed on a keyboard; 'soft:5', 'soft:Backspace' typed on a
// touch screen's keyboard; 'tap:Esc' the page's button for that key.
// { event, bytes } for a keyboard, { soft, bytes } or { button, bytes }.
export function keyByName(name) {
  const [, via, base] = /^(?:(soft|tap):)?(.+)$/s.exec(name);
  if (via === 'tap') return { button: base, bytes: keyByName(base).bytes };
  if (via === 'soft') {
    const soft = kSoftCommands[base] ? { command: kSoftCommands[base] } : { text: base };
    return { soft, bytes: keyByName(base).bytes };
  }
  if (kNamed[name]) {
    const [key, code, keyCode, bytes, text] = kNamed[name];
    return { event: { key, code, keyCode, text }, bytes };
  }
  if (kModified[name]) {
    const [base, modifiers, bytes] = kModified[name];
    const [key, code, keyCode] = kNamed[base];
    return { event: { key, code, keyCode, modifiers }, bytes };
  }
  const letter = /^(Ctrl|Alt)\+([A-Z])$/.exec(name);
  if (letter) {
    const [, modifier, upper] = letter;
    const lower = upper.toLowerCase();
    const event = { key: lower, code: `Key${upper}`, keyCode: upper.charCodeAt(0),
      modifiers: modifier === 'Ctrl' ? CTRL : ALT };
    const bytes = modifier === 'Ctrl'
      ? String.fromCharCode(upper.charCodeAt(0) - 64)
      : `${ESC}${lower}`;
    return { event, bytes };
  }
  if ([...name].length === 1) {
    const { key, code, keyCode, modifiers = 0 } = characterKey(name);
    return { event: { key, code, keyCode, modifiers, text: name }, bytes: name };
  }
  throw new Error(`unknown key ${name}`);
}

// The keys of a text typed one character after another.
export function typed(text) {
  return [...text];
}

// The same on a touch screen's keyboard.
export function softTyped(text) {
  return [...text].map((ch) => `soft:${ch}`);
}
