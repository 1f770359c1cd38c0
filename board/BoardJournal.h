// SPDX-License-Identifier: GPL-3.0-or-later
// TBoardJournal: what the board applied, appended to an owner-only file as it
// happens, so a board outlives a crash, a kill or a power cut. See
// docs/board-journal.md.
#pragma once

#include "board/JournalWriter.h"
#include "scene/uScene.h"

#include <QDateTime>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

/// Appends each change of the drawing to the journal file; the bytes go to the
/// file at the latest FlushEvery after the change (and are then synced to the
/// disk), so a kill loses at most that much, or what a disk slower than the
/// changes has not taken yet. A clear or an open starts the file afresh, and a
/// file grown well past what it rebuilds (undo after undo) is rewritten from the
/// drawing: the journal stays in proportion to the board. The bytes of a change
/// are made on the caller's thread; a board written afresh is encoded from its
/// shared entries, and all writing, syncing and the rename of a file written
/// afresh happen, on a thread of the journal's own (TJournalWriter), which the
/// caller waits for only when 64 MiB are not written yet. Errors are kept in
/// Problem and stop the journal, never the board.
class TBoardJournal {
public:
  static constexpr std::chrono::milliseconds cFlushEvery{200};

  /// <XDG state folder>/tolvane-desktop/board.journal; empty when the
  /// environment names no home (nothing is kept then).
  [[nodiscard]] static QString DefaultPath();
  /// Where the journal of the run before is kept while this run writes its own.
  [[nodiscard]] static QString LastPath(const QString &Path);

  /// Nothing is written until the first change.
  explicit TBoardJournal(QString Path);
  /// Writes what is pending; the file stays, for the next start.
  ~TBoardJournal();
  TBoardJournal(const TBoardJournal &) = delete;
  TBoardJournal &operator=(const TBoardJournal &) = delete;

  /// An action given to the scene's AddAction (kept, or background, clear, bare
  /// undo).
  void Applied(const TSceneAction &Action, const TScene &Scene);
  /// Kept actions First to First + Count - 1 were removed (one device's undo).
  void Removed(std::uint32_t First, std::uint32_t Count, const TScene &Scene);
  /// The drawing was replaced by Scene as it is now (cleared, opened,
  /// restored).
  void Replaced(const TScene &Scene);
  /// Writes what is pending and syncs it to the disk; returns once that is done.
  void Flush();
  /// The presenter closed the board: the journal goes, with the last run's, and nothing is
  /// written after.
  void Discard();

  [[nodiscard]] const QString &Path() const { return fPath; }
  [[nodiscard]] std::optional<QString> Problem() const;
  /// The file's size as written so far, pending bytes included.
  [[nodiscard]] std::uint64_t Bytes() const { return fWritten + fPending.size(); }

private:
  void Entry(std::uint8_t Tag, const std::uint8_t *Payload, std::size_t Size);
  /// Starts the file afresh with the header and Scene's snapshot.
  void Rewrite(const TScene &Scene);
  void CompactIfGrown(const TScene &Scene);
  /// Hands what is pending to the writer.
  void HandOver();
  void HandOverSoon();
  /// Hands what is pending to the writer, with a sync after it.
  void HandOverAndSync();
  /// Waits for the writer when it has too much not written yet.
  void WaitIfBehind();
  [[nodiscard]] bool Writing() const;

  QString fPath;
  std::vector<std::uint8_t> fPending;
  std::uint64_t fWritten = 0; // handed to the writer since the file was started afresh
  QTimer fTimer;
  bool fDiscarded = false;
  std::unique_ptr<TJournalWriter> fWriter; // made with this run's file, at its first change
};

/// A journal read back.
struct TJournalRead {
  bool Missing = false;              ///< there is no journal
  std::optional<QString> Problem;    ///< it is there but cannot be read, in words
  std::vector<TSceneAction> Actions; ///< the board it rebuilds, as Snapshot gives it
  std::uint32_t Strokes = 0;         ///< its freehand strokes
  QDateTime Written;                 ///< when the file was last written
};

/// Rebuilds the board a journal holds. An entry cut short at the end (the program died while
/// writing it) is left out; anything else that is not a journal's is a Problem. Whether the
/// board fits the drawing's limits is the board's to say (TBoard::Fits), as for an opened file.
[[nodiscard]] TJournalRead ReadJournal(const QString &Path);
