// The page around the program: starts it when asked, draws the screen it shows
// at each animation frame (calmed, if asked), hands it the keys of the keyboard,
// the on-screen keypad and game controllers, says in text what the screen
// shows, and saves pictures and recordings.
'use strict';

(function () {
  const PICTURE_ROWS = 200;
  const MODIFIERS = { Shift: 1, Control: 2, Alt: 4, NumLock: 8, AltGraph: 16 };
  const KEY_TEXT_BYTES = 64;
  const TEXT_COLUMNS = 80;
  const TEXT_ROWS = 25;
  const FOCUS_RING = 3;            // CSS pixels kept free around the picture for its focus ring
  const REPEAT_DELAY_MS = 500;     // a held keypad button or controller button, as a held key
  const REPEAT_INTERVAL_MS = 40;
  const PAD_THRESHOLD = 0.5;       // how far a stick goes before it is an arrow
  // Calm display: the background's relative luminance changes by at most this
  // much a second, so a flash (a change of 0.1 each way) takes at least 0.5 s.
  const CALM_LUMINANCE_PER_S = 0.4;
  const CALM_SETTLE_MS = 100;      // colour changes of equal luminance are eased too
  const CALM_STORE = 'tumbleton.calm';
  // A link's key script, deflated and in base64url: at most this many characters
  // in the whole link, and this many bytes of script once inflated.
  const LINK_CHARACTERS_MAX = 8000;
  const LINK_SCRIPT_BYTES_MAX = 1 << 20;
  // Code page 437 above 127, for the text screen's text.
  const CP437_HIGH = 'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐'
    + '└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0';
  // A game controller's standard buttons as the keypad's keys: the pad as the
  // arrows, A demo on/off, B reset, X outlines, Y colour, shoulders step, Start.
  const PAD_KEYS = [
    { button: 12, axis: 1, sign: -1, code: 'ArrowUp', key: 'ArrowUp' },
    { button: 13, axis: 1, sign: 1, code: 'ArrowDown', key: 'ArrowDown' },
    { button: 14, axis: 0, sign: -1, code: 'ArrowLeft', key: 'ArrowLeft' },
    { button: 15, axis: 0, sign: 1, code: 'ArrowRight', key: 'ArrowRight' },
    { button: 0, code: 'Period', key: '.' },
    { button: 1, code: 'Digit0', key: '0' },
    { button: 2, code: 'NumpadMultiply', key: '*' },
    { button: 3, code: 'Digit5', key: '5' },
    { button: 4, code: 'NumpadSubtract', key: '-' },
    { button: 5, code: 'NumpadAdd', key: '+' },
    { button: 9, code: 'Space', key: ' ' },
  ];
  const encoder = new TextEncoder();

  const params = new URLSearchParams(location.search);
  // pixel by default: sharp's smooth shrink of a whole-multiple picture costs the
  // main thread about 1.4 ms more a frame where the browser draws without a GPU.
  let scale = params.get('scale') || 'pixel';
  const canvas = document.getElementById('screen');
  const box = document.getElementById('box');
  const stage = document.getElementById('stage');
  const startButton = document.getElementById('start');
  const againButton = document.getElementById('again');
  const gifButton = document.getElementById('gif');
  const fullscreenButton = document.getElementById('fullscreen');
  const keypadButton = document.getElementById('keys');
  const keypad = document.getElementById('keypad');
  const calmBox = document.getElementById('calm');
  const calmState = document.getElementById('calm-state');
  const statusLine = document.getElementById('status');
  const screenText = document.getElementById('screen-text');
  const notice = document.getElementById('notice');
  const context = canvas.getContext('2d', { alpha: false });
  const source = document.createElement('canvas');   // the screen at its own size
  const sourceContext = source.getContext('2d', { alpha: false });

  let module = null;
  let running = false;
  let linkScript = null;     // the address's key script, checked; null: none
  let replaying = false;     // the link's keys are playing
  let lastLink = '';
  let shownSerial = -1;
  let textSerial = -1;
  let layoutKey = '';
  let pictures = 0;
  let printScreenDown = false;
  let padsConnected = 0;
  const padHeld = new Map();   // PAD_KEYS entry -> when it repeats next
  const stats = { busyMs: 0, wakes: 0, draws: 0 };
  const calmed = { on: false, colour: null, at: 0, moving: false, image: null };

  if (scale !== 'sharp' && scale !== 'pixel') {
    notice.textContent = `Unknown scale "${scale}": use ?scale=pixel or ?scale=sharp. Showing pixel.`;
    notice.hidden = false;
    scale = 'pixel';
  }
  canvas.classList.toggle('pixel', scale === 'pixel');

  // 4:3 at the nearest pixel, as the window rounds it.
  function widthFor(height) {
    return Math.floor((height * 8 + 3) / 6);
  }

  // The picture's place in this many device pixels: pixel gives every frame
  // row the same whole number of rows where the display is coarse (at two
  // device pixels a CSS pixel or more, rows a device pixel apart are not
  // seen, and it takes the largest box); sharp takes the largest 4:3 box.
  function placePicture(width, height, ratio) {
    let h = 0;
    if (scale === 'pixel' && ratio < 2) {
      let k = Math.floor(height / PICTURE_ROWS);
      while (k > 0 && widthFor(k * PICTURE_ROWS) > width) k--;
      h = k * PICTURE_ROWS;
    }
    let w = widthFor(h);
    if (h === 0) {
      h = height;
      w = widthFor(h);
      if (w > width) {
        w = width;
        h = Math.floor((w * 6 + 4) / 8);
      }
    }
    return { x: Math.floor((width - w) / 2), y: Math.floor((height - h) / 2), width: w, height: h };
  }

  // sRGB levels to linear light and back, for the calm display's colours.
  const LINEAR = new Float64Array(256).map((_, i) => {
    const v = i / 255;
    return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
  });
  function level(linear) {
    const v = linear <= 0.0031308 ? linear * 12.92 : 1.055 * linear ** (1 / 2.4) - 0.055;
    return Math.max(0, Math.min(255, Math.round(v * 255)));
  }
  function luminance(rgb) {
    return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
  }

  // The background: the colour most of the frame's border shows.
  function borderColour(words, width, height) {
    const counts = new Map();
    const count = (word) => counts.set(word, (counts.get(word) || 0) + 1);
    for (let x = 0; x < width; x++) {
      count(words[x]);
      count(words[(height - 1) * width + x]);
    }
    for (let y = 1; y < height - 1; y++) {
      count(words[y * width]);
      count(words[y * width + width - 1]);
    }
    let best = words[0];
    let most = 0;
    for (const [word, n] of counts) {
      if (n > most) { best = word; most = n; }
    }
    return best;
  }

  // The frame with its background shown in a colour that follows the
  // program's in linear light, its luminance changing by at most
  // CALM_LUMINANCE_PER_S: the program's frame itself is not touched.
  function calmFrame(pixels, width, height, now) {
    const words = new Uint32Array(pixels.buffer, pixels.byteOffset, width * height);
    const background = borderColour(words, width, height);
    const target = [background & 0xff, (background >>> 8) & 0xff, (background >>> 16) & 0xff].map((v) => LINEAR[v]);
    if (calmed.colour === null) {
      calmed.colour = target;
    } else {
      const elapsed = Math.min(100, Math.max(0, now - calmed.at));
      const change = Math.abs(luminance(target) - luminance(calmed.colour));
      let step = Math.min(1, elapsed / CALM_SETTLE_MS);
      if (change * step > CALM_LUMINANCE_PER_S * elapsed / 1000) step = CALM_LUMINANCE_PER_S * elapsed / 1000 / change;
      calmed.colour = calmed.colour.map((v, i) => v + (target[i] - v) * step);
    }
    calmed.at = now;
    calmed.moving = calmed.colour.some((v, i) => Math.abs(v - target[i]) > 1e-4);
    const [r, g, b] = calmed.colour.map(level);
    const shown = (0xff000000 | b << 16 | g << 8 | r) >>> 0;
    if (calmed.image === null || calmed.image.width !== width || calmed.image.height !== height) {
      calmed.image = new ImageData(width, height);
    }
    const out = new Uint32Array(calmed.image.data.buffer);
    for (let i = 0; i < words.length; i++) {
      const word = words[i];
      out[i] = word === background ? shown : word;
    }
    return calmed.image;
  }

  // The text screen's cells as lines of text, trailing blanks cut.
  function textScreen() {
    const cells = module.HEAPU8.subarray(module._browser_text_cells(), module._browser_text_cells() + TEXT_COLUMNS * TEXT_ROWS);
    const lines = [];
    for (let row = 0; row < TEXT_ROWS; row++) {
      let line = '';
      for (const code of cells.subarray(row * TEXT_COLUMNS, (row + 1) * TEXT_COLUMNS)) {
        line += code >= 0x80 ? CP437_HIGH[code - 0x80] : code >= 0x20 && code < 0x7f ? String.fromCharCode(code) : ' ';
      }
      lines.push(line.replace(/\s+$/, ''));
    }
    while (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
    return lines.join('\n');
  }

  function describeScreen(graphics) {
    screenText.textContent = graphics
      ? 'The graphics screen (320 by 200): the picture on its grid of cells.'
      : `The text screen:\n${textScreen()}`;
  }

  // The screen into the canvas: at its own size for pixel (the browser scales it
  // by nearest neighbour), or at whole factors that cover the box for sharp,
  // which the browser then shrinks smoothly, so only block edges are blended.
  function draw(force, now) {
    const ratio = window.devicePixelRatio || 1;
    const width = module._browser_screen_width();
    const height = module._browser_screen_height();
    const deviceWidth = Math.max(0, Math.round((box.clientWidth - 2 * FOCUS_RING) * ratio));
    const deviceHeight = Math.max(0, Math.round((box.clientHeight - 2 * FOCUS_RING) * ratio));
    const key = [width, height, deviceWidth, deviceHeight, ratio].join();
    const serial = module._browser_screen_serial();
    const graphics = module._browser_in_graphics() === 1;
    const calm = calmed.on && graphics;
    if (!force && serial === shownSerial && key === layoutKey && !(calm && calmed.moving)) return;
    const place = placePicture(deviceWidth, deviceHeight, ratio);
    const factorX = scale === 'pixel' ? 1 : Math.max(1, Math.ceil(place.width / width));
    const factorY = scale === 'pixel' ? 1 : Math.max(1, Math.ceil(place.height / height));
    if (key !== layoutKey) {
      canvas.width = width * factorX;
      canvas.height = height * factorY;
      canvas.style.left = `${place.x / ratio + FOCUS_RING}px`;
      canvas.style.top = `${place.y / ratio + FOCUS_RING}px`;
      canvas.style.width = `${place.width / ratio}px`;
      canvas.style.height = `${place.height / ratio}px`;
      source.width = width;
      source.height = height;
      layoutKey = key;
    }
    const pixels = new Uint8ClampedArray(module.HEAPU8.buffer, module._browser_screen_pixels(), width * height * 4);
    let image = null;
    if (calm) {
      image = calmFrame(pixels, width, height, now);
    } else {
      image = new ImageData(pixels, width, height);
      calmed.colour = null;
      calmed.moving = false;
    }
    if (factorX === 1 && factorY === 1) {
      context.putImageData(image, 0, 0);
    } else {
      sourceContext.putImageData(image, 0, 0);
      context.imageSmoothingEnabled = false;
      context.drawImage(source, 0, 0, canvas.width, canvas.height);
    }
    if (!graphics && serial !== textSerial) {
      describeScreen(false);
      textSerial = serial;
    }
    shownSerial = serial;
  }

  function animationFrame(now) {
    const started = performance.now();
    draw(false, now);
    if (padsConnected > 0) pollPads(started);
    stats.draws++;
    stats.busyMs += performance.now() - started;
    requestAnimationFrame(animationFrame);
  }

  function download(bytes, name, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }

  function exported(length) {
    return module.HEAPU8.slice(module._browser_export_data(), module._browser_export_data() + length);
  }

  function nextName(extension) {
    pictures++;
    return `tumbleton-${String(pictures).padStart(4, '0')}.${extension}`;
  }

  function savePng() {
    const length = module._browser_make_png();
    if (length === 0) {
      statusLine.textContent = 'Save PNG saves the graphics screen; the text screen is not saved.';
      return;
    }
    const name = nextName('png');
    download(exported(length), name, 'image/png');
    statusLine.textContent = `Screen saved to ${name}.`;
  }

  // Record GIF keeps its name; its pressed state says whether it records.
  function toggleGif() {
    const recording = gifButton.getAttribute('aria-pressed') === 'true';
    if (!recording) {
      if (module._browser_gif_start()) {
        gifButton.setAttribute('aria-pressed', 'true');
        statusLine.textContent = 'Recording every frame the program presents; Record GIF again saves it.';
      }
      return;
    }
    gifButton.setAttribute('aria-pressed', 'false');
    const length = module._browser_gif_stop();
    if (length === -1) {
      statusLine.textContent = 'Nothing was recorded: the GIF holds the frames of the running demo.';
      return;
    }
    if (length === 0) {
      statusLine.textContent = 'The recording could not be made (out of memory?).';
      return;
    }
    const name = nextName('gif');
    download(exported(length), name, 'image/gif');
    statusLine.textContent = `Recording saved to ${name}.`;
  }

  function modifiers(event) {
    let bits = 0;
    for (const [name, bit] of Object.entries(MODIFIERS)) {
      if (event.getModifierState(name)) bits |= bit;
    }
    return bits;
  }

  // A string into the program's memory as UTF-8 with a 0 after it, cut short
  // to fit (a name that long is no key the program knows).
  function putText(at, text) {
    const bytes = encoder.encode(text).subarray(0, KEY_TEXT_BYTES - 1);
    module.HEAPU8.set(bytes, at);
    module.HEAPU8[at + bytes.length] = 0;
  }

  // A key by its KeyboardEvent code and key: what the key table made of it
  // (0 the browser's, 1 the program's, 2 Print Screen, 3 Alt+Enter).
  function sendKey(code, key, bits) {
    const text = module._browser_key_text();
    putText(text, code);
    putText(text + KEY_TEXT_BYTES, key);
    const taken = module._browser_key(bits);
    if (taken === 1) wakeProgram();
    return taken;
  }

  function keyDown(event) {
    if (event.metaKey || event.isComposing) return;   // the system's and the input method's
    // Tab moves the focus on: the program acts on no Tab, and any other key
    // serves at its waits.
    if (event.key === 'Tab' && !event.ctrlKey && !event.altKey) return;
    if (event.code === 'PrintScreen') printScreenDown = true;
    const taken = sendKey(event.code, event.key, modifiers(event));
    if (taken === 0) return;
    event.preventDefault();
    if (taken === 2 && !event.repeat) savePng();
    if (taken === 3 && !event.repeat) toggleFullscreen();
  }

  // Some systems keep Print Screen's press to themselves and let the page see
  // only its release.
  function keyUp(event) {
    if (event.code !== 'PrintScreen') return;
    if (!printScreenDown) savePng();
    printScreenDown = false;
  }

  // Keys typed anywhere on the page go to the program while it runs, except
  // Space and Enter on a focused control (a button, the checkbox, the help's
  // summary), which are the control's own.
  function forPage(event) {
    if (module === null || (!running && event.target !== canvas)) return true;
    const control = event.target.closest && event.target.closest('button, input, summary, a');
    return control !== null && (event.key === ' ' || event.key === 'Enter');
  }

  document.addEventListener('keydown', (event) => { if (!forPage(event)) keyDown(event); });
  document.addEventListener('keyup', (event) => { if (!forPage(event)) keyUp(event); });

  function wakeProgram() {
    const wake = module.tumbletonKeyWaiter;
    if (wake) {
      module.tumbletonKeyWaiter = null;
      setTimeout(() => {
        const started = performance.now();
        wake();
        stats.wakes++;
        stats.busyMs += performance.now() - started;
      }, 0);
    }
  }

  // A tap or click on the picture is a key at the program's waits.
  canvas.addEventListener('pointerdown', () => {
    if (running && module.tumbletonKeyWaiter) sendKey('Space', ' ', 0);
  });

  // The on-screen keypad: a press is the key, held it repeats as a held key
  // does; a button worked from the keyboard (Enter, Space) gives it once.
  function holdButton(button, event) {
    event.preventDefault();
    button.setPointerCapture?.(event.pointerId);
    const { code, key } = button.dataset;
    sendKey(code, key, 0);
    let timer = setTimeout(function repeat() {
      sendKey(code, key, 0);
      timer = setTimeout(repeat, REPEAT_INTERVAL_MS);
    }, REPEAT_DELAY_MS);
    const release = () => {
      clearTimeout(timer);
      button.removeEventListener('pointerup', release);
      button.removeEventListener('pointercancel', release);
      button.removeEventListener('lostpointercapture', release);
    };
    button.addEventListener('pointerup', release);
    button.addEventListener('pointercancel', release);
    button.addEventListener('lostpointercapture', release);
  }

  for (const button of keypad.querySelectorAll('button')) {
    button.addEventListener('pointerdown', (event) => { if (event.button === 0) holdButton(button, event); });
    button.addEventListener('click', (event) => {
      if (event.detail === 0) sendKey(button.dataset.code, button.dataset.key, 0);
    });
    button.addEventListener('contextmenu', (event) => event.preventDefault());
  }

  function showKeypad(shown) {
    keypad.hidden = !shown;
    keypadButton.setAttribute('aria-pressed', String(shown));
    stage.classList.toggle('with-keypad', shown);
  }
  keypadButton.addEventListener('click', () => showKeypad(keypad.hidden));
  showKeypad(navigator.maxTouchPoints > 0 || window.matchMedia('(pointer: coarse)').matches);

  // Game controllers, read at each animation frame once one is connected.
  function pollPads(now) {
    const held = new Set();
    for (const pad of navigator.getGamepads ? navigator.getGamepads() : []) {
      if (!pad || !pad.connected) continue;
      for (const entry of PAD_KEYS) {
        const button = pad.buttons[entry.button];
        const axis = entry.axis === undefined ? 0 : (pad.axes[entry.axis] || 0) * entry.sign;
        if ((button && button.pressed) || axis > PAD_THRESHOLD) held.add(entry);
      }
    }
    for (const entry of padHeld.keys()) {
      if (!held.has(entry)) padHeld.delete(entry);
    }
    for (const entry of held) {
      const next = padHeld.get(entry);
      if (next === undefined || now >= next) {
        sendKey(entry.code, entry.key, 0);
        padHeld.set(entry, next === undefined ? now + REPEAT_DELAY_MS : now + REPEAT_INTERVAL_MS);
      }
    }
  }
  window.addEventListener('gamepadconnected', () => { padsConnected++; });
  window.addEventListener('gamepaddisconnected', () => { padsConnected = Math.max(0, padsConnected - 1); });

  // Calm display: on by default where the system asks for less motion, and
  // as the visitor last left it.
  function storedCalm() {
    try {
      return window.localStorage.getItem(CALM_STORE);
    } catch {
      return null;   // no storage for this page
    }
  }

  function setCalm(on, remember) {
    calmed.on = on;
    calmBox.checked = on;
    calmState.textContent = on
      ? 'Calm display is on: background changes are slowed to at most three flashes a second.'
      : 'Calm display is off: the screen is shown as the program draws it.';
    if (remember) {
      try {
        window.localStorage.setItem(CALM_STORE, on ? 'on' : 'off');
      } catch { /* not remembered */ }
    }
    layoutKey = '';
  }
  const stored = storedCalm();
  setCalm(stored === null ? window.matchMedia('(prefers-reduced-motion: reduce)').matches : stored === 'on', false);
  calmBox.addEventListener('change', () => setCalm(calmBox.checked, true));

  function onProgramEvent(what) {
    const graphics = module._browser_in_graphics() === 1;
    if (what === 1) {   // ended
      running = false;
      replaying = false;   // a link's keys may end the run with their Esc
      againButton.hidden = false;
      if (gifButton.getAttribute('aria-pressed') === 'true') toggleGif();
      statusLine.textContent = 'The program has ended. Run again starts it afresh.';
    } else if (what === 2) {   // a mode set
      describeScreen(graphics);
    } else if (what === 5) {   // the link's keys have played
      replaying = false;
      statusLine.textContent = "The link's keys have played: the keyboard is yours.";
    } else if (replaying) {
      // The link's keys are playing: the status line keeps saying so.
    } else if (what === 3) {   // waiting for a key
      statusLine.textContent = graphics
        ? 'The black screen waits for a key: press any key or tap the picture to start the demo.'
        : 'The help screen waits for a key: press any key or tap the picture; Esc ends the program.';
    } else if (what === 4) {   // frames again
      statusLine.textContent = 'The demo runs: . turns it off and on, Esc ends the program.';
    }
  }

  function run() {
    running = true;
    againButton.hidden = true;
    statusLine.textContent = '';
    replaying = linkScript !== null && armScript(linkScript);
    linkScript = null;   // the link plays once; Run again starts afresh
    if (replaying) {
      statusLine.textContent = "Playing the link's keys at the program's speed; then the keyboard is yours.";
    }
    canvas.focus();
    module.ccall('main', 'number', ['number', 'number'], [1, module._browser_argv()], { async: true });
  }

  startButton.addEventListener('click', () => {
    document.getElementById('intro').hidden = true;
    document.getElementById('about').classList.add('reader');
    document.getElementById('controls').appendChild(document.getElementById('calm-setting'));
    stage.hidden = false;
    requestAnimationFrame(animationFrame);
    run();
  });
  againButton.addEventListener('click', () => { if (!running) run(); });

  // Full screen keeps the keypad and the buttons, and this one says how to leave.
  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch(() => {});
    }
    canvas.focus();
  }
  document.addEventListener('fullscreenchange', () => {
    fullscreenButton.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
  });

  // ----- the run's keys: Save keys, Copy link, and a link's keys played

  function bytesToBase64url(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  function base64urlToBytes(text) {
    if (!/^[A-Za-z0-9_-]*$/.test(text)) throw new Error('not base64url');
    const plain = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
    return Uint8Array.from(plain, (c) => c.charCodeAt(0));
  }

  async function streamThrough(bytes, transform, limit) {
    const stream = new Blob([bytes]).stream().pipeThrough(transform);
    const reader = stream.getReader();
    const parts = [];
    let length = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      length += value.length;
      if (length > limit) {
        reader.cancel().catch(() => {});
        throw new Error('too long');
      }
      parts.push(value);
    }
    const whole = new Uint8Array(length);
    let at = 0;
    for (const part of parts) {
      whole.set(part, at);
      at += part.length;
    }
    return whole;
  }

  function savedKeys() {
    const length = module._browser_saved_keys();
    return exported(length);
  }

  // The script into the program's own buffer, parsed there by the command
  // line's rules; it plays from the start of the next run.
  function loadScript(bytes) {
    const buffer = module._browser_script_buffer(bytes.length);
    module.HEAPU8.set(bytes, buffer);
    if (module._browser_load_script(bytes.length) === 1) return '';
    return module.UTF8ToString(module._browser_script_error());
  }

  function armScript(bytes) {
    return loadScript(bytes) === '';
  }

  function saveKeys() {
    const name = nextName('keys');
    download(savedKeys(), name, 'text/plain');
    statusLine.textContent = `The keys read so far saved to ${name}: tumbleton --platform headless --keys ${name} replays them.`;
  }

  async function copyLink() {
    const deflated = await streamThrough(savedKeys(), new CompressionStream('deflate-raw'), Infinity);
    const link = `${location.origin}${location.pathname}?keys=${bytesToBase64url(deflated)}`;
    if (link.length > LINK_CHARACTERS_MAX) {
      statusLine.textContent = `The run's keys need a link of ${link.length} characters, more than the `
        + `${LINK_CHARACTERS_MAX} a link may hold: Save keys keeps them as a file.`;
      return;
    }
    lastLink = link;
    try {
      await navigator.clipboard.writeText(link);
      statusLine.textContent = 'A link that replays the run so far is copied.';
    } catch {
      statusLine.textContent = `The link that replays the run so far (copy it from here): ${link}`;
    }
  }

  // The address's ?keys=: read and parsed before anything runs; a bad one is
  // said on the page, and Start stays off.
  async function readLinkKeys() {
    const given = new URLSearchParams(location.search).get('keys');
    if (given === null) return '';
    if (location.href.length > LINK_CHARACTERS_MAX) {
      return `The link is ${location.href.length} characters long, more than the ${LINK_CHARACTERS_MAX} a link may hold.`;
    }
    let bytes;
    try {
      bytes = await streamThrough(base64urlToBytes(given), new DecompressionStream('deflate-raw'),
                                  LINK_SCRIPT_BYTES_MAX);
    } catch {
      return "The link's keys cannot be read: the link is not one this page made, or it was cut short.";
    }
    const error = loadScript(bytes);
    if (error !== '') return `The link's keys are not a key script: ${error}`;
    linkScript = bytes;
    return '';
  }

  document.getElementById('save-keys').addEventListener('click', () => { saveKeys(); canvas.focus(); });
  document.getElementById('copy-link').addEventListener('click', () => { copyLink(); canvas.focus(); });

  fullscreenButton.addEventListener('click', toggleFullscreen);
  document.getElementById('png').addEventListener('click', () => { savePng(); canvas.focus(); });
  gifButton.addEventListener('click', () => { toggleGif(); canvas.focus(); });

  // For the tests and the benchmark: what the program has done so far, and
  // the screen as the program drew it (before any calming), as base64 RGBA.
  window.tumbleton = {
    scale: () => scale,
    running: () => running,
    calm: () => calmed.on,
    inGraphics: () => module._browser_in_graphics() === 1,
    framesPresented: () => module._browser_frames_presented(),
    framesDistinct: () => module._browser_frames_distinct(),
    replaying: () => replaying,
    lastLink: () => lastLink,
    // Each presented frame's checksum, as --trace prints it (hex, 8 digits).
    checksums: () => Array.from(
      new Uint32Array(module.HEAPU8.buffer, module._browser_checksums(), module._browser_frames_presented()),
      (sum) => sum.toString(16).toUpperCase().padStart(8, '0')),
    memoryBytes: () => module.HEAPU8.length,
    stats: () => Object.assign({}, stats),
    screen: () => {
      const width = module._browser_screen_width();
      const height = module._browser_screen_height();
      const pixels = module.HEAPU8.subarray(module._browser_screen_pixels(), module._browser_screen_pixels() + width * height * 4);
      let text = '';
      for (let i = 0; i < pixels.length; i += 0x8000) {
        text += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
      }
      return { width, height, base64: btoa(text) };
    },
  };

  if ('serviceWorker' in navigator && location.protocol !== 'file:') {
    navigator.serviceWorker.register('sw.js').catch(() => {});
  }

  create_tumbleton({ tumbletonEvent: onProgramEvent, tumbletonStats: stats }).then(async (instance) => {
    module = instance;
    const refused = await readLinkKeys();
    if (refused !== '') {
      notice.textContent = refused;
      notice.hidden = false;
      startButton.textContent = 'Start';
      return;
    }
    startButton.textContent = linkScript !== null ? "Start (plays the link's keys)" : 'Start';
    startButton.disabled = false;
  });
})();
