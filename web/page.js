// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing page: joins the desktop over a WebSocket (proving it holds the link's token
// once, then the secret both sides derived then; page-seal.js), seals every message after
// the join in one place (post, and the socket's onmessage), draws with touch, pen or mouse
// in the desktop's aspect, and sends each action as its scene action bytes (an undo as a request for its own
// last stroke), resending after a drop only what the desktop did not handle. It shows the
// board as the desktop does: every device's strokes, the background, others' strokes in
// progress, and its own strokes at once, before the desktop has them.
'use strict';

const $ = (id) => document.getElementById(id);
const ui = {
  state: $('state'), desktop: $('desktop'), stage: $('stage'), surface: $('surface'), message: $('message'),
  picker: $('picker'), background: $('background'), undo: $('undo'), clear: $('clear'),
  confirm: $('confirmClear'), penOnly: $('penOnly'), turn: $('turn'),
};
const { toHex } = PageSeal;

// ---- who this page is: a device id and, per desktop, the secret it was given --------------
const store = {
  get(key) { try { return localStorage.getItem(key); } catch { return null; } },
  set(key, value) { try { localStorage.setItem(key, value); } catch { /* private mode: forgets */ } },
  remove(key) { try { localStorage.removeItem(key); } catch { /* as above */ } },
};
const randomBytes = (count) => crypto.getRandomValues(new Uint8Array(count));
const randomHex = (bytes) => toHex(randomBytes(bytes));
let deviceId = store.get('tolvane-device');
if (!/^[0-9a-f]{32}$/.test(deviceId || '')) {
  deviceId = randomHex(16);
  store.set('tolvane-device', deviceId);
}
const deviceName = (() => {
  const agent = navigator.userAgent;
  if (/iPad/.test(agent)) return 'iPad';
  if (/iPhone/.test(agent)) return 'iPhone';
  if (/Android/.test(agent)) return /Mobile/.test(agent) ? 'Android phone' : 'Android tablet';
  return 'Web browser';
})();
// The token comes in the fragment, which no request carries, and is never sent: the page
// proves it holds it. It is taken off the address at once, so a reload joins with the secret.
let token = decodeURIComponent(location.hash.slice(1));
if (location.hash) history.replaceState(null, '', location.pathname);

// ---- the link --------------------------------------------------------------------------------
const link = {
  socket: null,
  joined: false,
  seal: null, // this socket's, from the join on
  fresh: '', // the secret a token's join derived, kept once the desktop's welcome opens
  queue: new ActionQueue(),
  retry: 0,
  final: false, // refused for good: no reconnecting
  watching: false, // admitted to watch, not to draw
  surface: { width: 640, height: 431 },
};

function setState(kind, text) {
  ui.state.className = 'state ' + kind;
  ui.state.textContent = text;
}

function showMessage(text) {
  ui.message.textContent = text || '';
  ui.message.hidden = !text;
}

function connect() {
  const socket = new WebSocket(`${location.protocol === 'https:' ? 'wss' : 'ws'}://${location.host}/socket`);
  socket.binaryType = 'arraybuffer';
  link.socket = socket;
  link.joined = false;
  link.seal = null;
  socket.onmessage = (event) => {
    if (link.socket !== socket) return;
    const message = opened(socket, event.data);
    if (message === null) return;
    if (typeof message !== 'string') {
      viewed(message);
      return;
    }
    let parsed;
    try { parsed = JSON.parse(message); } catch { return; }
    received(socket, parsed);
  };
  socket.onclose = () => {
    if (link.socket !== socket) return;
    link.socket = null;
    link.joined = false;
    link.seal = null;
    if (link.final) return;
    setState('connecting', 'Reconnecting…');
    const delay = Math.min(5000, 500 * 2 ** link.retry++);
    setTimeout(connect, delay);
  };
}

