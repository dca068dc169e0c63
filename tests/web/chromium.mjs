// Headless Chromium driven through its DevTools protocol over a pipe
// (--remote-debugging-pipe: commands on descriptor 3, replies and events on
// descriptor 4, each message JSON ended by a NUL byte). No library and no
// network port is needed; the browser is the one on PATH, or $CHROMIUM.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // not this one
    }
  }
  throw new Error('no Chromium found on PATH (set CHROMIUM to its path)');
}

export class Browser {
  static async launch() {
    const profile = mkdtempSync(join(tmpdir(), 'veldanor-chromium-'));
    const args = [
      '--headless',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--disable-extensions',
      '--mute-audio',
      '--hide-scrollbars',
      `--user-data-dir=${profile}`,
      '--remote-debugging-pipe',
      'about:blank',
    ];
    // Chromium's sandbox cannot start as root; an ordinary user keeps it.
    if (process.getuid?.() === 0) args.unshift('--no-sandbox');
    // Its own process group, so that its helper processes end with it.
    const child = spawn(findChromium(), args, {
      stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'], detached: true,
    });
    const browser = new Browser(child, profile);
    await browser.send('Target.setDiscoverTargets', { discover: true });
    return browser;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.stderr = '';
    let buffered = '';
    child.stdio[4].setEncoding('utf8');
    child.stdio[4].on('data', (chunk) => {
      buffered += chunk;
      let end;
      while ((end = buffered.indexOf('\0')) >= 0) {
        const message = JSON.parse(buffered.slice(0, end));
        buffered = buffered.slice(end + 1);
        this.dispatch(message);
      }
    });
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (chunk) => { this.stderr = (this.stderr + chunk).slice(-4000); });
    child.on('exit', () => {
      for (const { reject } of this.pending.values()) reject(new Error(`Chromium ended\n${this.stderr}`));
      this.pending.clear();
    });
  }

  dispatch(message) {
    if (message.id !== undefined) {
      const waiter = this.pending.get(message.id);
      if (!waiter) return;
      this.pending.delete(message.id);
      if (message.error) waiter.reject(new Error(`${waiter.method}: ${message.error.message}`));
      else waiter.resolve(message.result);
      return;
    }
    for (const listener of [...this.listeners]) listener(message);
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.child.stdio[3].write(`${JSON.stringify(message)}\0`);
    });
  }

  // The next event of that name (for that session) that passes the test.
  waitForEvent(method, sessionId, test = () => true) {
    return new Promise((resolve) => {
      const listener = (message) => {
        if (message.method !== method || message.sessionId !== sessionId) return;
        if (!test(message.params)) return;
        this.listeners.splice(this.listeners.indexOf(listener), 1);
        resolve(message.params);
      };
      this.listeners.push(listener);
    });
  }

  // A tab with a viewport of width x height CSS pixels: a desktop window, or
  // with `phone` a phone's screen (its pixel density, its layout of a page
  // for a narrow screen, touch instead of a mouse).
  async newPage(width, height, { phone = false } = {}) {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(this, sessionId);
    await page.send('Page.enable');
    await page.send('Runtime.enable');
    await page.send('Emulation.setDeviceMetricsOverride', {
      width, height, deviceScaleFactor: phone ? 3 : 1, mobile: phone,
    });
    if (phone) await page.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
    // In front, so that it draws: a tab behind another draws nothing.
    await page.send('Page.bringToFront');
    return page;
  }

  async close() {
    const gone = this.child.exitCode === null && this.child.signalCode === null
      ? new Promise((r) => this.child.once('exit', r)) : Promise.resolve();
    try {
      await Promise.race([this.send('Browser.close'), new Promise((r) => setTimeout(r, 2000))]);
    } catch {
      // already gone
    }
    await Promise.race([gone, new Promise((r) => setTimeout(r, 2000))]);
    try {
      process.kill(-this.child.pid, 'SIGKILL');
    } catch {
      // the whole group has ended
    }
    await gone;
    try {
      rmSync(this.profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 50 });
    } catch {
      // a helper that is still ending may hold it; it is in the temporary folder
    }
  }
}

