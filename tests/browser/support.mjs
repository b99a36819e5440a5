// What the page tests share: a static server for the built page, Chromium
// (also as a phone), the program's font and palette read from its sources,
// frames from tumbleton-frame, reading the page's canvas and the program's
// screen, and counting the displayed canvas's flashes.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const HERE = fileURLToPath(new URL('.', import.meta.url));
export const SOURCE = resolve(HERE, '../..');
export const WEB_DIR = resolve(process.env.TUMBLETON_WEB_DIR || join(SOURCE, 'build-web'));
export const FRAME_TOOL = resolve(process.env.TUMBLETON_FRAME || join(SOURCE, 'build/tools/tumbleton-frame'));
export const FRAME_BYTES = 64000;

const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json', '.png': 'image/png', '.svg': 'image/svg+xml',
};

// The page's files on a port of its own, as any static host serves them.
// rewrite(path, body), when given, may answer a file with other bytes (a new
// version of the page); served lists every path asked for, in order.
export function serve(rewrite = null) {
  const served = [];
  const server = createServer((request, response) => {
    const path = new URL(request.url, 'http://localhost').pathname;
    const file = normalize(join(WEB_DIR, path === '/' ? 'index.html' : path));
    served.push(path);
    try {
      if (!file.startsWith(WEB_DIR)) throw new Error('outside');
      let body = readFileSync(file);
      if (rewrite) body = rewrite(file.slice(WEB_DIR.length + 1), body);
      response.writeHead(200, { 'Content-Type': TYPES[extname(file)] || 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  return new Promise((done) => {
    server.listen(0, '127.0.0.1', () => done({ server, served, url: `http://127.0.0.1:${server.address().port}/` }));
  });
}

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch { /* not this one */ }
  }
  throw new Error('no chromium on PATH (set CHROMIUM to its path)');
}

// Headless, with a profile of its own and none of the browser's own traffic;
// options for the context (a phone's viewport and touch, reducedMotion) on top.
export const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

export async function launchBrowser(options = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'tumbleton-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: findChromium(),
    headless: true,
    acceptDownloads: true,
    viewport: { width: 1280, height: 900 },
    ...options,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  const close = async () => {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
  };
  return { context, close };
}

// The VGA default palette as 8-bit RGB, from the program's own table.
export function palette() {
  const text = readFileSync(join(SOURCE, 'pc/vga_palette.cpp'), 'utf8');
  const body = text.slice(text.indexOf('VGA_DAC_PALETTE'));
  const levels = [...body.matchAll(/\{\s*(\d+),\s*(\d+),\s*(\d+)\}/g)].slice(0, 256);
  return levels.map((m) => [1, 2, 3].map((i) => Math.floor((Number(m[i]) * 255 + 31) / 63)));
}

// The text screen's glyphs (16 rows of 8 bits) to their codes, from the font
// the window and the page share. Where codes share a glyph, the printable one.
export function glyphCodes() {
  const text = readFileSync(join(SOURCE, 'pc/font/console_font.cpp'), 'utf8');
  const rows = [...text.matchAll(/\{((?:\s*0x[0-9a-f]{2},?){16})\s*\},\s*\/\/\s*(\d+)/g)];
  const codes = new Map();
  for (const row of rows) {
    const code = Number(row[2]);
    const key = row[1].replace(/\s/g, '');
    const printable = code >= 0x20 && code < 0x7f;
    if (!codes.has(key) || (printable && !(codes.get(key) >= 0x20 && codes.get(key) < 0x7f))) {
      codes.set(key, code);
    }
  }
  return codes;
}

// A frame of the program's renderer, as its 64,000 palette indices.
export function referenceFrame(args) {
  const frame = execFileSync(FRAME_TOOL, [...args, '--format', 'raw'], { maxBuffer: 1 << 20 });
  if (frame.length !== FRAME_BYTES) throw new Error(`tumbleton-frame gave ${frame.length} bytes`);
  return frame;
}

export function referencePng(args) {
  return execFileSync(FRAME_TOOL, [...args, '--format', 'png'], { maxBuffer: 1 << 20 });
}

// The canvas's pixels, as the page draws them (RGBA).
export async function canvasPixels(page) {
  const data = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < pixels.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
    }
    return { width: canvas.width, height: canvas.height, base64: btoa(text) };
  });
  return { width: data.width, height: data.height, rgba: Buffer.from(data.base64, 'base64') };
}

// The 80 x 25 text screen decoded glyph by glyph from a canvas of 640 x 400
// or a whole multiple of it (each glyph pixel then a block): one string a
// row, trailing blanks cut; '?' for a glyph of no code.
export function decodeText(shot, codes) {
  const factorX = shot.width / 640;
  const factorY = shot.height / 400;
  if (!Number.isInteger(factorX) || !Number.isInteger(factorY) || factorX < 1 || factorY < 1) {
    throw new Error(`the text screen is ${shot.width} x ${shot.height}, not a multiple of 640 x 400`);
  }
  const rows = [];
  for (let row = 0; row < 25; row++) {
    let line = '';
    for (let column = 0; column < 80; column++) {
      const bytes = [];
      for (let y = 0; y < 16; y++) {
        let bits = 0;
        for (let x = 0; x < 8; x++) {
          const at = (((row * 16 + y) * factorY) * shot.width + (column * 8 + x) * factorX) * 4;
          if (shot.rgba[at] > 0x50) bits |= 0x80 >> x;
        }
        bytes.push(`0x${bits.toString(16).padStart(2, '0')}`);
      }
      const code = codes.get(bytes.join(','));
      line += code === undefined ? '?' : String.fromCharCode(code);
    }
    rows.push(line.replace(/ +$/, ''));
  }
  return rows;
}

