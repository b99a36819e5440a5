// The visitor's whole run (visit.mjs) in the other engines: Firefox over
// WebDriver BiDi and WebKit over WebDriver. Chromium's is in page.test.mjs.
// A new engine is one driver in engines/ and one line here.
import { after, before, test } from 'node:test';
import * as firefox from './engines/firefox.mjs';
import * as webkit from './engines/webkit.mjs';
import { serve } from './support.mjs';
import { wholeRun } from './visit.mjs';

const ENGINES = [['Firefox', firefox], ['WebKit', webkit]];
let site;

before(async () => { site = await serve(); });
after(() => site?.server.close());

for (const [name, driver] of ENGINES) {
  test(`${name}: the help, the two waits, the 70 Hz demo, the frames the keys ask for, Save PNG, Esc and Run again`, async () => {
    const engine = await driver.launch();
    try {
      await wholeRun(engine, site.url);
    } finally {
      await engine.close().catch((error) => console.error(`closing ${name}: ${error.message}`));
    }
  });
}
