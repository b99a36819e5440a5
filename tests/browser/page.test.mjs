// The page in headless Chromium, as a visitor uses it: the warning before
// anything runs, the help on the text screen, the frames the keys ask for
// pixel by pixel, the program's 70 Hz, Print Screen, a recording, Esc and
// Run again, and a console free of errors.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { inflateSync } from 'node:zlib';
import {
  canvasPixels, cornerColour, decodeText, eventually, frameMismatch, glyphCodes, launchBrowser,
  palette, referenceFrame, referencePng, serve,
} from './support.mjs';

const colours = palette();
const codes = glyphCodes();
let site;
let browser;

before(async () => {
  site = await serve();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  site?.server.close();
});

// A page with its console and uncaught errors collected.
async function openPage(query) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(site.url + query);
  return { page, errors };
}

async function start(page) {
  await page.click('#start:not([disabled])');
  await eventually('the help screen', async () => {
    const rows = decodeText(await canvasPixels(page), codes);
    return rows.includes('Press any key to continue...') ? '' : `the text screen shows ${JSON.stringify(rows)}`;
  });
}

// A keypad key as the keyboard sends it: the browser names it by its place
// (Numpad8) and by what NumLock makes of it (ArrowUp with NumLock off, 8 with
// it on). Playwright's own keypad keys are always those of NumLock off.
async function keypad(page, code, key, count = 1) {
  const cdp = await page.context().newCDPSession(page);
  const digit = key.length === 1;
  const virtualKey = digit ? 0x60 + Number(key) : { ArrowUp: 0x26, ArrowDown: 0x28 }[key];
  const event = { code, key, windowsVirtualKeyCode: virtualKey, location: 3 };
  for (let i = 0; i < count; i++) {
    await cdp.send('Input.dispatchKeyEvent', digit ? { type: 'keyDown', text: key, ...event }
                                                   : { type: 'rawKeyDown', ...event });
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...event });
  }
  await cdp.detach();
}

async function press(page, keys) {
  for (const key of keys) await page.keyboard.press(key);
}

function times(count, key) {
  return Array(count).fill(key);
}

// Waits for the canvas to show the renderer's frame for a view, over the
// background the demo left (read off the corner of the face-on picture when
// not given); returns that background.
async function expectView(page, what, args, background) {
  let colour = background;
  await eventually(what, async () => {
    const shot = await canvasPixels(page);
    colour = background ?? cornerColour(shot, colours);
    if (colour < 0) return 'the corner shows no palette colour';
    return frameMismatch(shot, referenceFrame([...args, '--background', String(colour)]), colours);
  });
  return colour;
}

// The chunks of a PNG file: type and data.
function pngChunks(bytes) {
  assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  const chunks = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    chunks.push({ type: bytes.toString('latin1', at + 4, at + 8), data: bytes.subarray(at + 8, at + 8 + length) });
    at += 12 + length;
  }
  return chunks;
}

// A paletted 320 x 200 PNG's indices (rows of filter type 0 only).
function pngIndices(bytes) {
  const chunks = pngChunks(bytes);
  const data = inflateSync(Buffer.concat(chunks.filter((c) => c.type === 'IDAT').map((c) => c.data)));
  assert.equal(data.length, 200 * 321);
  const indices = Buffer.alloc(64000);
  for (let y = 0; y < 200; y++) {
    assert.equal(data[y * 321], 0, `row ${y} is filtered`);
    data.copy(indices, y * 320, y * 321 + 1, (y + 1) * 321);
  }
  return indices;
}

async function download(page, action) {
  const [file] = await Promise.all([page.waitForEvent('download'), action()]);
  return { name: file.suggestedFilename(), bytes: readFileSync(await file.path()) };
}

