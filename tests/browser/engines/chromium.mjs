// Debian's Chromium, headless, through playwright-core (support.mjs launches it).
import { readFileSync } from 'node:fs';
import { launchBrowser } from '../support.mjs';
import { collectErrors } from './common.mjs';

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

// A Playwright page as a driver's page, its console and uncaught errors
// collected (errors() is the list itself, growing as they come).
export function chromiumPage(page) {
  const errors = collectErrors(page);
  return {
    raw: page,
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    click: (selector) => page.click(selector),
    async press(keys) {
      for (const key of keys) {
        const digit = /^Numpad(\d)$/.exec(key);
        if (digit) await keypad(page, key, digit[1]);
        else await page.keyboard.press(key);
      }
    },
    keypadNumLockOff: (code, key) => keypad(page, code, key),
    async download(action) {
      const [file] = await Promise.all([page.waitForEvent('download'), action()]);
      return { name: file.suggestedFilename(), bytes: readFileSync(await file.path()) };
    },
    errors: () => errors,
    close: () => page.close(),
  };
}

// The engine over a browser support.mjs launched.
export function chromiumEngine(browser) {
  return {
    name: 'chromium',
    printScreen: true,
    async open(url) {
      const page = chromiumPage(await browser.context.newPage());
      await page.raw.goto(url);
      return page;
    },
    close: () => browser.close(),
  };
}

export async function launch() {
  return chromiumEngine(await launchBrowser());
}
