// SPDX-License-Identifier: GPL-3.0-or-later
// The page's own scripts, loaded from the very files the desktop serves: the scene action
// encoder against the C++ codec on a table of actions, the undo of the page's own strokes,
// the resends after a drop, the stroke-in-progress messages, and the proof of a kept secret against the protocol document's worked example.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const path = require('node:path');

const web = path.join(__dirname, '..', '..', 'web');
const SceneActions = require(path.join(web, 'scene-actions.js'));
const OwnStrokes = require(path.join(web, 'own-strokes.js'));
const Hmac = require(path.join(web, 'hmac-sha256.js'));
const ActionQueue = require(path.join(web, 'action-queue.js'));
const InkProgress = require(path.join(web, 'ink-progress.js'));

const tool = process.env.TOLVANE_CODEC_TOOL;
const cpp = (mode, input) => execFileSync(tool, [mode], { input, encoding: 'utf8' });
const hex = (buffer) => Buffer.from(buffer).toString('hex');

const { Kind } = SceneActions;
const manyPoints = Array.from({ length: 2000 }, (_, i) => (i % 2 ? Math.cos(i) : Math.sin(i)) * 0.5 + 0.5);
// kind, data, points: what the page may send, and the edges of each field.
const table = [
  { name: 'stroke colour with the top bit set', kind: Kind.StrokeColor, data: 0xff0000ff, bytes: '03000000ff0000ff00000000' },
  { name: 'two-point stroke', kind: Kind.Freehand, data: 0, points: [0.25, 0.5, 0.75, 1.0],
    bytes: '010000000000000002000000' + '0000803e0000003f0000403f0000803f' },
  { name: 'background', kind: Kind.BackColor, data: 0xff008000 },
  { name: 'fill colour, translucent', kind: Kind.FillColor, data: 0x80ffffff },
  { name: 'pen width', kind: Kind.PenWidth, data: 20 },
  { name: 'pen width 0', kind: Kind.PenWidth, data: 0 },
  { name: 'data past 32 bits is cut', kind: Kind.PenWidth, data: 2 ** 32 + 5, expectData: 5 },
  { name: 'clear', kind: Kind.Clear, data: 0, bytes: '040000000000000000000000' },
  { name: 'undo', kind: Kind.Undo, data: 0, bytes: '050000000000000000000000' },
  { name: 'a tap: one point', kind: Kind.Freehand, data: 0, points: [0, 1] },
  { name: 'a stroke of no points', kind: Kind.Freehand, data: 0, points: [] },
  { name: 'thirds round to 32-bit floats', kind: Kind.Freehand, data: 0, points: [1 / 3, 2 / 3, 0.1, 0.7] },
  { name: 'a long stroke', kind: Kind.Freehand, data: 0, points: manyPoints },
];

const jsBytes = (row) => SceneActions.encode(row.kind, row.data, row.points);

test('the page encodes every action byte for byte as the C++ codec does', () => {
  const lines = cpp('encode', JSON.stringify(table.map(({ kind, data, points }) => ({ kind, data, points }))))
    .trim().split('\n');
  assert.equal(lines.length, table.length);
  table.forEach((row, i) => {
    const bytes = hex(jsBytes(row));
    assert.equal(bytes, lines[i], row.name);
    if (row.bytes) assert.equal(bytes, row.bytes, row.name);
    assert.equal(bytes.length / 2, 12 + 8 * ((row.points || []).length / 2), row.name);
  });
});

test('the C++ codec reads the page\'s bytes back as the actions meant', () => {
  const decoded = JSON.parse(cpp('decode', table.map((row) => hex(jsBytes(row))).join('\n') + '\n'));
  table.forEach((row, i) => {
    const action = decoded[i];
    assert.equal(action.kind, row.kind, row.name);
    assert.equal(action.data, row.expectData ?? row.data, row.name);
    assert.deepEqual(action.points, (row.points || []).map(Math.fround), row.name);
    assert.equal(action.rest, 0, row.name);
  });
});

