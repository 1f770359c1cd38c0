// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing as data: one action and its byte layout, the ordered list of kept actions with
// its background colour, the pen interface that builds an action point by point, and the
// replay of the list onto a TCanvas. Links no Qt and no sockets.
#pragma once

#include "graphics/Canvas.h"
#include "graphics/KeptItems.h"
#include "rtl/Stream.h"
#include "rtl/Types.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <span>
#include <utility>
#include <vector>

/// The kind of a scene action. Stored in one byte; after decoding any byte value can occur,
/// and ordinals 7 to 255 are kept in the list but draw nothing.
enum class TSceneActionType : std::uint8_t {
  saBackColor = 0,   ///< Data: new background colour. Sets the background, not kept.
  saFreehand = 1,    ///< Points: the stroke in drawing order. Kept.
  saFillColor = 2,   ///< Data: new fill colour. Kept.
  saStrokeColor = 3, ///< Data: new stroke colour. Kept.
  saClear = 4,       ///< Empties the list and resets the background. Not kept.
  saUndo = 5,        ///< Drops the last kept action. Not kept.
  saPenWidth = 6,    ///< Data: new stroke thickness as a whole number. Kept.
};

/// One drawing action. Points are normalized: X as a fraction of the canvas width, Y of its
/// height. While an action is being built Points may be longer than PointCount; a decoded or
/// kept action has exactly PointCount points.
///
/// A freehand stroke drawn with pressure also has Widths: for each point, the width there as
/// a fraction of the pen's (clamped to [0, 1] when drawn, NaN as 1). Empty, the pen's width
/// holds all along, as for every other stroke. On the wire the widths follow the stroke as
/// an action of their own kind field (cWidthsKindField), which readers that do not know it
/// take for an unknown kind that draws nothing.
struct TSceneAction {
  TSceneActionType Action = TSceneActionType::saBackColor;
  std::uint64_t Data = 0;
  std::vector<TPointF> Points;
  std::uint32_t PointCount = 0;
  std::vector<float> Widths{};
};

/// A kept action. Never changed once kept, so a copy of the pointer lets another thread read
/// the action while the scene goes on: undone, cleared or removed, it lives as long as a
/// reader holds it.
using TKeptAction = std::shared_ptr<const TSceneAction>;

/// Kept actions seen as TSceneAction, in order: indexed and iterated like a span of them.
class TKeptActions {
public:
  class TIterator {
  public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = TSceneAction;
    using difference_type = std::ptrdiff_t;
    using pointer = const TSceneAction *;
    using reference = const TSceneAction &;

    TIterator() = default;
    explicit TIterator(const TKeptAction *At) : fAt(At) {}
    reference operator*() const { return **fAt; }
    pointer operator->() const { return fAt->get(); }
    reference operator[](difference_type Offset) const { return *fAt[Offset]; }
    TIterator &operator++() { return *this += 1; }
    TIterator operator++(int) { return std::exchange(*this, *this + 1); }
    TIterator &operator--() { return *this -= 1; }
    TIterator operator--(int) { return std::exchange(*this, *this - 1); }
    TIterator &operator+=(difference_type Offset) {
      fAt += Offset;
      return *this;
    }
    TIterator &operator-=(difference_type Offset) { return *this += -Offset; }
    friend TIterator operator+(TIterator At, difference_type Offset) { return At += Offset; }
    friend TIterator operator+(difference_type Offset, TIterator At) { return At += Offset; }
    friend TIterator operator-(TIterator At, difference_type Offset) { return At -= Offset; }
    friend difference_type operator-(const TIterator &A, const TIterator &B) { return A.fAt - B.fAt; }
    friend auto operator<=>(const TIterator &, const TIterator &) = default;

  private:
    const TKeptAction *fAt = nullptr;
  };

  explicit TKeptActions(std::span<const TKeptAction> Kept) : fKept(Kept) {}
  [[nodiscard]] TIterator begin() const { return TIterator(fKept.data()); }
  [[nodiscard]] TIterator end() const { return TIterator(fKept.data() + fKept.size()); }
  [[nodiscard]] std::size_t size() const { return fKept.size(); }
  [[nodiscard]] bool empty() const { return fKept.empty(); }
  const TSceneAction &operator[](std::size_t Index) const { return *fKept[Index]; }
  [[nodiscard]] const TSceneAction &front() const { return *fKept.front(); }
  [[nodiscard]] const TSceneAction &back() const { return *fKept.back(); }

private:
  std::span<const TKeptAction> fKept;
};

