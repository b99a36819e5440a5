// The page in headless Chromium, as a visitor uses it: the warning before
// anything runs, the visitor's whole run that every engine makes (visit.mjs:
// the help on the text screen, the frames the keys ask for pixel by pixel,
// the program's 70 Hz, Print Screen, a recording, Esc and Run again, and a
// console free of errors), and the sharp scaling.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { chromiumEngine, chromiumPage } from './engines/chromium.mjs';
import { launchBrowser, serve } from './support.mjs';
import { start, wholeRun } from './visit.mjs';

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

// A page with its console and uncaught errors collected (errors grows as they come).
async function openPage(query) {
  const visit = chromiumPage(await browser.context.newPage());
  await visit.raw.goto(site.url + query);
  return { page: visit.raw, errors: visit.errors() };
}

async function press(page, keys) {
  for (const key of keys) await page.keyboard.press(key);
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
  await wholeRun(chromiumEngine(browser), site.url);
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
