// SPDX-License-Identifier: GPL-3.0-or-later
// Encoding and checked decoding of a progress message.
#include "ink/InkProgress.h"

#include <bit>
#include <cstring>

namespace {

// Sends the low byte first by shifting the value, so the order does not depend on the host:
// 0x01020304 goes out as 04 03 02 01.
void PutU32(std::vector<std::uint8_t> &Out, std::uint32_t Value) {
  for (int Shift = 0; Shift < 32; Shift += 8)
    Out.push_back(static_cast<std::uint8_t>(Value >> Shift));
}

// Checks no bounds itself: At + 4 must not exceed Bytes.size(), which DecodeInkProgress settles
// before each group of reads. Each byte is widened to unsigned first, since a plain byte would
// shift as a signed int.
std::uint32_t GetU32(std::span<const std::uint8_t> Bytes, std::size_t At) {
  return std::uint32_t{Bytes[At]} | std::uint32_t{Bytes[At + 1]} << 8 | std::uint32_t{Bytes[At + 2]} << 16 |
         std::uint32_t{Bytes[At + 3]} << 24;
}

} // namespace

std::vector<std::uint8_t> EncodeInkProgress(const TInkProgress &Progress) {
  // Widths travel only when they pair one to one with the points; a list of another length is left
  // out and the points go alone.
  const bool Widths = !Progress.Cancel && Progress.Widths.size() == Progress.Points.size() && !Progress.Widths.empty();
  std::vector<std::uint8_t> Out;
  // A point takes 8 bytes, or 12 with its width: three points with widths make 24 + 36 = 60 bytes.
  Out.reserve(cInkHeaderSize + (Widths ? 12 : 8) * Progress.Points.size());
  PutU32(Out, Progress.Stroke);
  PutU32(Out, Progress.First);
  PutU32(Out, Progress.Color);
  PutU32(Out, Progress.Width);
  PutU32(Out, (Progress.Cancel ? cInkCancel : 0) | (Widths ? cInkWidths : 0));
  PutU32(Out, static_cast<std::uint32_t>(Progress.Points.size()));
  for (const TPointF &Point : Progress.Points) {
    PutU32(Out, std::bit_cast<std::uint32_t>(Point.X));
    PutU32(Out, std::bit_cast<std::uint32_t>(Point.Y));
  }
  // The widths follow as one block after the last point, not interleaved.
  if (Widths)
    for (const float Width : Progress.Widths)
      PutU32(Out, std::bit_cast<std::uint32_t>(Width));
  return Out;
}

std::optional<TInkProgress> DecodeInkProgress(std::span<const std::uint8_t> Bytes) {
  // Must come before the header reads, and keeps the subtraction of the header size below from
  // wrapping.
  if (Bytes.size() < cInkHeaderSize)
    return std::nullopt;
  TInkProgress Progress;
  Progress.Stroke = GetU32(Bytes, 0);
  Progress.First = GetU32(Bytes, 4);
  Progress.Color = GetU32(Bytes, 8);
  Progress.Width = GetU32(Bytes, 12);
  const std::uint32_t Flags = GetU32(Bytes, 16);
  // Held in 64 bits so the length product cannot wrap: 536,870,912 points of 8 bytes would come to
  // 0 in 32 bits and match an empty body.
  const std::uint64_t Count = GetU32(Bytes, 20);
  const bool Widths = (Flags & cInkWidths) != 0;
  // The exact length match also bounds the resizes below by the bytes that really arrived.
  if (Progress.Stroke == 0 || (Flags & ~(cInkCancel | cInkWidths)) != 0 ||
      Bytes.size() - cInkHeaderSize != (Widths ? 12 : 8) * Count)
    return std::nullopt;
  Progress.Cancel = (Flags & cInkCancel) != 0;
  if (Progress.Cancel && (Count != 0 || Widths))
    return std::nullopt;
  Progress.Points.resize(Count);
  for (std::size_t idx = 0; idx < Count; ++idx)
    Progress.Points[idx] = {std::bit_cast<float>(GetU32(Bytes, cInkHeaderSize + 8 * idx)),
                            std::bit_cast<float>(GetU32(Bytes, cInkHeaderSize + 8 * idx + 4))};
  // With two points the widths start at 24 + 8 * 2 = 40.
  if (Widths) {
    Progress.Widths.resize(Count);
    for (std::size_t idx = 0; idx < Count; ++idx)
      Progress.Widths[idx] = std::bit_cast<float>(GetU32(Bytes, cInkHeaderSize + 8 * Count + 4 * idx));
  }
  return Progress;
}