test('the shortcuts and colours give the same bytes', () => {
  const cases = [
    [SceneActions.strokeColor(SceneActions.argbFromCss('#1e88e5')), SceneActions.encode(Kind.StrokeColor, 0xff1e88e5)],
    [SceneActions.backColor(0xff000000), SceneActions.encode(Kind.BackColor, 0xff000000)],
    [SceneActions.penWidth(5), SceneActions.encode(Kind.PenWidth, 5)],
    [SceneActions.freehand([0.5, 0.5]), SceneActions.encode(Kind.Freehand, 0, [0.5, 0.5])],
    [SceneActions.clear(), SceneActions.encode(Kind.Clear, 0)],
    [SceneActions.undo(), SceneActions.encode(Kind.Undo, 0)],
  ];
  for (const [shortcut, plain] of cases) assert.equal(hex(shortcut), hex(plain));
  assert.equal(SceneActions.cssFromArgb(0xff1e88e5), '#1e88e5');
  assert.throws(() => SceneActions.argbFromCss('red'), RangeError);
  assert.throws(() => SceneActions.encode(Kind.Freehand, 0, [0.5]), RangeError);
});

test('a stroke goes out with its own colour and width, and undo asks for the page\'s own last stroke', () => {
  const own = new OwnStrokes();
  assert.equal(own.canUndo(), false);
  assert.deepEqual(own.undo(), []);
  const first = own.stroke(0xffe53935, 10, [0.1, 0.1, 0.2, 0.2]);
  assert.deepEqual(first.map(hex), [
    hex(SceneActions.strokeColor(0xffe53935)), hex(SceneActions.penWidth(10)),
    hex(SceneActions.freehand([0.1, 0.1, 0.2, 0.2])),
  ]);
  own.stroke(0xff000000, 2, [0.5, 0.5]);
  assert.equal(own.canUndo(), true);
  assert.deepEqual(own.undo(), ['{"type":"undo-stroke"}']);
  assert.equal(own.strokes.length, 1);
  assert.equal(own.strokes[0].colour, 0xffe53935);
  assert.deepEqual(own.clear().map(hex), [hex(SceneActions.clear())]);
  assert.equal(own.canUndo(), false);
});

test('the page proves a kept secret as the protocol document\'s worked example does', () => {
  const range = (from) => Uint8Array.from({ length: 16 }, (_, i) => from + i);
  const secret = Hmac.fromHex('f1aff4ed2bddff30d29bd27becfd1453980a589c90314b0f6e84a99d2d977a68');
  const exchange = Hmac.concat([range(0x00), range(0x10), range(0x20), range(0x30)]);
  const proof = Hmac.hmacSha256(secret, Hmac.concat([Hmac.ascii('tolvane proof'), exchange]));
  assert.equal(Hmac.toHex(proof), 'f3a18c94bb0c85b9a962fa4721e99e0cd872791769a83eb15ce637a6a1618ada');
});

test('SHA-256 and HMAC agree with Node\'s own on every padding length', () => {
  const crypto = require('node:crypto');
  for (const length of [0, 1, 55, 56, 63, 64, 65, 119, 120, 1000]) {
    const message = crypto.randomBytes(length);
    assert.equal(Hmac.toHex(Hmac.sha256(message)), crypto.createHash('sha256').update(message).digest('hex'));
    for (const keyLength of [0, 32, 64, 65, 200]) {
      const key = crypto.randomBytes(keyLength);
      assert.equal(Hmac.toHex(Hmac.hmacSha256(key, message)),
        crypto.createHmac('sha256', key).update(message).digest('hex'), `${length}/${keyLength}`);
    }
  }
});

test('after a drop only what the desktop did not handle goes again, under the numbers it will give', () => {
  // Each case: the last handled at the first join (null: drawn before any), actions added,
  // answers heard, the last handled at the rejoin, and what must go again. The desktop
  // numbers each device's actions on from its last handled, across sockets and pages.
  const cases = [
    { name: 'all answered', first: 0, add: 3, answered: [3], last: 3, again: [], next: 4 },
    { name: 'answers lost with the socket', first: 0, add: 3, answered: [1], last: 3, again: [], next: 4 },
    { name: 'some never arrived', first: 0, add: 4, answered: [1], last: 2, again: ['a3', 'a4'], next: 5 },
    { name: 'none arrived', first: 0, add: 2, answered: [], last: 0, again: ['a1', 'a2'], next: 3 },
    { name: 'a known device, joined', first: 7, add: 2, answered: [8], last: 8, again: ['a2'], next: 10 },
    // A fresh page of a device the desktop knows, drawn on before its first join.
    { name: 'drawn before the first join', first: null, add: 2, answered: [], last: 7, again: ['a1', 'a2'], next: 10 },
  ];
  for (const row of cases) {
    const queue = new ActionQueue();
    if (row.first !== null) assert.deepEqual(queue.rejoined(row.first), [], row.name);
    for (let i = 1; i <= row.add; ++i) queue.add('a' + i);
    for (const seq of row.answered) queue.answered(seq);
    assert.deepEqual(queue.rejoined(row.last), row.again, row.name);
    assert.equal(queue.nextSeq, row.next, row.name);
    queue.add('later');
    assert.deepEqual(queue.pending.map((item) => item.seq).slice(-1), [row.next], row.name);
  }
});

