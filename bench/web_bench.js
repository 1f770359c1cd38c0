// SPDX-License-Identifier: GPL-3.0-or-later
// bench_web's browser half: measures a binary WebSocket echo round trip from Chromium, then
// opens the drawing page on a phone-sized touch screen, measures the same echo sealed and
// opened on both ends as the page's messages are, and draws STROKES short strokes, each
// lifted once the desktop said it painted the stroke's live ink and begun once it painted the
// one before; last it reloads the page a few times. Prints "echo MS", "sealed-echo MS",
// "pressed I NS" and "touched I NS" (process.hrtime, the monotonic clock: the touch's start
// and end sent to Chromium), "down I" and "event I" lines (when the page's pointerdown and
// pointerup happened and their handlers ran, and when the stroke's first live ink went), and
// "join MS" (a reload until the page says Connected).
// Usage: node web_bench.js PAGE_URL ECHO_URL SEALED_ECHO_URL STROKES
'use strict';

const path = require('node:path');
const readline = require('node:readline');
const { chromium } = require(path.join(__dirname, '..', 'tests', 'node_modules', 'playwright-core'));

const [pageUrl, echoUrl, sealedEchoUrl, strokesText] = process.argv.slice(2);
const strokes = Number(strokesText);
const painted = new Map();
const inked = new Map();
readline.createInterface({ input: process.stdin }).on('line', (line) => {
  const [word, index] = line.split(' ');
  const waiting = { painted, inked }[word];
  if (waiting && waiting.has(Number(index))) waiting.get(Number(index))();
});
const within = (promise, what) =>
  Promise.race([promise, new Promise((_, fail) => setTimeout(() => fail(new Error(what)), 5000))]);

(async () => {
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args: ['--no-sandbox'] });
  try {
    const context = await browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
    const blank = await context.newPage();
    const echoes = await blank.evaluate((url) => new Promise((resolve) => {
      const socket = new WebSocket(url);
      socket.binaryType = 'arraybuffer';
      const times = [];
      let start = 0;
      const ping = () => { start = performance.now(); socket.send(new Uint8Array(188)); }; // a 22-point stroke's size
      socket.onopen = ping;
      socket.onmessage = () => {
        times.push(performance.now() - start);
        if (times.length < 40) ping(); else { socket.close(); resolve(times.slice(5)); }
      };
    }), echoUrl);
    for (const time of echoes) console.log(`echo ${time}`);
    // The same echo through the page's own seal, both ways, against the desktop's seal. The
    // page itself may open no socket elsewhere: its scripts are loaded here.
    for (const script of ['noble.js', 'page-seal.js']) await blank.addScriptTag({ path: path.join(__dirname, '..', 'web', script) });
    const sealedEchoes = await blank.evaluate((url) => new Promise((resolve) => {
      const socket = new WebSocket(url);
      socket.binaryType = 'arraybuffer';
      const key = (byte) => new Uint8Array(32).fill(byte);
      const seal = new PageSeal.Seal(key(0x62), key(0x65));
      const times = [];
      let start = 0;
      const ping = () => { start = performance.now(); socket.send(seal.seal(PageSeal.Kind.Bytes, new Uint8Array(188))); };
      socket.onopen = ping;
      socket.onmessage = (event) => {
        if (!seal.open(event.data)) { resolve([]); return; }
        times.push(performance.now() - start);
        if (times.length < 40) ping(); else { socket.close(); resolve(times.slice(5)); }
      };
    }), sealedEchoUrl);
    for (const time of sealedEchoes) console.log(`sealed-echo ${time}`);

    const page = await context.newPage();
    await page.goto(pageUrl);
    await page.waitForSelector('#state.connected');
    // When the page sealed each stroke's first live ink, on the same clock.
    await page.evaluate(() => {
      const sealText = PageSeal.Seal.prototype.sealText;
      PageSeal.Seal.prototype.sealText = function (text) {
        if (text.startsWith('{"type":"progress"') && !window.benchInkSent) window.benchInkSent = performance.timeOrigin + performance.now();
        return sealText.call(this, text);
      };
    });
    // When the page's pointerup happened and when its handler ran, on the epoch-based clock
    // the desktop reads too (Chromium hands input to the page at its next frame).
    await page.evaluate(() => {
      const surface = document.getElementById('surface');
      const note = (event) => [event.timeStamp, performance.now()].map((t) => performance.timeOrigin + t);
      // Before the page's own handler, which sends the first ink.
      surface.addEventListener('pointerdown', (event) => {
        window.benchTouchStart = note(event);
        window.benchInkSent = 0;
      }, { capture: true });
      surface.addEventListener('pointerup', (event) => { window.benchTouchEnd = note(event); });
    });
    const cdp = await context.newCDPSession(page);
    const box = await page.locator('#surface').boundingBox();
    for (let i = 1; i <= strokes; ++i) {
      // A writer's pause between strokes. Chromium holds a touch that starts within some 50 ms
      // of the last frames back by about a frame, which a hand lifting and landing again
      // never meets.
      await new Promise((resolve) => setTimeout(resolve, 250));
      const y = box.y + box.height * (0.2 + (0.6 * i) / strokes);
      const at = (t) => ({ x: box.x + box.width * (0.2 + 0.6 * t), y, id: 1 });
      const ink = new Promise((resolve) => inked.set(i, resolve));
      const pressed = process.hrtime.bigint();
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [at(0)] });
      console.log(`pressed ${i} ${pressed}`);
      for (let p = 1; p <= 20; ++p) await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [at(p / 20)] });
      await within(ink, `stroke ${i}'s ink not painted`);
      console.log(`down ${i} ${(await page.evaluate(() => window.benchTouchStart.concat([window.benchInkSent]))).join(' ')}`);
      const done = new Promise((resolve) => painted.set(i, resolve));
      const touched = process.hrtime.bigint();
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
      console.log(`touched ${i} ${touched}`);
      await within(done, `stroke ${i} not painted`);
      console.log(`event ${i} ${(await page.evaluate(() => window.benchTouchEnd)).join(' ')}`);
    }
    for (let i = 0; i < 10; ++i) {
      const start = process.hrtime.bigint();
      await page.reload();
      await page.waitForSelector('#state.connected');
      console.log(`join ${Number(process.hrtime.bigint() - start) / 1e6}`);
    }
  } finally {
    await browser.close();
  }
  process.exit(0);
})().catch((error) => { console.error(error.stack || String(error)); process.exit(1); });
