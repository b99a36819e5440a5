// The web page's figures in each engine the tests drive (tests/browser/engines/):
// what the page loads, gzipped; how soon after navigation Start is enabled; the
// main thread's time a frame over the spinning demo, pixel and sharp; and what
// 20 restarts (Run again) leave behind.
//     node bench/browser-engines.mjs [ENGINE...] [--seconds N] [--restarts N]
//     (ENGINE: chromium firefox webkit webkit-gl, all by default; after ./dev web or
//     ./dev test has built build-web/ and installed tests/browser's packages)
//
// The measures every engine allows, the same way in each:
// - bytes: every file the page asked the server for until Start was enabled, each
//   gzipped at level 9 as a static host would send it;
// - Start enabled: performance.now() (from navigation start) when the button loses
//   its disabled attribute, seen by an observer the server puts at the top of the
//   page's head (only here: the page's own files are not changed); median of 5 loads
//   sent as not to be stored (a first visit) and of 5 that may use the cache;
// - main thread: the CPU time (user + system, /proc) of the main thread of the
//   engine's page process over the demo, a frame: script, style, layout and paint
//   of the page, and whatever else that thread does for it; also the page's own
//   callbacks (tumbleton.stats().busyMs), in Chromium its TaskDuration, and the
//   CPU time of all the engine's processes and threads (its compositor, GPU and
//   network processes too; not the X server that WebKit's window is drawn on);
// - restarts: the WebAssembly memory (seen by the same observer script), the page's
//   elements and the page process's resident memory after 20 Run agains, each a
//   short run of the demo ended by Esc, against those after the first.
import { readdirSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import * as chromium from '../tests/browser/engines/chromium.mjs';
import { sleep } from '../tests/browser/engines/common.mjs';
import * as firefox from '../tests/browser/engines/firefox.mjs';
import * as webkit from '../tests/browser/engines/webkit.mjs';
import { eventually, serve, WEB_DIR } from '../tests/browser/support.mjs';

// webkit as the tests drive it; webkit-gl with its compositing on (on Mesa's
// software GL here), as a visitor's MiniBrowser or Epiphany draws by default.
const DRIVERS = {
  chromium: () => chromium.launch(),
  firefox: () => firefox.launch(),
  webkit: () => webkit.launch(),
  'webkit-gl': () => webkit.launch({ compositing: true }),
};
// The engine's process that runs the page, by its command line.
const PAGE_PROCESS = { chromium: /--type=renderer/, firefox: /-contentproc.*\btab\b/, webkit: /WebKitWebProcess/ };
const CLOCK_TICKS = 100;   // USER_HZ, the unit of /proc's CPU times
const LOADS = 5;

const args = process.argv.slice(2);
function option(name, otherwise) {
  const at = args.indexOf(name);
  return at >= 0 ? Number(args.splice(at, 2)[1]) : otherwise;
}
const seconds = option('--seconds', 10);
const restarts = option('--restarts', 20);
const engines = args.length ? args : Object.keys(DRIVERS);

// Put first in the page's head: when Start is enabled, and the program's memory.
function observer() {
  window.benchFigures = { startEnabledMs: null, memory: null };
  new MutationObserver((changes, watch) => {
    const start = document.getElementById('start');
    if (start && !start.disabled) {
      window.benchFigures.startEnabledMs = performance.now();
      watch.disconnect();
    }
  }).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['disabled'] });
  const keep = (result) => {
    const exports = (result.instance || result).exports;
    for (const value of Object.values(exports)) {
      if (value instanceof WebAssembly.Memory) window.benchFigures.memory = value;
    }
    return result;
  };
  for (const name of ['instantiate', 'instantiateStreaming']) {
    const original = WebAssembly[name];
    WebAssembly[name] = (...call) => original.apply(WebAssembly, call).then(keep);
  }
}

