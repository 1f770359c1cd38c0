// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing page: joins the desktop over a WebSocket (with the link's token once, then
// with a proof of the secret it was given), draws with touch, pen or mouse in the desktop's
// aspect, and sends each action as its scene action bytes (an undo as a request for its own
// last stroke), resending after a drop only what the desktop did not handle.
'use strict';

const $ = (id) => document.getElementById(id);
const ui = {
  state: $('state'), desktop: $('desktop'), stage: $('stage'), surface: $('surface'), message: $('message'),
  picker: $('picker'), background: $('background'), undo: $('undo'), clear: $('clear'),
  confirm: $('confirmClear'),
};
const { toHex, fromHex, ascii, concat, hmacSha256 } = Hmac;

// ---- who this page is: a device id and, per desktop, the secret it was given --------------
const store = {
  get(key) { try { return localStorage.getItem(key); } catch { return null; } },
  set(key, value) { try { localStorage.setItem(key, value); } catch { /* private mode: forgets */ } },
  remove(key) { try { localStorage.removeItem(key); } catch { /* as above */ } },
};
const randomHex = (bytes) => toHex(crypto.getRandomValues(new Uint8Array(bytes)));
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
// The token travels in the fragment, which no request carries; it is taken off the address
// at once, so a reload joins with the secret instead.
let token = decodeURIComponent(location.hash.slice(1));
if (location.hash) history.replaceState(null, '', location.pathname);

// ---- the link --------------------------------------------------------------------------------
const link = {
  socket: null,
  joined: false,
  queue: new ActionQueue(),
  retry: 0,
  final: false, // refused for good: no reconnecting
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
  const socket = new WebSocket(`ws://${location.host}/socket`);
  socket.binaryType = 'arraybuffer';
  link.socket = socket;
  link.joined = false;
  socket.onmessage = (event) => {
    if (typeof event.data !== 'string') return;
    let message;
    try { message = JSON.parse(event.data); } catch { return; }
    received(socket, message);
  };
  socket.onclose = () => {
    if (link.socket !== socket) return;
    link.socket = null;
    link.joined = false;
    if (link.final) return;
    setState('connecting', 'Reconnecting…');
    const delay = Math.min(5000, 500 * 2 ** link.retry++);
    setTimeout(connect, delay);
  };
}

function secretKey(board) { return 'tolvane-secret-' + board; }

function join(socket, hello) {
  const join = { type: 'join', device: deviceId, name: deviceName };
  const secret = store.get(secretKey(hello.board));
  if (secret && !hello.open) {
    const nonce = randomHex(16);
    const exchange = concat([fromHex(hello.board), fromHex(deviceId), fromHex(hello.nonce), fromHex(nonce)]);
    join.nonce = nonce;
    join.proof = toHex(hmacSha256(fromHex(secret), concat([ascii('tolvane proof'), exchange])));
  } else if (token) {
    join.token = token;
  }
  link.board = hello.board;
  socket.send(JSON.stringify(join));
}

function received(socket, message) {
  switch (message.type) {
    case 'hello':
      ui.desktop.textContent = message.name || '';
      join(socket, message);
      break;
    case 'welcome':
      if (message.secret) store.set(secretKey(link.board), message.secret);
      token = '';
      link.joined = true;
      link.retry = 0;
      setState('connected', 'Connected');
      ui.desktop.textContent = message.name || '';
      showMessage('');
      for (const bytes of link.queue.rejoined(message.last >>> 0)) link.socket.send(bytes);
      ink.rejoined();
      inkFrame();
      break;
    case 'surface':
      link.surface = { width: message.width, height: message.height };
      layout();
      break;
    case 'status':
      link.queue.answered(message.seq);
      if (message.status !== 0) showMessage(message.text || 'The desktop refused this.');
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
  link.queue.add(bytes);
  if (link.joined && link.socket && link.socket.readyState === WebSocket.OPEN) link.socket.send(bytes);
}

// ---- the stroke in progress, shown on the desktop while it is drawn ------------------------
const ink = new InkProgress();
let inkFrameAsked = false;

function inkFrame() {
  if (inkFrameAsked) return;
  inkFrameAsked = true;
  requestAnimationFrame(() => {
    inkFrameAsked = false;
    if (!link.joined || !link.socket || link.socket.readyState !== WebSocket.OPEN) return; // sent on welcome
    for (const text of ink.pending()) link.socket.send(text);
  });
}

function sendText(text) {
  if (text && link.joined && link.socket && link.socket.readyState === WebSocket.OPEN) link.socket.send(text);
}

setInterval(() => {
  if (link.joined && link.socket.readyState === WebSocket.OPEN) link.socket.send('{"type":"ping"}');
}, 20000);

// ---- the surface, letterboxed to the desktop's aspect ---------------------------------------
const pen = {
  colour: 0xff000000,
  width: 5,
  background: 0xff008000,
  strokes: new OwnStrokes(),
  pointer: null, // the pointer drawing now
  points: [],
};
const context = ui.surface.getContext('2d');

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
  redraw();
}

