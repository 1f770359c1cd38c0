// SPDX-License-Identifier: GPL-3.0-or-later
// The page's own scripts, loaded from the very files the desktop serves: the scene action
// encoder against the C++ codec on a table of actions, a pen's widths after its stroke, the
// undo of the page's own strokes, the resends after a drop, the stroke-in-progress messages
// (with widths too) and when they go, the curve the page makes of a stroke's samples, and the
// page's handshake and seal against the protocol document's worked example, Node's own
// crypto and every way a message may be altered.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const path = require('node:path');

const web = path.join(__dirname, '..', '..', 'web');
const SceneActions = require(path.join(web, 'scene-actions.js'));
const OwnStrokes = require(path.join(web, 'own-strokes.js'));
const Noble = require(path.join(web, 'noble.js'));
const PageSeal = require(path.join(web, 'page-seal.js'));
const ActionQueue = require(path.join(web, 'action-queue.js'));
const InkProgress = require(path.join(web, 'ink-progress.js'));
const StrokeSmoother = require(path.join(web, 'stroke-smoother.js'));
const BoardView = require(path.join(web, 'board-view.js'));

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

test('a stroke goes out with its own colour and width, shows until the desktop tells of it, and undo asks for the page\'s own last stroke', () => {
  const own = new OwnStrokes();
  const queue = new ActionQueue();
  assert.equal(own.canUndo(), false);
  const first = own.stroke(0xffe53935, 10, [0.1, 0.1, 0.2, 0.2]);
  assert.deepEqual(first.map(hex), [
    hex(SceneActions.strokeColor(0xffe53935)), hex(SceneActions.penWidth(10)),
    hex(SceneActions.freehand([0.1, 0.1, 0.2, 0.2])),
  ]);
  queue.rejoined(0); // joined: numbered from 1
  own.sent(first.map((bytes) => queue.add(bytes)).pop());
  const second = own.stroke(0xff000000, 2, [0.5, 0.5]);
  own.sent(second.map((bytes) => queue.add(bytes)).pop());
  assert.equal(own.canUndo(), true);
  assert.deepEqual(own.undo(), ['{"type":"undo-stroke"}']);
  // The desktop told of the first as kept, then answered both: the second, answered and
  // never told of, was refused and goes.
  assert.equal(own.arrived(), true);
  assert.equal(own.settle(queue), false, 'nothing answered yet');
  queue.answered(6);
  assert.equal(own.settle(queue), true);
  assert.equal(own.canUndo(), false);
  assert.equal(own.arrived(), false);
  own.stroke(0xff000000, 2, [0.5, 0.5]);
  assert.deepEqual(own.clear().map(hex), [hex(SceneActions.clear())]);
  assert.equal(own.canUndo(), false);
});

// The protocol document's worked example: fixed keys and nonces, the page's join with the
// token and then with the secret it derived, and the first message it seals.
const range = (from, length) => Uint8Array.from({ length }, (_, i) => from + i);
const example = {
  desktopPrivate: range(0x40, 32), pagePrivate: range(0x60, 32),
  hello: { type: 'hello', version: 2, board: PageSeal.toHex(range(0x00, 16)), nonce: PageSeal.toHex(range(0x20, 16)),
    key: '79a631eede1bf9c98f12032cdeadd0e7a079398fc786b88cc846ec89af85a51a', open: false },
  device: PageSeal.toHex(range(0x10, 16)), token: 'h3vB0Q-wcgMAMOyO9yJxxg',
};
const exampleJoin = (extra) => {
  const fresh = [example.pagePrivate, range(0x30, 16)];
  return PageSeal.handshake(example.hello, { device: example.device, name: 'iPhone', random: () => fresh.shift(), ...extra });
};

