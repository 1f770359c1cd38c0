// SPDX-License-Identifier: GPL-3.0-or-later
// The retained canvas's picture: an image that follows a command list by drawing only
// what changed, with undo checkpoints.
#pragma once

#include "CanvasCommand.h"
#include "CommandList.h"
#include "PatchStack.h"

#include <QImage>
#include <QRect>

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class QPainter;
class TBandedDraw;
class TDrawWorkers;

/// What one paint of the cache asks for.
struct TRetainedFrame {
  int Width = 0;  ///< logical, as the surface gives it
  int Height = 0;
  double Dpr = 1; ///< device pixels per logical pixel
  QImage::Format Format = QImage::Format_ARGB32_Premultiplied;
  TAlphaColor Background = 0; ///< the colour the paint starts by clearing to
  friend bool operator==(const TRetainedFrame &, const TRetainedFrame &) = default;
};

/// How a paint reached its pixels.
enum class TRetainedPath : std::uint8_t {
  rpNone,      ///< the paint drew nothing
  rpUnchanged, ///< the same commands as last time: the cached image shown as it is
  rpSuffix,    ///< only the new commands drawn onto the cached image
  rpRestore,   ///< checkpoints put back to where the paints agree, then the rest drawn
  rpRedraw,    ///< past the checkpoints: the pixels the dropped commands touched drawn anew, then the rest
  rpFull,      ///< every command drawn anew onto the cache
  rpPending,   ///< too much to draw now: drawn on worker threads, the old picture shown meanwhile
};

/// How Update brought the image to the commands.
struct TRetainedUpdate {
  TRetainedPath Path = TRetainedPath::rpUnchanged;
  std::size_t Drawn = 0; ///< commands rasterized
  /// With rpPending: the commands are few, at a new size, and the paint draws them straight
  /// onto the surface instead of showing the image meanwhile.
  bool Direct = false;
};

/// The picture of a command list drawn on a frame's background by TPainterCanvas, in
/// device pixels. It remembers which commands it shows and, through checkpoints, what it
/// showed at earlier points, so the next list only costs what differs.
///
/// A draw of more than AsyncCommands commands (a new size, an undo past the checkpoints, a
/// drawing opened at once), or of fewer lines of pens so wide that they cost as much, runs on
/// worker threads instead, in bands side by side. Until it
/// ends the image is not exact (Crisp is false): it is the previous picture, scaled to a new
/// size, with the commands that came since drawn over it at once. The ready callback then
/// runs on a worker thread; the next Update takes the exact picture and brings it to that
/// Update's commands, so nothing that came meanwhile is lost.
class TRetainedImage {
public:
  TRetainedImage();
  ~TRetainedImage();
  TRetainedImage(const TRetainedImage &) = delete;
  TRetainedImage &operator=(const TRetainedImage &) = delete;

  /// The list Commands views, for a draw on worker threads to read.
  using TLend = std::function<std::shared_ptr<const TCommandList>()>;

  /// Brings the image to Commands on Frame. Common is how many leading commands Commands
  /// shares with the list of the last Update, and Dropped holds every device pixel that list's
  /// commands past Common could have coloured. Spliced: the commands past Common are that
  /// list's with a run taken out, and Dropped holds every pixel the two lists could paint
  /// differently. Lend is called when a draw on worker threads starts: it reads the list's
  /// first Commands.size() until CommandsInUse turns false.
  TRetainedUpdate Update(const TRetainedFrame &Frame, std::span<const TCanvasCommand> Commands,
                         std::size_t Common, const QRect &Dropped, bool Spliced, const TLend &Lend);
  /// Whether a draw, finished, cancelled or not, may still read a list it was lent.
  [[nodiscard]] bool CommandsInUse();
  /// Forgets the picture: the next Update draws in full.
  void Drop() { fValid = false; }
  /// Lets the picture stand in for Frame while its commands are still being recorded: at a
  /// new size the old picture, shown scaled, and nothing is drawn; the next Update draws in
  /// full. False when there is no picture to show.
  bool StandIn(const TRetainedFrame &Frame);
  /// Calls the ready callback: a paint is wanted soon.
  void RequestRepaint();
  /// A frame's size in device pixels.
  [[nodiscard]] static QSize DeviceSize(const TRetainedFrame &Frame);

