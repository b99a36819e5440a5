// The web page's main-thread time per frame in headless Chromium, over 10 s of
// the demo spinning face-on (goal: at most 2 ms a frame). Two measures: the
// browser's own (Chromium's TaskDuration, every task of the page's main thread:
// the program's frames, drawing, style, layout and paint) and the page's (its
// timer and animation-frame callbacks, by performance.now()).
//     node bench/browser-main-thread.mjs [SECONDS [SCALE [calm]]]   (after ./dev web or
//     ./dev test has built build-web/ and installed tests/browser's packages; calm
//     measures the calm display, which a system asking for reduced motion turns on)
import { launchBrowser, serve } from '../tests/browser/support.mjs';

const seconds = Number(process.argv[2] || 10);
const site = await serve();
const browser = await launchBrowser(process.argv[4] === 'calm' ? { reducedMotion: 'reduce' } : {});
try {
  const page = await browser.context.newPage();
  await page.goto(site.url + (process.argv[3] ? `?scale=${process.argv[3]}` : ''));
  if (process.argv[4] === 'calm' && !(await page.evaluate(() => tumbleton.calm()))) throw new Error('no calm display');
  await page.click('#start:not([disabled])');
  await page.waitForTimeout(300);
  await page.keyboard.press('Space');
  await page.keyboard.press('Space');
  for (let i = 0; i < 64; i++) await page.keyboard.press('ArrowUp');   // face-on, still spinning
  await page.waitForTimeout(1500);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const metrics = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics
    .map((m) => [m.name, m.value]));
  const state = () => page.evaluate(() => ({ frames: tumbleton.framesPresented(), ...tumbleton.stats() }));
  const before = [await metrics(), await state()];
  await page.waitForTimeout(seconds * 1000);
  const after = [await metrics(), await state()];
  const frames = after[1].frames - before[1].frames;
  const task = (after[0].TaskDuration - before[0].TaskDuration) * 1000;
  const script = (after[0].ScriptDuration - before[0].ScriptDuration) * 1000;
  const own = after[1].busyMs - before[1].busyMs;
  const draws = after[1].draws - before[1].draws;
  console.log(`${frames} frames presented in ${seconds} s (${(frames / seconds).toFixed(2)} a second), `
    + `${draws} animation frames`);
  console.log(`main thread, all tasks (TaskDuration): ${(task / frames).toFixed(3)} ms a frame  (goal <= 2)`);
  console.log(`  of which script (ScriptDuration):    ${(script / frames).toFixed(3)} ms a frame`);
  console.log(`the page's own callbacks:              ${(own / frames).toFixed(3)} ms a frame`);
} finally {
  await browser.close();
  site.server.close();
}