// The one way in: a message's text, its bytes (an ArrayBuffer: the board), or null. Before the
// join the desktop speaks plain (its hello, or a refusal of a join it could not prove); after
// it, only what opens under the seal, and anything else ends the socket (the reconnect joins
// afresh).
function opened(socket, data) {
  if (!link.seal) return typeof data === 'string' ? data : null;
  if (typeof data === 'string') {
    if (!link.joined && isRefusal(data)) return data;
    socket.close();
    return null;
  }
  const message = link.seal.open(data);
  if (!message) {
    socket.close();
    return null;
  }
  if (message.text !== undefined) return message.text;
  return message.bytes.buffer.slice(message.bytes.byteOffset, message.bytes.byteOffset + message.bytes.byteLength);
}

function isRefusal(text) {
  try { return JSON.parse(text).type === 'refused'; } catch { return false; }
}

// The one way out, once joined: sealed, or not at all.
function post(message) {
  if (!linkOpen()) return;
  link.socket.send(typeof message === 'string' ? link.seal.sealText(message) : link.seal.seal(PageSeal.Kind.Bytes, message));
}

function secretKey(board) { return 'tolvane-secret-' + board; }

function join(socket, hello) {
  const half = PageSeal.handshake(hello, {
    device: deviceId, name: deviceName, secret: store.get(secretKey(hello.board)), token, random: randomBytes,
  });
  if (!half || half.outdated) {
    if (half) refused({ reason: 'version', text: 'This page is out of date: reload it to draw.' });
    socket.close();
    return;
  }
  link.board = hello.board;
  link.fresh = half.secret;
  socket.send(JSON.stringify(half.join));
  link.seal = new PageSeal.Seal(half.keys.toDesktop, half.keys.toPage);
}

function received(socket, message) {
  switch (message.type) {
    case 'hello':
      ui.desktop.textContent = message.name || '';
      join(socket, message);
      break;
    case 'welcome':
      // It opened: the desktop holds the same keys, so the secret a token gave is its too.
      if (link.fresh) store.set(secretKey(link.board), link.fresh);
      link.fresh = '';
      token = '';
      link.joined = true;
      link.retry = 0;
      // Admitted to watch: the board, full size, and nothing that would change it.
      link.watching = message.role === 'watch';
      document.body.classList.toggle('watching', link.watching);
      setState('connected', link.watching ? 'Watching' : 'Connected');
      ui.desktop.textContent = message.name || '';
      showMessage('');
      layout();
      for (const bytes of link.queue.rejoined(message.last >>> 0)) post(bytes);
      ink.rejoined();
      pace.now();
      break;
    case 'surface':
      link.surface = { width: message.width, height: message.height };
      layout();
      break;
    case 'status':
      link.queue.answered(message.seq);
      if (message.status !== 0) showMessage(message.text || 'The desktop refused this.');
      // The desktop told of each stroke it kept before answering it: one answered and not
      // told of was refused, and comes off the page.
      if (pen.strokes.settle(link.queue)) redrawFrom(board.actions.length);
      break;
    case 'refused':
      refused(message);
      break;
    default:
      break; // later versions may say more
  }
}

function refused(message) {
  // The desktop no longer knows this device (forgotten, now or before): its secret is worthless.
  if (['unknown-device', 'wrong-proof', 'forgotten'].includes(message.reason)) {
    store.remove(secretKey(link.board));
    if (token) return; // the close reconnects, and the token is tried
  }
  // Busy or late: try again; anything else needs the person.
  link.final = !['busy', 'late'].includes(message.reason);
  setState('refused', link.final ? 'Not connected' : 'Reconnecting…');
  showMessage(message.text);
}

function send(bytes) {
  const item = link.queue.add(bytes);
  post(bytes);
  return item;
}

// ---- the board as the desktop shows it ---------------------------------------------------------
const board = new BoardView();
// When the board's last change reached the page's pixels, as a performance mark
// ("tolvane-board-shown", "tolvane-kept-shown", …) that benchmarks read; only the last is kept.
const shown = {
  kind: null,
  mark() {
    if (!this.kind) return;
    const name = `tolvane-${this.kind}-shown`;
    performance.clearMarks(name);
    performance.mark(name);
    this.kind = null;
  },
};
const others = new Map(); // another device's number -> its stroke in progress

