// The key scripts typed into the page and into the terminal program. A step
// presses its keys one after another, waits until the screen shows what the
// last of them does (text somewhere on the screen, the cursor's place, the
// bell count), then until the program waits for a key with everything it
// wrote shown, and records the screen when it has a name (snap). The last
// step presses its key until the run ends; the screen is then recorded as
// "end".
import { softTyped, typed } from './keys.mjs';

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

// Every key that the browser keeps from the page, as its help lists them;
// each one means something to the program, so each has a button.
export const kBrowserKeys = ['Ctrl+N', 'Ctrl+T', 'Ctrl+W', 'Ctrl+F4', 'Alt+F4', 'Ctrl+PgUp', 'Ctrl+PgDn'];

// Runs read through the accessibility tree, as a screen reader gets them.
// Every step is recorded, so that the screen's text in the tree is compared
// with the terminal program's screen after each step; `told` lists what the
// page announces during the step, each once (a text, or a pattern where the
// program's answer holds a location), and `ended` what it says at the end.
const kLoadTold = 'Ore: type the hours, then Enter. While it runs, every key goes to the program, ' +
  'Tab too; Ctrl+C stops it.';
const kEndTold = 'Its screen stays as it was. Press Tab for Start again, to begin a new run.';

export const kSpokenScripts = [
  {
    name: 'the typical run (5, 36, 27.5, Enter)',
    exitStatus: 0,
    steps: [
      { keys: [], snap: 'first prompt', told: [kLoadTold] },
      { keys: typed('5'), snap: '5 typed', told: [] },
      { keys: ['Enter'], snap: 'minutes prompt', told: ['Minuti: type the minutes of time, then Enter'] },
      { keys: typed('36'), snap: '36 typed', told: [] },
      { keys: ['Enter'], snap: 'seconds prompt', told: ['Secondi: type the seconds of time, then Enter'] },
      { keys: typed('27.5'), snap: '27.5 typed', told: [] },
      { keys: ['Enter'], snap: 'results', told: ['Gradi 84. Minuti(a) 6. Secondi(a) 52.5. press ENTER to finish'] },
    ],
    exit: 'Enter',
    ended: `The run has ended. ${kEndTold}`,
  },
  {
    name: 'a redo, then an error report (1E39, then 1E38 hours)',
    exitStatus: 1,
    steps: [
      { keys: [], snap: 'first prompt', told: [kLoadTold] },
      { keys: enter('1E39'), snap: 'redo', told: ['Overflow. Redo from start. Ore: type the hours, then Enter'] },
      { keys: enter('12a'), snap: 'second redo', told: ['Redo from start. Ore: type the hours, then Enter'] },
      { keys: enter('1E38'), snap: 'minutes prompt', told: ['Minuti: type the minutes of time, then Enter'] },
      { keys: enter('0'), snap: 'seconds prompt', told: ['Secondi: type the seconds of time, then Enter'] },
      { keys: enter('0'), snap: 'error report',
        told: [/^Overflow in module VELDANOR at address [0-9A-F]{4}:[0-9A-F]{4}\. Hit any key to return to system$/] },
    ],
    exit: 'x',
    ended: `The run has ended with an error. ${kEndTold}`,
  },
  {
    name: 'every editing key told, then a break',
    exitStatus: 1,
    steps: [
      { keys: [], snap: 'first prompt', told: [kLoadTold] },
      { keys: typed('12345'), snap: '12345', told: [] },
      { keys: ['Left'], snap: 'Left', told: ['5, 5 of 5'] },
      { keys: ['Left'], snap: 'Left again', told: ['4, 4 of 5'] },
      { keys: ['Ins'], snap: 'Ins', told: ['Insert mode'] },
      { keys: typed('9'), snap: '9 inserted', told: [] },
      { keys: ['Right'], snap: 'Right', told: ['5, 6 of 6. Overwrite mode'] },
      { keys: ['Home'], snap: 'Home', told: ['Start of line: 123945'] },
      { keys: ['Del'], snap: 'Del', told: ['Deleted 1, leaving 23945, cursor on 2, 1 of 5'] },
      { keys: ['End'], snap: 'End', told: ['End of line: 23945'] },
      { keys: ['Backspace'], snap: 'Backspace', told: ['Deleted 5, leaving 2394, cursor at the end'] },
      { keys: ['Ctrl+Left'], snap: 'Ctrl+Left', told: ['Start of line: 2394'] },
      { keys: ['Ctrl+Right'], snap: 'Ctrl+Right', told: ['End of line: 2394'] },
      { keys: ['Tab'], snap: 'Tab', told: ['4 blanks added, cursor at the end'] },
      { keys: ['Right'], snap: 'Right at the end', told: ['A blank added, cursor at the end'] },
      { keys: ['Esc'], snap: 'Esc', told: ['Line cleared'] },
      { keys: typed('7'), snap: '7', told: [] },
      { keys: ['Backspace'], snap: 'Backspace on 7', told: ['Deleted 7, line empty'] },
      { keys: ['Left', 'Up'], snap: 'nothing to move', told: [] },
      { keys: typed('12.5 30'), snap: '12.5 30', told: [] },
      { keys: ['Ctrl+Left'], snap: 'word left', told: ['3, 6 of 7'] },
      { keys: ['Ctrl+Left'], snap: 'word left again', told: ['5, 4 of 7'] },
      { keys: ['Ctrl+End'], snap: 'Ctrl+End', told: ['Deleted 5 blank 3 0, leaving 12., cursor at the end'] },
      { keys: ['Ctrl+R'], snap: 'Ctrl+R', told: ['Insert mode'] },
      { keys: ['Ctrl+R'], snap: 'Ctrl+R again', told: ['Overwrite mode'] },
      { keys: ['Enter'], snap: 'minutes prompt', told: ['Minuti: type the minutes of time, then Enter'] },
      { keys: [...typed('36'), 'Left'], snap: '36', told: ['6, 2 of 2'] },
      { keys: ['Ctrl+C'], snap: 'break', told: ['Break. Hit any key to return to system'] },
    ],
    exit: 'x',
    ended: `The run was stopped with Ctrl+C. ${kEndTold}`,
  },
];

