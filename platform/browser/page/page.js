// The page around the program: starts it when asked, draws the screen it shows
// at each animation frame, hands it the keys, and saves pictures and recordings.
'use strict';

(function () {
  const PICTURE_ROWS = 200;
  const MODIFIERS = { Shift: 1, Control: 2, Alt: 4, NumLock: 8, AltGraph: 16 };
  const KEY_TEXT_BYTES = 64;
  const encoder = new TextEncoder();

  const params = new URLSearchParams(location.search);
  // pixel by default: sharp's smooth shrink of a whole-multiple picture costs the
  // main thread about 1.4 ms more a frame where the browser draws without a GPU.
  let scale = params.get('scale') || 'pixel';
  const canvas = document.getElementById('screen');
  const box = document.getElementById('box');
  const startButton = document.getElementById('start');
  const againButton = document.getElementById('again');
  const gifButton = document.getElementById('gif');
  const statusLine = document.getElementById('status');
  const notice = document.getElementById('notice');
  const context = canvas.getContext('2d', { alpha: false });
  const source = document.createElement('canvas');   // the screen at its own size
  const sourceContext = source.getContext('2d', { alpha: false });

  let module = null;
  let running = false;
  let shownSerial = -1;
  let layoutKey = '';
  let pictures = 0;
  let printScreenDown = false;
  const stats = { busyMs: 0, wakes: 0, draws: 0 };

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
  // row the same whole number of rows; sharp takes the largest 4:3 box.
  function placePicture(width, height) {
    let h = 0;
    if (scale === 'pixel') {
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

  // The screen into the canvas: at its own size for pixel (the browser scales it
  // by nearest neighbour), or at whole factors that cover the box for sharp,
  // which the browser then shrinks smoothly, so only block edges are blended.
  function draw(force) {
    const ratio = window.devicePixelRatio || 1;
    const width = module._browser_screen_width();
    const height = module._browser_screen_height();
    const deviceWidth = Math.round(box.clientWidth * ratio);
    const deviceHeight = Math.round(box.clientHeight * ratio);
    const key = [width, height, deviceWidth, deviceHeight, ratio].join();
    const serial = module._browser_screen_serial();
    if (!force && serial === shownSerial && key === layoutKey) return;
    const place = placePicture(deviceWidth, deviceHeight);
    const factorX = scale === 'pixel' ? 1 : Math.max(1, Math.ceil(place.width / width));
    const factorY = scale === 'pixel' ? 1 : Math.max(1, Math.ceil(place.height / height));
    if (key !== layoutKey) {
      canvas.width = width * factorX;
      canvas.height = height * factorY;
      canvas.style.left = `${place.x / ratio}px`;
      canvas.style.top = `${place.y / ratio}px`;
      canvas.style.width = `${place.width / ratio}px`;
      canvas.style.height = `${place.height / ratio}px`;
      source.width = width;
      source.height = height;
      layoutKey = key;
    }
    const pixels = new Uint8ClampedArray(module.HEAPU8.buffer, module._browser_screen_pixels(), width * height * 4);
    const image = new ImageData(pixels, width, height);
    if (factorX === 1 && factorY === 1) {
      context.putImageData(image, 0, 0);
    } else {
      sourceContext.putImageData(image, 0, 0);
      context.imageSmoothingEnabled = false;
      context.drawImage(source, 0, 0, canvas.width, canvas.height);
    }
    shownSerial = serial;
  }

  function animationFrame() {
    const started = performance.now();
    draw(false);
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

  function toggleGif() {
    const recording = gifButton.getAttribute('aria-pressed') === 'true';
    if (!recording) {
      if (module._browser_gif_start()) {
        gifButton.setAttribute('aria-pressed', 'true');
        gifButton.textContent = 'Stop recording';
        statusLine.textContent = 'Recording every frame the program presents.';
      }
      return;
    }
    gifButton.setAttribute('aria-pressed', 'false');
    gifButton.textContent = 'Record GIF';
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

  function keyDown(event) {
    if (event.metaKey || event.isComposing) return;   // the system's and the input method's
    if (event.code === 'PrintScreen') printScreenDown = true;
    const text = module._browser_key_text();
    putText(text, event.code);
    putText(text + KEY_TEXT_BYTES, event.key);
    const taken = module._browser_key(modifiers(event));
    if (taken === 0) return;
    event.preventDefault();
    if (taken === 1) wakeProgram();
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

  function onProgramEvent(what) {
    if (what === 1) {   // ended
      running = false;
      againButton.hidden = false;
      if (gifButton.getAttribute('aria-pressed') === 'true') toggleGif();
    }
  }

  function run() {
    running = true;
    againButton.hidden = true;
    statusLine.textContent = '';
    canvas.focus();
    module.ccall('main', 'number', ['number', 'number'], [1, module._browser_argv()], { async: true });
  }

  startButton.addEventListener('click', () => {
    document.getElementById('intro').hidden = true;
    document.getElementById('stage').hidden = false;
    requestAnimationFrame(animationFrame);
    run();
  });
  againButton.addEventListener('click', () => { if (!running) run(); });
  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else {
      document.getElementById('stage').requestFullscreen().catch(() => {});
    }
    canvas.focus();
  }

  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
  document.getElementById('png').addEventListener('click', () => { savePng(); canvas.focus(); });
  gifButton.addEventListener('click', () => { toggleGif(); canvas.focus(); });
  canvas.addEventListener('keydown', keyDown);
  canvas.addEventListener('keyup', keyUp);

  // For the tests and the benchmark: what the program has done so far.
  window.tumbleton = {
    scale: () => scale,
    running: () => running,
    inGraphics: () => module._browser_in_graphics() === 1,
    framesPresented: () => module._browser_frames_presented(),
    framesDistinct: () => module._browser_frames_distinct(),
    stats: () => Object.assign({}, stats),
  };

  create_tumbleton({ tumbletonEvent: onProgramEvent, tumbletonStats: stats }).then((instance) => {
    module = instance;
    startButton.textContent = 'Start';
    startButton.disabled = false;
  });
})();