// Desktop pixels to canvas pixels: a width looks as thick, relative to the drawing, here.
function scale() { return ui.surface.width / link.surface.width; }

function drawStroke(colour, width, points) {
  context.strokeStyle = SceneActions.cssFromArgb(colour);
  context.lineWidth = Math.max(1, width * scale());
  context.lineCap = 'round';
  context.lineJoin = 'round';
  context.beginPath();
  for (let i = 0; i < points.length; i += 2) {
    const x = points[i] * ui.surface.width;
    const y = points[i + 1] * ui.surface.height;
    if (i === 0) context.moveTo(x, y); else context.lineTo(x, y);
  }
  if (points.length === 2) context.lineTo(points[0] * ui.surface.width + 0.01, points[1] * ui.surface.height);
  context.stroke();
}

function redraw() {
  context.fillStyle = SceneActions.cssFromArgb(pen.background);
  context.fillRect(0, 0, ui.surface.width, ui.surface.height);
  for (const stroke of pen.strokes.strokes) drawStroke(stroke.colour, stroke.width, stroke.points);
  if (pen.pointer !== null) drawStroke(pen.colour, pen.width, pen.points);
  ui.undo.disabled = !pen.strokes.canUndo();
}

function addPoints(event) {
  const box = ui.surface.getBoundingClientRect();
  const events = event.getCoalescedEvents ? event.getCoalescedEvents() : [];
  for (const each of events.length ? events : [event]) {
    const x = Math.min(1, Math.max(0, (each.clientX - box.left) / box.width));
    const y = Math.min(1, Math.max(0, (each.clientY - box.top) / box.height));
    pen.points.push(x, y);
  }
}

ui.surface.addEventListener('pointerdown', (event) => {
  if (pen.pointer !== null || (event.pointerType === 'mouse' && event.button !== 0)) return;
  event.preventDefault();
  ui.surface.setPointerCapture(event.pointerId);
  pen.pointer = event.pointerId;
  pen.points = [];
  ink.begin(pen.colour, pen.width, pen.points);
  addPoints(event);
  inkFrame();
  redraw();
});
ui.surface.addEventListener('pointermove', (event) => {
  if (event.pointerId !== pen.pointer) return;
  event.preventDefault();
  addPoints(event);
  inkFrame();
  redraw();
});
function endStroke(event) {
  if (event.pointerId !== pen.pointer) return;
  pen.pointer = null;
  if (event.type === 'pointerup') {
    ink.end();
    for (const bytes of pen.strokes.stroke(pen.colour, pen.width, pen.points)) send(bytes);
  } else {
    sendText(ink.cancel());
  }
  pen.points = [];
  redraw();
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
  pen.background = SceneActions.argbFromCss(ui.background.value);
  send(SceneActions.backColor(pen.background));
  redraw();
});
ui.undo.addEventListener('click', () => {
  for (const bytes of pen.strokes.undo()) send(bytes);
  redraw();
});
ui.clear.addEventListener('click', () => ui.confirm.showModal());
ui.confirm.addEventListener('close', () => {
  if (ui.confirm.returnValue !== 'clear') return;
  for (const bytes of pen.strokes.clear()) send(bytes);
  pen.background = 0xff008000; // a clear brings the desktop's background back too
  ui.background.value = '#008000';
  redraw();
});

choose(swatches, swatches[0]);
choose(widths, widths[1]);
window.addEventListener('resize', layout);
layout();
connect();