export class Page {
  constructor(browser, sessionId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.errors = [];
    browser.listeners.push((message) => {
      if (message.sessionId !== sessionId) return;
      if (message.method === 'Runtime.exceptionThrown') {
        this.errors.push(message.params.exceptionDetails.exception?.description ??
                         message.params.exceptionDetails.text);
      } else if (message.method === 'Runtime.consoleAPICalled' &&
                 ['error', 'warning'].includes(message.params.type)) {
        this.errors.push(message.params.args.map((a) => a.value ?? a.description).join(' '));
      }
    });
  }

  send(method, params = {}) {
    return this.browser.send(method, params, this.sessionId);
  }

  async navigate(url) {
    const loaded = this.browser.waitForEvent('Page.loadEventFired', this.sessionId);
    const result = await this.send('Page.navigate', { url });
    if (result.errorText) throw new Error(`${url}: ${result.errorText}`);
    await loaded;
  }

  // Evaluates an expression in the page, awaiting a promise; returns its value.
  async evaluate(expression) {
    const result = await this.send('Runtime.evaluate', {
      expression, awaitPromise: true, returnByValue: true,
    });
    if (result.exceptionDetails) {
      throw new Error(`in the page: ${result.exceptionDetails.exception?.description ??
                      result.exceptionDetails.text}`);
    }
    return result.result.value;
  }

  // One key pressed and let go, as the keyboard would send it.
  async press({ key, code, keyCode, text, modifiers = 0 }) {
    const down = {
      type: text ? 'keyDown' : 'rawKeyDown', modifiers, key, code,
      windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode,
    };
    if (text) {
      down.text = text;
      down.unmodifiedText = text;
    }
    await this.send('Input.dispatchKeyEvent', down);
    await this.send('Input.dispatchKeyEvent', {
      type: 'keyUp', modifiers, key, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode,
    });
  }

  // A key of an on-screen keyboard: a key event that names no key (code
  // 229, as touch keyboards send), with the edit that the key makes in the
  // focused input: { text } put in, or an editing { command }.
  async softKey({ text, command }) {
    const unnamed = { key: 'Unidentified', code: '', windowsVirtualKeyCode: 229, nativeVirtualKeyCode: 229 };
    await this.send('Input.dispatchKeyEvent', {
      type: 'rawKeyDown', ...unnamed, ...(command ? { commands: [command] } : {}),
    });
    if (text) await this.send('Input.insertText', { text });
    await this.send('Input.dispatchKeyEvent', { type: 'keyUp', ...unnamed });
  }

  // A finger's tap at a point of the viewport (CSS pixels).
  async tap(x, y) {
    await this.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
    await this.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  }

  // The accessibility tree as assistive technology gets it, in document
  // order, without the nodes it ignores: { role, name, description, value,
  // live, focusable, focused, disabled, text, depth } each, where text is
  // all the text inside.
  async accessibilityTree() {
    if (!this.accessibility) {
      await this.send('Accessibility.enable');
      this.accessibility = true;
    }
    const { nodes } = await this.send('Accessibility.getFullAXTree');
    const byId = new Map(nodes.map((node) => [node.nodeId, node]));
    const children = (node) => (node.childIds ?? []).map((id) => byId.get(id)).filter(Boolean);
    const textOf = (node) => (node.role?.value === 'StaticText'
      ? node.name?.value ?? '' : children(node).map(textOf).join(''));
    const tree = [];
    const walk = (node, depth) => {
      if (!node.ignored) {
        const properties = Object.fromEntries((node.properties ?? []).map((p) => [p.name, p.value.value]));
        tree.push({
          role: node.role?.value, name: node.name?.value ?? '', description: node.description?.value ?? '',
          value: node.value?.value ?? '', live: properties.live, focusable: properties.focusable === true,
          focused: properties.focused === true, disabled: properties.disabled === true,
          text: textOf(node), depth,
        });
      }
      for (const child of children(node)) walk(child, depth + 1);
    };
    const root = nodes.find((node) => node.parentId === undefined);
    if (root) walk(root, 0);
    return tree;
  }

  // The media features the page sees, e.g. { 'prefers-reduced-motion': 'reduce' }.
  emulateMedia(features) {
    return this.send('Emulation.setEmulatedMedia', {
      features: Object.entries(features).map(([name, value]) => ({ name, value })),
    });
  }

  async screenshot() {
    const { data } = await this.send('Page.captureScreenshot', { format: 'png' });
    return Buffer.from(data, 'base64');
  }
}