// The page's own server behind one that notes what is asked for, adds the
// observer to index.html and, while noStore, forbids keeping what it sends.
async function benchServer() {
  const site = await serve();
  const server = createServer(async (request, response) => {
    const path = new URL(request.url, 'http://localhost').pathname;
    bench.asked.push(path === '/' ? '/index.html' : path);
    const answer = await fetch(new URL(path, site.url));
    let body = Buffer.from(await answer.arrayBuffer());
    if (answer.ok && (path === '/' || path === '/index.html')) {
      body = Buffer.from(body.toString('utf8').replace('<head>', `<head>\n<script>(${observer})();</script>`));
    }
    response.writeHead(answer.status, {
      'Content-Type': answer.headers.get('content-type') || 'application/octet-stream',
      ...(bench.noStore ? { 'Cache-Control': 'no-store' } : {}),
    });
    response.end(body);
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const bench = {
    url: `http://127.0.0.1:${server.address().port}/`,
    asked: [],
    noStore: false,
    close() { server.close(); site.server.close(); },
    file: (path) => readFileSync(join(WEB_DIR, path)),
  };
  return bench;
}

// Processes that descend from this one, as pid -> { parent, command }.
function descendants() {
  const all = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      const command = readFileSync(`/proc/${name}/cmdline`, 'utf8').replace(/\0/g, ' ');
      all.set(Number(name), { parent, command });
    } catch { /* gone */ }
  }
  const mine = new Map();
  for (const [pid, info] of all) {
    for (let up = info.parent; up > 1; up = all.get(up)?.parent ?? 0) {
      if (up === process.pid) { mine.set(pid, info); break; }
    }
  }
  return mine;
}

