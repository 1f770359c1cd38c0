// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing page in Debian's Chromium as a phone user meets it: opens the link read off
// the desktop's QR code on a phone-sized touch screen, draws with touch, changes colour and
// width, undoes, reloads (joining again without the token) and draws again; taps a dot, puts
// a second finger down mid-stroke, rests a palm before a pen writes with rising pressure,
// and draws with a finger once the pen is about; then a second page without a token tries
// to wipe the board, and a page of before the seal is told to reload. All of it goes
// through a recording proxy on loopback, as a reader of the network would see it: neither
// the token, nor the secret, nor any action's bytes may be in what it recorded. Writes the
// actions the page sent, as a recording, for the caller to compare the desktop's picture
// with tolvane-render's.
// With --tls, LINK is the page over HTTPS on an open board: it loads, joins and draws.
// Usage: node web-e2e.js [--tls] LINK OUTDIR
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const path = require('node:path');
const { chromium } = require(path.join(__dirname, '..', 'node_modules', 'playwright-core'));

const tls = process.argv[2] === '--tls';
const [link, out] = process.argv.slice(tls ? 3 : 2);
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

// A pen's stroke from CDP mouse events of pointer type pen, each point [x, y, pressure];
// Between(i), when given, runs after the pen's i-th point (a palm's moves meanwhile).
async function penStroke(page, cdp, points, between = async () => {}) {
  const box = await page.locator('#surface').boundingBox();
  const at = ([x, y]) => ({ x: box.x + x * box.width, y: box.y + y * box.height });
  for (const [i, point] of points.entries()) {
    await cdp.send('Input.dispatchMouseEvent', { type: i ? 'mouseMoved' : 'mousePressed', ...at(point), button: 'left',
      buttons: 1, clickCount: 1, pointerType: 'pen', force: point[2] });
    await between(i);
  }
  await cdp.send('Input.dispatchMouseEvent', { type: 'mouseReleased', ...at(points[points.length - 1]), button: 'left',
    buttons: 0, clickCount: 1, pointerType: 'pen', force: 0 });
}

// A freehand message's points, and its widths when a pen's follow it.
function freehand(bytes) {
  if (!Buffer.isBuffer(bytes) || bytes.readUInt32LE(0) !== 1) return null;
  const count = bytes.readUInt32LE(8);
  const points = Array.from({ length: count }, (_, i) => [bytes.readFloatLE(12 + 8 * i), bytes.readFloatLE(16 + 8 * i)]);
  const rest = bytes.subarray(12 + 8 * count);
  if (rest.length === 0) return { points, factors: null };
  if (rest.readUInt32LE(0) !== 0x31575007 || rest.readUInt32LE(4) !== count || rest.length !== 12 + 8 * Math.ceil(count / 2))
    fail('a freehand followed by something other than its widths: ' + rest.toString('hex').slice(0, 48));
  return { points, factors: Array.from({ length: count }, (_, i) => rest.readFloatLE(12 + 4 * i)) };
}

// A stroke in progress as the page sent it: its header, its points and their widths.
function progress(bytes) {
  const count = bytes.readUInt32LE(20);
  const flags = bytes.readUInt32LE(16);
  return { stroke: bytes.readUInt32LE(0), first: bytes.readUInt32LE(4), flags, count,
    points: Array.from({ length: count }, (_, i) => [bytes.readFloatLE(24 + 8 * i), bytes.readFloatLE(28 + 8 * i)]),
    factors: flags & 2 ? Array.from({ length: count }, (_, i) => bytes.readFloatLE(24 + 8 * count + 4 * i)) : null };
}

