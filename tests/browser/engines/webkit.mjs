// Debian's WebKitGTK through its WebDriver server, WebKitWebDriver, which opens
// MiniBrowser in a real window: on an Xvfb of the test's own, with a client of
// W3C WebDriver's few commands over Node's fetch. WebDriver classic gives no
// console log, so errors are caught by a hook put into the page once loaded.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { eventually } from '../support.mjs';
import { downloadInto, keyCharacter, whenClickable } from './common.mjs';

export const WEBKIT_DRIVER = process.env.WEBKIT_DRIVER || 'WebKitWebDriver';

// WebDriver's code points for keys that type no character.
const KEYS = {
  Tab: '\uE004', Enter: '\uE007', Shift: '\uE008', Control: '\uE009', Alt: '\uE00A', Escape: '\uE00C',
  PageUp: '\uE00E', PageDown: '\uE00F', End: '\uE010', Home: '\uE011', ArrowLeft: '\uE012',
  ArrowUp: '\uE013', ArrowRight: '\uE014', ArrowDown: '\uE015', Insert: '\uE016', Delete: '\uE017',
  NumpadMultiply: '\uE024', NumpadAdd: '\uE025', NumpadSubtract: '\uE027', NumpadDecimal: '\uE028',
  NumpadDivide: '\uE029',
};
for (let i = 0; i < 10; i++) KEYS[`Numpad${i}`] = String.fromCharCode(0xe01a + i);
for (let i = 1; i <= 12; i++) KEYS[`F${i}`] = String.fromCharCode(0xe030 + i);

// The key's down and up as WebDriver actions; a chord's modifiers held around it.
function keyActions(name) {
  const character = keyCharacter(name);
  const parts = character === null ? name.split('+') : [character];
  const values = parts.map((part) => (part.length === 1 ? part : KEYS[part]));
  if (values.some((v) => v === undefined)) throw new Error(`no WebDriver key for ${name}`);
  return [...values.map((value) => ({ type: 'keyDown', value })),
          ...values.reverse().map((value) => ({ type: 'keyUp', value }))];
}

// Errors from here on, kept in the page for errors() to read.
function hookErrors() {
  const errors = [];
  window.tumbletonTestErrors = errors;
  window.addEventListener('error', (event) => errors.push(event.message));
  window.addEventListener('unhandledrejection', (event) => errors.push(String(event.reason)));
  const consoleError = console.error;
  console.error = (...args) => {
    errors.push(args.map(String).join(' '));
    consoleError.apply(console, args);
  };
}

function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.on('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

// Xvfb on the first free display, which it names on a pipe of its own.
async function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp', '-noreset'],
                     { stdio: ['ignore', 'ignore', 'ignore', 'pipe'], detached: true });
  const display = await new Promise((done, fail) => {
    let text = '';
    xvfb.on('error', fail);
    xvfb.on('exit', (code) => fail(new Error(`Xvfb ended (${code}) before naming a display`)));
    xvfb.stdio[3].on('data', (data) => {
      text += data;
      if (text.includes('\n')) done(`:${text.trim()}`);
    });
  });
  xvfb.removeAllListeners('exit');
  return { xvfb, display };
}

// Ends a child started in a process group of its own, with what it started
// (the driver's MiniBrowser and its web processes).
function stop(child) {
  return new Promise((done) => {
    if (child.exitCode !== null || child.signalCode !== null) return done();
    child.once('exit', done);
    try {
      process.kill(-child.pid, 'SIGTERM');
    } catch {
      child.kill();
    }
  });
}

// The window sized so the page gets the other engines' 1280 x 900 viewport.
async function fitViewport(command) {
  const inner = { width: 1280, height: 900 };
  await command('POST', '/window/rect', inner);
  const got = await command('POST', '/execute/sync', { script: 'return [innerWidth, innerHeight];', args: [] });
  await command('POST', '/window/rect', { width: 2 * inner.width - got[0], height: 2 * inner.height - got[1] });
}

