// SPDX-License-Identifier: GPL-3.0-or-later
// bench_board_join's browser half. First a binary WebSocket echo round trip from Chromium
// (the baseline). Then joins: for boards of 10k, 100k and 1M points (loaded by the program
// on "board N"), a fresh phone-sized page opens the drawing page; the time from its
// navigation to the board on its pixels (the page's "tolvane-board-shown" mark) and the
// bytes it received on its socket. Then a drawer page and 0, 1 and 16 watching pages (their
// token from "watch"): for each of STROKES touch strokes, from the touch's end sent to
// Chromium (this process's clock, epoch-based as the pages' are), and from the drawer's
// pointerup (the page's clock), to the desktop's pixels (the program's first paint after it
// kept the stroke, on "painted"), to the drawer's answer from the desktop (its status: the
// desktop has applied the stroke and told the page of it) and to each watching page's pixels
// (its "tolvane-kept-shown" mark).
// The watchers stand for devices of their own: they run in a browser of their own, on CPUs
// the drawer's browser does not use, where the machine has six or more (BENCH_DRAWER_CPUS
// and BENCH_WATCHER_CPUS, in taskset's form, say which; empty: any), and this script with
// the watchers (BENCH_DRIVER_CPUS). Run the program on the CPUs left, e.g. taskset -c 0-1,
// for the desktop's own.
// Usage: node board_join_bench.js PAGE_URL ECHO_URL STROKES
'use strict';

const path = require('node:path');
const readline = require('node:readline');
const os = require('node:os');
const { performance } = require('node:perf_hooks');
const { chromium } = require(path.join(__dirname, '..', 'tests', 'node_modules', 'playwright-core'));

const [pageUrl, echoUrl, strokesText] = process.argv.slice(2);
const strokes = Number(strokesText);
const answers = [];
let answered = null;
readline.createInterface({ input: process.stdin }).on('line', (line) => {
  answers.push(line);
  if (answered) answered();
});
async function ask(request) {
  answers.length = 0;
  process.stdout.write(request + '\n');
  while (!answers.length) await new Promise((resolve) => { answered = resolve; });
  return answers.shift().split(' ');
}
const now = () => performance.timeOrigin + performance.now();
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const p95 = (values) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.round(values.length * 0.95))];
const row = (what, values, unit = 'ms') =>
  console.log(`${what.padEnd(58)} ${median(values).toFixed(2).padStart(9)} ${unit} ${p95(values).toFixed(2).padStart(9)} ${unit}`);
