// SPDX-License-Identifier: GPL-3.0-or-later
// What a device is told of the board so that it shows what the desktop shows: the whole
// board when it joins (packed, so a large drawing reaches a phone fast), then each edit as
// the board makes it, and the other devices' strokes in progress. The same bytes travel in
// a page's binary WebSocket messages and in "BoardView" resources to LAN clients.
#pragma once

#include "ink/InkProgress.h"
#include "scene/uScene.h"

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

/// The first byte of every view message. Devices ignore kinds they do not know.
enum class TViewKind : std::uint8_t {
  vkBoard = 1,      ///< the whole board: background, then every kept action, packed
  vkKept = 2,       ///< an action was kept at the end of the list
  vkDropped = 3,    ///< kept actions went: first and count
  vkBackground = 4, ///< the background changed
  vkInk = 5,        ///< another device's stroke in progress grew
  vkInkEnd = 6,     ///< another device's stroke in progress is over
};

/// Flag in a kept action's kind byte: the device being told sent it (its Undo may take it).
inline constexpr std::uint8_t cViewMine = 0x80;
/// Points travel as whole multiples of 1/cViewGrid of the surface: 1/32768, under a tenth of
/// a pixel at 4K, so the device's picture matches the desktop's within antialiasing.
inline constexpr float cViewGrid = 32768.0F;
/// What a packed coordinate may be: far past the surface is drawn nowhere anyway.
inline constexpr float cViewReach = 16.0F;

/// The board as a device holds it: the background, the kept actions (points rounded to the
/// grid, widths to 1/255) and which of them the device sent.
struct TBoardPicture {
  TAlphaColor Background = TAlphaColors::Green;
  std::vector<TSceneAction> Actions;
  std::vector<bool> Mine;
};

/// vkBoard: Background, then for each kept action its kind byte (cViewMine when Mine says
/// so), its data for a colour or a width, and a stroke's points as second differences on the
/// grid, in variable-length integers, with its widths.
[[nodiscard]] std::vector<std::uint8_t> EncodeBoardView(TAlphaColor Background, std::span<const TSceneAction> Actions,
                                                        const std::vector<bool> &Mine);
/// The same of a scene's shared entries, which a thread other than the scene's may hold.
[[nodiscard]] std::vector<std::uint8_t> EncodeBoardView(TAlphaColor Background, std::span<const TKeptAction> Actions,
                                                        const std::vector<bool> &Mine);
/// vkKept: the kind byte with cViewMine, then the action as a "SceneUpdate" carries it.
[[nodiscard]] std::vector<std::uint8_t> EncodeKeptView(const TSceneAction &Action, bool Mine);
[[nodiscard]] std::vector<std::uint8_t> EncodeDroppedView(std::uint32_t First, std::uint32_t Count);
[[nodiscard]] std::vector<std::uint8_t> EncodeBackgroundView(TAlphaColor Background);
/// vkInk: Device (the desktop's number for another device, the same while it stays), then its
/// stroke in progress as a client sends it.
[[nodiscard]] std::vector<std::uint8_t> EncodeInkView(std::uint32_t Device, const TInkProgress &Progress);
[[nodiscard]] std::vector<std::uint8_t> EncodeInkEndView(std::uint32_t Device);

/// A decoded view message; the reader of a client is outside input's reader too.
struct TViewKept {
  TSceneAction Action;
  bool Mine = false;
};
struct TViewDropped {
  std::uint32_t First = 0;
  std::uint32_t Count = 0;
};
struct TViewBackground {
  TAlphaColor Background = 0;
};
struct TViewInk {
  std::uint32_t Device = 0;
  TInkProgress Progress;
};
struct TViewInkEnd {
  std::uint32_t Device = 0;
};
using TViewMessage = std::variant<TBoardPicture, TViewKept, TViewDropped, TViewBackground, TViewInk, TViewInkEnd>;

/// The message, or none when Bytes are not one (short, cut, counts past the bytes, trailing
/// bytes) or of a kind this build does not know. Never allocates past what Bytes can hold.
[[nodiscard]] std::optional<TViewMessage> DecodeView(std::span<const std::uint8_t> Bytes);

/// Applies an edit to a device's copy of the board, as the desktop applied it to its own.
/// False, changing nothing, for an edit that does not fit the copy (a range past its end).
bool ApplyView(TBoardPicture &Picture, const TViewMessage &Message);
