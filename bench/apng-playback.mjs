// How fast browsers play the recorder's APNG: the headless program records the
// demo from its start (the picture edge-on, the whole frame its background,
// whose colour index steps once a frame), each engine shows it in an <img>, and
// screenshots of one of its pixels, as fast as the engine gives them, tell which
// frame is shown when (a canvas cannot: drawImage takes an animation's first
// frame). The frames a second are the slope of the frame shown against the time,
// fitted over the whole run. The program shows 70.086 frames a second; a browser
// that clamped short delays would play slower.
//     node bench/apng-playback.mjs [ENGINE...] [--seconds N]
//     (ENGINE: chromium firefox, both by default; after ./dev build and npm ci in
//     tests/browser)
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { inflateSync } from 'node:zlib';
import * as chromium from '../tests/browser/engines/chromium.mjs';
import * as firefox from '../tests/browser/engines/firefox.mjs';
import { palette, SOURCE } from '../tests/browser/support.mjs';

const ENGINES = { chromium, firefox };
const args = process.argv.slice(2);
const at = args.indexOf('--seconds');
const seconds = at >= 0 ? Number(args.splice(at, 2)[1]) : 15;
const names = args.length > 0 ? args : Object.keys(ENGINES);
const PROGRAM_RATE = 125875 / 1796;

const work = mkdtempSync(join(tmpdir(), 'tumbleton-apng-'));
const apng = join(work, 'spin.apng');
execFileSync(resolve(SOURCE, 'build/app/tumbleton'),
             ['--platform', 'headless', '--keys', '-', '--record', apng],
             { input: 'x x wait:2000', stdio: ['pipe', 'ignore', 'inherit'] });

const PAGE = '<!doctype html><body style="margin:0"><img src="spin.apng">';

const server = createServer((request, response) => {
  if (request.url.startsWith('/spin.apng')) {
    response.writeHead(200, { 'Content-Type': 'image/apng' });
    response.end(readFileSync(apng));
  } else {
    response.writeHead(200, { 'Content-Type': 'text/html' });
    response.end(PAGE);
  }
});
await new Promise((done) => server.listen(0, '127.0.0.1', done));
const url = `http://127.0.0.1:${server.address().port}/`;

// The one pixel of a screenshot (a 1 x 1 PNG: one row, filter byte, RGB or RGBA).
function pixelOf(png) {
  const chunks = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    if (png.toString('latin1', at + 4, at + 8) === 'IDAT') chunks.push(png.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  return [...inflateSync(Buffer.concat(chunks)).subarray(1, 4)];
}

// The frame number each colour means, for the colours only one index has; the
// background of frame n (from 1) is colour n mod 256.
const colours = palette();
const indexOf = new Map();
colours.forEach((c, i) => {
  const key = c.join();
  indexOf.set(key, indexOf.has(key) ? -1 : i);
});

// Least squares of frame against time, the frame numbers unwrapped (the samples
// are far fewer than 128 frames apart).
function rate(samples) {
  const points = [];
  let turn = 0;
  let last = null;
  for (const [time, colour] of samples) {
    const index = indexOf.get(colour.join());
    if (index === undefined || index < 0) continue;
    if (last !== null && index < last - 128) turn += 256;
    last = index;
    points.push([time / 1000, turn + index]);
  }
  const n = points.length;
  const mt = points.reduce((s, p) => s + p[0], 0) / n;
  const mf = points.reduce((s, p) => s + p[1], 0) / n;
  const slope = points.reduce((s, p) => s + (p[0] - mt) * (p[1] - mf), 0) /
                points.reduce((s, p) => s + (p[0] - mt) ** 2, 0);
  return { slope, n };
}

console.log('engine     samples   frames/s   (the program: 70.086)');
for (const name of names) {
  const engine = await ENGINES[name].launch();
  const page = await engine.open(url);
  const samples = [];
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    const before = performance.now();
    const shot = await page.raw.screenshot({ clip: { x: 0, y: 0, width: 1, height: 1 } });
    samples.push([(before + performance.now()) / 2, pixelOf(Buffer.from(shot))]);
  }
  await engine.close();
  const { slope, n } = rate(samples.slice(5));   // the first few while the image loads
  console.log(`${name.padEnd(10)} ${String(n).padStart(7)} ${slope.toFixed(2).padStart(10)}   ` +
              `${(slope / PROGRAM_RATE).toFixed(3)} x`);
}
server.close();
rmSync(work, { recursive: true, force: true });
