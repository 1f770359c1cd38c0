// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing page in Debian's Chromium as a phone user meets it: opens the link read off
// the desktop's QR code on a phone-sized touch screen, draws with touch, changes colour and
// width, undoes, reloads (joining again without the token) and draws again; then a second
// page without a token tries to wipe the board. Writes the actions the page sent, as a
// recording, for the caller to compare the desktop's picture with tolvane-render's.
// Usage: node web-e2e.js LINK OUTDIR
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { chromium } = require(path.join(__dirname, '..', 'node_modules', 'playwright-core'));

const [link, out] = process.argv.slice(2);
const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';
const timeout = 10000;

function fail(message) {
  console.error('FAIL: ' + message);
  process.exit(1);
}

// A finger's stroke from CDP touch events along Points (fractions of the surface's box):
// touchHeld makes its first half and keeps the finger down, returning what makes the rest
// and lifts it.
async function touchHeld(page, cdp, points) {
  const box = await page.locator('#surface').boundingBox();
  const at = ([x, y]) => ({ x: box.x + x * box.width, y: box.y + y * box.height, id: 1 });
  const half = Math.ceil(points.length / 2);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [at(points[0])] });
  for (const point of points.slice(1, half))
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [at(point)] });
  return async () => {
    for (const point of points.slice(half))
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [at(point)] });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  };
}

async function touchStroke(page, cdp, points) {
  await (await touchHeld(page, cdp, points))();
}

// Tells the caller (web_e2e.sh) by a file in OUTDIR, and waits for its answer file.
async function handshake(tell, answer, seconds) {
  fs.writeFileSync(path.join(out, tell), '');
  for (let wait = 0; wait < seconds * 10 && !fs.existsSync(path.join(out, answer)); ++wait)
    await new Promise((r) => setTimeout(r, 100));
  return fs.existsSync(path.join(out, answer));
}

const circle = (cx, cy, r, n = 40) =>
  Array.from({ length: n + 1 }, (_, i) => [cx + r * Math.cos((2 * Math.PI * i) / n), cy + r * Math.sin((2 * Math.PI * i) / n)]);
const line = (x0, y0, x1, y1, n = 12) =>
  Array.from({ length: n + 1 }, (_, i) => [x0 + ((x1 - x0) * i) / n, y0 + ((y1 - y0) * i) / n]);

// Every numbered request the page sent (a binary action, or an undo of its own last stroke),
// and the status messages it heard back.
const undoRequest = 'undo-stroke';
function watch(page, log) {
  page.on('websocket', (socket) => {
    socket.on('framesent', ({ payload }) => {
      if (typeof payload !== 'string') log.sent.push(Buffer.from(payload));
      else if (JSON.parse(payload).type === undoRequest) log.sent.push(undoRequest);
    });
    socket.on('framereceived', ({ payload }) => {
      if (typeof payload !== 'string') return;
      const message = JSON.parse(payload);
      if (message.type === 'status') log.statuses.push(message);
    });
  });
}

// The page's actions as the desktop keeps them: an undo takes back the page's last stroke,
// which it sent as three actions (colour, width, points).
function kept(sent) {
  const actions = [];
  for (const request of sent) {
    if (request === undoRequest) actions.splice(-3, 3);
    else actions.push(request);
  }
  return Buffer.concat(actions);
}

// Waits until Count actions have been sent and answered.
async function settled(log, count) {
  const deadline = Date.now() + timeout;
  while ((log.sent.length < count || log.statuses.length < count) && Date.now() < deadline)
    await new Promise((r) => setTimeout(r, 20));
  if (log.sent.length !== count || log.statuses.length !== count)
    fail(`${log.sent.length} actions sent, ${log.statuses.length} answered; ${count} expected`);
  const refused = log.statuses.filter((s) => s.status !== 0);
  if (refused.length) fail('the desktop refused: ' + JSON.stringify(refused));
}

(async () => {
  const browser = await chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox'], timeout });
  try {
    const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
    const context = await browser.newContext(phone);
    const page = await context.newPage();
    page.setDefaultTimeout(timeout);
    const log = { sent: [], statuses: [] };
    watch(page, log);
    await page.goto(link);
    await page.waitForSelector('#state.connected');
    if (await page.evaluate(() => location.hash) !== '') fail('the token stayed in the address');
    const undo = page.locator('#undo');
    if (!(await undo.isDisabled())) fail('Undo is enabled with nothing drawn');

    const cdp = await context.newCDPSession(page);
    await touchStroke(page, cdp, circle(0.3, 0.4, 0.15));
    await page.tap('.swatch[data-colour="#e53935"]');
    await page.tap('.width[data-width="10"]');
    await touchStroke(page, cdp, line(0.1, 0.9, 0.9, 0.1));
    await touchStroke(page, cdp, line(0.1, 0.1, 0.9, 0.9)); // taken back below
    await settled(log, 9); // each stroke: its colour, its width, its points
    await page.tap('#undo');
    await settled(log, 10);
    if (log.sent[9] !== undoRequest) fail('Undo sent ' + JSON.stringify(log.sent[9]));
    await page.tap('.swatch[data-colour="#1e88e5"]');
    await page.tap('.width[data-width="2"]');
    await touchStroke(page, cdp, circle(0.7, 0.6, 0.2, 60));
    await settled(log, 13);
    await page.screenshot({ path: path.join(out, 'page.png') });

    // A reload: the token is gone from the address, the kept secret joins.
    await page.reload();
    await page.waitForSelector('#state.connected');
    const cdpAgain = await context.newCDPSession(page);
    await page.tap('.swatch[data-colour="#fdd835"]');
    await touchStroke(page, cdpAgain, line(0.2, 0.5, 0.8, 0.5));
    await settled(log, 16);
    // Live ink: with the finger still down on the left half of a stroke along the bottom, the
    // caller checks the desktop shows that half and nothing of the rest.
    const lift = await touchHeld(page, cdpAgain, line(0.1, 0.85, 0.9, 0.85, 40));
    if (!(await handshake('ink-held', 'ink-seen', 20))) fail('the desktop was not seen showing the ink in progress');
    await lift();
    await settled(log, 19);
    fs.writeFileSync(path.join(out, 'page.rec'), kept(log.sent));
    if (process.env.TOLVANE_SCREENSHOTS) // the caller photographs the panel with the phone joined
      await handshake('joined', 'photographed', 10);

    // A stranger's page: no token, no secret. It is told so, and its socket changes nothing.
    const stranger = await (await browser.newContext(phone)).newPage();
    stranger.setDefaultTimeout(timeout);
    await stranger.goto(new URL('/', link).href);
    await stranger.waitForSelector('#state.refused');
    const words = await stranger.locator('#message').textContent();
    if (!/scan/i.test(words)) fail('the stranger was told: ' + words);
    const closed = await stranger.evaluate(() => new Promise((resolve) => {
      const socket = new WebSocket(`ws://${location.host}/socket`);
      const clear = new Uint8Array(12); clear[0] = 4;
      socket.onopen = () => socket.send(clear);
      socket.onclose = () => resolve(true);
      setTimeout(() => resolve(false), 8000);
    }));
    if (!closed) fail('a socket that never joined was left open');
    console.log(`PASS page: ${log.sent.length} actions sent and applied; reload joined again; a stranger was refused`);
  } finally {
    await browser.close();
  }
})().catch((error) => fail(error.stack || String(error)));
