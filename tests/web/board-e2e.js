// SPDX-License-Identifier: GPL-3.0-or-later
// The board on every page, in Debian's Chromium on phone-sized touch screens: page A draws
// and page B and a watching page show it; B reloads and still shows it; A reloads and its
// Undo is there for its stroke, which then goes from every page; the watching page has no
// tools and its touches change nothing; then the caller sends a recording with tolvane-send
// and the watching page shows it.
// Usage: node board-e2e.js DRAWLINK WATCHLINK OUTDIR
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { chromium } = require(path.join(__dirname, '..', 'node_modules', 'playwright-core'));

const [drawLink, watchLink, out] = process.argv.slice(2);
const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';
const timeout = 10000;

function fail(message) {
  console.error('FAIL: ' + message);
  process.exit(1);
}

async function touchStroke(page, points) {
  const cdp = await page.context().newCDPSession(page);
  const box = await page.locator('#surface').boundingBox();
  const at = ([x, y]) => ({ x: box.x + x * box.width, y: box.y + y * box.height, id: 1 });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [at(points[0])] });
  for (const point of points.slice(1)) await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [at(point)] });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

const line = (x0, y0, x1, y1, n = 16) =>
  Array.from({ length: n + 1 }, (_, i) => [x0 + ((x1 - x0) * i) / n, y0 + ((y1 - y0) * i) / n]);

// How many of the pixels along a row of the page's surface (a fraction of its height) are
// not the board's green.
const inked = (page, y) => page.evaluate((y) => {
  const canvas = document.getElementById('surface');
  const row = canvas.getContext('2d').getImageData(0, Math.round(canvas.height * y), canvas.width, 1).data;
  let count = 0;
  for (let i = 0; i < row.length; i += 4) if (Math.abs(row[i] - 0) + Math.abs(row[i + 1] - 128) + row[i + 2] > 60) ++count;
  return count;
}, y);

async function until(what, condition) {
  const deadline = Date.now() + timeout;
  while (!(await condition())) {
    if (Date.now() > deadline) fail(what);
    await new Promise((r) => setTimeout(r, 50));
  }
}

async function handshake(tell, answer, seconds) {
  fs.writeFileSync(path.join(out, tell), '');
  for (let wait = 0; wait < seconds * 10 && !fs.existsSync(path.join(out, answer)); ++wait)
    await new Promise((r) => setTimeout(r, 100));
  return fs.existsSync(path.join(out, answer));
}

(async () => {
  const browser = await chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox'], timeout });
  try {
    const phone = { viewport: { width: 844, height: 390 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
    const open = async (link, state) => {
      const page = await (await browser.newContext(phone)).newPage();
      page.setDefaultTimeout(timeout);
      await page.goto(link);
      await page.waitForSelector('#state.connected');
      if (state) await until(`the page says "${await page.locator('#state').textContent()}"`,
        async () => (await page.locator('#state').textContent()) === state);
      return page;
    };
    const a = await open(drawLink, 'Connected');
    const b = await open(drawLink, 'Connected');
    const watcher = await open(watchLink, 'Watching');
    if (await watcher.locator('#tools').isVisible()) fail('the watching page shows the tools');

    await touchStroke(a, line(0.1, 0.5, 0.9, 0.5));
    for (const [name, page] of [['B', b], ['the watching page', watcher]])
      await until(`${name} does not show A's stroke`, async () => (await inked(page, 0.5)) > 100);
    await b.screenshot({ path: path.join(out, 'page-b.png') });

    await b.reload();
    await b.waitForSelector('#state.connected');
    await until('B, reloaded, does not show the board', async () => (await inked(b, 0.5)) > 100);
    if (!(await b.locator('#undo').isDisabled())) fail('B\'s Undo is on with nothing of B\'s on the board');
    await a.reload();
    await a.waitForSelector('#state.connected');
    await until('A, reloaded, does not show its stroke', async () => (await inked(a, 0.5)) > 100);
    await a.waitForSelector('#undo:not([disabled])');
    await a.tap('#undo');
    for (const [name, page] of [['A', a], ['B', b], ['the watching page', watcher]])
      await until(`A's undone stroke still shows on ${name}`, async () => (await inked(page, 0.5)) === 0);

    // The watching page's touches draw nothing anywhere.
    await touchStroke(watcher, line(0.1, 0.3, 0.9, 0.3));
    await new Promise((r) => setTimeout(r, 300));
    if ((await inked(watcher, 0.3)) || (await inked(b, 0.3))) fail('a watching page\'s touches drew');

    if (!(await handshake('board-ready', 'sent', 30))) fail('the caller did not send its recording');
    await until('the watching page does not show the recording tolvane-send sent',
      async () => (await inked(watcher, 0.25)) + (await inked(watcher, 0.5)) + (await inked(watcher, 0.75)) > 50);
    await new Promise((r) => setTimeout(r, 300));
    await watcher.screenshot({ path: path.join(out, 'watcher.png') });
    // The desktop's surface, which the caller renders the recording at, and the page's.
    const sizes = await watcher.evaluate(() => { const c = document.getElementById('surface'); return [link.surface.width, link.surface.height, c.width, c.height]; });
    fs.writeFileSync(path.join(out, 'desktop-size'), sizes.slice(0, 2).join('x'));
    fs.writeFileSync(path.join(out, 'watcher-size'), sizes.slice(2).join('x'));
    await watcher.evaluate(() => new Promise((resolve) => {
      document.getElementById('surface').toBlob((blob) => blob.arrayBuffer().then((data) => { window.surfacePng = Array.from(new Uint8Array(data)); resolve(); }));
    }));
    fs.writeFileSync(path.join(out, 'watcher-surface.png'), Buffer.from(await watcher.evaluate(() => window.surfacePng)));
    console.log('PASS pages: B and a watching page showed A\'s stroke; reloaded, B showed the board and A its Undo; the undo reached every page; the watching page had no tools, drew nothing, and showed what tolvane-send sent');
  } finally {
    await browser.close();
  }
})().catch((error) => fail(error.stack || String(error)));
