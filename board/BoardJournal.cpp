// SPDX-License-Identifier: GPL-3.0-or-later
// The journal file: a header, then entries of a tag, a little-endian u32 length
// and that many bytes. "A" holds one action in the scene's byte layout, as the
// scene's AddAction took it; "R" two u32s, the first kept action removed and
// how many.
#include "board/BoardJournal.h"

#include "rtl/Errors.h"
#include "rtl/RegularFile.h"
#include "rtl/Stream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <utility>

namespace {

constexpr char cMagic[8] = {'T', 'O', 'L', 'V', 'A', 'N', 'E', 'J'};
constexpr std::uint32_t cVersion = 1;
constexpr std::size_t cHeaderSize = sizeof cMagic + 4;
constexpr std::size_t cEntryHead = 5;
constexpr std::uint8_t cTagApplied = 'A';
constexpr std::uint8_t cTagRemoved = 'R';
// Past this the file is not read: a full board takes some 50 MB, and the journal stays
// within about three times its board.
constexpr std::uint64_t cMaxJournalBytes = 256ull * 1024 * 1024;
// A journal past three times its board plus this is rewritten from the board: what an undo
// took away is then paid for by twice its size in appends, whatever the board's size.
constexpr std::uint64_t cSlackBytes = 1024 * 1024;
// The writer holds at most about this much not yet written, beside what it is handed: twice a
// full board's journal written afresh.
constexpr std::size_t cMostQueuedBytes = std::size_t{64} << 20;
constexpr std::size_t cHandOverBytes = TJournalWriter::cSpareBytes / 2;

void PutU32(std::vector<std::uint8_t> &Out, std::uint32_t Value) {
  for (int Shift = 0; Shift < 32; Shift += 8)
    Out.push_back(static_cast<std::uint8_t>(Value >> Shift));
}

std::uint32_t GetU32(const std::uint8_t *Bytes) {
  return static_cast<std::uint32_t>(Bytes[0]) | static_cast<std::uint32_t>(Bytes[1]) << 8 |
         static_cast<std::uint32_t>(Bytes[2]) << 16 | static_cast<std::uint32_t>(Bytes[3]) << 24;
}

// Encoded straight into Out: the cost is the action's own size.
void AppendAction(std::vector<std::uint8_t> &Out, const TSceneAction &Action) {
  const auto Size = static_cast<std::size_t>(TScene::EncodedSize(Action));
  Out.push_back(cTagApplied);
  PutU32(Out, static_cast<std::uint32_t>(Size));
  TMemoryStream Stream(std::move(Out));
  Stream.SetPosition(Stream.Size());
  TScene::ActionToStream(Action, Stream);
  Out = Stream.TakeBytes();
}

TSceneAction Background(TAlphaColor Color) { return {TSceneActionType::saBackColor, Color, {}, 0}; }

// The file written afresh: the header, then the background unless the default, then an "A"
// entry per kept action.
void AppendSnapshot(std::vector<std::uint8_t> &Out, TAlphaColor ClearColor, std::span<const TKeptAction> Kept) {
  Out.insert(Out.end(), std::begin(cMagic), std::end(cMagic));
  PutU32(Out, cVersion);
  if (ClearColor != TAlphaColors::Green)
    AppendAction(Out, Background(ClearColor));
  for (const TKeptAction &Action : Kept)
    AppendAction(Out, *Action);
}

// The bytes AppendSnapshot makes of Scene, worked out from the sizes alone.
std::uint64_t SnapshotBytes(const TScene &Scene) {
  std::uint64_t Size = cHeaderSize;
  if (Scene.ClearColor() != TAlphaColors::Green)
    Size += cEntryHead + TScene::EncodedSize(Background(Scene.ClearColor()));
  for (const TSceneAction &Action : Scene.Actions())
    Size += cEntryHead + static_cast<std::uint64_t>(TScene::EncodedSize(Action));
  return Size;
}

// About SnapshotBytes, without a look at every action (widths left out), for every change.
std::uint64_t RoughSnapshotBytes(const TScene &Scene) {
  constexpr std::uint64_t cPerAction = cEntryHead + cActionHeaderSize;
  return cHeaderSize + cPerAction * (Scene.ActionCount() + 1) + 8 * Scene.KeptPointCount();
}

} // namespace

