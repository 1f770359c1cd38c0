// SPDX-License-Identifier: GPL-3.0-or-later
// A list of canvas commands that grows in place: its address space is reserved up front.
#pragma once

#include "CanvasCommand.h"

#include <cstddef>
#include <span>

/// Canvas commands in one block of address space reserved when the list is made, so the
/// list grows in place and its commands never move until it outgrows the reservation.
/// Growing a vector of a million commands copied 16 MB into fresh pages on the window's
/// thread (41 ms here), and moved them from under a reader on another thread. Pages are
/// taken from the system as they are first written and given back by Trim.
class TCommandList {
public:
  /// Room for Reserve commands before the list moves (less if the system grants less).
  explicit TCommandList(std::size_t Reserve = cDefaultReserve);
  explicit TCommandList(std::span<const TCanvasCommand> Commands, std::size_t Reserve = cDefaultReserve);
  ~TCommandList();
  TCommandList(const TCommandList &) = delete;
  TCommandList &operator=(const TCommandList &) = delete;

  [[nodiscard]] const TCanvasCommand *data() const { return fData; }
  [[nodiscard]] TCanvasCommand *data() { return fData; }
  [[nodiscard]] std::size_t size() const { return fSize; }
  /// How many commands fit before the list moves.
  [[nodiscard]] std::size_t capacity() const { return fCapacity; }
  [[nodiscard]] const TCanvasCommand *begin() const { return fData; }
  [[nodiscard]] const TCanvasCommand *end() const { return fData + fSize; }
  TCanvasCommand &operator[](std::size_t Index) { return fData[Index]; }
  const TCanvasCommand &operator[](std::size_t Index) const { return fData[Index]; }

  void push_back(const TCanvasCommand &Command) {
    if (fSize == fCapacity)
      Move(2 * fCapacity);
    fData[fSize++] = Command;
    if (fSize > fWritten)
      fWritten = fSize;
  }
  /// Shortens the list; the commands past Count are gone.
  void Shorten(std::size_t Count);
  /// Gives the pages past the list back to the system.
  void Trim();
  /// The memory the list holds: the pages written since the last Trim.
  [[nodiscard]] std::size_t Bytes() const;

  /// The reservation: 16M commands (384 MB of address space, none of it memory until
  /// written), more than a drawing at the desktop's limits records.
  static constexpr std::size_t cDefaultReserve = std::size_t{1} << 24;

private:
  void Reserve(std::size_t Wanted, std::size_t AtLeast);
  void Move(std::size_t Commands);

  TCanvasCommand *fData = nullptr;
  std::size_t fSize = 0;
  std::size_t fCapacity = 0;
  std::size_t fWritten = 0; // the most commands written since the last Trim
  std::size_t fMapped = 0;  // bytes of address space, 0 when fData is not mapped
};
