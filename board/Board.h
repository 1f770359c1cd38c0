// SPDX-License-Identifier: GPL-3.0-or-later
// TBoard: the one drawing every device draws on. Both links hand it their requests; the
// window, the announcements to the devices and the journal follow its signals.
#pragma once

#include "board/BoardJournal.h"
#include "board/StrokeLedger.h"
#include "ink/InkProgress.h"
#include "rtl/TolvaneNames.h"
#include "scene/uScene.h"

#include <QByteArray>
#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

/// A drawing a device may not grow past: a client on the LAN is not trusted to keep it within
/// memory. 4M points take 32 MB in the scene and some 100 MB in the surface's retained
/// commands, and a full replay of them takes seconds.
struct TBoardLimits {
  std::uint64_t MaxKeptPoints = 4'000'000;
  std::uint32_t MaxKeptActions = 1'000'000;
};

/// What a device asks of the board.
enum class TRequestKind : std::uint8_t {
  rkAction,     ///< Bytes: one scene action, as a "SceneUpdate" or a page's action carries it
  rkUndoStroke, ///< its own last stroke goes, with the pen actions it sent for it
  rkProgress,   ///< Bytes: its stroke in progress ("SceneProgress", a page's "progress")
  rkLeave,      ///< it left (lost, closed, forgotten): its stroke in progress goes, the drawing stays
  rkUnpair,     ///< it unpaired: the drawing is cleared
};

struct TBoardRequest {
  TRequestKind Kind = TRequestKind::rkAction;
  std::string Device; ///< LanDevice or WebDevice: who asks
  std::span<const std::uint8_t> Bytes;
  bool Watching = false; ///< the device was admitted to watch: it may only leave
};

/// Owns the scene, who sent each kept action, the drawing's limits, each device's stroke in
/// progress and the journal. Every change comes through Submit or Replace, on one thread,
/// and is told by a signal.
class TBoard final : public QObject {
  Q_OBJECT

public:
  explicit TBoard(TBoardLimits Limits = {}, QObject *Parent = nullptr);
  ~TBoard() override;

  /// A device's name on the board, by transport: a LAN client by the device it was admitted
  /// as, or by its manager where it proved none (an open board), a page by its device id.
  /// Undo by stroke and strokes in progress go by these.
  [[nodiscard]] static std::string LanDevice(const std::string &ManagerIdentifier);
  [[nodiscard]] static std::string WebDevice(const QByteArray &DeviceId);
  [[nodiscard]] static bool IsWebDevice(const std::string &Device);
  /// The request a LAN client's resource makes: Hint names it, IsStream says whether its
  /// value is a stream (Bytes) or a string. Else the status it is refused with: an unknown
  /// hint, or a value of the other type than its hint carries.
  [[nodiscard]] static std::variant<TBoardRequest, TResourceStatus>
  LanRequest(std::string_view Hint, bool IsStream, std::string Device, std::span<const std::uint8_t> Bytes);

  /// Applies one request and says what became of it. A refusal changes nothing; Refusal()
  /// then says why, for the report (empty when nothing is worth one).
  TResourceStatus Submit(const TBoardRequest &Request);
  [[nodiscard]] const std::string &Refusal() const { return fRefusal; }
  /// What a page shows for a status that is not rsApplied.
  [[nodiscard]] static QString StatusText(TResourceStatus Status);

  /// Shows Actions in place of the drawing (an opened file, a restored journal): nobody's to
  /// undo. Actions must fit (Fits). Saved: they are what a file holds, nothing to save.
  void Replace(const std::vector<TSceneAction> &Actions, bool Saved);
  /// Why Actions do not fit the drawing's limits, in words, or nothing.
  [[nodiscard]] std::optional<std::string> Fits(const std::vector<TSceneAction> &Actions) const;
  [[nodiscard]] const TBoardLimits &Limits() const { return fLimits; }

  /// The scene, for painting and saving; changes go through Submit and Replace.
  [[nodiscard]] TScene &Scene() { return fScene; }
  [[nodiscard]] const TScene &Scene() const { return fScene; }
  /// The sender of each kept action, for tests.
  [[nodiscard]] std::vector<std::string> Senders() { return fLedger.Senders(fScene); }
  /// For each kept action, whether Device sent it.
  [[nodiscard]] std::vector<bool> SentBy(const std::string &Device) { return fLedger.SentBy(fScene, Device); }
  /// The devices with a stroke in progress.
  [[nodiscard]] std::vector<std::string> InkDevices() const;

  /// Whether the board holds a drawing that changed since it was last saved or opened.
  [[nodiscard]] bool Unsaved() const { return fUnsaved && !Empty(); }
  [[nodiscard]] bool Empty() const;
  void MarkSaved() { fUnsaved = false; }

  /// Journals every change from now on to Journal (nothing to journal: empty path).
  void SetJournal(std::unique_ptr<TBoardJournal> Journal);
  [[nodiscard]] TBoardJournal *Journal() const { return fJournal.get(); }

signals:
  /// The last kept action came from Device; Appended follows.
  void KeptBy(const std::string &Device);
  void Appended(); ///< a kept action was added at the end
  /// Kept actions First to First + Count - 1 went; Removed follows the last run.
  void Dropped(std::uint32_t First, std::uint32_t Count);
  void Removed();  ///< kept actions went (an undo)
  void Reset();    ///< the drawing was cleared, opened or restored
  void BackgroundChanged();
  /// Device's stroke in progress grew by Progress's points, which follow on from those told
  /// before (First is where they go); a new stroke number starts a new stroke.
  void InkProgressed(const std::string &Device, const TInkProgress &Progress);
  /// Device's stroke in progress is over: its finished stroke arrived (kept or refused), it
  /// withdrew, or it left.
  void InkEnded(const std::string &Device);

private:
  TResourceStatus Apply(const std::string &Device, std::span<const std::uint8_t> Bytes);
  TResourceStatus Progress(const std::string &Device, std::span<const std::uint8_t> Bytes);
  void EndInk(const std::string &Device);
  TResourceStatus Refuse(TResourceStatus Status, std::string Words);
  [[nodiscard]] std::optional<std::string> Room(const TScene &Scene, const TSceneAction &Action) const;

  // A device's stroke in progress: its number and the points held of it (at most
  // cMaxInkPoints). Never part of the drawing.
  struct TInk {
    std::uint32_t Stroke = 0;
    std::size_t Held = 0;
  };

  TBoardLimits fLimits;
  TScene fScene;
  TStrokeLedger fLedger;
  std::unordered_map<std::string, TInk> fInk;
  std::unique_ptr<TBoardJournal> fJournal;
  std::string fRefusal;
  bool fUnsaved = false;
};
