// The enumerations, shift state and event types shared by the form and its controls.
#pragma once

#include "graphics/Canvas.h"
#include "rtl/Types.h"

#include <cstdint>
#include <functional>

/// The root of everything an event can name as its Sender.
class TObject {
public:
  TObject() = default;
  TObject(const TObject &) = delete;
  TObject &operator=(const TObject &) = delete;
  virtual ~TObject() = default;
};

/// Where a control sits in its parent: along an edge, filling what the edges leave, or
/// where its own bounds put it.
enum class TAlignLayout : std::uint8_t { alNone, alTop, alLeft, alClient };

enum class TFormBorderStyle : std::uint8_t { bsNone, bsSizeable };

/// Maximized with no border is full screen on the screen the window is on.
enum class TWindowState : std::uint8_t { wsNormal, wsMaximized };

/// A Windows-style virtual-key code (Escape is 27, 'A' is 65).
using TVirtualKey = std::uint16_t;
inline constexpr TVirtualKey cvkEscape = 27;

enum class TShiftStateItem : std::uint8_t { ssShift, ssAlt, ssCtrl, ssCommand };

/// The modifier keys held during a key event.
class TShiftState {
public:
  constexpr TShiftState() = default;
  constexpr TShiftState(std::initializer_list<TShiftStateItem> Items) {
    for (const auto Item : Items)
      Include(Item);
  }
  constexpr void Include(TShiftStateItem Item) { fBits |= Bit(Item); }
  [[nodiscard]] constexpr bool Contains(TShiftStateItem Item) const { return (fBits & Bit(Item)) != 0; }
  friend constexpr bool operator==(TShiftState, TShiftState) = default;

private:
  static constexpr std::uint8_t Bit(TShiftStateItem Item) {
    return static_cast<std::uint8_t>(1U << static_cast<unsigned>(Item));
  }
  std::uint8_t fBits = 0;
};

/// Events are called only when set, with their Sender first.
using TNotifyEvent = std::function<void(TObject &Sender)>;
/// Key and KeyChar are in and out: a handler that sets both to 0 marks the key handled.
using TKeyEvent = std::function<void(TObject &Sender, TVirtualKey &Key, char16_t &KeyChar, TShiftState Shift)>;
/// ARect is the part of the surface to paint, in the surface's logical pixels.
using TPaintEvent = std::function<void(TObject &Sender, TCanvas &Canvas, const TRectF &ARect)>;
