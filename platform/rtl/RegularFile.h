// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a whole file that outside hands may have replaced: only a regular file of a sane
// size is read, checked on the opened file before a byte of it is read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

/// What became of reading a file: its bytes, or why not.
struct TFileRead {
  std::vector<std::uint8_t> Bytes;
  std::string Error; ///< empty when read; else what is wrong, in words, without the path
  bool Opened = false;  ///< the file could be opened (an error came after)
  bool Missing = false; ///< there is no such file (Error says so too)
};

/// The whole of Path when it is a regular file of at most MaxBytes. Anything else (a folder,
/// a FIFO, a device, a larger file) is refused without waiting on it and without reading it.
[[nodiscard]] TFileRead ReadRegularFile(const std::filesystem::path &Path, std::uint64_t MaxBytes);