// compositing: WebKit's accelerated compositing, which with no GPU (Xvfb) is
// Mesa's software GL on every core, about 40 ms of CPU a frame of the demo
// against 3 ms without; off unless asked for, so that the tests leave a
// two-core machine the time to keep the program's 70 Hz.
export async function launch({ compositing = false } = {}) {
  const root = mkdtempSync(join(tmpdir(), 'tumbleton-webkit-'));
  const home = join(root, 'home');   // where MiniBrowser saves downloads
  for (const dir of [home, join(root, 'config'), join(root, 'cache'), join(root, 'data')]) mkdirSync(dir);
  const { xvfb, display } = await startXvfb().catch((error) => {
    rmSync(root, { recursive: true, force: true });
    throw error;
  });
  const env = { ...process.env, DISPLAY: display, HOME: home, XDG_CONFIG_HOME: join(root, 'config'),
                XDG_CACHE_HOME: join(root, 'cache'), XDG_DATA_HOME: join(root, 'data'),
                ...(compositing ? {} : { WEBKIT_DISABLE_COMPOSITING_MODE: '1' }) };
  let driver = null;
  let base = '';
  let session = '';

  async function call(method, path, body) {
    const response = await fetch(`${base}${path}`, {
      method, headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`WebDriver ${method} ${path}: ${JSON.stringify(answer.value)}`);
    return answer.value;
  }
  const command = (method, path, body) => call(method, `/session/${session}${path}`, body);

  async function close() {
    if (session) await command('DELETE', '').catch(() => {});
    session = '';
    if (driver) await stop(driver);
    await stop(xvfb);
    rmSync(root, { recursive: true, force: true, maxRetries: 5 });
  }

  // The driver on a port that was free a moment ago; should another program
  // take it first, the driver ends at once and another port is tried.
  async function startDriver() {
    for (let attempt = 1; ; attempt++) {
      const port = await freePort();
      driver = spawn(WEBKIT_DRIVER, [`--port=${port}`, '--replace-on-new-session'],
                     { stdio: ['ignore', 'ignore', 'inherit'], detached: true, env });
      base = `http://127.0.0.1:${port}`;
      await eventually('WebKitWebDriver to answer', () => {
        if (driver.exitCode !== null) return '';
        return call('GET', '/status').then(() => '', (e) => e.message);
      });
      if (driver.exitCode === null) return;
      if (attempt === 3) throw new Error(`${WEBKIT_DRIVER} ended (${driver.exitCode}) three times`);
    }
  }

  try {
    await startDriver();
    session = (await call('POST', '/session', { capabilities: {} })).sessionId;
    await fitViewport(command);
  } catch (error) {
    await close();
    throw error;
  }

  const page = {
    async evaluate(fn, arg) {
      const script = `const arg = arguments[0], done = arguments[arguments.length - 1];
        Promise.resolve().then(() => (${fn})(arg)).then(
          (value) => done({ value: value === undefined ? null : value }),
          (error) => done({ error: String(error && error.stack || error) }));`;
      const result = await command('POST', '/execute/async', { script, args: [arg ?? null] });
      if (result.error) throw new Error(`in the page: ${result.error}`);
      return result.value;
    },
    async click(selector) {
      await whenClickable(page, selector);
      const element = await command('POST', '/element', { using: 'css selector', value: selector });
      await command('POST', `/element/${Object.values(element)[0]}/click`, {});
    },
    async press(keys) {
      const actions = keys.flatMap(keyActions);
      await command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
    },
    download: (action) => downloadInto(home, action),
    errors: () => page.evaluate(() => window.tumbletonTestErrors || ['the error hook is gone']),
    close: () => command('POST', '/url', { url: 'about:blank' }),
  };

  return {
    name: 'webkit',
    printScreen: false,
    async open(url) {
      await command('POST', '/url', { url });
      await command('POST', '/execute/sync', { script: `(${hookErrors})()`, args: [] });
      return page;
    },
    close,
  };
}