  /// Called on a worker thread when an exact picture is ready for the next Update; a draw
  /// already under way calls the one set last.
  void SetReady(std::function<void()> Ready);
  /// Draws of more commands than this go to worker threads.
  void SetAsyncCommands(std::size_t Commands) { fAsyncCommands = Commands; }
  /// The threads that draw; by default the image makes its own on the first long draw.
  void SetWorkers(std::shared_ptr<TDrawWorkers> Workers);
  /// Whether the image is exactly the last Update's commands (no draw is pending).
  [[nodiscard]] bool Crisp() const { return !fJob; }
  /// Whether a draw on the worker threads is under way, not yet finished.
  [[nodiscard]] bool Drawing() const;

  /// The picture; while a draw at a new size runs and nothing came meanwhile, the old
  /// picture at its old size, which Show scales (no new frame is made for it).
  [[nodiscard]] const QImage &Image() const { return fImage; }
  /// The frame's size in device pixels, which Show covers.
  [[nodiscard]] QSize ShownSize() const { return fShownSize; }
  /// Copies the picture onto Painter at the origin, scaled to ShownSize by nearest pixel
  /// when it is a stand-in at its old size; Painter is in the frame's logical pixels.
  void Show(QPainter &Painter) const;
  [[nodiscard]] std::size_t ImageBytes() const { return static_cast<std::size_t>(fImage.sizeInBytes()); }
  [[nodiscard]] std::size_t CheckpointBytes() const { return fPatches.Bytes(); }

  /// About 12 ms of strokes 5 px wide here: what one paint may rasterize on the window's thread.
  /// A line of a pen wider than 60 px counts as many as its area is that pen's.
  static constexpr std::size_t cDefaultAsyncCommands = 4096;
  /// A new frame this big is made on a worker even for a few commands.
  static constexpr std::size_t cDirectFrameBytes = std::size_t{2} << 20;

private:
  /// Whether Commands from From, drawn from Pen on, fit what one paint may rasterize on the
  /// window's thread (AsyncCommands), each line weighed by its pen.
  [[nodiscard]] bool Light(std::span<const TCanvasCommand> Commands, std::size_t From, TStrokeBrush Pen) const;
  void Draw(std::span<const TCanvasCommand> Commands, std::size_t From, const TStrokeBrush &Pen, bool ClearFirst);
  void StartDraw(std::span<const TCanvasCommand> Commands, const TLend &Lend, std::size_t From,
                 const TStrokeBrush &Pen, bool ClearFirst, const QRect &Clip = {});
  bool TakeFinished(std::size_t &Common, QRect &Dropped);
  void CancelDraw();
  void DrawOver(std::span<const TCanvasCommand> Commands, std::size_t From);
  /// Whether the image is a picture at Frame's size, pixel ratio and format.
  [[nodiscard]] bool ShowsGeometryOf(const TRetainedFrame &Frame) const;
  void SetGeometry(const TRetainedFrame &Frame, bool KeepPicture);
  [[nodiscard]] static std::size_t FrameBytes(const TRetainedFrame &Frame);
  void ScaleStandIn();
  TDrawWorkers &Workers();
  template <typename TDoomed> void Discard(TDoomed &&Doomed);
  void DiscardPatches();

  QImage fImage;
  TRetainedFrame fFrame;
  QSize fShownSize;          // fFrame's in device pixels
  bool fUnscaled = false;    // fImage is the old picture, scaled only when shown or drawn on
  bool fValid = false;
  std::size_t fShown = 0; // how many commands the image shows
  TStrokeBrush fShownPen; // the pen in force after them, so a new run need not search back
  TPatchStack fPatches;

  // The draw on worker threads, and what its picture will show: the first JobShown commands
  // of the list it was given, of which the current list still shares JobAgreed.
  std::shared_ptr<TBandedDraw> fJob;
  std::vector<std::shared_ptr<TBandedDraw>> fReaders; // draws that may still read a lent list
  std::size_t fJobShown = 0;
  std::size_t fJobAgreed = 0;
  QRect fJobDropped; // what the lists since the draw started dropped past JobAgreed
  bool fJobDirect = false; // the list is short: paints draw it onto the surface meanwhile
  std::shared_ptr<TDrawWorkers> fWorkers;
  struct TReady;
  std::shared_ptr<TReady> fReady; // shared with the draws, which call it when done
  std::size_t fAsyncCommands = cDefaultAsyncCommands;
};