function viewed(buffer) {
  const message = BoardView.decode(buffer);
  if (!message) return;
  if (message.kind === 'ink') return otherInk(message.device, message.ink);
  if (message.kind === 'ink-end') {
    if (others.delete(message.device)) pace.ask();
    return;
  }
  if (message.kind === 'board') pen.strokes.settle(link.queue); // those handled are in it
  if (message.kind === 'background') ui.background.value = SceneActions.cssFromArgb(message.background).slice(0, 7);
  const own = message.kind === 'kept' && message.action.mine && message.action.kind === 1;
  const draw = board.apply(message);
  if (draw !== 'none') shown.kind = message.kind;
  // Our own stroke is on the page already: it moves from the strokes in flight to the board.
  if (draw === 'last') {
    if (!(own && pen.strokes.arrived())) {
      if (pen.strokes.strokes.length) keptExact = false;
      board.drawLast(keptDraw);
    }
    boardGrew();
  }
  if (draw === 'all') {
    if (message.kind === 'dropped') redrawFrom(message.first);
    else redraw();
  }
  ui.undo.disabled = !canUndo();
  pace.ask();
}

function otherInk(device, progress) {
  if (progress.cancel) {
    others.delete(device);
  } else {
    let stroke = others.get(device);
    if (!stroke || stroke.number !== progress.stroke) {
      stroke = { number: progress.stroke, colour: progress.colour, width: progress.width, points: [], factors: progress.factors ? [] : null };
      others.set(device, stroke);
    }
    if (progress.first === stroke.points.length / 2) {
      for (const value of progress.points) stroke.points.push(value);
      if (stroke.factors && progress.factors) for (const value of progress.factors) stroke.factors.push(value);
    }
  }
  pace.ask();
}

function canUndo() { return board.hasOwnStroke() || pen.strokes.canUndo(); }

// ---- the stroke in progress, shown on the desktop while it is drawn ------------------------
// A stroke's first point goes the moment its pointerdown arrives; after that, what was added
// goes at most once a display frame (so at most 60 messages a second on most phones, 120 on
// a 120 Hz screen, more only when one frame's points pass a message's 240 or 360), and the
// first move after a quiet frame goes at once rather than at the next frame.
const ink = new InkProgress();

function linkOpen() { return link.joined && link.seal && link.socket && link.socket.readyState === WebSocket.OPEN; }

function flushInk() {
  if (!linkOpen()) return 0; // all of it goes again on welcome
  const messages = ink.pending();
  for (const text of messages) post(text);
  return messages.length;
}

const pace = new InkProgress.Pace((callback) => requestAnimationFrame(callback), flushInk, () => showFrame());

function sendText(text) {
  if (text) post(text);
}

setInterval(() => post('{"type":"ping"}'), 20000);

// ---- the surface, letterboxed to the desktop's aspect ---------------------------------------
const pen = {
  colour: 0xff000000,
  width: 5,
  strokes: new OwnStrokes(),
  pointer: null, // the pointer drawing now
  pointerType: '',
  smoother: null, // the stroke being drawn
  seen: false, // a pen has touched or hovered over this page
  only: false, // touches do not draw
};
const context = ui.surface.getContext('2d');
// The kept strokes on their background, drawn once each: a frame copies it and adds the
// stroke in progress.
const kept = document.createElement('canvas');
const keptContext = kept.getContext('2d');

function layout() {
  const room = ui.stage.getBoundingClientRect();
  const aspect = link.surface.width / link.surface.height;
  let width = room.width;
  let height = width / aspect;
  if (height > room.height) { height = room.height; width = height * aspect; }
  width = Math.max(1, Math.floor(width));
  height = Math.max(1, Math.floor(height));
  ui.surface.style.width = width + 'px';
  ui.surface.style.height = height + 'px';
  const ratio = window.devicePixelRatio || 1;
  ui.surface.width = Math.round(width * ratio);
  ui.surface.height = Math.round(height * ratio);
  // A landscape board on a phone held upright gets a third of the screen. The board is not
  // turned to fill it: what is written would come out sideways on the projector. The page
  // asks, in the space the board leaves, for the phone to be turned; drawing goes on meanwhile.
  const upright = window.innerHeight > window.innerWidth;
  ui.turn.hidden = !(upright && aspect > 1);
  ui.turn.style.height = Math.max(0, (room.height - height) / 2) + 'px';
  redraw();
}