const progressBytes = (text) => Buffer.from(JSON.parse(text).data, 'base64');
const decodeProgress = (buffers) => JSON.parse(cpp('progress', buffers.map(hex).join('\n') + '\n'));

test('the C++ decoder reads the page\'s progress messages as meant, and refuses broken ones', () => {
  const rows = [
    { name: 'two points', args: [1, 0, 0xff112233, 5, false, [0.25, 0.5, 0.75, 1], 2],
      want: { stroke: 1, first: 0, colour: 0xff112233, width: 5, cancel: false, points: [0.25, 0.5, 0.75, 1] } },
    { name: 'later points of a stroke', args: [7, 1, 0xff000000, 40, false, [0.5, 0.5, 0.25, 0.125], 2],
      want: { stroke: 7, first: 1, colour: 0xff000000, width: 40, cancel: false, points: [0.25, 0.125] } },
    { name: 'a cancel', args: [2 ** 32 - 1, 0, 0, 0, true, [], 0],
      want: { stroke: 2 ** 32 - 1, first: 0, colour: 0, width: 0, cancel: true, points: [] } },
  ];
  const decoded = decodeProgress(rows.map((row) => InkProgress.encode(...row.args)));
  rows.forEach((row, i) => assert.deepEqual(decoded[i], row.want, row.name));
  const good = Buffer.from(InkProgress.encode(3, 0, 0xff000000, 5, false, [0.1, 0.2, 0.3, 0.4], 2));
  const broken = [
    good.subarray(0, 23), // shorter than its header
    good.subarray(0, good.length - 1), // a point cut
    Buffer.concat([good, Buffer.alloc(8)]), // more than its count
    Buffer.from(InkProgress.encode(0, 0, 0, 5, false, [0.1, 0.2], 1)), // stroke 0
    (() => { const b = Buffer.from(good); b[16] = 2; return b; })(), // unknown flag
    (() => { const b = Buffer.from(good); b[16] = 1; return b; })(), // a cancel with points
  ];
  assert.deepEqual(decodeProgress(broken), broken.map(() => null));
});

test('progress sends each point once, in messages within the text limit, and all again after a rejoin', () => {
  const ink = new InkProgress();
  const points = [];
  ink.begin(0xff0000ff, 8, points);
  assert.deepEqual(ink.pending(), [], 'nothing drawn yet');
  const add = (n) => { for (let i = 0; i < n; ++i) points.push(Math.random(), Math.random()); };
  add(1000);
  const burst = ink.pending();
  assert.equal(burst.length, Math.ceil(1000 / InkProgress.MAX_POINTS));
  for (const text of burst) assert.ok(text.length <= 4096, `${text.length} characters`);
  const firsts = decodeProgress(burst.map(progressBytes));
  assert.deepEqual(firsts.map((m) => m.first), [0, 360, 720]);
  assert.equal(firsts.reduce((n, m) => n + m.points.length / 2, 0), 1000);
  assert.deepEqual(ink.pending(), [], 'nothing new');
  add(3);
  const [later] = decodeProgress(ink.pending().map(progressBytes));
  assert.equal(later.first, 1000);
  assert.equal(later.points.length, 6);
  assert.equal(Math.fround(points[2000]), later.points[0]);
  ink.rejoined();
  assert.equal(decodeProgress(ink.pending().map(progressBytes)).reduce((n, m) => n + m.points.length / 2, 0), 1003);
  const [cancel] = decodeProgress([progressBytes(ink.cancel())]);
  assert.equal(cancel.cancel, true);
  assert.equal(cancel.stroke, firsts[0].stroke);
  assert.equal(ink.cancel(), null, 'nothing left to withdraw');
  ink.begin(0xff0000ff, 8, []);
  assert.equal(ink.cancel(), null, 'the desktop never had this one');
  ink.begin(0xff0000ff, 8, [0.1, 0.1]);
  assert.equal(decodeProgress(ink.pending().map(progressBytes))[0].stroke, firsts[0].stroke + 2, 'each stroke its number');
  ink.end();
  assert.deepEqual(ink.pending(), [], 'a finished stroke goes as actions');
});
