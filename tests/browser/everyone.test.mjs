// The page for everyone, in headless Chromium: a phone worked by touch alone,
// the keyboard without a trap, the screen as text and the status's words for a
// screen reader, the calm display's flashes counted on the displayed canvas,
// game controllers, and the page offline and updated by its service worker.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  PHONE, canvasPixels, cornerColour, decodeText, displayedLuminance, eventually, frameMismatch, generalFlashes,
  glyphCodes, launchBrowser, palette, programPixels, referenceFrame, serve,
} from './support.mjs';

const colours = palette();
const codes = glyphCodes();
// The key names of the README's key table, each a button of the keypad.
const KEY_NAMES = ['Up', 'Down', 'Left', 'Right', '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '.', '*', '+',
  '-', 'Esc'];

// A browser of its own (a fresh profile: no stored setting, no service
// worker) on a server of its own, for one test.
async function session(options = {}, rewrite = null) {
  const site = await serve(rewrite);
  const browser = await launchBrowser(options);
  const errors = [];
  const open = async (query = '') => {
    const page = await browser.context.newPage();
    page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(site.url + query);
    return page;
  };
  const close = async () => {
    await browser.close();
    site.server.close();
  };
  return { site, browser, errors, open, close };
}

async function helpShown(page) {
  await eventually('the help screen', async () => {
    const rows = decodeText(await canvasPixels(page), codes);
    return rows.includes('Press any key to continue...') ? '' : `the text screen shows ${JSON.stringify(rows)}`;
  });
}

async function framesRunning(page) {
  await eventually('the demo', async () => (await page.evaluate(() => tumbleton.framesPresented())) > 10 ? '' : 'no frames');
}

const status = (page) => page.textContent('#status');
const keypadButton = (page, name) => page.getByRole('button', { name, exact: true });

// The canvas's place on the page, in CSS pixels.
function canvasBox(page) {
  return page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  });
}