/// Called after every AddAction with the action applied (the kept copy when one was kept).
using TOnSceneActionEvent = std::function<void(const TSceneAction &)>;

/// Capacity step of the action list: it grows by half, rounded up to this.
inline constexpr std::uint32_t cActionGranularity = 512;
/// Capacity step of the points buffer of the action being built.
inline constexpr std::uint32_t cPointsGranularity = 512;

/// The size of one encoded action without its points: kind, data and count, 4 bytes each.
inline constexpr std::int64_t cActionHeaderSize = 12;
/// The kind field of a stroke's widths (bytes 07 'P' 'W' '1'): kind 7 in its lowest byte, so
/// a reader that takes only that byte keeps it as an unknown kind that draws nothing; the
/// upper bytes, which an action's own kind field never sets, mark it and its version. Its
/// data is the stroke's point count, its points hold two widths each (X, then Y; the last Y
/// is 0 for an odd count).
inline constexpr std::uint32_t cWidthsKindField = 0x31575007;

/// One drawing: the ordered list of kept actions plus a background colour. Not thread-safe:
/// every call must come from one thread.
class TScene {
public:
  /// An empty scene with background 0xFF008000.
  TScene();
  TScene(const TScene &) = delete;
  TScene &operator=(const TScene &) = delete;
  virtual ~TScene();

  /// Empties the list, drops an action being built and resets the background to green.
  void Clear();

  /// Pen interface: X and Y are canvas coordinates of the most recent render.
  void BeginNewAction(TSceneActionType ActionType, float X, float Y);
  /// Begins a stroke whose points each have a width, as a fraction of the pen's.
  void BeginNewAction(TSceneActionType ActionType, float X, float Y, float Width);
  void UpdateAction(float X, float Y);
  /// Adds a point with the stroke's width there as a fraction of the pen's (a pen's pressure).
  void UpdateAction(float X, float Y, float Width);
  void EndAction();
  void CancelAction();

  /// Keeps a copy of NewAction, or applies it as background, clear or undo.
  void AddAction(const TSceneAction &NewAction);
  /// Drops Count kept actions from First on; the ones after them move up, in order. Raises
  /// no event: it is no action of the list, but an edit of it (one device's undo among
  /// several). Raises ERangeError when the range is not within the kept actions.
  void RemoveKept(std::uint32_t First, std::uint32_t Count);
  /// Whether AddAction keeps actions of this kind in the list (all but background, clear
  /// and undo, unknown kinds included).
  [[nodiscard]] static bool IsKeptKind(TSceneActionType Kind) {
    return Kind != TSceneActionType::saBackColor && Kind != TSceneActionType::saClear &&
           Kind != TSceneActionType::saUndo;
  }

  /// The actions that bring an empty scene to this one: its background unless the default
  /// green, then every kept action.
  [[nodiscard]] std::vector<TSceneAction> Snapshot() const;

  /// Clears ClipRect to the background and replays every kept action, then the one being
  /// built; a canvas that keeps a picture (TKeepingCanvas) is handed them as Items instead.
  /// Records the canvas size that the pen interface normalizes against.
  void Render(TCanvas &Canvas, const TRectF &ClipRect);
  /// The kept actions, then the one being built, as a list other threads may replay. Made
  /// anew only past what changed since the last call: its cost is what changed, and a list
  /// of ordered pieces.
  [[nodiscard]] std::shared_ptr<const TItemList> Items();
  /// Replays Action onto Canvas, as Render does each one.
  static void ReplayAction(TCanvas &Canvas, const TSceneAction &Action);
  /// The segments replaying Action with Pen on a Width x Height canvas draws: none for a
  /// stroke drawn as one fill of the canvas, or for an action that draws nothing.
  [[nodiscard]] static std::uint32_t ActionSegments(const TSceneAction &Action, const TStrokeBrush &Pen, int Width,
                                                    int Height);
  /// The part of a Width x Height canvas that Action colours when replayed with Pen, erring
  /// on the large side, as KeptArea; sets Pen to the one Action leaves.
  [[nodiscard]] static TRectF ActionArea(const TSceneAction &Action, TStrokeBrush &Pen, int Width, int Height);
  /// The part of a Width x Height canvas that kept action Index colours as Render replays
  /// it onto a canvas that starts with thickness 1, erring on the large side: nothing for an
  /// action that only sets the pen, all of the canvas for a pen about as wide as it.
  [[nodiscard]] TRectF KeptArea(std::uint32_t Index, int Width, int Height) const;

