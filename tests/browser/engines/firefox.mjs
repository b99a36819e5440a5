// Debian's Firefox ESR, headless, over WebDriver BiDi through puppeteer-core
// (which must download no browser: PUPPETEER_SKIP_DOWNLOAD=1 when installing).
// Over BiDi there is no Print Screen, and the keypad arrives with NumLock
// reported off but naming the digit it gives.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';
import { collectErrors, downloadInto, keyCharacter, whenClickable } from './common.mjs';

export const FIREFOX = process.env.FIREFOX || '/usr/bin/firefox-esr';

// Downloads straight into a folder of the test's own, asking nothing.
function downloadPrefs(dir) {
  return {
    'browser.download.folderList': 2,
    'browser.download.dir': dir,
    'browser.download.useDownloadDir': true,
    'browser.download.start_downloads_in_tmp_dir': false,
    'browser.download.always_ask_before_handling_new_types': false,
    'browser.helperApps.neverAsk.saveToDisk': 'image/png,image/gif',
  };
}

function firefoxPage(page, downloads) {
  const errors = collectErrors(page);
  return {
    raw: page,
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    async click(selector) {
      await whenClickable(this, selector);
      await page.click(selector);
    },
    async press(keys) {
      for (const key of keys) await page.keyboard.press(keyCharacter(key) ?? key);
    },
    download: (action) => downloadInto(downloads, action),
    errors: () => errors,
    close: () => page.close(),
  };
}

export async function launch() {
  const downloads = mkdtempSync(join(tmpdir(), 'tumbleton-firefox-downloads-'));
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: FIREFOX,
    headless: true,
    defaultViewport: { width: 1280, height: 900 },
    extraPrefsFirefox: downloadPrefs(downloads),
  });
  return {
    name: 'firefox',
    printScreen: false,
    async open(url) {
      const page = firefoxPage(await browser.newPage(), downloads);
      await page.raw.goto(url);
      return page;
    },
    async close() {
      await browser.close();
      rmSync(downloads, { recursive: true, force: true });
    },
  };
}