test('before Start the page says what it is and warns of the flashing, and nothing runs', async () => {
  const { page, errors } = await openPage('');
  assert.equal(await page.textContent('h1'), 'Tumbleton');
  assert.match(await page.textContent('.warning'), /background changes colour\s+70 times a second/);
  await page.waitForSelector('#start:not([disabled])');
  await page.waitForTimeout(300);
  assert.equal(await page.isVisible('#screen'), false);
  assert.equal(await page.evaluate(() => tumbleton.framesPresented()), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the help, the two waits, the 70 Hz demo and the frames the keys ask for, then Esc and Run again', async () => {
  const { page, errors } = await openPage('');
  await start(page);
  assert.equal(await page.evaluate(() => tumbleton.scale()), 'pixel');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  const help = decodeText(await canvasPixels(page), codes);
  assert.equal(help[0], '3D Tumbleton Rotation Demo');
  assert.match(help[1], /: compiled on \d\d:\d\d:\d\d [A-Z][a-z]{2} [ \d]\d \d{4}$/);
  assert.deepEqual(help.slice(3, 6), ['Turn Numlock on', 'Arrow keys      Rotate', '8       Move ojbect up']);
  assert.equal(help[15], 'Del     Turn demo control off\\on');

  await press(page, ['Space']);
  await eventually('the black graphics screen', async () => {
    const shot = await canvasPixels(page);
    return shot.width === 320 && shot.rgba.every((v, i) => i % 4 === 3 || v === 0) ? '' : 'not black';
  });
  await page.waitForTimeout(200);
  assert.equal(await page.evaluate(() => tumbleton.framesPresented()), 0, 'no frame before the second key');

  await press(page, ['Space']);
  await eventually('the demo', async () => (await page.evaluate(() => tumbleton.framesPresented())) > 10 ? '' : 'no frames');
  const rate = await page.evaluate(async () => {
    const t0 = performance.now();
    const f0 = tumbleton.framesDistinct();
    await new Promise((done) => setTimeout(done, 5000));
    return (tumbleton.framesDistinct() - f0) / ((performance.now() - t0) / 1000);
  });
  assert.ok(Math.abs(rate - 70.086) <= 1, `${rate.toFixed(2)} distinct frames a second`);

  // Demo off, the view reset, step 1 + 1 + 1 - 1 = 2, then 31 Up and the
  // keypad's 8 as Up: rot_x 64, the picture face-on.
  await press(page, ['Period', 'Digit0', 'Shift+Equal', 'NumpadAdd', 'Minus', ...times(31, 'ArrowUp')]);
  await keypad(page, 'Numpad8', 'ArrowUp');
  const background = await expectView(page, 'the face-on picture', ['--rot-x', '64']);
  await press(page, ['NumpadMultiply']);
  await expectView(page, 'the face-on outlines', ['--rot-x', '64', '--outline'], background);
  // The keypad's 3 with NumLock on turns about z; outlines off; Left and Down.
  await keypad(page, 'Numpad3', '3', 5);
  await press(page, ['Shift+Digit8', ...times(10, 'ArrowLeft'), ...times(12, 'ArrowDown')]);
  const tilted = ['--rot-x', '40', '--rot-y', '20', '--rot-z', '10'];
  await expectView(page, 'the tilted picture', tilted, background);

  // Print Screen and Save PNG: the graphics screen as the window's PNG.
  const view = [...tilted, '--background', String(background)];
  const first = await download(page, () => page.keyboard.press('PrintScreen'));
  const second = await download(page, () => page.click('#png'));
  assert.deepEqual([first.name, second.name], ['tumbleton-0001.png', 'tumbleton-0002.png']);
  const reference = pngChunks(referencePng(view));
  for (const saved of [first, second]) {
    assert.ok(pngIndices(saved.bytes).equals(referenceFrame(view)), `${saved.name} holds the frame`);
    const chunks = pngChunks(saved.bytes);
    for (const type of ['IHDR', 'PLTE']) {
      assert.ok(chunks.find((c) => c.type === type).data.equals(reference.find((c) => c.type === type).data), type);
    }
  }
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen', 'the keys still go to the canvas');

  // Record GIF: what was shown, as a GIF89a of the 320 x 200 screen.
  await page.click('#gif');
  await press(page, times(20, 'ArrowUp'));
  await page.waitForTimeout(300);
  const gif = await download(page, () => page.click('#gif'));
  assert.equal(gif.name, 'tumbleton-0003.gif');
  assert.equal(gif.bytes.toString('latin1', 0, 6), 'GIF89a');
  assert.deepEqual([gif.bytes.readUInt16LE(6), gif.bytes.readUInt16LE(8)], [320, 200]);
  assert.equal(gif.bytes[gif.bytes.length - 1], 0x3b);

  // Esc: text mode again with the help still on it, and Run again.
  await press(page, ['Escape']);
  await page.waitForSelector('#again', { state: 'visible' });
  assert.equal(await page.evaluate(() => tumbleton.inGraphics()), false);
  assert.deepEqual(decodeText(await canvasPixels(page), codes), help);
  await page.click('#again');
  await eventually('the help again', async () => {
    const rows = decodeText(await canvasPixels(page), codes);
    return rows[0] === help[0] && rows[18] === 'Press any key to continue...' ? '' : JSON.stringify(rows);
  });
  assert.equal(await page.isVisible('#again'), false);
  await press(page, ['Escape']);
  await page.waitForSelector('#again', { state: 'visible' });
  assert.deepEqual(errors, []);
  await page.close();
});

test('?scale=sharp fills the largest 4:3 box with whole-pixel blocks', async () => {
  const { page, errors } = await openPage('?scale=sharp');
  await start(page);
  const layout = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const box = document.getElementById('box');
    return { width: canvas.width, height: canvas.height, cssWidth: canvas.clientWidth,
             cssHeight: canvas.clientHeight, boxWidth: box.clientWidth, boxHeight: box.clientHeight };
  });
  assert.equal(layout.width % 640, 0);
  assert.equal(layout.height % 400, 0);
  assert.ok(layout.width >= layout.cssWidth && layout.height >= layout.cssHeight, JSON.stringify(layout));
  assert.ok(Math.abs(layout.cssWidth * 3 - layout.cssHeight * 4) <= 4, JSON.stringify(layout));
  // The whole box but the focus ring's 3 pixels a side, in one direction.
  assert.ok(layout.cssHeight === layout.boxHeight - 6 || layout.cssWidth === layout.boxWidth - 6, JSON.stringify(layout));
  await press(page, ['Escape']);
  await page.waitForSelector('#again', { state: 'visible' });
  assert.deepEqual(errors, []);
  await page.close();
});
