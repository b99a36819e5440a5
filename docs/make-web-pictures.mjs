// make-web-pictures: remakes docs/web-page.png (the page at 1024 x 720, the
// picture turned and tilted, the demo off) and docs/web-phone.png (the
// page on a phone in portrait, 390 x 844, with its keypad, at the help screen),
// docs/web.md's pictures of the page, in headless Chromium.
//     node docs/make-web-pictures.mjs   (after ./dev web, with tests/browser's packages)
import { fileURLToPath } from 'node:url';
import { PHONE, launchBrowser, serve } from '../tests/browser/support.mjs';

const DOCS = fileURLToPath(new URL('.', import.meta.url));
const site = await serve();
try {
  const desktop = await launchBrowser({ viewport: { width: 1024, height: 720 } });
  try {
    const page = await desktop.context.newPage();
    await page.goto(site.url);
    await page.click('#start:not([disabled])');
    await page.waitForFunction(() => document.getElementById('status').textContent.includes('help screen waits'));
    for (const key of ['Space', 'Space', 'Period', 'Digit0']) await page.keyboard.press(key);
    for (let i = 0; i < 5; i++) await page.keyboard.press('Digit3');
    for (const [key, count] of [['ArrowUp', 40], ['ArrowLeft', 20]]) {
      for (let i = 0; i < count; i++) await page.keyboard.press(key);
    }
    await page.waitForTimeout(500);
    await page.locator('#screen').evaluate((canvas) => canvas.blur());
    await page.screenshot({ path: `${DOCS}web-page.png` });
  } finally {
    await desktop.close();
  }
  const phone = await launchBrowser(PHONE);
  try {
    const page = await phone.context.newPage();
    await page.goto(site.url);
    await page.locator('#start:not([disabled])').tap();
    await page.waitForFunction(() => document.getElementById('status').textContent.includes('help screen waits'));
    await page.screenshot({ path: `${DOCS}web-phone.png`, scale: 'css' });
  } finally {
    await phone.close();
  }
} finally {
  site.server.close();
}
