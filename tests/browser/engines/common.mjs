// What the engine drivers share. Every driver's launch() gives an engine:
//   engine.name                        'chromium', 'firefox' or 'webkit'
//   engine.printScreen                 whether it can type Print Screen
//   engine.open(url)                   a new page at url, once loaded
//   engine.close()
// and every page:
//   page.evaluate(fn, arg)             fn(arg) run in the page, its promise awaited
//   page.click(selector)               a real click, once the element is shown and enabled
//   page.press(keys)                   keys by Playwright's names ('Space', 'ArrowUp',
//                                      'Shift+Equal'); 'Numpad0'..'Numpad9' are the keypad's
//                                      digits with NumLock on
//   page.keypadNumLockOff(code, key)   the keypad with NumLock off (Chromium only, else absent)
//   page.download(action)              { name, bytes } of the file action makes it save
//   page.errors()                      the errors the page reported so far (or a promise of them)
//   page.close()
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { eventually } from '../support.mjs';

// Keys that type one character, by Playwright's name: the other engines send
// the character itself, as a keyboard of the US layout makes it.
const CHARACTERS = {
  Space: ' ', Period: '.', Minus: '-', Equal: '=', Comma: ',', Slash: '/',
  'Shift+Equal': '+', 'Shift+Digit8': '*',
};

export function keyCharacter(name) {
  if (name in CHARACTERS) return CHARACTERS[name];
  const digit = /^Digit(\d)$/.exec(name);
  if (digit) return digit[1];
  const letter = /^Key([A-Z])$/.exec(name);
  return letter ? letter[1].toLowerCase() : null;
}

// The console's errors and the uncaught ones of a Playwright or Puppeteer page,
// which name these events alike: the list itself, growing as they come.
export function collectErrors(page) {
  const errors = [];
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  page.on('pageerror', (error) => errors.push(error.message));
  return errors;
}

export function sleep(ms) {
  return new Promise((done) => setTimeout(done, ms));
}

// Why the element is not shown ('' when it is): not in the page, not laid out,
// or laid out but invisible (a hidden button may keep its place).
export function notShown(page, selector) {
  return page.evaluate((wanted) => {
    const element = document.querySelector(wanted);
    if (!element) return 'not in the page';
    if (element.getClientRects().length === 0) return 'not laid out';
    return getComputedStyle(element).visibility === 'visible' ? '' : 'invisible';
  }, selector);
}

// Waits until the element is shown and not disabled.
export async function whenClickable(page, selector) {
  await eventually(`${selector} to be clickable`, async () => {
    const why = await notShown(page, selector);
    if (why) return why;
    return (await page.evaluate((wanted) => document.querySelector(wanted).disabled, selector)) ? 'disabled' : '';
  });
}

// The file that action makes the browser save into dir, once it is whole:
// a name not there before, not a partial download's, its size the same twice.
export async function downloadInto(dir, action) {
  const before = new Set(readdirSync(dir));
  await action();
  let found = null;
  let lastSize = -1;
  await eventually('the download', () => {
    const names = readdirSync(dir).filter((n) => !before.has(n) && !/\.(part|download|wkdownload)$/.test(n)
      && statSync(join(dir, n)).isFile());
    if (names.length !== 1) return `${names.length} new files in ${dir}`;
    const size = statSync(join(dir, names[0])).size;
    const settled = size > 0 && size === lastSize;
    lastSize = size;
    found = names[0];
    return settled ? '' : 'still being written';
  });
  return { name: found, bytes: readFileSync(join(dir, found)) };
}