// Desktop pixels to canvas pixels: a width looks as thick, relative to the drawing, here.
function scale() { return ui.surface.width / link.surface.width; }

// As the desktop takes a factor: within [0, 1], and one that is not a number at full width.
const widthFactor = (f) => (Number.isNaN(f) ? 1 : Math.min(1, Math.max(0, f)));

function drawStroke(target, colour, width, points, factors) {
  const w = ui.surface.width;
  const h = ui.surface.height;
  target.fillStyle = target.strokeStyle = SceneActions.cssFromArgb(colour);
  if (factors) {
    // As the desktop draws a pen's stroke: each point a disc of its width, each segment the
    // band that joins two discs' outer tangents, all in one fill.
    const path = new Path2D();
    const radius = (i) => Math.max(0.5, (width * scale() * widthFactor(factors[i])) / 2);
    for (let i = 0; i < points.length / 2; ++i) {
      const x = points[2 * i] * w;
      const y = points[2 * i + 1] * h;
      const r = radius(i);
      path.moveTo(x + r, y);
      path.arc(x, y, r, 0, 2 * Math.PI);
      if (i === 0) continue;
      const ax = points[2 * i - 2] * w;
      const ay = points[2 * i - 1] * h;
      const ra = radius(i - 1);
      const d = Math.hypot(x - ax, y - ay);
      if (d <= Math.abs(ra - r)) continue; // one disc holds the other
      const ux = (x - ax) / d;
      const uy = (y - ay) / d;
      const sin = (ra - r) / d;
      const cos = Math.sqrt(1 - sin * sin);
      // The tangents touch where the offset leans towards the thinner end; wound as the discs are.
      const v1x = ux * sin - uy * cos;
      const v1y = uy * sin + ux * cos;
      const v2x = ux * sin + uy * cos;
      const v2y = uy * sin - ux * cos;
      path.moveTo(ax + ra * v2x, ay + ra * v2y);
      path.lineTo(x + r * v2x, y + r * v2y);
      path.lineTo(x + r * v1x, y + r * v1y);
      path.lineTo(ax + ra * v1x, ay + ra * v1y);
      path.closePath();
    }
    target.fill(path);
    return;
  }
  target.lineWidth = Math.max(1, width * scale());
  target.lineCap = 'round';
  target.lineJoin = 'round';
  // A point within 1.5 canvas pixels of the last one drawn changes nothing the eye sees
  // here (a board drawn on a larger desktop packs its points closer than the phone's pixels),
  // and skipping it halves the time a large board takes to draw.
  target.beginPath();
  let lastX = points[0] * w;
  let lastY = points[1] * h;
  target.moveTo(lastX, lastY);
  for (let i = 2; i < points.length; i += 2) {
    const x = points[i] * w;
    const y = points[i + 1] * h;
    if (i < points.length - 2 && (x - lastX) ** 2 + (y - lastY) ** 2 < 2.25) continue;
    target.lineTo(x, y);
    lastX = x;
    lastY = y;
  }
  if (points.length === 2) target.lineTo(points[0] * w + 0.01, points[1] * h);
  target.stroke();
}

// Pictures of the board as it stood at some count of its actions, the newest last, so that an
// undo or a refused stroke draws again from the newest before it rather than from the start:
// two at most, at least CHECKPOINT_SPAN actions apart, each a canvas of the surface's size.
const checkpoints = []; // { canvas, count, pen }
const CHECKPOINT_SPAN = 128;
// Whether the kept picture is the board's actions replayed, then the strokes in flight: not
// once another's stroke was drawn over a stroke of ours in flight, which it precedes.
let keptExact = true;
const keptDraw = (colour, width, points, factors) => drawStroke(keptContext, colour, width, points, factors);