// Why a 320 x 200 canvas does not show this frame, or '' when every pixel does.
export function frameMismatch(shot, frame, colours) {
  if (shot.width !== 320 || shot.height !== 200) return `the canvas is ${shot.width} x ${shot.height}`;
  for (let i = 0; i < FRAME_BYTES; i++) {
    const want = colours[frame[i]];
    const at = i * 4;
    if (shot.rgba[at] !== want[0] || shot.rgba[at + 1] !== want[1] || shot.rgba[at + 2] !== want[2]) {
      return `pixel (${i % 320}, ${Math.floor(i / 320)}) is ${[...shot.rgba.subarray(at, at + 3)]}, `
        + `not colour ${frame[i]} (${want})`;
    }
  }
  return '';
}

// The palette index whose colour the canvas shows at its top left corner.
export function cornerColour(shot, colours) {
  return colours.findIndex((c) => c[0] === shot.rgba[0] && c[1] === shot.rgba[1] && c[2] === shot.rgba[2]);
}

export async function eventually(what, check, patienceMs = 10000) {
  const deadline = Date.now() + patienceMs;
  let why = '';
  for (;;) {
    why = await check();
    if (!why || Date.now() > deadline) break;
    await new Promise((done) => setTimeout(done, 50));
  }
  if (why) throw new Error(`${what}: ${why}`);
}

// The screen as the program drew it, before the page's calm display (RGBA).
export async function programPixels(page) {
  const data = await page.evaluate(() => tumbleton.screen());
  return { width: data.width, height: data.height, rgba: Buffer.from(data.base64, 'base64') };
}

// WCAG 2.x general flashes in a series of relative luminances ({ time in ms,
// luminance }): a change is a rise or fall of at least 0.10 between one
// extreme of the series and the next, and counts where the darker side is
// below 0.80; a flash is a pair of opposing changes. Returns the changes (at
// the time each completes) and the most flashes any one second holds (an odd
// change counted as a whole flash).
export function generalFlashes(samples) {
  const STEP = 0.1;
  const DARK = 0.8;
  const changes = [];
  let low = samples[0];
  let high = samples[0];
  let base = null;
  let peak = null;
  let direction = 0;
  const record = (from, to) => {
    if (Math.min(from.luminance, to.luminance) < DARK) changes.push({ time: to.time, from: from.luminance, to: to.luminance });
  };
  for (const sample of samples) {
    if (direction === 0) {   // the first change: from the lowest or highest so far
      if (sample.luminance < low.luminance) low = sample;
      if (sample.luminance > high.luminance) high = sample;
      if (sample.luminance - low.luminance >= STEP) [direction, base, peak] = [1, low, sample];
      else if (high.luminance - sample.luminance >= STEP) [direction, base, peak] = [-1, high, sample];
      continue;
    }
    if ((sample.luminance - peak.luminance) * direction > 0) {
      peak = sample;
    } else if ((peak.luminance - sample.luminance) * direction >= STEP) {
      record(base, peak);
      base = peak;
      peak = sample;
      direction = -direction;
    }
  }
  if (direction !== 0) record(base, peak);
  let most = 0;
  for (let i = 0; i < changes.length; i++) {
    let j = i;
    while (j < changes.length && changes[j].time < changes[i].time + 1000) j++;
    most = Math.max(most, Math.ceil((j - i) / 2));
  }
  return { changes, most };
}

// Run in the page (page.evaluate(displayedLuminance, MILLISECONDS), any
// driver): the displayed canvas's relative luminance at every animation frame
// for that long, as a whole (series 0) and in each of 4 x 4 tiles (series 1 to
// 16, each 1/16 of the screen), as { time, luminance } for generalFlashes.
export function displayedLuminance(duration) {
  return new Promise((done) => {
    const linear = Array.from({ length: 256 }, (_, i) => {
      const v = i / 255;
      return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
    });
    const canvas = document.getElementById('screen');
    const context = canvas.getContext('2d');
    const series = Array.from({ length: 17 }, () => []);
    const started = performance.now();
    function sample(now) {
      const { width, height } = canvas;
      const data = context.getImageData(0, 0, width, height).data;
      const sums = new Float64Array(17);
      for (let y = 0; y < height; y++) {
        const tile = 1 + Math.floor(y * 4 / height) * 4;
        for (let x = 0; x < width; x++) {
          const at = (y * width + x) * 4;
          const l = 0.2126 * linear[data[at]] + 0.7152 * linear[data[at + 1]] + 0.0722 * linear[data[at + 2]];
          sums[0] += l;
          sums[tile + Math.floor(x * 4 / width)] += l;
        }
      }
      series[0].push({ time: now, luminance: sums[0] / (width * height) });
      for (let t = 1; t <= 16; t++) series[t].push({ time: now, luminance: sums[t] * 16 / (width * height) });
      if (now - started < duration) requestAnimationFrame(sample);
      else done(series);
    }
    requestAnimationFrame(sample);
  });
}
