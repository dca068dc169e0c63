// The key scripts typed into the page and into the terminal program. A step
// presses its keys one after another, waits until the screen shows what the
// last of them does (text somewhere on the screen, the cursor's place, the
// bell count), then until the program waits for a key with everything it
// wrote shown, and records the screen when it has a name (snap). The last
// step presses its key until the run ends; the screen is then recorded as
// "end".
import { typed } from './keys.mjs';

const enter = (text) => [...typed(text), 'Enter'];

// The three numbers of the typical run, from the minutes prompt on.
const restOfRun = [
  { keys: enter('36'), text: 'Secondi(t) ...' },
  { keys: enter('27.5'), text: 'press ENTER to finish' },
];

export const kScripts = [
  {
    name: 'the typical run (5, 36, 27.5, Enter)',
    exitStatus: 0,
    steps: [
      { keys: [], text: 'Ore ..........', cursor: [9, 26], snap: 'first prompt' },
      { keys: enter('5'), text: 'Minuti(t) ....', snap: 'minutes prompt' },
      { keys: enter('36'), text: 'Secondi(t) ...' },
      { keys: enter('27.5'), text: 'press ENTER to finish', snap: 'results' },
    ],
    exit: 'Enter',
  },
  {
    name: 'a redo (a letter, a type mismatch, then &H1F)',
    exitStatus: 0,
    steps: [
      { keys: enter('12a'), text: 'Redo from start' },
      { keys: enter('1.5%'), text: 'Type mismatch', snap: 'after two redos' },
      { keys: enter('&H1F'), text: 'Minuti(t) ....' },
      ...restOfRun,
    ],
    exit: 'Enter',
  },
  {
    name: 'a line that wraps and scrolls',
    exitStatus: 0,
    steps: [
      // 70 digits behind a 25-column prompt run into the next row.
      { keys: typed('1'.repeat(70)), cursor: [10, 16], snap: 'wrapped line' },
      { keys: ['Enter'], text: 'Overflow' },
      { keys: enter('x'), text: 'Ore .......... x' },
      { keys: enter('y'), text: 'Ore .......... y' },
      { keys: enter('z'), text: 'Ore .......... z', snap: 'scrolled' },
      // 150 characters at the bottom row: two rows more, each one scrolling.
      { keys: typed('2'.repeat(150)), cursor: [24, 16] },
      { keys: ['Home'], cursor: [22, 26] },
      { keys: ['Ctrl+Right'], cursor: [24, 16], snap: 'long line at the bottom' },
      { keys: ['Esc'], cursor: [22, 26], snap: 'long line cleared' },
      { keys: enter('5'), text: 'Minuti(t) ....' },
      ...restOfRun,
    ],
    exit: 'Enter',
  },
  {
    name: 'every editing key',
    exitStatus: 0,
    steps: [
      { keys: typed('12345'), text: 'Ore .......... 12345', cursor: [9, 31] },
      { keys: ['Left', 'Left', 'Ins', '9'], text: '123945', cursor: [9, 30],
        snap: 'insert mode' },
      { keys: ['Home', 'Del'], text: 'Ore .......... 23945', cursor: [9, 26] },
      { keys: ['Right', 'Right', 'Backspace'], text: 'Ore .......... 2945', cursor: [9, 27] },
      { keys: ['End', 'Ctrl+H'], text: 'Ore .......... 294', gone: '2945', cursor: [9, 29] },
      { keys: ['Ctrl+R', '7', '8'], text: 'Ore .......... 29478', cursor: [9, 31] },
      { keys: ['Ctrl+K', 'Ctrl+E'], gone: '29478', cursor: [9, 26] },
      { keys: typed('12.5 30'), text: 'Ore .......... 12.5 30', cursor: [9, 33] },
      // Word moves: to the 3 of 30, the 5, the 1; then forward to the 5, the 3.
      { keys: ['Ctrl+Left'], cursor: [9, 31] },
      { keys: ['Ctrl+Left'], cursor: [9, 29] },
      { keys: ['Ctrl+B'], cursor: [9, 26] },
      { keys: ['Ctrl+Right'], cursor: [9, 29] },
      { keys: ['Ctrl+F'], cursor: [9, 31] },
      { keys: ['Ctrl+Left', 'Ctrl+End'], text: 'Ore .......... 12.', gone: '12.5', cursor: [9, 29] },
      { keys: ['Tab', 'X'], text: 'Ore .......... 12.     X', cursor: [9, 35] },
      { keys: ['Ctrl+I', 'Y'], text: 'Ore .......... 12.     X       Y', cursor: [9, 43] },
      { keys: ['End', 'Left', 'Ctrl+J', 'Z'], text: 'X       Z', cursor: [9, 43] },
      { keys: ['Right'], cursor: [9, 44], snap: 'tabs and a blank from Right' },
      { keys: ['Up', 'Down', 'PgUp', 'PgDn', 'Ctrl+Home'], bells: 5 },
      { keys: ['Shift+Tab', 'Shift+F1', 'Alt+A', 'Ctrl+G', 'Ctrl+L'], bells: 10 },
      { keys: ['F1', 'F4', 'F5', 'F11', 'F12', 'Z'], cursor: [9, 45] },
      { keys: ['Esc'], gone: 'X', cursor: [9, 26] },
      { keys: typed('77'), cursor: [9, 28] },
      { keys: ['Ctrl+U'], gone: '77', cursor: [9, 26] },
      { keys: ['Ctrl+A', 'Ctrl+Q', '5'], cursor: [9, 29], snap: 'control characters' },
      { keys: ['Enter'], text: 'Redo from start', snap: 'control characters refused' },
      { keys: enter('5'), text: 'Minuti(t) ....' },
      ...restOfRun,
    ],
    exit: 'Enter',
  },
  {
    name: 'Overflow and the exit prompt',
    exitStatus: 1,
    steps: [
      { keys: enter('1E39'), text: 'Redo from start', snap: 'overflow in the input' },
      { keys: enter('1E38'), text: 'Minuti(t) ....' },
      { keys: enter('0'), text: 'Secondi(t) ...' },
      { keys: enter('0'), text: 'Hit any key to return to system', snap: 'exit prompt' },
    ],
    exit: 'x',
  },
  {
    name: 'Ctrl+C',
    exitStatus: 1,
    steps: [
      { keys: [...typed('123'), 'Left', 'Left'], cursor: [9, 27] },
      { keys: ['Ctrl+C'], text: 'Hit any key to return to system', snap: 'break' },
    ],
    exit: 'Ctrl+C',
  },
];

// Keys that the browser takes for itself before the page sees them, as the
// page's help text says. Ctrl+W is one of them too, but it closes the page.
export const kKeptByBrowser = ['Ctrl+T', 'Ctrl+N', 'Ctrl+Tab', 'Ctrl+PgUp', 'Ctrl+PgDn'];