const phone = { viewport: { width: 844, height: 390 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
const mark = (page, name) => page.evaluate((name) => {
  const entry = performance.getEntriesByName(name).pop();
  return entry ? performance.timeOrigin + entry.startTime : null;
}, name);
const cpus = os.cpus().length;
const drawerCpus = process.env.BENCH_DRAWER_CPUS ?? (cpus >= 6 ? '2-3' : '');
const watcherCpus = process.env.BENCH_WATCHER_CPUS ?? (cpus >= 6 ? `4-${cpus - 1}` : '');
// This script's own polling of 16 pages is no part of the desktop's work: off its CPUs too.
const driverCpus = process.env.BENCH_DRIVER_CPUS ?? watcherCpus;
if (driverCpus) require('node:child_process').execFileSync('taskset', ['-a', '-p', '-c', driverCpus, String(process.pid)], { stdio: 'ignore' });
const launch = (cpuList) => chromium.launch({
  executablePath: path.join(__dirname, 'pinned-chromium.sh'),
  args: ['--no-sandbox'],
  env: { ...process.env, CHROMIUM: process.env.CHROMIUM || '/usr/bin/chromium', TOLVANE_BENCH_CPUS: cpuList },
});
async function until(condition, what, ms = 20000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(what);
    await new Promise((r) => setTimeout(r, 5));
  }
}

// In a page before its scripts: the sealed bytes of the board its socket receives, and when
// each status message came (both inside the page's seal, read where it opens them).
function countBytes() {
  window.benchBytes = 0;
  window.benchUp = 0; // the page's last pointerup, before its own handlers run
  window.addEventListener('pointerup', () => { window.benchUp = performance.timeOrigin + performance.now(); }, true);
  window.benchStatus = [];
  let kept;
  Object.defineProperty(window, 'PageSeal', {
    configurable: true,
    get: () => kept,
    set: (value) => {
      kept = value;
      const open = value.Seal.prototype.open;
      value.Seal.prototype.open = function (message) {
        const opened = open.call(this, message);
        if (opened && opened.bytes) window.benchBytes += message.byteLength;
        else if (opened && opened.text.includes('"type":"status"')) window.benchStatus.push(performance.timeOrigin + performance.now());
        return opened;
      };
    },
  });
}

(async () => {
  const browser = await launch(drawerCpus);
  const watchBrowser = await launch(watcherCpus);
  console.log(`drawer's browser on CPUs ${drawerCpus || 'any'}, the watchers' on ${watcherCpus || 'any'}, this script on ${driverCpus || 'any'}`);
  try {
    const blank = await (await browser.newContext(phone)).newPage();
    const echoes = await blank.evaluate((url) => new Promise((resolve) => {
      const socket = new WebSocket(url);
      socket.binaryType = 'arraybuffer';
      const times = [];
      let start = 0;
      const ping = () => { start = performance.now(); socket.send(new Uint8Array(188)); };
      socket.onopen = ping;
      socket.onmessage = () => {
        times.push(performance.now() - start);
        if (times.length < 40) ping(); else { socket.close(); resolve(times.slice(5)); }
      };
    }), echoUrl);
    console.log(`${''.padEnd(58)} ${'median'.padStart(12)} ${'p95'.padStart(12)}`);
    row('WebSocket echo round trip (baseline)', echoes);

    for (const points of [10000, 100000, 1000000]) {
      await ask(`board ${points}`);
      const times = [];
      const sizes = [];
      for (let run = 0; run < 3; ++run) {
        const context = await browser.newContext(phone);
        const page = await context.newPage();
        await page.addInitScript(countBytes); // counted in the page: the devtools' own frame events would slow it
        const start = now();
        await page.goto(pageUrl);
        const shown = await until(() => mark(page, 'tolvane-board-shown'), `no board shown for ${points} points`);
        times.push(shown - start);
        sizes.push((await page.evaluate(() => window.benchBytes)) / 1e6);
        await context.close();
      }
      row(`join, ${points} points: navigation -> board on the page`, times);
      row(`join, ${points} points: bytes received`, sizes, 'MB');
    }
    await ask('board 0');

    const context = await browser.newContext(phone);
    const drawer = await context.newPage();
    await drawer.addInitScript(countBytes);
    await drawer.goto(pageUrl);
    await drawer.waitForSelector('#state.connected');
    const cdp = await context.newCDPSession(drawer);
    const watchers = [];
    for (const count of [0, 1, 16]) {
      while (watchers.length < count) {
        const [, token] = await ask('watch');
        const watcher = await (await watchBrowser.newContext(phone)).newPage();
        await watcher.goto(pageUrl + '#' + token);
        await until(async () => (await watcher.locator('#state').textContent()) === 'Watching', 'a watcher did not join');
        watchers.push(watcher);
      }
      const upToDesktop = [];
      const toDesktop = [];
      const toStatus = [];
      const toWatchers = [];
      const slowest = [];
      const upToStatus = [];
      const upToWatchers = [];
      for (let i = 0; i < strokes; ++i) {
        const box = await drawer.locator('#surface').boundingBox();
        const y = box.y + box.height * (0.1 + (0.8 * i) / strokes);
        const at = (x) => ({ x: box.x + box.width * x, y, id: 1 });
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [at(0.1)] });
        for (let j = 1; j <= 20; ++j) await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [at(0.1 + 0.04 * j)] });
        const answersBefore = await drawer.evaluate(() => window.benchStatus.length);
        const before = await Promise.all(watchers.map((w) => mark(w, 'tolvane-kept-shown')));
        const end = now();
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
        // Three answers a stroke: its colour, its width, its points.
        const status = await until(() => drawer.evaluate((n) => window.benchStatus[n + 2], answersBefore), 'no answer');
        toStatus.push(status - end);
        const up = await drawer.evaluate(() => window.benchUp);
        upToStatus.push(status - up);
        const painted = await until(async () => {
          const [, kept, at] = (await ask('painted')).map(Number);
          return kept > up && at > 0 ? at : null;
        }, 'the desktop did not paint the stroke');
        upToDesktop.push(painted - up);
        toDesktop.push(painted - end);
        const shown = await Promise.all(watchers.map((w, k) => until(async () => {
          const at = await mark(w, 'tolvane-kept-shown');
          return at && at !== before[k] ? at : null;
        }, 'a watcher did not show the stroke')));
        for (const at of shown) toWatchers.push(at - end);
        for (const at of shown) upToWatchers.push(at - up);
        if (shown.length) slowest.push(Math.max(...shown) - end);
        await new Promise((r) => setTimeout(r, 30));
      }
      row(`${count} watching: stroke's touch end -> the desktop's pixels`, toDesktop);
      row(`${count} watching: drawer's pointerup -> the desktop's pixels`, upToDesktop);
      row(`${count} watching: stroke's touch end -> drawer's answer`, toStatus);
      row(`${count} watching: drawer's pointerup -> its answer`, upToStatus);
      if (count) {
        row(`${count} watching: stroke's touch end -> a watcher's pixels`, toWatchers);
        row(`${count} watching: drawer's pointerup -> a watcher's pixels`, upToWatchers);
        row(`${count} watching: stroke's touch end -> the last watcher's pixels`, slowest);
      }
    }
  } finally {
    await browser.close();
    await watchBrowser.close();
  }
  process.exit(0); // the program's answers on standard input would keep the script alive
})().catch((error) => {
  console.error(error.stack || String(error));
  process.exit(1);
});
