// A visitor's whole run of the page, the same in every engine (engines/common.mjs
// says what a driver gives): the help on the text screen, the two waits, the
// 70 Hz demo, the frames the keys ask for pixel by pixel, Print Screen where the
// engine can type it, Save PNG, a recording, Esc and Run again, and no errors.
import assert from 'node:assert/strict';
import { inflateSync } from 'node:zlib';
import { notShown, sleep } from './engines/common.mjs';
import {
  canvasPixels, cornerColour, decodeText, eventually, frameMismatch, glyphCodes, palette, referenceFrame,
  referencePng,
} from './support.mjs';

const colours = palette();
const codes = glyphCodes();
const RETRACE_HZ = 70.086;
const RATE_TOLERANCE = 1.5;

export function times(count, key) {
  return Array(count).fill(key);
}

// The text screen's rows, or no rows while the canvas shows another screen
// (the page redraws it at the next animation frame).
async function textScreen(page) {
  const shot = await canvasPixels(page);
  return shot.width % 640 === 0 && shot.height % 400 === 0 ? decodeText(shot, codes) : [];
}

export async function start(page) {
  await page.click('#start:not([disabled])');
  await eventually('the help screen', async () => {
    const rows = await textScreen(page);
    return rows.includes('Press any key to continue...') ? '' : `the text screen shows ${JSON.stringify(rows)}`;
  });
}

export async function shown(page, selector) {
  await eventually(`${selector} to show`, () => notShown(page, selector));
}

// Waits for the canvas to show the renderer's frame for a view, over the
// background the demo left (read off the corner of the face-on picture when
// not given); returns that background.
export async function expectView(page, what, args, background) {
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

// Distinct frames a second over a few seconds of the demo, by the page's clock.
export function frameRate(page, seconds) {
  return page.evaluate(async (ms) => {
    const t0 = performance.now();
    const f0 = tumbleton.framesDistinct();
    await new Promise((done) => setTimeout(done, ms));
    return (tumbleton.framesDistinct() - f0) / ((performance.now() - t0) / 1000);
  }, seconds * 1000);
}

async function checkHelp(page) {
  assert.equal(await page.evaluate(() => tumbleton.scale()), 'pixel');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  const help = decodeText(await canvasPixels(page), codes);
  assert.equal(help[0], '3D Tumbleton Rotation Demo');
  assert.match(help[1], /: compiled on \d\d:\d\d:\d\d [A-Z][a-z]{2} [ \d]\d \d{4}$/);
  assert.deepEqual(help.slice(3, 6), ['Turn Numlock on', 'Arrow keys      Rotate', '8       Move ojbect up']);
  assert.equal(help[15], 'Del     Turn demo control off\\on');
  return help;
}

async function checkWaitsAndRate(page) {
  await page.press(['Space']);
  await eventually('the black graphics screen', async () => {
    const shot = await canvasPixels(page);
    return shot.width === 320 && shot.rgba.every((v, i) => i % 4 === 3 || v === 0) ? '' : 'not black';
  });
  await sleep(200);
  assert.equal(await page.evaluate(() => tumbleton.framesPresented()), 0, 'no frame before the second key');

  await page.press(['Space']);
  await eventually('the demo', async () => (await page.evaluate(() => tumbleton.framesPresented())) > 10 ? '' : 'no frames');
  const rate = await frameRate(page, 5);
  assert.ok(Math.abs(rate - RETRACE_HZ) <= RATE_TOLERANCE, `${rate.toFixed(2)} distinct frames a second`);
}

// Demo off, the view reset, step 1 + 1 + 1 - 1 = 2, then 32 Up (the last the
// keypad's 8 as Up where NumLock can be off): rot_x 64, the picture face-on;
// then outlines, and the keypad's 3 with NumLock on, Left and Down to tilt it.
async function checkKeys(page) {
  await page.press(['Period', 'Digit0', 'Shift+Equal', 'NumpadAdd', 'Minus', ...times(31, 'ArrowUp')]);
  if (page.keypadNumLockOff) await page.keypadNumLockOff('Numpad8', 'ArrowUp');
  else await page.press(['ArrowUp']);
  const background = await expectView(page, 'the face-on picture', ['--rot-x', '64']);
  await page.press(['NumpadMultiply']);
  await expectView(page, 'the face-on outlines', ['--rot-x', '64', '--outline'], background);
  await page.press([...times(5, 'Numpad3'), 'Shift+Digit8', ...times(10, 'ArrowLeft'), ...times(12, 'ArrowDown')]);
  const tilted = ['--rot-x', '40', '--rot-y', '20', '--rot-z', '10'];
  await expectView(page, 'the tilted picture', tilted, background);
  return [...tilted, '--background', String(background)];
}

// Print Screen (where the engine can type it) and Save PNG: the graphics
// screen as the window's PNG, named in turn.
async function checkPictures(engine, page, view) {
  const saved = [];
  if (engine.printScreen) saved.push(await page.download(() => page.press(['PrintScreen'])));
  saved.push(await page.download(() => page.click('#png')));
  assert.deepEqual(saved.map((s) => s.name), saved.map((s, i) => `tumbleton-000${i + 1}.png`));
  const reference = pngChunks(referencePng(view));
  for (const file of saved) {
    assert.ok(pngIndices(file.bytes).equals(referenceFrame(view)), `${file.name} holds the frame`);
    const chunks = pngChunks(file.bytes);
    for (const type of ['IHDR', 'PLTE']) {
      assert.ok(chunks.find((c) => c.type === type).data.equals(reference.find((c) => c.type === type).data), type);
    }
  }
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen', 'the keys still go to the canvas');
  return saved.length;
}

// Record GIF: what was shown, as a GIF89a of the 320 x 200 screen.
async function checkRecording(page, number) {
  await page.click('#gif');
  await page.press(times(20, 'ArrowUp'));
  await sleep(300);
  const gif = await page.download(() => page.click('#gif'));
  assert.equal(gif.name, `tumbleton-000${number}.gif`);
  assert.equal(gif.bytes.toString('latin1', 0, 6), 'GIF89a');
  assert.deepEqual([gif.bytes.readUInt16LE(6), gif.bytes.readUInt16LE(8)], [320, 200]);
  assert.equal(gif.bytes[gif.bytes.length - 1], 0x3b);
}

// Esc: text mode again with the help still on it, and Run again.
async function checkEscAndAgain(page, help) {
  await page.press(['Escape']);
  await shown(page, '#again');
  assert.equal(await page.evaluate(() => tumbleton.inGraphics()), false);
  // The canvas shows the text screen from the next animation frame on.
  await eventually('the help still on the text screen', async () => {
    const rows = await textScreen(page);
    return JSON.stringify(rows) === JSON.stringify(help) ? '' : JSON.stringify(rows);
  });
  await page.click('#again');
  await eventually('the help again', async () => {
    const rows = await textScreen(page);
    return rows[0] === help[0] && rows[18] === 'Press any key to continue...' ? '' : JSON.stringify(rows);
  });
  assert.equal(await page.evaluate(() => document.getElementById('again').hidden), true);
  await page.press(['Escape']);
  await shown(page, '#again');
}

export async function wholeRun(engine, url) {
  const page = await engine.open(url);
  await start(page);
  const help = await checkHelp(page);
  await checkWaitsAndRate(page);
  const view = await checkKeys(page);
  const pictures = await checkPictures(engine, page, view);
  await checkRecording(page, pictures + 1);
  await checkEscAndAgain(page, help);
  assert.deepEqual(await page.errors(), []);
  await page.close();
}
