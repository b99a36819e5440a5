// The page's Save keys and Copy link in headless Chromium: the saved file and the
// keys in a link the page made, replayed by the headless platform, present the
// page's frames one for one; a link's keys play at the program's speed and then
// the keyboard is the visitor's; a bad link is said on the page and nothing runs.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { deflateRawSync, inflateRawSync } from 'node:zlib';
import { SOURCE, eventually, launchBrowser, serve } from './support.mjs';

const PROGRAM = resolve(process.env.TUMBLETON || join(SOURCE, 'build/app/tumbleton'));
let site;
let browser;
let scratch;

before(async () => {
  site = await serve();
  browser = await launchBrowser();
  scratch = mkdtempSync(join(tmpdir(), 'tumbleton-saved-keys-'));
});

after(async () => {
  await browser?.close();
  site?.server.close();
  rmSync(scratch, { recursive: true, force: true });
});

// The checksums of the frames `--platform headless --keys` presents, as the page gives them.
function headlessFrames(script) {
  const file = join(scratch, `replay-${Date.now()}.keys`);
  writeFileSync(file, script);
  const run = spawnSync(PROGRAM, ['--platform', 'headless', '--keys', file, '--trace'],
                        { encoding: 'utf8', stdio: ['ignore', 'ignore', 'pipe'], maxBuffer: 1 << 26 });
  assert.equal(run.status, 0, run.stderr);
  const trace = run.stderr;
  return [...trace.matchAll(/^frame \d+ checksum ([0-9A-F]{8})$/gm)].map((m) => m[1]);
}

// The page's frames begin with the headless replay's, one for one.
function assertSameFrames(pageFrames, replayed, script) {
  assert.ok(replayed.length > 50, `the replay presents ${replayed.length} frames`);
  assert.ok(pageFrames.length >= replayed.length, `the page presented ${pageFrames.length}, the replay ${replayed.length}`);
  for (let i = 0; i < replayed.length; i++) {
    assert.equal(pageFrames[i], replayed[i], `frame ${i + 1} differs; the keys:\n${script}`);
  }
}

async function openPage(query) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(site.url + query);
  return { page, errors };
}

async function framesPresented(page) {
  return page.evaluate(() => window.tumbleton.framesPresented());
}

async function letFramesPass(page, more) {
  const target = (await framesPresented(page)) + more;
  await eventually(`${more} more frames`, async () => ((await framesPresented(page)) >= target ? '' : 'not yet'), 60000);
}

// A run as a visitor types it: the two waits, keys at a person's speed and in a
// burst, a held key that repeats.
async function typeARun(page) {
  await page.click('#start:not([disabled])');
  await page.waitForTimeout(300);
  await page.keyboard.press('x');
  await page.waitForTimeout(300);
  await page.keyboard.press('y');
  await letFramesPass(page, 10);
  for (const key of ['ArrowUp', 'ArrowUp', 'ArrowLeft', '8', '9']) {
    await page.keyboard.press(key);
    await page.waitForTimeout(120);
  }
  for (const key of ['7', '7', '7', 'ArrowRight', 'ArrowDown', '3', '6']) await page.keyboard.press(key);
  await letFramesPass(page, 10);
  await page.keyboard.down('ArrowLeft');
  for (let i = 0; i < 10; i++) await page.keyboard.down('ArrowLeft');   // the browser's repeats
  await page.keyboard.up('ArrowLeft');
  await letFramesPass(page, 20);
}

test('Save keys gives a file that the headless platform replays to the page\'s frames', async () => {
  const { page, errors } = await openPage('');
  await typeARun(page);
  const [file] = await Promise.all([page.waitForEvent('download'), page.click('#save-keys')]);
  assert.match(file.suggestedFilename(), /^tumbleton-\d{4}\.keys$/);
  const script = readFileSync(await file.path(), 'utf8');
  assert.match(script, /^x y\nwait:\d+ Up\n/);
  const pageFrames = await page.evaluate(() => window.tumbleton.checksums());
  assertSameFrames(pageFrames, headlessFrames(script), script);
  assert.deepEqual(errors, []);
  await page.close();
});

test('Copy link makes a link that plays the run at the program\'s speed, then hands over the keyboard', async () => {
  const { page } = await openPage('');
  await typeARun(page);
  await page.click('#copy-link');
  let link = '';
  await eventually('a link', async () => ((link = await page.evaluate(() => window.tumbleton.lastLink())) ? '' : 'none yet'));
  await page.close();
  const given = new URL(link).searchParams.get('keys');
  assert.match(given, /^[A-Za-z0-9_-]+$/);
  const script = inflateRawSync(Buffer.from(given, 'base64url')).toString('utf8');
  const replayed = headlessFrames(script);

  const { page: shared, errors } = await openPage(link.slice(site.url.length));
  await shared.click('#start:not([disabled])');
  const started = Date.now();
  await eventually('the keys played', async () =>
    ((await shared.evaluate(() => window.tumbleton.replaying())) ? 'still playing' : ''), 60000);
  const seconds = (Date.now() - started) / 1000;
  // At the program's 70 Hz: no faster than real time (the frames are timed).
  assert.ok(seconds >= replayed.length / 70.086 * 0.9, `${replayed.length} frames played in ${seconds} s`);
  assert.match(await shared.textContent('#status'), /keyboard is yours/);
  assertSameFrames(await shared.evaluate(() => window.tumbleton.checksums()), replayed, script);
  // The keyboard is the visitor's: Esc ends the run.
  await shared.keyboard.press('Escape');
  await eventually('the end', async () => ((await shared.evaluate(() => window.tumbleton.running())) ? 'running' : ''));
  assert.deepEqual(errors, []);
  await shared.close();
});

test('a bad link is said on the page, and nothing runs', async () => {
  const deflated = (text) => deflateRawSync(Buffer.from(text)).toString('base64url');
  const CASES = [
    { keys: deflated('x wait:1 Up Sideways'), says: /not a key script: line 1, column 13 \(token 4\) 'Sideways'/ },
    { keys: deflated('wait:zz'), says: /wait:N needs a number/ },
    { keys: 'not*base64', says: /cannot be read/ },
    { keys: Buffer.from('not deflated at all').toString('base64url'), says: /cannot be read/ },
    { keys: 'A'.repeat(9000), says: /more than the 8000 a link may hold/ },
  ];
  for (const c of CASES) {
    const { page, errors } = await openPage(`?keys=${c.keys}`);
    await eventually('the notice', async () => ((await page.isVisible('#notice')) ? '' : 'no notice'));
    assert.match(await page.textContent('#notice'), c.says);
    assert.equal(await page.isDisabled('#start'), true);
    assert.equal(await page.evaluate(() => window.tumbleton.running()), false);
    assert.deepEqual(errors, []);
    await page.close();
  }
});