const softEnter = (text) => [...softTyped(text), 'soft:Enter'];

// Runs on a phone: typed on its on-screen keyboard and with the page's
// buttons. The first is the typical run with a few edits on the way, whose
// screens at the named points are those of the typical run typed on a
// keyboard.
export const kTouchScripts = [
  {
    name: 'the typical run on a phone, its keyboard and the buttons',
    exitStatus: 0,
    sameAs: kScripts[0],
    steps: [
      { keys: [], text: 'Ore ..........', cursor: [9, 26], snap: 'first prompt' },
      // A sign typed and taken back, then the hours.
      { keys: ['soft:+', 'soft:Backspace', ...softEnter('5')], text: 'Minuti(t) ....', snap: 'minutes prompt' },
      // 63, its 6 deleted at the start, a 6 put at the end.
      { keys: [...softTyped('63'), 'tap:Home', 'tap:Del'], text: 'Minuti(t) .... 3', cursor: [10, 26] },
      { keys: ['tap:End', ...softEnter('6')], text: 'Secondi(t) ...' },
      // A negative number cleared, then 275 and a point inserted before the 5.
      { keys: [...softTyped('-1'), 'tap:Esc'], gone: '-1', cursor: [11, 26] },
      { keys: [...softTyped('275'), 'tap:Left', 'tap:Ins', ...softEnter('.')], text: 'press ENTER to finish',
        snap: 'results' },
    ],
    exit: 'Enter',
  },
  {
    name: 'every button, tapped on a phone',
    exitStatus: 1,
    steps: [
      { keys: softTyped('12345'), text: 'Ore .......... 12345', cursor: [9, 31] },
      { keys: ['tap:Left', 'tap:Left', 'tap:Ins', 'soft:9'], text: '123945', cursor: [9, 30], snap: 'insert mode' },
      { keys: ['tap:Home', 'tap:Del'], text: 'Ore .......... 23945', cursor: [9, 26] },
      { keys: ['tap:Right', 'tap:Right'], cursor: [9, 28] },
      { keys: ['tap:Ctrl+N'], cursor: [9, 31] },
      { keys: ['tap:Home', 'tap:End'], cursor: [9, 31] },
      { keys: ['tap:Esc'], gone: '23945', cursor: [9, 26] },
      { keys: softTyped('12.5 30'), text: 'Ore .......... 12.5 30', cursor: [9, 33] },
      { keys: ['tap:Ctrl+Left'], cursor: [9, 31] },
      { keys: ['tap:Ctrl+Left'], cursor: [9, 29] },
      { keys: ['tap:Ctrl+Right'], cursor: [9, 31] },
      { keys: ['tap:Ctrl+End'], gone: '12.5 3', cursor: [9, 31] },
      { keys: ['tap:Tab', 'soft:X'], text: 'Ore .......... 12.5    X', cursor: [9, 35], snap: 'words and a tab' },
      { keys: ['tap:Up', 'tap:Down', 'tap:Ctrl+F4', 'tap:Alt+F4', 'tap:Ctrl+PgUp', 'tap:Ctrl+PgDn'], bells: 6 },
      { keys: ['tap:Ctrl+T', 'tap:Ctrl+W'], cursor: [9, 36], snap: 'the browser\'s keys' },
      { keys: ['soft:Enter'], text: 'Redo from start', snap: 'refused' },
      { keys: [...softTyped('123'), 'tap:Left'], cursor: [12, 28] },
      { keys: ['tap:Ctrl+C'], text: 'Hit any key to return to system', snap: 'break' },
    ],
    exit: 'soft:x',
  },
];