// CPU seconds of a process's main thread, or of all its threads (the
// process's own stat).
function cpuSeconds(pid, allThreads = false) {
  try {
    const stat = readFileSync(allThreads ? `/proc/${pid}/stat` : `/proc/${pid}/task/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return (Number(fields[11]) + Number(fields[12])) / CLOCK_TICKS;
  } catch {
    return 0;
  }
}

// CPU seconds of every process of the engine (not the X server it may draw on).
function engineCpuSeconds() {
  let sum = 0;
  for (const [pid, info] of descendants()) if (!/^Xvfb /.test(info.command)) sum += cpuSeconds(pid, true);
  return sum;
}

function residentKb(pid) {
  try {
    return Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
  } catch {
    return 0;
  }
}

function pageProcesses(engine) {
  return [...descendants()].filter(([, info]) => PAGE_PROCESS[engine.name].test(info.command)).map(([pid]) => pid);
}

// The page's process: of the candidates, the one whose main thread works while the demo runs.
async function busiestPageProcess(engine) {
  const pids = pageProcesses(engine);
  const before = pids.map((pid) => cpuSeconds(pid));
  await sleep(1000);
  let best = pids[0];
  let most = -1;
  pids.forEach((pid, i) => {
    const used = cpuSeconds(pid) - before[i];
    if (used > most) { most = used; best = pid; }
  });
  return best;
}

async function openStarted(engine, site, query) {
  const page = await engine.open(site.url + query);
  await page.click('#start:not([disabled])');
  await eventually('the help', async () => ((await page.evaluate(() => tumbleton.running())) ? '' : 'not running'));
  await sleep(300);
  return page;
}

// Start enabled, from navigation start, over LOADS loads; and the files the loads asked for.
async function startTimes(engine, site) {
  const times = [];
  site.asked.length = 0;
  for (let i = 0; i < LOADS; i++) {
    const page = await engine.open(site.url);
    await eventually('Start enabled', async () => (
      (await page.evaluate(() => window.benchFigures.startEnabledMs)) === null ? 'not yet' : ''));
    times.push(Math.round(await page.evaluate(() => window.benchFigures.startEnabledMs)));
    await page.close();
  }
  const sorted = [...times].sort((a, b) => a - b);
  return { median: sorted[Math.floor(sorted.length / 2)], each: times, asked: [...new Set(site.asked)] };
}

// The first load is the fresh profile's first (in Firefox most of it the
// network's start-up: three small files from this machine take 30 ms); then
// cold, every file sent as not to be stored, as on a first visit (no HTTP
// cache, no compiled WebAssembly kept), and warm, a later visit's.
async function loadFigures(engine, site) {
  site.noStore = true;
  const cold = await startTimes(engine, site);
  site.noStore = false;
  const warm = await startTimes(engine, site);
  const bodies = cold.asked.map((path) => site.file(path));
  return {
    files: cold.asked,
    bytes: bodies.reduce((sum, b) => sum + b.length, 0),
    gzipped: bodies.reduce((sum, b) => sum + gzipSync(b, { level: 9 }).length, 0),
    startEnabledFirstMs: cold.each[0],
    startEnabledColdMs: cold.median,
    startEnabledColdEach: cold.each,
    startEnabledWarmMs: warm.median,
    startEnabledWarmEach: warm.each,
  };
}

// Over the demo spinning face-on, as the Chromium benchmark had it.
async function frameFigures(engine, site, scale) {
  const page = await openStarted(engine, site, scale === 'pixel' ? '' : `?scale=${scale}`);
  await page.press(['Space', 'Space']);
  await page.press(Array(64).fill('ArrowUp'));
  await sleep(1500);
  const pid = await busiestPageProcess(engine);
  const state = () => page.evaluate(() => ({ frames: tumbleton.framesPresented(), ...tumbleton.stats() }));
  let cdp = null;
  const taskSeconds = async () => {
    if (!cdp) return 0;
    const { metrics } = await cdp.send('Performance.getMetrics');
    return metrics.find((m) => m.name === 'TaskDuration').value;
  };
  if (engine.name === 'chromium') {
    cdp = await page.raw.context().newCDPSession(page.raw);
    await cdp.send('Performance.enable');
  }
  const measure = async () => ({ ...(await state()), cpu: cpuSeconds(pid), all: engineCpuSeconds(),
                                  task: await taskSeconds() });
  const before = await measure();
  await sleep(seconds * 1000);
  const after = await measure();
  const frames = after.frames - before.frames;
  const perFrame = (ms) => Number((ms / frames).toFixed(3));
  await page.press(['Escape']);
  await page.close();
  return {
    scale,
    framesASecond: Number((frames / seconds).toFixed(2)),
    mainThreadCpuMs: perFrame((after.cpu - before.cpu) * 1000),
    pageCallbacksMs: perFrame(after.busyMs - before.busyMs),
    wholeEngineCpuMs: perFrame((after.all - before.all) * 1000),
    ...(cdp ? { taskDurationMs: perFrame((after.task - before.task) * 1000) } : {}),
  };
}

async function restartFigures(engine, site) {
  const page = await openStarted(engine, site, '');
  await page.press(['Escape']);
  const pid = await busiestPageProcess(engine);
  // Chromium alone can collect the garbage first and say what the script heap holds.
  let cdp = null;
  if (engine.name === 'chromium') cdp = await page.raw.context().newCDPSession(page.raw);
  const scriptHeapKb = async () => {
    if (!cdp) return undefined;
    await cdp.send('HeapProfiler.collectGarbage');
    return Math.round((await cdp.send('Runtime.getHeapUsage')).usedSize / 1024);
  };
  const sample = async (done) => ({
    restarts: done,
    ...(await page.evaluate(() => ({
      wasmBytes: window.benchFigures.memory ? window.benchFigures.memory.buffer.byteLength : null,
      elements: document.getElementsByTagName('*').length,
    }))),
    scriptHeapKb: await scriptHeapKb(),
    residentKb: residentKb(pid),
  });
  const samples = [await sample(0)];
  for (let i = 1; i <= restarts; i++) {
    await eventually('Run again', () => page.evaluate(() => (tumbleton.running() ? 'running' : '')));
    await page.click('#again');
    await eventually('the help', () => page.evaluate(() => (tumbleton.running() ? '' : 'not running')));
    await page.press(['Space', 'Space']);
    await sleep(500);
    await page.press(['Escape']);
    if (i % 5 === 0) samples.push(await sample(i));
  }
  await page.close();
  return samples;
}

const site = await benchServer();
try {
  for (const name of engines) {
    const engine = await DRIVERS[name]();
    try {
      const figures = { engine: name, load: await loadFigures(engine, site) };
      figures.frames = [await frameFigures(engine, site, 'pixel'), await frameFigures(engine, site, 'sharp')];
      figures.restarts = await restartFigures(engine, site);
      console.log(`== ${name}`);
      console.log(`loads ${JSON.stringify(figures.load)}`);
      for (const frame of figures.frames) console.log(`frames ${JSON.stringify(frame)}`);
      for (const restart of figures.restarts) console.log(`restarts ${JSON.stringify(restart)}`);
    } finally {
      await engine.close();
    }
  }
} finally {
  site.close();
}
