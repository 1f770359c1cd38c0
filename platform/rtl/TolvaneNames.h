// SPDX-License-Identifier: GPL-3.0-or-later
// What the desktop and every client call things on the wire: the group, the resources'
// hints and the statuses a receiver answers with. One place, so both ends read alike.
#pragma once

#include <cstdint>

/// The group the desktop's profile and every client's profile join.
inline constexpr const char *cTolvaneGroup = "Tolvane";

/// One drawing action, in the scene's byte layout (docs/protocol.md).
inline constexpr const char *cSceneUpdateHint = "SceneUpdate";
/// A stroke in progress; the page sends the same bytes in a text message of type "progress".
inline constexpr const char *cSceneProgressHint = "SceneProgress";
/// A client's "undo my last stroke": its last stroke goes, with the pen actions it sent for it.
inline constexpr const char *cUndoStrokeHint = "UndoStroke";
/// The desktop's computer name, told to each client that connects.
inline constexpr const char *cDesktopNameHint = "DesktopName";
/// The desktop's drawing surface: "WIDTH HEIGHT RATIO".
inline constexpr const char *cDesktopSurfaceHint = "DesktopSurface";
/// What the desktop draws beyond plain strokes, as words separated by spaces: "widths" (a
/// stroke's widths after its freehand action, and in strokes in progress).
inline constexpr const char *cDesktopInkHint = "DesktopInk";
inline constexpr const char *cInkWidthsWord = "widths";
/// A client's "tell me the board" (a string; its text means nothing). The desktop then sends
/// it "BoardView" streams; it answers the same hint, as a string, when it stopped telling.
inline constexpr const char *cBoardFollowHint = "BoardFollow";
/// The desktop's word on the board to a client that follows it: each value is one view
/// message (board/BoardView.h), the bytes a page gets in a binary WebSocket message.
inline constexpr const char *cBoardViewHint = "BoardView";

/// What became of a request at its receiver. The values are also their wire codes: in a LAN
/// acknowledgement and in the page's replies.
enum class TResourceStatus : std::uint8_t {
  rsApplied = 0,      ///< the receiving handler ran and took the resource
  rsNotConnected = 1, ///< the profiles were not connected: no handler ran
  rsMalformed = 2,    ///< the value could not be read as what its hint promises
  rsFull = 3,         ///< the receiver keeps no more: make room first (e.g. clear or undo)
  rsNotAllowed = 4,   ///< the sender may not do this
  rsUnknownHint = 5,  ///< the receiver takes nothing under this hint
  rsFailed = 6,       ///< the handler raised an error
  rsNotAdmitted = 7,  ///< the sending device is not admitted: no handler ran
  rsWatching = 8,     ///< the sending device was admitted to watch the board, not to change it
};