// Keeps the kept picture as it is now, when it holds the board's actions and nothing else.
function keepCheckpoint(count, penThere) {
  const newest = checkpoints[checkpoints.length - 1];
  if (count < CHECKPOINT_SPAN || (newest && count - newest.count < CHECKPOINT_SPAN)) return;
  const canvas = checkpoints.length === 2 ? checkpoints.shift().canvas : document.createElement('canvas');
  canvas.width = kept.width;
  canvas.height = kept.height;
  canvas.getContext('2d').drawImage(kept, 0, 0);
  checkpoints.push({ canvas, count, pen: penThere });
}

function finishRedraw() {
  keptExact = true;
  for (const stroke of pen.strokes.strokes) keptDraw(stroke.colour, stroke.width, stroke.points, stroke.factors);
  ui.undo.disabled = !canUndo();
  showFrame();
}

function redraw() {
  kept.width = ui.surface.width;
  kept.height = ui.surface.height;
  keptContext.fillStyle = SceneActions.cssFromArgb(board.background);
  keptContext.fillRect(0, 0, kept.width, kept.height);
  checkpoints.length = 0;
  // A little behind the end, so that the undos that follow start from it.
  const at = board.actions.length - CHECKPOINT_SPAN / 2;
  board.drawAll(keptDraw, { at, take: (penThere) => keepCheckpoint(at, penThere) });
  finishRedraw();
}

// The board after its actions from first on changed: from the newest picture before them.
function redrawFrom(first) {
  while (checkpoints.length && checkpoints[checkpoints.length - 1].count > first) checkpoints.pop();
  const from = checkpoints[checkpoints.length - 1];
  if (!from) return redraw();
  keptContext.drawImage(from.canvas, 0, 0);
  board.drawFrom(from.count, from.pen, keptDraw);
  finishRedraw();
}

// After a stroke drawn on top: the picture holds the board alone when nothing is in flight.
function boardGrew() {
  if (keptExact && !pen.strokes.strokes.length) keepCheckpoint(board.actions.length, { ...board.pen });
}

function showFrame() {
  context.drawImage(kept, 0, 0);
  for (const stroke of others.values())
    if (stroke.points.length) drawStroke(context, stroke.colour, stroke.width, stroke.points, stroke.factors);
  shown.mark();
  const stroke = pen.smoother;
  if (!stroke || !stroke.points.length) return;
  const tail = stroke.preview();
  drawStroke(context, pen.colour, pen.width, stroke.points.concat(tail.points),
    stroke.factors && stroke.factors.concat(tail.factors));
}

// ---- pointers: who draws, and what a stroke is made of -----------------------------------
function addSamples(event) {
  const box = ui.surface.getBoundingClientRect();
  const events = event.getCoalescedEvents ? event.getCoalescedEvents() : [];
  const stroke = pen.smoother;
  for (const each of events.length ? events : [event]) {
    const x = Math.min(1, Math.max(0, (each.clientX - box.left) / box.width));
    const y = Math.min(1, Math.max(0, (each.clientY - box.top) / box.height));
    stroke.add(x, y, stroke.factors ? stroke.factorFor(each.pressure) : 1);
  }
}

function begin(event) {
  const box = ui.surface.getBoundingClientRect();
  ui.surface.setPointerCapture(event.pointerId);
  pen.pointer = event.pointerId;
  pen.pointerType = event.pointerType;
  pen.smoother = new StrokeSmoother({
    width: link.surface.width,
    height: link.surface.height,
    jitter: link.surface.width / Math.max(1, box.width), // one of the page's pixels
    widths: event.pointerType === 'pen', // fingers and mice draw at the pen's width
  });
  ink.begin(pen.colour, pen.width, pen.smoother.points, pen.smoother.factors);
  addSamples(event);
  pace.now(); // the first point at once, not at the next frame
}

// The stroke in progress is not the person's: its ink comes off the desktop and nothing is kept.
function withdraw() {
  if (pen.pointer === null) return;
  try { ui.surface.releasePointerCapture(pen.pointer); } catch { /* already gone */ }
  sendText(ink.cancel());
  pen.pointer = null;
  pen.smoother = null;
  pace.ask();
}

function setPenOnly(on) {
  pen.only = on;
  ui.penOnly.setAttribute('aria-pressed', String(on));
}