QString TBoardJournal::DefaultPath() {
  QString State = qEnvironmentVariable("XDG_STATE_HOME");
  if (!QDir::isAbsolutePath(State)) {
    const QString Home = qEnvironmentVariable("HOME");
    if (!QDir::isAbsolutePath(Home))
      return {};
    State = Home + QStringLiteral("/.local/state");
  }
  return QDir::cleanPath(State) + QStringLiteral("/tolvane-desktop/board.journal");
}

QString TBoardJournal::LastPath(const QString &Path) {
  const QFileInfo Info(Path);
  return Info.dir().filePath(Info.completeBaseName() + QStringLiteral(".last.") + Info.suffix());
}

TBoardJournal::TBoardJournal(QString Path) : fPath(std::move(Path)) {
  fTimer.setSingleShot(true);
  fTimer.setInterval(cFlushEvery);
  QObject::connect(&fTimer, &QTimer::timeout, [this] { HandOverAndSync(); });
}

TBoardJournal::~TBoardJournal() { Flush(); }

std::optional<QString> TBoardJournal::Problem() const {
  return fWriter ? fWriter->Problem() : std::nullopt;
}

void TBoardJournal::Entry(std::uint8_t Tag, const std::uint8_t *Payload, std::size_t Size) {
  fPending.push_back(Tag);
  PutU32(fPending, static_cast<std::uint32_t>(Size));
  fPending.insert(fPending.end(), Payload, Payload + Size);
}

void TBoardJournal::Applied(const TSceneAction &Action, const TScene &Scene) {
  if (!Writing())
    return;
  if (Action.Action == TSceneActionType::saClear) {
    Rewrite(Scene);
    return;
  }
  if (!fWriter) {
    Rewrite(Scene); // the first change of this run: the file starts with the
                    // board as it is
    return;
  }
  AppendAction(fPending, Action);
  CompactIfGrown(Scene);
  HandOverSoon();
}

void TBoardJournal::Removed(std::uint32_t First, std::uint32_t Count, const TScene &Scene) {
  if (!Writing())
    return;
  if (!fWriter) {
    Rewrite(Scene);
    return;
  }
  std::vector<std::uint8_t> Payload;
  PutU32(Payload, First);
  PutU32(Payload, Count);
  Entry(cTagRemoved, Payload.data(), Payload.size());
  CompactIfGrown(Scene);
  HandOverSoon();
}

void TBoardJournal::Replaced(const TScene &Scene) {
  if (Writing())
    Rewrite(Scene);
}

// A failure the writer met stops the journal here too: no more bytes are made for it.
bool TBoardJournal::Writing() const { return !fPath.isEmpty() && !fDiscarded && !Problem(); }

void TBoardJournal::CompactIfGrown(const TScene &Scene) {
  if (Bytes() > 3 * RoughSnapshotBytes(Scene) + cSlackBytes)
    Rewrite(Scene);
}

// The writer encodes the board from the scene's kept entries as they are now, which stay so
// whatever the board does next: the caller's thread copies pointers, not points.
void TBoardJournal::Rewrite(const TScene &Scene) {
  fTimer.stop();
  fPending.clear(); // the board written afresh holds what was pending; its room stays
  const std::uint64_t Size = SnapshotBytes(Scene);
  if (!fWriter)
    fWriter = std::make_unique<TJournalWriter>();
  WaitIfBehind();
  fWriter->Restart(fPath, Size,
                   [ClearColor = Scene.ClearColor(), Kept = std::vector<TKeptAction>(Scene.Kept().begin(), Scene.Kept().end())](
                       std::vector<std::uint8_t> &Out) { AppendSnapshot(Out, ClearColor, Kept); });
  fWritten = Size;
}

// Within FlushEvery, or at once when as much has gathered as the writer reuses buffers of: a
// flood of changes then never hands over tens of MB at a time into fresh pages. The sync to the
// disk comes with the timer.
void TBoardJournal::HandOverSoon() {
  if (fPending.size() >= cHandOverBytes)
    HandOver();
  if (!fTimer.isActive())
    fTimer.start();
}