const near = ([x, y], [tx, ty], within = 1e-3) => Math.hypot(x - tx, y - ty) < within;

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
// and the status messages it heard back, as they are inside the seal: on the wire they are
// noise. The page's seal is watched from its first message on, across reloads.
const undoRequest = 'undo-stroke';
async function watch(context, log) {
  await context.exposeFunction('tolvaneSealed', (direction, kind, base64) => {
    const bytes = Buffer.from(base64, 'base64');
    if (direction === 'received') {
      const message = JSON.parse(bytes.toString());
      if (message.type === 'status') log.statuses.push(message);
    } else if (kind === 2) {
      log.sent.push(bytes);
    } else {
      const message = JSON.parse(bytes.toString());
      if (message.type === undoRequest) log.sent.push(undoRequest);
      else if (message.type === 'progress') log.progress.push(progress(Buffer.from(message.data, 'base64')));
    }
  });
  await context.addInitScript(() => {
    let kept;
    const base64 = (bytes) => {
      let text = '';
      for (let i = 0; i < bytes.length; i += 4096) text += String.fromCharCode(...bytes.subarray(i, i + 4096));
      return btoa(text);
    };
    Object.defineProperty(window, 'PageSeal', {
      configurable: true,
      get: () => kept,
      set: (value) => {
        kept = value;
        const { prototype } = value.Seal;
        const seal = prototype.seal;
        const open = prototype.open;
        prototype.seal = function (kind, payload) {
          const bytes = ArrayBuffer.isView(payload) ? new Uint8Array(payload.buffer, payload.byteOffset, payload.byteLength) : new Uint8Array(payload);
          window.tolvaneSealed('sent', kind, base64(bytes));
          return seal.call(this, kind, payload);
        };
        prototype.open = function (message) {
          const opened = open.call(this, message);
          if (opened && opened.text !== undefined) window.tolvaneSealed('received', 1, base64(new TextEncoder().encode(opened.text)));
          return opened;
        };
      },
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

// An HTTP proxy that records every byte of every connection, each way, whole: page files
// as forwarded requests, the page's socket as a tunnel.
async function recordingProxy() {
  const streams = [];
  const record = (socket) => {
    const chunks = [];
    streams.push(chunks);
    socket.on('data', (chunk) => chunks.push(chunk));
  };
  const server = http.createServer((request, response) => {
    const target = new URL(request.url);
    const headers = { ...request.headers };
    delete headers['proxy-connection'];
    const upstream = http.request({ host: target.hostname, port: target.port, path: target.pathname + target.search,
      method: request.method, headers }, (answer) => {
      record(answer);
      response.writeHead(answer.statusCode, answer.headers);
      answer.pipe(response);
    });
    upstream.on('error', () => response.destroy());
    record(request);
    request.pipe(upstream);
  });
  server.on('connect', (request, client, head) => {
    const [host, port] = request.url.split(':');
    const upstream = net.connect(Number(port), host, () => {
      client.write('HTTP/1.1 200 Connection Established\r\n\r\n');
      record(client);
      record(upstream);
      streams.at(-2).push(head);
      upstream.write(head);
      client.pipe(upstream);
      upstream.pipe(client);
    });
    upstream.on('error', () => client.destroy());
    client.on('error', () => upstream.destroy());
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { port: server.address().port, recorded: () => streams.map((chunks) => unframed(Buffer.concat(chunks))), close: () => server.close() };
}

// A WebSocket's stream as a reader would read it: its head, then each frame's payload, the
// browser's unmasked (the mask is in the frame, so it hides nothing). Other streams as they are.
const isSocket = (stream) => /^(GET \/socket|HTTP\/1\.1 101)/.test(stream.subarray(0, 16).toString());
function unframed(stream) {
  const end = stream.indexOf('\r\n\r\n');
  if (end < 0 || !isSocket(stream)) return stream;
  const parts = [stream.subarray(0, end + 4)];
  for (let at = end + 4; at + 2 <= stream.length;) {
    let length = stream[at + 1] & 0x7f;
    let header = 2;
    if (length === 126) { length = stream.readUInt16BE(at + 2); header = 4; }
    else if (length === 127) { length = Number(stream.readBigUInt64BE(at + 2)); header = 10; }
    const masked = (stream[at + 1] & 0x80) !== 0;
    const key = masked ? stream.subarray(at + header, at + header + 4) : null;
    const start = at + header + (masked ? 4 : 0);
    const payload = Buffer.from(stream.subarray(start, start + length));
    if (key) for (let i = 0; i < payload.length; ++i) payload[i] ^= key[i % 4];
    parts.push(payload);
    at = start + length;
  }
  return Buffer.concat(parts);
}

async function until(condition, failure) {
  const deadline = Date.now() + timeout;
  while (!condition() && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
  if (!condition()) fail(failure);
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

const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

// The link opened on a phone-sized touch screen, watched from the first message on, joined.
async function openPhone(browser, options = {}) {
  const context = await browser.newContext({ ...phone, ...options });
  const log = { sent: [], statuses: [], progress: [] };
  await watch(context, log);
  const page = await context.newPage();
  page.setDefaultTimeout(timeout);
  await page.goto(link);
  await page.waitForSelector('#state.connected');
  return { context, page, log };
}

// Over HTTPS with the caller's certificate (which this browser was not told to trust): the
// page loads, its socket is a wss one, and a stroke is applied.
async function overTls(browser) {
  const { context, page, log } = await openPhone(browser, { ignoreHTTPSErrors: true });
  const socket = await page.evaluate(() => link.socket.url);
  if (!socket.startsWith('wss://')) fail('over HTTPS the page\'s socket is ' + socket);
  await touchStroke(page, await context.newCDPSession(page), circle(0.5, 0.5, 0.2));
  await settled(log, 3);
  await page.screenshot({ path: path.join(out, 'page-tls.png') });
  console.log(`PASS page over HTTPS: loaded from ${new URL(link).origin}, joined over ${new URL(socket).protocol}, a stroke applied`);
}

(async () => {
  if (tls) {
    const browser = await chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox'], timeout });
    try { await overTls(browser); } finally { await browser.close(); }
    return;
  }
  const proxy = await recordingProxy();
  // Loopback goes through the proxy too (Chromium leaves it out unless told).
  const browser = await chromium.launch({ executablePath: chromiumPath, timeout,
    args: ['--no-sandbox', `--proxy-server=http://127.0.0.1:${proxy.port}`, '--proxy-bypass-list=<-loopback>'] });
  try {
    const { context, page, log } = await openPhone(browser);
    if (await page.evaluate(() => location.hash) !== '') fail('the token stayed in the address');
    // The board is wider than it is tall and the phone upright: the page asks to turn it, in
    // the space under the board, and the board is not covered.
    const surfaceBox = await page.locator('#surface').boundingBox();
    const turnBox = await page.locator('#turn').boundingBox();
    if (!(await page.locator('#turn').isVisible()) || turnBox.y < surfaceBox.y + surfaceBox.height - 1)
      fail('an upright phone was not asked, under the board, to turn: ' + JSON.stringify({ surfaceBox, turnBox }));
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

    // A tap: a dot, its sample and the same a quarter of a desktop pixel to the right. Its
    // point goes out as live ink at the touch, not at the page's next frame: with the page's
    // frames held back, it still goes.
    const held = await page.evaluateHandle(() => {
      const frames = window.requestAnimationFrame;
      const asked = [];
      window.requestAnimationFrame = (callback) => asked.push(callback);
      return () => {
        window.requestAnimationFrame = frames;
        for (const callback of asked) frames(callback);
      };
    });
    const beforeTap = log.progress.length;
    const lifted = await touchHeld(page, cdpAgain, [[0.95, 0.3]]);
    await until(() => log.progress.slice(beforeTap).some((m) => m.first === 0 && m.count === 1),
      'the first point of a stroke waited for a frame');
    await held.evaluate((release) => release());
    await lifted();
    await settled(log, 22);
    const surface = await page.evaluate(() => link.surface);
    const dot = freehand(log.sent[21]);
    if (!dot || dot.points.length !== 2 || dot.factors || !near(dot.points[0], [0.95, 0.3], 0.01) ||
        Math.abs(dot.points[1][0] - dot.points[0][0] - 0.25 / surface.width) > 1e-6 || dot.points[1][1] !== dot.points[0][1])
      fail('a tap sent ' + JSON.stringify(dot));

    // A second finger lands mid-stroke and moves: the first finger's stroke goes on alone.
    const box = await page.locator('#surface').boundingBox();
    const touch = (id, [x, y]) => ({ id, x: box.x + x * box.width, y: box.y + y * box.height });
    const first = line(0.1, 0.05, 0.5, 0.05, 8);
    await cdpAgain.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [touch(1, first[0])] });
    for (const [i, point] of first.slice(1).entries()) {
      const second = touch(2, [0.6 + 0.04 * i, 0.7]);
      await cdpAgain.send('Input.dispatchTouchEvent', { type: i ? 'touchMove' : 'touchStart', touchPoints: [touch(1, point), second] });
    }
    await cdpAgain.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await settled(log, 25);
    const firstFinger = freehand(log.sent[24]);
    if (!firstFinger || !firstFinger.points.every(([x, y]) => Math.abs(y - 0.05) < 0.002 && x > 0.099 && x < 0.501) ||
        !near(firstFinger.points[0], first[0], 0.003) || !near(firstFinger.points.at(-1), first.at(-1), 0.003))
      fail('with a second finger down, the first finger\'s stroke was ' + JSON.stringify(firstFinger && firstFinger.points));

    // A palm rests and moves first, then the pen writes for the first time, with rising
    // pressure, while the palm goes on moving: the palm's ink is withdrawn, and the pen's
    // stroke arrives whole, thin at its start and thick at its end.
    if (await page.locator('#penOnly[aria-pressed="true"]').count()) fail('Pen only is on before any pen was seen');
    await page.tap('.width[data-width="20"]'); // wide enough for the caller to measure its ends
    const palm = line(0.4, 0.2, 0.45, 0.3, 10).map((point) => touch(3, point));
    const beforePalm = log.progress.length;
    await cdpAgain.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [palm[0]] });
    for (const point of palm.slice(1, 4)) await cdpAgain.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [point] });
    await until(() => log.progress.length > beforePalm, 'the palm\'s ink never went out');
    const palmInk = log.progress.at(-1);
    const rising = line(0.1, 0.95, 0.9, 0.95, 24).map(([x, y], i) => [x, y, 0.05 + (0.95 * i) / 24]);
    const beforePen = log.progress.length;
    await penStroke(page, cdpAgain, rising, async (i) => {
      if (i + 4 < palm.length) await cdpAgain.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [palm[i + 4]] });
    });
    await cdpAgain.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await settled(log, 28);
    const penInk = log.progress.slice(beforePen);
    if (!palmInk || !penInk.some((m) => m.stroke === palmInk.stroke && m.flags === 1 && m.count === 0))
      fail('the palm\'s ink was not withdrawn: ' + JSON.stringify(penInk.slice(0, 3)));
    if (!penInk.some((m) => m.stroke !== palmInk.stroke && m.flags === 2 && m.count > 0))
      fail('the pen\'s ink went without its widths: ' + JSON.stringify(penInk.slice(0, 3)));
    const pen = freehand(log.sent[27]);
    if (!pen || !pen.factors) fail('the pen\'s stroke went without its widths');
    if (!pen.points.every(([, y]) => Math.abs(y - 0.95) < 0.002) || !near(pen.points[0], rising[0], 0.003) ||
        !near(pen.points.at(-1), rising.at(-1), 0.003))
      fail('the pen\'s stroke did not arrive whole: ' + JSON.stringify(pen.points));
    // Its live ink, in order and never sent again, is the start of the stroke that was kept.
    const penStrokeInk = penInk.filter((m) => m.stroke !== palmInk.stroke);
    const inkPoints = penStrokeInk.flatMap((m) => m.points);
    if (penStrokeInk.some((m, i) => m.first !== (i ? penStrokeInk[i - 1].first + penStrokeInk[i - 1].count : 0)) ||
        JSON.stringify(inkPoints) !== JSON.stringify(pen.points.slice(0, inkPoints.length)) ||
        JSON.stringify(penStrokeInk.flatMap((m) => m.factors)) !== JSON.stringify(pen.factors.slice(0, inkPoints.length)))
      fail('the pen\'s live ink is not the start of its stroke: ' + JSON.stringify(penStrokeInk.map((m) => [m.first, m.count])));
    const factor = (pressure) => 0.15 + 0.85 * pressure;
    if (!pen.factors.every((f, i) => i === 0 || f >= pen.factors[i - 1] - 1e-6) ||
        Math.abs(pen.factors[0] - factor(rising[0][2])) > 0.01 || Math.abs(pen.factors.at(-1) - factor(rising.at(-1)[2])) > 0.01)
      fail('the pen\'s widths do not rise with its pressure: ' + JSON.stringify(pen.factors));
    await page.waitForSelector('#penOnly[aria-pressed="true"]');
    // The page draws it so too: the ink's height across its row at a fifth and four fifths.
    const [thinHere, thickHere] = await page.evaluate(() => [0.2, 0.8].map((x) => {
      const canvas = document.getElementById('surface');
      const top = Math.round(canvas.height * 0.95) - 30;
      const column = canvas.getContext('2d').getImageData(Math.round(canvas.width * x), top, 1, 60).data;
      let inked = 0;
      for (let i = 0; i < column.length; i += 4) if (column[i] > 64) ++inked; // green has no red
      return inked;
    }));
    if (!(thinHere > 0 && thickHere >= 2 * thinHere)) fail(`the page drew the pen's stroke ${thinHere} then ${thickHere} pixels high`);

    // Once the pen is about, a finger draws nothing; the pen still does, and with Pen only
    // switched off by hand, a finger draws again.
    await touchStroke(page, cdpAgain, line(0.6, 0.05, 0.9, 0.05, 6));
    await penStroke(page, cdpAgain, line(0.6, 0.02, 0.9, 0.02, 6).map(([x, y]) => [x, y, 0.5]));
    await settled(log, 31);
    if (!freehand(log.sent[30]) || !freehand(log.sent[30]).factors) fail('with Pen only on, a finger drew');
    await page.tap('#penOnly');
    await page.waitForSelector('#penOnly[aria-pressed="false"]');
    await touchStroke(page, cdpAgain, line(0.92, 0.6, 0.98, 0.9, 4));
    await settled(log, 34);
    if (!freehand(log.sent[33]) || freehand(log.sent[33]).factors) fail('with Pen only off, a finger did not draw');
    fs.writeFileSync(path.join(out, 'page.rec'), kept(log.sent));
    await page.setViewportSize({ width: 844, height: 390 });
    await page.waitForSelector('#turn', { state: 'hidden' });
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
    // A page of before the seal, kept by a browser, joins the way it did: with its token in clear.
    const outdated = await stranger.evaluate(() => new Promise((resolve) => {
      const socket = new WebSocket(`ws://${location.host}/socket`);
      socket.onmessage = (event) => {
        const message = JSON.parse(event.data);
        if (message.type === 'hello') socket.send(JSON.stringify({ type: 'join', device: '42'.repeat(16), token: 'AAAAAAAAAAAAAAAAAAAAAA' }));
        else resolve(message);
      };
      setTimeout(() => resolve(null), 8000);
    }));
    if (!outdated || outdated.reason !== 'version' || !/reload/.test(outdated.text))
      fail('an older page\'s join was answered ' + JSON.stringify(outdated));

    // What a reader of the network had: the page, its join, its socket, and in them nothing
    // of the token, the secret or what was drawn.
    const secret = await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('tolvane-secret-')).map((k) => localStorage.getItem(k))[0]);
    if (!/^[0-9a-f]{64}$/.test(secret || '')) fail('the page kept no secret: ' + secret);
    const recorded = proxy.recorded();
    const seen = (needle, onSocket = false) => recorded.some((stream) => (!onSocket || isSocket(stream)) && stream.includes(needle));
    if (!seen('"type":"join"', true) || !seen('"type":"hello"', true) || !seen('<canvas id="surface"'))
      fail('the proxy did not record the page, its socket and its join');
    // What goes in clear is read: the older page's token.
    if (!seen('"token":"AAAAAAAAAAAAAAAAAAAAAA"', true)) fail('the recording does not show what went in clear');
    const token = decodeURIComponent(new URL(link).hash.slice(1));
    const leaks = [['the token', token], ['the secret', secret], ['the secret\'s bytes', Buffer.from(secret, 'hex')],
      ...log.sent.filter(Buffer.isBuffer).map((bytes, i) => [`action ${i}'s bytes`, bytes]),
      // The page's scripts say these too: on the socket they would be messages in clear.
      ['a status in clear', '"type":"status"', true], ['live ink in clear', '"type":"progress"', true],
      ['the desktop\'s welcome in clear', '"type":"welcome"', true]].filter(([, needle, onSocket]) => seen(needle, onSocket));
    if (leaks.length) fail('a reader of the network sees ' + leaks.map(([what]) => what).join(', '));
    const bytes = recorded.reduce((sum, stream) => sum + stream.length, 0);
    console.log(`PASS page: ${log.sent.length} actions sent and applied; reload joined again; a tap sent a dot; a second finger, a palm before the pen and a finger once the pen was about spoiled nothing; the pen's widths rose with its pressure (drawn here ${thinHere} then ${thickHere} pixels high); upright, the page asked to be turned, on its side not; a stranger was refused; an older page was told to reload; ${bytes} bytes recorded between browser and desktop hold neither token, nor secret, nor any of the ${log.sent.length} actions`);
  } finally {
    proxy.close();
    await browser.close();
  }
})().catch((error) => fail(error.stack || String(error)));