// Once a pen is about, a hand resting on the glass must not draw: Pen only goes on, once; the
// person may switch it off again.
function penSeen() {
  if (pen.seen) return;
  pen.seen = true;
  setPenOnly(true);
}

ui.surface.addEventListener('pointerdown', (event) => {
  if (link.watching || (event.pointerType === 'mouse' && event.button !== 0)) return;
  event.preventDefault();
  if (event.pointerType === 'pen') {
    penSeen();
    if (pen.pointer !== null && pen.pointerType === 'pen') return;
    withdraw(); // a palm that landed first never takes the pen's stroke
  } else if (pen.only && event.pointerType === 'touch') {
    ui.penOnly.classList.remove('nudge');
    void ui.penOnly.offsetWidth; // restarts the nudge's animation
    ui.penOnly.classList.add('nudge');
    return;
  } else if (pen.pointer !== null) {
    return; // a second finger leaves the first's stroke alone
  }
  begin(event);
});
ui.surface.addEventListener('pointermove', (event) => {
  if (event.pointerType === 'pen') penSeen();
  if (event.pointerId !== pen.pointer) return;
  event.preventDefault();
  addSamples(event);
  pace.soon();
});
function endStroke(event) {
  if (event.pointerId !== pen.pointer) return;
  if (event.type !== 'pointerup') {
    withdraw();
    return;
  }
  const stroke = pen.smoother;
  stroke.finish();
  ink.end();
  pen.pointer = null;
  pen.smoother = null;
  const messages = pen.strokes.stroke(pen.colour, pen.width, stroke.points, stroke.factors);
  pen.strokes.sent(messages.map(send).pop());
  drawStroke(keptContext, pen.colour, pen.width, stroke.points, stroke.factors);
  ui.undo.disabled = false;
  pace.ask();
}
ui.surface.addEventListener('pointerup', endStroke);
ui.surface.addEventListener('pointercancel', endStroke);
// No scrolling, zooming or long-press menus while drawing.
for (const type of ['touchstart', 'touchmove', 'gesturestart', 'contextmenu'])
  document.addEventListener(type, (event) => { if (event.target === ui.surface || type !== 'touchstart') event.preventDefault(); }, { passive: false });

// ---- the tools -------------------------------------------------------------------------------
function choose(group, chosen) {
  for (const button of group) button.setAttribute('aria-checked', String(button === chosen));
}
const swatches = Array.from(document.querySelectorAll('.swatch'));
for (const swatch of swatches) {
  swatch.style.setProperty('--c', swatch.dataset.colour);
  swatch.addEventListener('click', () => {
    pen.colour = SceneActions.argbFromCss(swatch.dataset.colour);
    ui.picker.value = swatch.dataset.colour;
    choose(swatches, swatch);
  });
}
ui.picker.addEventListener('input', () => {
  pen.colour = SceneActions.argbFromCss(ui.picker.value);
  choose(swatches, null);
});
const widths = Array.from(document.querySelectorAll('.width'));
for (const button of widths) {
  button.firstElementChild.style.setProperty('--w', Math.min(16, Number(button.dataset.width)) + 'px');
  button.addEventListener('click', () => {
    pen.width = Number(button.dataset.width);
    choose(widths, button);
  });
}
ui.background.addEventListener('change', () => {
  board.background = SceneActions.argbFromCss(ui.background.value);
  send(SceneActions.backColor(board.background));
  redraw();
});
ui.penOnly.addEventListener('click', () => setPenOnly(!pen.only));
// The desktop takes back this page's last stroke on the board and tells every device.
ui.undo.addEventListener('click', () => {
  for (const bytes of pen.strokes.undo()) send(bytes);
});
ui.clear.addEventListener('click', () => ui.confirm.showModal());
ui.confirm.addEventListener('close', () => {
  if (ui.confirm.returnValue !== 'clear') return;
  for (const bytes of pen.strokes.clear()) send(bytes);
  board.apply({ kind: 'board', background: 0xff008000, actions: [] }); // as the desktop will say
  ui.background.value = '#008000';
  redraw();
});

choose(swatches, swatches[0]);
choose(widths, widths[1]);
window.addEventListener('resize', layout);
layout();
connect();