void TBoardJournal::HandOver() {
  if (!fWriter || fPending.empty())
    return;
  WaitIfBehind();
  fWriter->Append(fPending);
  fWritten += fPending.size();
  fPending.clear();
}

// Changes faster than the disk takes them wait for it here, rather than pile up in memory.
void TBoardJournal::WaitIfBehind() {
  if (fWriter->Queued() > cMostQueuedBytes)
    fWriter->Wait();
}

void TBoardJournal::HandOverAndSync() {
  fTimer.stop();
  HandOver();
  if (fWriter)
    fWriter->Sync();
}

void TBoardJournal::Flush() {
  HandOverAndSync();
  if (fWriter)
    fWriter->Wait();
}

void TBoardJournal::Discard() {
  fPending.clear();
  fTimer.stop();
  fDiscarded = true;
  if (fPath.isEmpty())
    return;
  // Nothing drawn while the window closes may leave a journal for the next start to offer.
  if (!fWriter) {
    QFile::remove(fPath);
    QFile::remove(LastPath(fPath));
    return;
  }
  fWriter->Remove({fPath, LastPath(fPath)});
  fWriter->Wait();
}

TJournalRead ReadJournal(const QString &Path) {
  TJournalRead Result;
  const TFileRead File = ReadRegularFile(QFile::encodeName(Path).toStdString(), cMaxJournalBytes);
  if (File.Missing) {
    Result.Missing = true;
    return Result;
  }
  if (!File.Error.empty()) {
    Result.Problem = QString::fromStdString(File.Error);
    return Result;
  }
  Result.Written = QFileInfo(Path).lastModified();
  const std::vector<std::uint8_t> &Bytes = File.Bytes;
  if (Bytes.empty()) {
    Result.Missing = true; // made, then killed before its first write: nothing to bring back
    return Result;
  }
  if (Bytes.size() < cHeaderSize || std::memcmp(Bytes.data(), cMagic, sizeof cMagic) != 0 ||
      GetU32(Bytes.data() + sizeof cMagic) != cVersion) {
    Result.Problem = QStringLiteral("it is no board journal of this version");
    return Result;
  }
  TScene Scene;
  std::size_t At = cHeaderSize;
  const auto Bad = [&](const QString &Words) {
    Result.Problem = QStringLiteral("%1 (entry at byte %2)").arg(Words).arg(At);
    return Result;
  };
  // An entry cut short can only be the last one, written when the program
  // ended.
  while (At + cEntryHead <= Bytes.size()) {
    const std::uint8_t Tag = Bytes[At];
    const std::uint32_t Size = GetU32(Bytes.data() + At + 1);
    if (Size > Bytes.size() - At - cEntryHead)
      break;
    const std::span Payload(Bytes.data() + At + cEntryHead, Size);
    if (Tag == cTagApplied) {
      TSceneAction Action;
      TPointerStream Stream(Payload);
      try {
        TScene::ActionFromStream(Action, Stream);
      } catch (const EReadError &) {
        return Bad(QStringLiteral("an action cannot be read"));
      } catch (const ERangeError &) {
        return Bad(QStringLiteral("an action cannot be read"));
      }
      if (Stream.Remaining() != 0)
        return Bad(QStringLiteral("an action has bytes after it"));
      Scene.AddAction(Action);
    } else if (Tag == cTagRemoved && Size == 8) {
      try {
        Scene.RemoveKept(GetU32(Payload.data()), GetU32(Payload.data() + 4));
      } catch (const ERangeError &) {
        return Bad(QStringLiteral("a removal is outside the board"));
      }
    } else {
      return Bad(QStringLiteral("an entry is of no known kind"));
    }
    At += cEntryHead + Size;
  }
  Result.Actions = Scene.Snapshot();
  for (const TSceneAction &Action : Scene.Actions())
    Result.Strokes += Action.Action == TSceneActionType::saFreehand ? 1 : 0;
  return Result;
}