test('the page joins and seals as the protocol document\'s worked example does', () => {
  assert.equal(PageSeal.toHex(Noble.x25519.getPublicKey(example.desktopPrivate)), example.hello.key);
  const first = exampleJoin({ token: example.token });
  assert.deepEqual(first.join, { type: 'join', version: 2, device: example.device, name: 'iPhone',
    nonce: '303132333435363738393a3b3c3d3e3f', key: '675dd574ed7789310b3d2e7681f3790b466c773b1521fecf36577958371ea52f',
    with: 'token', proof: '7204871178a75ca9350ab4bf7aa6bb9cc035336af00690166c4e4a3b9293383d' });
  assert.equal(first.secret, '902f590c0e7c3b0904cb035cd8eb4760e9ba547b7f3dca70cf54cb07b880261b');
  assert.equal(PageSeal.toHex(first.keys.toDesktop), 'ea97799fc5fc624cac4b319a0de7916cb71c12e2a4acabc0592c952e85e8c2f3');
  assert.equal(PageSeal.toHex(first.keys.toPage), '9a992c3b8cddde99ab29a558da030659b969fd5704081621267a45a0527a6a3d');
  const seal = new PageSeal.Seal(first.keys.toDesktop, first.keys.toPage);
  assert.equal(PageSeal.toHex(seal.sealText('{"type":"ping"}')), '7e764c16692213d19c4bb75093076d5103cf213bda3e2767311d52e94acbd13c');
  // Neither the token nor the secret is in what the page sends.
  const sent = JSON.stringify(first.join);
  assert.ok(!sent.includes(example.token) && !sent.includes(first.secret));

  const again = exampleJoin({ secret: first.secret, token: example.token });
  assert.equal(again.join.with, 'secret');
  assert.equal(again.join.proof, 'ac35254c018ab92b0c42ee46d5eff3f0749c474b34c7b01e1c61e4581eb7fdf3');
  assert.equal(again.secret, '');
});

test('the page\'s handshake: on the open board no secret, an older desktop or a bad hello gets no join', () => {
  const open = PageSeal.handshake({ ...example.hello, open: true },
    { device: example.device, name: 'x', token: example.token, secret: 'aa'.repeat(32), random: (n) => new Uint8Array(require('node:crypto').randomBytes(n)) });
  assert.equal(open.join.with, 'token'); // a watch link's token counts there too
  assert.equal(open.secret, ''); // but nobody keeps a secret
  const bare = PageSeal.handshake({ ...example.hello, open: true },
    { device: example.device, name: 'x', secret: 'aa'.repeat(32), random: (n) => new Uint8Array(n).fill(9) });
  assert.equal(bare.join.with, undefined);
  assert.equal(bare.join.proof, undefined);
  const random = (n) => new Uint8Array(n).fill(7);
  assert.deepEqual(PageSeal.handshake({ ...example.hello, version: undefined }, { device: example.device, random }), { outdated: true });
  for (const [name, bad] of [['short key', { key: 'ab' }], ['no nonce', { nonce: undefined }], ['a small-order key', { key: '00'.repeat(32) }]])
    assert.equal(PageSeal.handshake({ ...example.hello, ...bad }, { device: example.device, token: 't', random }), null, name);
});

test('the vendored primitives agree with Node\'s own (OpenSSL)', () => {
  const crypto = require('node:crypto');
  for (const length of [0, 1, 55, 64, 65, 1000]) {
    const message = crypto.randomBytes(length);
    const key = crypto.randomBytes(32);
    assert.equal(PageSeal.toHex(Noble.hmac(Noble.sha256, key, message)), crypto.createHmac('sha256', key).update(message).digest('hex'));
    const salt = crypto.randomBytes(length % 70);
    assert.equal(PageSeal.toHex(Noble.hkdf(Noble.sha256, key, salt, PageSeal.utf8('tolvane page to desktop'), 32)),
      Buffer.from(crypto.hkdfSync('sha256', key, salt, 'tolvane page to desktop', 32)).toString('hex'));
    const nonce = crypto.randomBytes(12);
    const cipher = crypto.createCipheriv('chacha20-poly1305', key, nonce, { authTagLength: 16 });
    const expected = Buffer.concat([cipher.update(message), cipher.final(), cipher.getAuthTag()]).toString('hex');
    assert.equal(PageSeal.toHex(Noble.chacha20poly1305(key, nonce).encrypt(message)), expected, `${length}`);
  }
  const desktop = crypto.generateKeyPairSync('x25519');
  const own = crypto.randomBytes(32);
  const page = crypto.createPrivateKey({ key: Buffer.concat([Buffer.from('302e020100300506032b656e04220420', 'hex'), own]), format: 'der', type: 'pkcs8' });
  const desktopRaw = desktop.publicKey.export({ format: 'der', type: 'spki' }).subarray(-32);
  assert.equal(PageSeal.toHex(Noble.x25519.getSharedSecret(own, desktopRaw)),
    crypto.diffieHellman({ privateKey: page, publicKey: desktop.publicKey }).toString('hex'));
});