  /// Writes one action at the stream's position: kind, low 32 bits of Data, count, points;
  /// then a freehand stroke's widths, if it has one for each point.
  static void ActionToStream(const TSceneAction &Action, TStream &Stream);
  /// The bytes ActionToStream writes for Action.
  [[nodiscard]] static std::int64_t EncodedSize(const TSceneAction &Action);
  /// Reads one action from the stream's position into Action. A stream too short for its
  /// header or its points raises EReadError and a count of 2^31 or more ERangeError, in both
  /// cases before Action is touched and before anything is allocated. A freehand stroke
  /// takes the widths that follow it when they are whole and match its point count; bytes
  /// that are not are left in the stream, to be read as the next action.
  static void ActionFromStream(TSceneAction &Action, TStream &Stream);

  [[nodiscard]] const TOnSceneActionEvent &OnAction() const { return fOnAction; }
  void SetOnAction(TOnSceneActionEvent Value) { fOnAction = std::move(Value); }

  // Read-only views of the state, for tests and tools.
  [[nodiscard]] TAlphaColor ClearColor() const { return fClearColor; }
  [[nodiscard]] std::uint32_t ActionCount() const { return static_cast<std::uint32_t>(fKept.size()); }
  /// The points of all kept actions together: what the drawing costs to keep and replay.
  [[nodiscard]] std::uint64_t KeptPointCount() const { return fKeptPointCount; }
  [[nodiscard]] std::size_t ActionCapacity() const { return fKept.capacity(); }
  /// The kept actions, in order.
  [[nodiscard]] TKeptActions Actions() const { return TKeptActions(fKept); }
  /// The kept actions as shared entries: what a copy of them hands to another thread.
  [[nodiscard]] std::span<const TKeptAction> Kept() const { return fKept; }
  [[nodiscard]] const TSceneAction &ActionInProgress() const { return fActionInProgress; }
  [[nodiscard]] bool Constructing() const { return fConstructing; }
  [[nodiscard]] float WidthAdjustment() const { return fWidthAdjustment; }
  [[nodiscard]] float HeightAdjustment() const { return fHeightAdjustment; }

  /// Counts every action kept since the scene was made; each kept entry is stamped with it.
  [[nodiscard]] std::uint64_t Revision() const { return fRevision; }
  /// How many leading kept actions are the same entries as at Revision Since: the first
  /// entry kept after it and any dropped since end the run. Logarithmic in the list length.
  [[nodiscard]] std::uint32_t UnchangedSince(std::uint64_t Since) const;

private:
  void KeepAction(const TSceneAction &NewAction);
  /// A shared entry of Action as the scene keeps it: exactly its points, and its widths when a
  /// stroke has one for each point. Out of memory raises EOutOfMemory.
  [[nodiscard]] static TKeptAction Entry(const TSceneAction &Action);

  TAlphaColor fClearColor = 0;
  std::vector<TKeptAction> fKept;
  TSceneAction fActionInProgress; // its Points length is the buffer's capacity
  bool fConstructing = false;
  TOnSceneActionEvent fOnAction;
  float fWidthAdjustment = 0; // 1 / canvas width at the last render
  float fHeightAdjustment = 0; // 1 / canvas height at the last render
  std::uint64_t fKeptPointCount = 0; // sum of PointCount over the kept actions
  // fStamps[i] is the revision that kept entry i. An entry is replaced only after every
  // entry past it was dropped, so the stamps never decrease.
  std::vector<std::uint64_t> fStamps;
  std::uint64_t fRevision = 0;
  // The last Items made, the revision it was made at and how often the action being built
  // had changed then; it shares its pieces with the next.
  class TItems;
  std::shared_ptr<const TItems> fItems;
  std::uint64_t fItemsRevision = 0;
  std::uint64_t fInkChanges = 0;
  std::uint64_t fItemsInkChanges = 0;
};
