// SPDX-License-Identifier: GPL-3.0-or-later
// Opened without blocking (a FIFO's open would wait for a writer), then checked on the open
// file itself, so that no swap between a check and the read gets anything else in.
#include "RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes the descriptor it holds.
class TDescriptor {
public:
  explicit TDescriptor(int Fd) : fFd(Fd) {}
  TDescriptor(const TDescriptor &) = delete;
  TDescriptor &operator=(const TDescriptor &) = delete;
  ~TDescriptor() {
    if (fFd >= 0)
      ::close(fFd);
  }
  [[nodiscard]] int Get() const { return fFd; }

private:
  int fFd;
};

std::string Bytes(std::uint64_t Count) { return std::to_string(Count) + " bytes"; }

} // namespace

TFileRead ReadRegularFile(const std::filesystem::path &Path, std::uint64_t MaxBytes) {
  TFileRead Read;
  const TDescriptor File(::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (File.Get() < 0) {
    Read.Missing = errno == ENOENT || errno == ENOTDIR; // no such file, or a part of its path is none
    Read.Error = std::strerror(errno);
    return Read;
  }
  Read.Opened = true;
  struct stat Info {};
  if (::fstat(File.Get(), &Info) != 0) {
    Read.Error = std::strerror(errno);
    return Read;
  }
  if (S_ISDIR(Info.st_mode)) {
    Read.Error = "it is a folder, not a file";
    return Read;
  }
  if (!S_ISREG(Info.st_mode)) {
    Read.Error = "it is not a regular file (a pipe, a socket or a device)";
    return Read;
  }
  const auto Size = static_cast<std::uint64_t>(Info.st_size);
  if (Size > MaxBytes) {
    Read.Error = "it is " + Bytes(Size) + ", more than the " + Bytes(MaxBytes) + " such a file may be";
    return Read;
  }
  // Read up to one byte past the cap: a file that grew since is refused as well.
  Read.Bytes.resize(static_cast<std::size_t>(Size) + 1);
  std::size_t Filled = 0;
  while (Filled < Read.Bytes.size()) {
    const ssize_t Got = ::read(File.Get(), Read.Bytes.data() + Filled, Read.Bytes.size() - Filled);
    if (Got < 0 && errno == EINTR)
      continue;
    if (Got < 0) {
      Read.Error = std::strerror(errno);
      Read.Bytes.clear();
      return Read;
    }
    if (Got == 0)
      break;
    Filled += static_cast<std::size_t>(Got);
    if (Filled > MaxBytes) {
      Read.Error = "it grew past the " + Bytes(MaxBytes) + " such a file may be while it was read";
      Read.Bytes.clear();
      return Read;
    }
    if (Filled == Read.Bytes.size())
      Read.Bytes.resize(std::min<std::uint64_t>(Read.Bytes.size() * 2, MaxBytes + 1));
  }
  Read.Bytes.resize(Filled);
  return Read;
}