test('a sealed message opens once, in order, unaltered; anything else opens nothing, ever after', () => {
  const up = range(1, 32);
  const down = range(2, 32);
  const page = new PageSeal.Seal(up, down);
  const desktop = new PageSeal.Seal(down, up);
  const action = SceneActions.clear();
  assert.equal(hex(desktop.open(page.seal(PageSeal.Kind.Bytes, action)).bytes), hex(action));
  assert.equal(desktop.open(page.sealText('{"type":"ping"}')).text, '{"type":"ping"}');
  assert.equal(page.open(desktop.sealText('{"type":"pong"}')).text, '{"type":"pong"}'); // the other way, its own count
  // Each case: what comes instead of the next message, given it, the one after it, the
  // message before it and one sealed the other way.
  const cases = [
    ['a bit flipped', ({ next }) => { const t = next.slice(); t[5] ^= 0x10; return t; }],
    ['the tag cut', ({ next }) => next.slice(0, next.length - 1)],
    ['a byte added', ({ next }) => PageSeal.concat([next, new Uint8Array(1)])],
    ['nothing', () => new Uint8Array(0)],
    ['reordered', ({ after }) => after],
    ['replayed', ({ before }) => before],
    ['reflected', ({ other }) => other],
  ];
  for (const [name, instead] of cases) {
    const sender = new PageSeal.Seal(up, down);
    const reader = new PageSeal.Seal(down, up);
    const before = sender.sealText('first');
    assert.equal(reader.open(before).text, 'first', name);
    const next = sender.sealText('a');
    const after = sender.sealText('b');
    assert.equal(reader.open(instead({ next, after, before, other: new PageSeal.Seal(down, up).sealText('a') })), null, name);
    assert.equal(reader.open(next), null, `${name}: nothing opens after it`);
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

// ---- a pen's widths --------------------------------------------------------------------------

test('a pen\'s stroke carries its widths right after its freehand action, in the same message', () => {
  const rows = [
    { name: 'three points: the last pair\'s y is 0', points: [0.25, 0.5, 0.75, 1, 0.5, 0.25], factors: [0.5, 1, 0.25],
      bytes: '01000000' + '00000000' + '03000000' + '0000803e0000003f' + '0000403f0000803f' + '0000003f0000803e' +
        '07505731' + '03000000' + '02000000' + '0000003f0000803f' + '0000803e00000000' },
    { name: 'two points', points: [0.25, 0.5, 0.75, 1], factors: [1, 0.5],
      bytes: '010000000000000002000000' + '0000803e0000003f0000403f0000803f' +
        '07505731' + '02000000' + '01000000' + '0000803f0000003f' },
    { name: 'no widths: the plain action', points: [0.25, 0.5, 0.75, 1], factors: null,
      bytes: '010000000000000002000000' + '0000803e0000003f0000403f0000803f' },
  ];
  for (const row of rows) assert.equal(hex(SceneActions.freehand(row.points, row.factors)), row.bytes, row.name);
  assert.throws(() => SceneActions.freehand([0.1, 0.1, 0.2, 0.2], [1]), RangeError);

  // The desktop takes the widths with the stroke; one that does not know them reads the
  // stroke's bytes as it always did, then a record of kind 7, which draws nothing.
  const long = SceneActions.freehand(manyPoints, manyPoints.filter((_, i) => i % 2).map((v) => 0.15 + 0.85 * v));
  const stroke = hex(SceneActions.freehand(manyPoints));
  const [plain, rest] = [hex(long).slice(0, stroke.length), hex(long).slice(stroke.length)];
  assert.equal(plain, stroke);
  const [asStroke, asRest] = JSON.parse(cpp('decode', `${hex(long)}\n${rest}\n`));
  assert.deepEqual(asStroke.points, manyPoints.map(Math.fround));
  assert.equal(asStroke.rest, 0, 'the widths are part of the stroke');
  assert.equal(asRest.kind, 7);
  assert.equal(asRest.data, manyPoints.length / 2);
  assert.equal(asRest.points.length, manyPoints.length / 2);
  assert.equal(asRest.rest, 0);

  const own = new OwnStrokes();
  const messages = own.stroke(0xff000000, 8, [0.25, 0.5, 0.75, 1], [1, 0.5]);
  assert.equal(hex(messages[2]), rows[1].bytes);
  assert.deepEqual(own.strokes[0].factors, [1, 0.5], 'kept to be drawn again as sent');
});

test('a pen\'s pressure sets its width factor, and a pen that reports none draws at half pressure', () => {
  for (const [pressure, factor] of [[0, 0.15], [1, 1], [0.5, 0.575], [2, 1], [-1, 0.15]])
    assert.ok(Math.abs(StrokeSmoother.factorFromPressure(pressure) - factor) < 1e-12, `pressure ${pressure}`);
  // Each case: a stroke's pressures in order, and the factors they give.
  const cases = [
    { name: 'rising', pressures: [0.1, 0.5, 0.9], factors: [0.235, 0.575, 0.915] },
    { name: 'none reported', pressures: [0, 0, 0], factors: [0.575, 0.575, 0.575] },
    { name: 'nothing at the touch, then some', pressures: [0, 0.2, 0.6], factors: [0.575, 0.32, 0.66] },
    { name: 'brushing 0 before the lift', pressures: [0.4, 0.8, 0], factors: [0.49, 0.83, 0.83] },
  ];
  for (const row of cases) {
    const stroke = new StrokeSmoother({ width: 100, height: 100, widths: true });
    const got = row.pressures.map((p) => stroke.factorFor(p));
    got.forEach((f, i) => assert.ok(Math.abs(f - row.factors[i]) < 1e-12, `${row.name}: ${got}`));
  }
});

test('a stroke in progress with widths: each point\'s factor after the points, and at most 240 a message', () => {
  const message = InkProgress.encode(5, 1, 0xff112233, 8, false, [0.1, 0.2, 0.25, 0.5, 0.75, 1], 3, [0.3, 0.5, 1]);
  assert.equal(hex(message), '05000000' + '01000000' + '332211ff' + '08000000' + '02000000' + '02000000' +
    '0000803e0000003f' + '0000403f0000803f' + '0000003f0000803f');
  assert.equal(hex(InkProgress.encode(5, 0, 0xff112233, 8, true, [], 0, [0.3])),
    '05000000' + '00000000' + '332211ff' + '08000000' + '01000000' + '00000000', 'a cancel has no widths');

  const ink = new InkProgress();
  const points = [];
  const factors = [];
  ink.begin(0xff0000ff, 8, points, factors);
  for (let i = 0; i < 1000; ++i) points.push(Math.random(), Math.random()), factors.push(Math.random());
  const burst = ink.pending().map(progressBytes);
  assert.deepEqual(burst.map((b) => b.readUInt32LE(4)), [0, 240, 480, 720, 960]);
  for (const [i, bytes] of burst.entries()) {
    const count = bytes.readUInt32LE(20);
    assert.equal(bytes.readUInt32LE(16), 2);
    assert.equal(bytes.length, 24 + 12 * count);
    for (let k = 0; k < count; ++k) {
      const index = 240 * i + k;
      assert.equal(bytes.readFloatLE(24 + 8 * k), Math.fround(points[2 * index]));
      assert.equal(bytes.readFloatLE(24 + 8 * count + 4 * k), Math.fround(factors[index]));
    }
  }
  ink.begin(0xff0000ff, 8, points, factors);
  for (const text of ink.pending()) assert.ok(text.length <= 4096, `${text.length} characters`);
});

// ---- the curve through a stroke's samples ----------------------------------------------------

const W = 1280;
const H = 720;
// Feeds Samples ([x, y, factor] in desktop pixels) to a smoother and finishes it; each
// snapshot is the list of points after one more sample.
function smooth(samples, { jitter = 2, widths = false } = {}) {
  const stroke = new StrokeSmoother({ width: W, height: H, jitter, widths });
  const snapshots = samples.map(([x, y, f]) => {
    stroke.add(x / W, y / H, f);
    return { points: stroke.points.slice(), factors: stroke.factors && stroke.factors.slice(), preview: stroke.preview() };
  });
  stroke.finish();
  const pixels = [];
  for (let i = 0; i < stroke.points.length; i += 2) pixels.push([stroke.points[i] * W, stroke.points[i + 1] * H]);
  return { stroke, snapshots, pixels };
}

// Distances from Centre of the drawn polyline, its segments walked in steps.
function radii(pixels, [cx, cy]) {
  const out = [];
  for (let i = 1; i < pixels.length; ++i)
    for (let t = 0; t < 1; t += 0.1) {
      const [ax, ay] = pixels[i - 1];
      const [bx, by] = pixels[i];
      out.push(Math.hypot(ax + (bx - ax) * t - cx, ay + (by - ay) * t - cy));
    }
  return out;
}
const spread = (values) => (Math.max(...values) - Math.min(...values)) / Math.max(...values);

test('a fast circle of 14 samples comes out round, where its samples alone make a polygon', () => {
  for (const [centre, r] of [[[640, 360], 200], [[300, 300], 40], [[900, 400], 300]]) {
    const samples = Array.from({ length: 14 }, (_, i) => [centre[0] + r * Math.cos((2 * Math.PI * i) / 13),
      centre[1] + r * Math.sin((2 * Math.PI * i) / 13), 1]);
    const { pixels } = smooth(samples);
    const variation = spread(radii(pixels, centre));
    assert.ok(variation < 0.05, `radius varies by ${variation}`);
    assert.ok(variation < 0.01, `radius varies by ${variation}`);
    assert.ok(spread(radii(samples, centre)) > 0.025, 'the polygon of the samples is not round');
    for (const [x, y] of samples) assert.ok(pixels.some(([px, py]) => Math.hypot(px - x, py - y) < 1e-3), 'passes its samples');
  }
});

test('a straight line stays straight and in order, whatever the spacing of its samples', () => {
  const along = [0, 3, 4, 40, 41, 120, 300, 301, 500];
  for (const [dx, dy] of [[1, 0], [0, 1], [0.6, 0.8], [-0.8, 0.6]]) {
    const samples = along.map((d) => [600 + dx * (d - 250), 360 + dy * (d - 250) * 0.6, 1]);
    const { pixels } = smooth(samples, { jitter: 0 });
    let last = -Infinity;
    for (const [x, y] of pixels) {
      const offLine = Math.abs((x - samples[0][0]) * dy * 0.6 - (y - samples[0][1]) * dx) / Math.hypot(dx, dy * 0.6);
      assert.ok(offLine < 1e-3, `${offLine} px off the line`);
      const d = (x - samples[0][0]) * dx + (y - samples[0][1]) * dy * 0.6;
      assert.ok(d >= last - 1e-3, 'goes back along the line');
      last = d;
    }
  }
});

test('a sharp turn just after a close sample makes no loop', () => {
  const crossings = (p) => {
    const side = (a, b, c) => Math.sign((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
    let n = 0;
    for (let i = 1; i < p.length; ++i)
      for (let j = i + 2; j < p.length; ++j)
        if (side(p[i - 1], p[i], p[j - 1]) * side(p[i - 1], p[i], p[j]) < 0 &&
            side(p[j - 1], p[j], p[i - 1]) * side(p[j - 1], p[j], p[i]) < 0) ++n;
    return n;
  };
  for (const samples of [[[100, 100], [300, 100], [304, 102], [306, 300], [100, 320]],
    [[500, 600], [500, 300], [501, 298], [700, 300], [702, 302], [700, 500]]]) {
    const { pixels } = smooth(samples.map(([x, y]) => [x, y, 1]), { jitter: 0 });
    assert.equal(crossings(pixels), 0, JSON.stringify(samples));
  }
});

test('widths follow the curve between samples, each between its ends\'', () => {
  const samples = [[100, 100, 0.2], [200, 180, 0.6], [320, 160, 1], [400, 60, 0.3], [420, 300, 0.3]];
  const { stroke } = smooth(samples, { widths: true });
  assert.equal(stroke.factors.length, stroke.points.length / 2);
  const at = samples.map(([x, y]) => stroke.points.findIndex((_, i) => i % 2 === 0 &&
    Math.hypot(stroke.points[i] * W - x, stroke.points[i + 1] * H - y) < 1e-3) / 2);
  assert.deepEqual(at.map((i) => stroke.factors[i]), samples.map(([, , f]) => Math.fround(f)));
  for (let s = 1; s < samples.length; ++s) {
    const between = stroke.factors.slice(at[s - 1], at[s] + 1);
    assert.ok(at[s] - at[s - 1] > 1, 'the curve has points between samples');
    const rising = samples[s][2] >= samples[s - 1][2];
    between.slice(1).forEach((f, i) => assert.ok(rising ? f >= between[i] : f <= between[i], `segment ${s}: ${between}`));
  }
});

test('points only grow at the end: what went out live is the start of the finished stroke', () => {
  const samples = Array.from({ length: 30 }, (_, i) => [300 + 200 * Math.cos(i / 3), 300 + 150 * Math.sin(i / 2), (i % 7) / 7]);
  const { stroke, snapshots } = smooth(samples, { widths: true });
  snapshots.forEach((snap, i) => {
    assert.deepEqual(stroke.points.slice(0, snap.points.length), snap.points, `after sample ${i}`);
    assert.deepEqual(stroke.factors.slice(0, snap.factors.length), snap.factors, `after sample ${i}`);
    // Fixed up to the sample before the newest: one sample behind, and its first at once.
    const settled = samples[Math.max(0, i - 1)];
    const tail = snap.points.slice(-2);
    assert.ok(Math.hypot(tail[0] * W - settled[0], tail[1] * H - settled[1]) < 1e-3, `after sample ${i}`);
    // What the page draws beyond is what the stroke would add if it ended there.
    const ended = smooth(samples.slice(0, i + 1), { widths: true }).stroke;
    if (i > 0) assert.deepEqual(snap.points.concat(snap.preview.points), ended.points, `after sample ${i}`);
  });
});

test('a light jitter filter: samples within the page\'s pixel of the last one kept wait, and the end is kept', () => {
  // A slow stroke along a line, shaking by a third of a pixel across it between samples.
  const samples = Array.from({ length: 60 }, (_, i) => [100 + i * 0.5, 200 + (i % 2 ? 0.33 : -0.33), 1]);
  const { pixels } = smooth(samples, { jitter: 2 });
  assert.ok(pixels.length < samples.length / 2, `${pixels.length} points of ${samples.length} samples`);
  const [x, y] = pixels[pixels.length - 1];
  assert.ok(Math.hypot(x - samples[59][0], y - samples[59][1]) < 1e-3, 'the stroke ends at its last sample');
  for (let i = 1; i < pixels.length; ++i)
    assert.ok(pixels[i][0] > pixels[i - 1][0], 'the shake does not turn it back');
});

test('a tap is a dot: its sample and one a quarter of a desktop pixel to the right', () => {
  // Each case: the tap's sample (fractions), whether it is a pen's, and the message's bytes.
  const cases = [
    { name: 'a finger', at: [0.5, 0.25], pen: false,
      bytes: '010000000000000002000000' + '0000003f0000803e' + '6210003f0000803e' },
    { name: 'a pen pressing 0.4', at: [0.5, 0.25], pen: true, pressure: 0.4,
      bytes: '010000000000000002000000' + '0000003f0000803e' + '6210003f0000803e' +
        '07505731' + '02000000' + '01000000' + '48e1fa3e48e1fa3e' },
    { name: 'at the right edge: to the left', at: [1, 0.25], pen: false,
      bytes: '010000000000000002000000' + '0000803f0000803e' + '9eef7f3f0000803e' },
    { name: 'a shake within the jitter', at: [0.5, 0.25], pen: false, shake: [0.5 + 0.1 / 1000, 0.25],
      bytes: '010000000000000002000000' + '0000003f0000803e' + '6210003f0000803e' },
  ];
  for (const row of cases) {
    const stroke = new StrokeSmoother({ width: 1000, height: 500, jitter: 3, widths: row.pen });
    stroke.add(...row.at, row.pen ? stroke.factorFor(row.pressure) : 1);
    if (row.shake) stroke.add(...row.shake, 1);
    stroke.finish();
    const [, , bytes] = new OwnStrokes().stroke(0xff000000, 5, stroke.points, stroke.factors);
    assert.equal(hex(bytes), row.bytes, row.name);
  }
});

test('live ink goes at a stroke\'s first point at once, then at most once a display frame', () => {
  const frames = [];
  const sent = []; // per frame: the messages that went in it
  let pending = 0; // messages the ink holds
  const pace = new InkProgress.Pace((callback) => frames.push(callback), () => {
    sent[sent.length - 1] += pending;
    const went = pending;
    pending = 0;
    return went;
  });
  const frame = () => {
    sent.push(0);
    const due = frames.splice(0);
    for (const callback of due) callback();
  };
  sent.push(0);
  // Each step: what the page does (a point added, then now or soon), or a frame passing.
  const steps = ['down', 'move', 'move', 'frame', 'move', 'move', 'move', 'frame', 'frame', 'frame', 'move', 'frame'];
  for (const step of steps) {
    if (step === 'frame') { frame(); continue; }
    pending += 1;
    if (step === 'down') pace.now(); else pace.soon();
  }
  // The down went at once; the moves of its frame waited for the next; a move after a quiet
  // frame went at once.
  assert.deepEqual(sent, [1, 2, 3, 0, 1, 0]);
  assert.equal(pending, 0, 'nothing is left behind');
  const quiet = frames.length;
  frame();
  assert.equal(frames.length, 0, `asks for no frames once quiet (${quiet} asked)`);
});

test('the page reads the board as the desktop tells it, within a tenth of a pixel at 4K, and refuses what is cut', () => {
  const circle = Array.from({ length: 400 }, (_, i) => [0.5 + 0.3 * Math.cos(i / 20), 0.5 + 0.3 * Math.sin(i / 20)]).flat();
  const board = {
    background: 0xff123456,
    actions: [
      { kind: Kind.StrokeColor, data: 0xffe53935 },
      { kind: Kind.PenWidth, data: 12 },
      { kind: Kind.Freehand, points: circle },
      { kind: Kind.Freehand, points: [0.1, 0.9, 0.2, 0.8, 0.3, 0.95], widths: [0.2, 1, 0.5] },
      { kind: 9, data: 5, points: [0.5, 0.5] }, // draws nothing, kept in its place
      { kind: Kind.Freehand, points: [-3, 20] }, // far off the surface
    ],
    mine: [true, true, true, false, false, false],
  };
  const lines = cpp('view', JSON.stringify(board)).trim().split('\n');
  const buffer = (line) => new Uint8Array(Buffer.from(line, 'hex')).buffer;
  const whole = BoardView.decode(buffer(lines[0]));
  assert.equal(whole.kind, 'board');
  assert.equal(whole.background, 0xff123456);
  assert.deepEqual(whole.actions.map((a) => [a.kind, a.data, a.mine]),
    [[3, 0xffe53935, true], [6, 12, true], [1, 0, true], [1, 0, false], [7, 0, false], [1, 0, false]]);
  const near = (got, want, within) => got.every((v, i) => Math.abs(v - want[i]) <= within);
  assert.ok(near(whole.actions[2].points, circle, 1 / 65536 + 1e-7), 'on the grid');
  assert.ok(near(whole.actions[3].factors, [0.2, 1, 0.5], 1 / 510 + 1e-7));
  assert.deepEqual(Array.from(whole.actions[5].points), [-3, 16], 'clamped where nothing is drawn');
  // The whole board packs a smooth stroke in about two bytes a point.
  assert.ok(lines[0].length / 2 < 400 * 3, `${lines[0].length / 2} bytes`);

  const kept = lines.slice(1, 7).map((line) => BoardView.decode(buffer(line)));
  assert.deepEqual(kept.map((m) => [m.kind, m.action.kind, m.action.mine]),
    board.actions.map((a, i) => ['kept', a.kind, board.mine[i]]));
  assert.ok(near(kept[2].action.points, circle, 1e-7), 'as sent');
  assert.ok(near(kept[3].action.factors, [0.2, 1, 0.5], 1e-7));
  assert.deepEqual(BoardView.decode(buffer(lines[7])), { kind: 'dropped', first: 1, count: 2 });
  assert.deepEqual(BoardView.decode(buffer(lines[8])), { kind: 'background', background: 0xff123456 });
  const ink = BoardView.decode(buffer(lines[9]));
  assert.equal(ink.device, 7);
  assert.deepEqual([ink.ink.stroke, ink.ink.colour, ink.ink.width, Array.from(ink.ink.points)], [3, 0xff112233, 9, [0.25, 0.5, 0.75, 1]]);
  assert.deepEqual(BoardView.decode(buffer(lines[10])), { kind: 'ink-end', device: 7 });

  // Cut anywhere, or with a byte too many, a message is no message; an unknown kind neither.
  for (const line of lines) {
    const bytes = Buffer.from(line, 'hex');
    for (const cut of [1, 2, 5, Math.floor(bytes.length / 2), bytes.length - 1])
      if (cut < bytes.length) assert.equal(BoardView.decode(new Uint8Array(bytes.subarray(0, cut)).buffer), null, `${line.slice(0, 8)} cut at ${cut}`);
    assert.equal(BoardView.decode(new Uint8Array([...bytes, 0]).buffer), null);
  }
  assert.equal(BoardView.decode(new Uint8Array([99, 1, 2]).buffer), null);
  // A count that the bytes cannot hold is refused before anything is made for it.
  assert.equal(BoardView.decode(new Uint8Array([1, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f]).buffer), null);

  // Replayed, the pen carries from the actions before each stroke; a drop draws all again.
  const view = new BoardView();
  assert.equal(view.apply(whole), 'all');
  const drawn = [];
  view.drawAll((colour, width, points) => drawn.push([colour, width, points.length]));
  assert.deepEqual(drawn, [[0xffe53935, 12, 800], [0xffe53935, 12, 6], [0xffe53935, 12, 2]]);
  // A picture kept part way: the replay from it draws what the whole replay drew after it,
  // with the pen as the actions before it left it.
  for (const at of [0, 1, 2, 3, 6]) {
    let penThere = null;
    view.drawAll(() => {}, { at, take: (p) => { penThere = p; } });
    const rest = [];
    if (at < view.actions.length) view.drawFrom(at, penThere, (colour, width, points) => rest.push([colour, width, points.length]));
    else assert.equal(penThere, null, 'a mark past the end takes nothing');
    const strokesFrom = view.actions.slice(at).filter((a) => a.kind === Kind.Freehand).length;
    assert.deepEqual(rest, drawn.slice(drawn.length - strokesFrom), `from ${at}`);
  }
  assert.equal(view.hasOwnStroke(), true);
  assert.equal(view.apply({ kind: 'dropped', first: 0, count: 3 }), 'all');
  assert.equal(view.hasOwnStroke(), false);
  assert.equal(view.apply({ kind: 'dropped', first: 2, count: 5 }), 'none', 'past the end: ignored');
  assert.equal(view.actions.length, 3);
});
