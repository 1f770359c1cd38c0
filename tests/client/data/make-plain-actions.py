#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes plain-actions.rec: only the seven kinds of action and kinds 7 to 255, as any writer
# of the plain layout makes them (kind fields below 256), including the cases a reader of
# stroke widths must leave alone: a freehand stroke's data set, a kind-7 action after a
# stroke whose data and count look like widths, kinds 8 to 255 with points, NaN and
# off-canvas points, translucent pens, a clear and an undo. plain-actions.png is its picture
# at 640x431 as tolvane-render drew it before strokes had widths.
import math
import random
import struct

random.seed(20261217)


def action(kind, data=0, points=()):
    out = struct.pack('<III', kind, data & 0xFFFFFFFF, len(points))
    return out + b''.join(struct.pack('<ff', x, y) for x, y in points)


def wave(n, y, amplitude):
    return [(0.05 + 0.9 * i / (n - 1), y + amplitude * math.sin(i / 3)) for i in range(n)]


out = [action(0, 0xFF203040)]
for index in range(12):
    out.append(action(3, random.choice([0xFFFFFFFF, 0x80FF0000, 0xFF00FF00, 0x4000FFFF])))
    out.append(action(6, random.choice([0, 1, 3, 7, 12, 30])))
    stroke = wave(random.randint(2, 40), 0.06 + index * 0.075, 0.02)
    out.append(action(1, random.getrandbits(32), stroke))
    n = len(stroke)
    # Looks like the widths of the stroke before it, but its kind field is plain 7.
    out.append(action(7, n, [(random.random(), random.random()) for _ in range((n + 1) // 2)]))
for kind in (8, 31, 128, 255):
    out.append(action(kind, random.getrandbits(32), [(random.random(), random.random()) for _ in range(5)]))
out.append(action(1, 0, [(0.5, 0.5), (float('nan'), 0.2), (1.7, -0.4), (0.2, 0.9)]))
out.append(action(5))
out.append(action(1, 0, [(0.3, 0.3)]))  # a single point draws nothing
out.append(action(1, 0, [(0.1, 0.95), (0.9, 0.95)]))
with open('plain-actions.rec', 'wb') as f:
    f.write(b''.join(out))
