// SPDX-License-Identifier: GPL-3.0-or-later
// bench_web's browser half: measures a binary WebSocket echo round trip from Chromium, then
// opens the drawing page on a phone-sized touch screen and draws STROKES short strokes,
// each after the desktop said it painted the one before. Prints "echo MS" and
// "touched I NS" (process.hrtime, the monotonic clock) lines.
// Usage: node web_bench.js PAGE_URL ECHO_URL STROKES
'use strict';

const path = require('node:path');
const readline = require('node:readline');
const { chromium } = require(path.join(__dirname, '..', 'tests', 'node_modules', 'playwright-core'));

const [pageUrl, echoUrl, strokesText] = process.argv.slice(2);
const strokes = Number(strokesText);
const painted = new Map();
readline.createInterface({ input: process.stdin }).on('line', (line) => {
  const [word, index] = line.split(' ');
  if (word === 'painted' && painted.has(Number(index))) painted.get(Number(index))();
});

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

    const page = await context.newPage();
    await page.goto(pageUrl);
    await page.waitForSelector('#state.connected');
    // When the page's pointerup happened and when its handler ran, on the epoch-based clock
    // the desktop reads too (Chromium hands input to the page at its next frame).
    await page.evaluate(() => document.getElementById('surface').addEventListener('pointerup', (event) => {
      window.benchTouchEnd = [event.timeStamp, performance.now()].map((t) => performance.timeOrigin + t);
    }));
    const cdp = await context.newCDPSession(page);
    const box = await page.locator('#surface').boundingBox();
    for (let i = 1; i <= strokes; ++i) {
      const y = box.y + box.height * (0.2 + (0.6 * i) / strokes);
      const at = (t) => ({ x: box.x + box.width * (0.2 + 0.6 * t), y, id: 1 });
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [at(0)] });
      for (let p = 1; p <= 20; ++p) await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [at(p / 20)] });
      const done = new Promise((resolve) => painted.set(i, resolve));
      const touched = process.hrtime.bigint();
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
      console.log(`touched ${i} ${touched}`);
      await Promise.race([done, new Promise((_, fail) => setTimeout(() => fail(new Error(`stroke ${i} not painted`)), 5000))]);
      console.log(`event ${i} ${(await page.evaluate(() => window.benchTouchEnd)).join(' ')}`);
    }
  } finally {
    await browser.close();
  }
  process.exit(0);
})().catch((error) => { console.error(error.stack || String(error)); process.exit(1); });
