// SPDX-License-Identifier: GPL-3.0-or-later
// The page's actions (and its undo requests, numbered with them) on their way: each is kept,
// under the number the desktop will give it, until the desktop answers it; after a drop the
// desktop says the last one it handled, and only the rest go again, in order, so nothing is
// lost and nothing is applied twice. The numbers start from what the desktop says at the first join: before it (a fresh page of a
// device the desktop knows) actions have none yet.
(function (root) {
  'use strict';

  class ActionQueue {
    constructor() {
      this.pending = []; // { seq, bytes }, oldest first; seq null before the first join
      this.nextSeq = null;
    }

    // Keeps Bytes until answered; returns the entry that holds them (gone once answered).
    add(bytes) {
      const item = { seq: this.nextSeq === null ? null : this.nextSeq++, bytes };
      this.pending.push(item);
      return item;
    }

    // The desktop answered the action numbered Seq (and so every one before it).
    answered(seq) {
      this.pending = this.pending.filter((item) => item.seq === null || item.seq > seq);
    }

    // Joined again: the desktop handled every action up to Last. Returns what to send again,
    // renumbered from Last + 1 as the desktop will number it.
    rejoined(last) {
      this.answered(last);
      this.pending.forEach((item, index) => { item.seq = last + 1 + index; });
      this.nextSeq = last + 1 + this.pending.length;
      return this.pending.map((item) => item.bytes);
    }
  }

  if (typeof module !== 'undefined' && module.exports) module.exports = ActionQueue;
  else root.ActionQueue = ActionQueue;
})(typeof self !== 'undefined' ? self : this);