test('on a phone, by touch alone: Start, the waits by taps, the keypad to the face-on frame, held keys, full screen', async () => {
  const { open, close, errors } = await session(PHONE);
  try {
    const page = await open();
    await page.locator('#start:not([disabled])').tap();
    await helpShown(page);
    assert.equal(await page.isVisible('#keypad'), true, 'the keypad shows by itself on a touch screen');
    for (const name of KEY_NAMES) {
      assert.equal(await keypadButton(page, name).count(), 1, `one button named ${name}`);
    }
    // Portrait: the picture as wide as the phone, but for the focus ring.
    const portrait = await canvasBox(page);
    assert.ok(Math.abs(portrait.width - (390 - 6)) <= 1 && Math.abs(portrait.width * 3 - portrait.height * 4) <= 4,
      JSON.stringify(portrait));

    await page.locator('#screen').tap();
    await eventually('the black screen', async () => (await page.evaluate(() => tumbleton.inGraphics())) ? '' : 'text');
    await page.waitForTimeout(200);
    assert.equal(await page.evaluate(() => tumbleton.framesPresented()), 0, 'no frame before the second tap');
    await page.locator('#screen').tap();
    await framesRunning(page);

    await keypadButton(page, '.').tap();
    await keypadButton(page, '0').tap();
    for (let i = 0; i < 64; i++) await keypadButton(page, 'Up').tap();
    let background = -1;
    await eventually('the face-on picture', async () => {
      const shot = await canvasPixels(page);
      background = cornerColour(shot, colours);
      return frameMismatch(shot, referenceFrame(['--rot-x', '64', '--background', String(background)]), colours);
    });

    // Held down, Up repeats as a held key does: then it is no longer face-on
    // but some Ups further on.
    const cdp = await page.context().newCDPSession(page);
    const up = await keypadButton(page, 'Up').boundingBox();
    const point = { x: up.x + up.width / 2, y: up.y + up.height / 2 };
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point] });
    await page.waitForTimeout(1200);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await cdp.detach();
    let ups = 0;
    await eventually('the picture some Ups on', async () => {
      const shot = await canvasPixels(page);
      for (ups = 2; ups <= 80; ups++) {
        const frame = referenceFrame(['--rot-x', String(64 + ups), '--background', String(background)]);
        if (frameMismatch(shot, frame, colours) === '') return '';
      }
      return 'no rotation of 66 to 144 shows';
    });
    assert.ok(ups >= 5, `a 1.2 s hold gave ${ups} Ups`);

    // Landscape: the largest 4:3 box the height leaves, the keypad beside it.
    await page.setViewportSize({ width: 844, height: 390 });
    await eventually('the landscape layout', async () => {
      const box = await canvasBox(page);
      return Math.abs(box.height - (390 - 6)) <= 1 ? '' : JSON.stringify(box);
    });
    const landscape = await canvasBox(page);
    const pad = await page.locator('#keypad').boundingBox();
    assert.ok(pad.x >= landscape.x + landscape.width, 'the keypad beside the picture');

    // Full screen keeps the keypad and a visible way out.
    await page.locator('#fullscreen').tap();
    await eventually('full screen', async () => (await page.evaluate(() => !!document.fullscreenElement)) ? '' : 'not');
    await page.waitForSelector('#keypad', { state: 'visible', timeout: 5000 });
    await page.getByRole('button', { name: 'Leave full screen' }).waitFor({ state: 'visible', timeout: 5000 });
    await page.getByRole('button', { name: 'Leave full screen' }).tap();
    await eventually('no full screen', async () => (await page.evaluate(() => !document.fullscreenElement)) ? '' : 'still');

    // Esc on the keypad ends the program; the status's longer words leave
    // the picture as it was.
    const before = await canvasBox(page);
    await keypadButton(page, 'Esc').tap();
    await page.waitForSelector('#again', { state: 'visible' });
    assert.match(await status(page), /ended/);
    assert.deepEqual(await canvasBox(page), before);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('the keyboard leaves the picture, keys typed elsewhere reach the program, and a screen reader hears the screen', async () => {
  const { open, close, errors } = await session();
  try {
    const page = await open();
    assert.equal(await page.isVisible('#keypad'), false, 'no keypad without a touch screen');
    await page.click('#start:not([disabled])');
    await helpShown(page);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
    const ring = await page.evaluate(() => {
      const style = getComputedStyle(document.getElementById('screen'));
      return { style: style.outlineStyle, width: parseFloat(style.outlineWidth) };
    });
    assert.ok(ring.style !== 'none' && ring.width >= 2, `the focused canvas shows a ring: ${JSON.stringify(ring)}`);

    // The help as text, and the status saying what the program waits for.
    const help = decodeText(await canvasPixels(page), codes);
    const spoken = (await page.textContent('#screen-text')).split('\n');
    assert.equal(spoken[0], 'The text screen:');
    assert.deepEqual(spoken.slice(1), help.slice(0, spoken.length - 1));
    assert.ok(spoken.includes('Press any key to continue...'));
    assert.equal(await page.getAttribute('#screen', 'aria-describedby'), 'screen-text');
    assert.equal(await page.getAttribute('#status', 'role'), 'status');
    assert.match(await status(page), /help screen waits for a key/);

    // Tab and Shift+Tab move the focus on, and the program never sees them.
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'fullscreen');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
    await page.keyboard.press('Shift+Tab');
    assert.notEqual(await page.evaluate(() => document.activeElement.id), 'screen');
    assert.equal(await page.evaluate(() => tumbleton.inGraphics()), false, 'the help still waits');

    // A key typed with a button focused goes to the program; Space on it is the button's.
    await page.focus('#keys');
    await page.keyboard.press('x');
    await eventually('the black screen', async () => (await page.evaluate(() => tumbleton.inGraphics())) ? '' : 'text');
    assert.match(await status(page), /black screen waits for a key/);
    assert.match(await page.textContent('#screen-text'), /graphics screen/);
    await page.keyboard.press('Space');
    assert.equal(await page.getAttribute('#keys', 'aria-pressed'), 'true');
    assert.equal(await page.isVisible('#keypad'), true, 'the keypad on demand');
    await page.waitForTimeout(200);
    assert.equal(await page.evaluate(() => tumbleton.framesPresented()), 0, 'Space on the button was not the program\'s');
    // The keypad by the keyboard: Enter on one of its buttons is its key.
    await page.focus('#keypad button[data-key="5"]');
    await page.keyboard.press('Enter');
    await framesRunning(page);
    assert.match(await status(page), /demo runs/);

    // Buttons keep their names: Record GIF and Keypad are pressed or not.
    await page.click('#gif');
    assert.equal(await page.getByRole('button', { name: 'Record GIF', pressed: true }).count(), 1);
    await page.click('#keys');
    assert.equal(await page.getByRole('button', { name: 'Keypad', pressed: false }).count(), 1);
    await page.click('#gif');
    assert.equal(await page.getByRole('button', { name: 'Record GIF', pressed: false }).count(), 1);

    await page.keyboard.press('Escape');
    await page.waitForSelector('#again', { state: 'visible' });
    assert.match(await status(page), /program has ended/);
    assert.match(await page.textContent('#screen-text'), /Press any key to continue/);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

// The demo's whole colour cycle (256 frames at 70.086 a second) and a little more.
const COLOUR_CYCLE_MS = 3800;

async function demoFlashes(page) {
  await page.click('#start:not([disabled])');
  await helpShown(page);
  await page.keyboard.press('Space');
  await page.keyboard.press('Space');
  await framesRunning(page);
  const series = await page.evaluate(displayedLuminance, COLOUR_CYCLE_MS);
  const counts = series.map((s) => generalFlashes(s));
  return { samples: series[0].length, most: Math.max(...counts.map((c) => c.most)), whole: counts[0] };
}

test('calm display: on under reduced motion, at most 3 flashes in any second of the displayed demo, frames exact', async (t) => {
  const { open, close, errors } = await session({ reducedMotion: 'reduce' });
  try {
    const page = await open();
    assert.equal(await page.isChecked('#calm'), true, 'on by default where less motion is asked for');
    assert.match(await page.textContent('#calm-state'), /Calm display is on/);
    const flashes = await demoFlashes(page);
    assert.ok(flashes.samples >= 100, `${flashes.samples} animation frames sampled`);
    t.diagnostic(`calm: ${flashes.samples} frames sampled, at most ${flashes.most} flashes in a second`);
    assert.ok(flashes.most <= 3, `${flashes.most} general flashes in one second: ${JSON.stringify(flashes.whole.changes)}`);
    // The program's frames are not calmed: the canvas differs from them
    // only where the program drew the background.
    await page.keyboard.press('Period');   // demo off: the frame stays while it is read
    await page.waitForTimeout(200);
    const drawn = await programPixels(page);
    const shown = await canvasPixels(page);
    const background = drawn.rgba.readUInt32LE(0);
    for (let i = 0; i < drawn.rgba.length; i += 4) {
      const word = drawn.rgba.readUInt32LE(i);
      if (word !== background) assert.equal(shown.rgba.readUInt32LE(i), word, `pixel ${i / 4}`);
    }
    assert.ok(colours.some((c) => c[0] === drawn.rgba[0] && c[1] === drawn.rgba[1] && c[2] === drawn.rgba[2]));
    assert.match(await page.textContent('#calm-state'), /Calm display is on/);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('without the calm display the same count finds the demo\'s flashes; the setting is remembered', async (t) => {
  const { open, close, errors } = await session();
  try {
    const page = await open();
    assert.equal(await page.isChecked('#calm'), false);
    assert.match(await page.textContent('#calm-state'), /Calm display is off/);
    const flashes = await demoFlashes(page);
    t.diagnostic(`not calm: ${flashes.samples} frames sampled, ${flashes.whole.changes.length} changes of the whole `
      + `screen, at most ${flashes.most} flashes in a second`);
    assert.ok(flashes.most > 3, `only ${flashes.most} general flashes in a second found`);
    await page.check('#calm');
    await page.reload();
    assert.equal(await page.isChecked('#calm'), true, 'remembered');
    assert.match(await page.textContent('#calm-state'), /Calm display is on/);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('a game controller: Start at the waits, A, B, the shoulder and the pad to the face-on frame', async () => {
  const { browser, open, close, errors } = await session();
  try {
    // A standard-mapping pad whose buttons the test holds and lets go.
    await browser.context.addInitScript(() => {
      const pad = { id: 'test pad', index: 0, connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
        buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) };
      navigator.getGamepads = () => [pad];
      window.testPad = (button, pressed) => { pad.buttons[button] = { pressed, value: pressed ? 1 : 0 }; };
      window.addEventListener('load', () => window.dispatchEvent(new Event('gamepadconnected')));
    });
    const page = await open();
    const tap = async (button) => {
      await page.evaluate((b) => window.testPad(b, true), button);
      await page.waitForTimeout(120);
      await page.evaluate((b) => window.testPad(b, false), button);
      await page.waitForTimeout(120);
    };
    await page.click('#start:not([disabled])');
    await helpShown(page);
    await tap(9);
    await eventually('the black screen', async () => (await page.evaluate(() => tumbleton.inGraphics())) ? '' : 'text');
    await tap(9);
    await framesRunning(page);
    await tap(0);   // demo off
    await tap(1);   // reset: step 1
    for (let i = 0; i < 3; i++) await tap(5);   // step 4
    for (let i = 0; i < 16; i++) await tap(12);   // 16 Ups of 4
    await eventually('the face-on picture', async () => {
      const shot = await canvasPixels(page);
      return frameMismatch(shot, referenceFrame(['--rot-x', '64', '--background', String(cornerColour(shot, colours))]), colours);
    });
    assert.match(await page.textContent('#how'), /Game controller/);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('offline: opened once, the page starts with no network; a new version replaces it on the next visit', async () => {
  let version = 1;
  // Version 2 differs in its title, and so in its service worker's digest.
  const rewrite = (file, body) => {
    if (version === 1) return body;
    if (file === 'index.html') return Buffer.from(body.toString().replace('<title>Tumbleton', '<title>Tumbleton 2'));
    if (file === 'sw.js') return Buffer.from(body.toString().replace(/const VERSION = '[^']*'/, "const VERSION = 'two'"));
    return body;
  };
  const { browser, site, open, close, errors } = await session({}, rewrite);
  try {
    const page = await open();
    await page.waitForSelector('#start:not([disabled])');
    await page.evaluate(() => navigator.serviceWorker.ready);
    const manifest = await page.evaluate(() => fetch(document.querySelector('link[rel=manifest]').href).then((r) => r.json()));
    assert.equal(manifest.display, 'standalone');
    assert.equal(manifest.name, 'Tumbleton');
    assert.ok(manifest.icons.some((icon) => icon.sizes === '256x256' && icon.type === 'image/png'), JSON.stringify(manifest.icons));
    assert.ok(site.served.includes('/tumbleton.wasm') && site.served.includes('/icon-256.png'));
    const cdp = await page.context().newCDPSession(page);
    assert.deepEqual((await cdp.send('Page.getInstallabilityErrors')).installabilityErrors, [], 'installable');
    await cdp.detach();

    await browser.context.setOffline(true);
    await page.reload();
    await page.click('#start:not([disabled])');
    await helpShown(page);
    await browser.context.setOffline(false);

    version = 2;
    await page.reload();   // still the old page; its worker finds the new one
    assert.equal(await page.title(), 'Tumbleton');
    await eventually('the new version cached', async () => {
      const names = await page.evaluate(() => caches.keys());
      return names.length === 1 && names[0] === 'tumbleton-page-two' ? '' : JSON.stringify(names);
    });
    await page.reload();
    assert.equal(await page.title(), 'Tumbleton 2');
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});
