// The web page's figures in headless Chromium, besides its main-thread time
// (bench/browser-main-thread.mjs): what it loads (every file the page and its
// service worker ask for, gzipped; goal: at most 80 KB), how soon Start is
// enabled after navigation (first visit and visits the service worker serves;
// goal: within 100 ms), and its memory over 20 runs of the program (Run again,
// the help, the demo, Esc; goal: no growth from the 10th run to the 20th).
//     node bench/browser-figures.mjs [LOADS]   (after ./dev web has built build-web/
//     and tests/browser's packages are installed)
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { WEB_DIR, launchBrowser, serve } from '../tests/browser/support.mjs';

const loads = Number(process.argv[2] || 10);
const RUNS = 20;

// Each page of the context notes performance.now() (from navigation) as Start is enabled.
function watchStart(context) {
  return context.addInitScript(() => {
    new MutationObserver((_, observer) => {
      const start = document.getElementById('start');
      if (start && !start.disabled) {
        window.startEnabledAt = performance.now();
        observer.disconnect();
      }
    }).observe(document, { subtree: true, childList: true, attributes: true });
  });
}

// When Start was enabled, once it is.
async function startEnabledAt(page) {
  return page.evaluate(() => new Promise((done) => {
    const start = document.getElementById('start');
    const check = () => {
      if (!start.disabled) done(window.startEnabledAt);
      else setTimeout(check, 5);
    };
    check();
  }));
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function memory(page, cdp) {
  await cdp.send('HeapProfiler.collectGarbage');
  const heap = await cdp.send('Runtime.getHeapUsage');
  const metrics = Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  return { js: heap.usedSize, wasm: await page.evaluate(() => tumbleton.memoryBytes()), nodes: metrics.Nodes,
    listeners: metrics.JSEventListeners };
}

async function oneRun(page, first) {
  await page.click(first ? '#start:not([disabled])' : '#again');
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('help screen waits'));
  await page.keyboard.press('Space');
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('black screen waits'));
  await page.keyboard.press('Space');
  await page.waitForFunction(() => tumbleton.framesPresented() > 20);
  await page.keyboard.press('Escape');
  await page.waitForSelector('#again', { state: 'visible' });
}

const site = await serve();
const browser = await launchBrowser();
try {
  await watchStart(browser.context);
  const page = await browser.context.newPage();
  await page.goto(site.url);
  const first = await startEnabledAt(page);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.waitForTimeout(500);
  const files = [...new Set(site.served.map((path) => (path === '/' ? 'index.html' : path.slice(1))))];
  let gzipped = 0;
  let plain = 0;
  for (const file of files) {
    const bytes = readFileSync(join(WEB_DIR, file));
    plain += bytes.length;
    gzipped += gzipSync(bytes, { level: 9 }).length;
  }
  console.log(`loaded: ${files.length} files (${files.join(' ')}), ${(plain / 1024).toFixed(1)} KB, `
    + `${(gzipped / 1024).toFixed(1)} KB gzipped (goal <= 80); ${site.served.length} requests`);

  const again = [];
  for (let i = 0; i < loads; i++) {
    await page.reload();
    again.push(await startEnabledAt(page));
  }
  const fresh = [first];
  for (let i = 1; i < loads; i++) {
    const other = await launchBrowser();
    try {
      await watchStart(other.context);
      const visit = await other.context.newPage();
      await visit.goto(site.url);
      fresh.push(await startEnabledAt(visit));
    } finally {
      await other.close();
    }
  }
  console.log(`Start enabled after navigation, first visit: median ${median(fresh).toFixed(1)} ms, `
    + `at most ${Math.max(...fresh).toFixed(1)} ms (${loads} fresh profiles; goal <= 100)`);
  console.log(`  from the service worker's cache: median ${median(again).toFixed(1)} ms, `
    + `at most ${Math.max(...again).toFixed(1)} ms (${loads} reloads)`);

  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  // The first runs warm the page up (compiled code, Playwright's own helpers):
  // growth is what runs 10 to 20 add.
  const seen = [];
  for (let i = 1; i <= RUNS; i++) {
    await oneRun(page, i === 1);
    if (i === 1 || i === RUNS / 2 || i === RUNS) seen.push([i, await memory(page, cdp)]);
  }
  for (const [run, m] of seen) {
    console.log(`memory after run ${run}: JS heap ${(m.js / 1024).toFixed(0)} KB, WebAssembly ${m.wasm / 1024} KB, `
      + `${m.nodes} DOM nodes, ${m.listeners} listeners`);
  }
} finally {
  await browser.close();
  site.server.close();
}
