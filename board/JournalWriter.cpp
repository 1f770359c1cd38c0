// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/JournalWriter.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString SystemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

} // namespace

TJournalWriter::TJournalWriter() : fThread([this](const std::stop_token &Stop) { Run(Stop); }) {}

TJournalWriter::~TJournalWriter() {
  Wait();
  fThread.request_stop();
  fThread.join();
  Close();
}

void TJournalWriter::Push(std::function<void()> Task, std::size_t Bytes) {
  {
    const std::scoped_lock Lock(fMutex);
    fTasks.push_back({std::move(Task), Bytes});
    fQueued += Bytes;
    ++fGiven;
  }
  fWake.notify_one();
}

std::size_t TJournalWriter::Queued() const {
  const std::scoped_lock Lock(fMutex);
  return fQueued;
}

void TJournalWriter::Run(const std::stop_token &Stop) {
  for (;;) {
    TTask Task;
    {
      std::unique_lock Lock(fMutex);
      if (!fWake.wait(Lock, Stop, [this] { return !fTasks.empty(); }))
        return;
      Task = std::move(fTasks.front());
      fTasks.pop_front();
    }
    Task.Run();
    {
      const std::scoped_lock Lock(fMutex);
      fQueued -= Task.Bytes;
      ++fFinished;
    }
    fDone.notify_all();
  }
}

void TJournalWriter::Wait() {
  std::unique_lock Lock(fMutex);
  fDone.wait(Lock, [this] { return fFinished == fGiven; });
}

std::optional<QString> TJournalWriter::Problem() const {
  const std::scoped_lock Lock(fMutex);
  return fProblem;
}

void TJournalWriter::Fail(const QString &Words) {
  Close();
  const std::scoped_lock Lock(fMutex);
  if (!fProblem)
    fProblem = Words;
}

void TJournalWriter::Close() {
  if (fFile >= 0)
    ::close(fFile);
  fFile = -1;
}

void TJournalWriter::WriteAll(const std::vector<std::uint8_t> &Bytes, const QString &Path) {
  std::size_t Done = 0;
  while (Done < Bytes.size()) {
    const ssize_t Wrote = ::write(fFile, Bytes.data() + Done, Bytes.size() - Done);
    if (Wrote < 0 && errno == EINTR)
      continue;
    if (Wrote <= 0) {
      Fail(QStringLiteral("cannot write %1: %2").arg(Path, Wrote < 0 ? SystemError() : QStringLiteral("nothing written")));
      return;
    }
    Done += static_cast<std::size_t>(Wrote);
  }
}

// Written beside the journal and renamed over it, so a kill meanwhile leaves the old one whole.
void TJournalWriter::Restart(const QString &Path, std::size_t Bytes, TMake Make) {
  Push([this, Path, Bytes, Make = std::move(Make)] {
    Close();
    if (Problem())
      return;
    std::vector<std::uint8_t> Made;
    try {
      Made = Spare(Bytes);
      Made.reserve(Bytes);
      Make(Made);
    } catch (const std::exception &Error) {
      // Out of memory, most likely: said like a failed write, and the journal stops.
      Fail(QStringLiteral("cannot make the %1 bytes of %2: %3").arg(Bytes).arg(Path, QString::fromLocal8Bit(Error.what())));
      return;
    }
    WriteAfresh(Path, Made);
    Recycle(Made);
  }, Bytes);
}

void TJournalWriter::WriteAfresh(const QString &Path, const std::vector<std::uint8_t> &Bytes) {
  if (Problem())
    return;
  const QString Folder = QFileInfo(Path).path();
  if (!QFileInfo::exists(Folder)) {
    std::error_code Error;
    std::filesystem::create_directories(QFile::encodeName(Folder).toStdString(), Error);
    if (Error) {
      Fail(QStringLiteral("cannot make the folder %1: %2").arg(Folder, QString::fromStdString(Error.message())));
      return;
    }
    QFile::setPermissions(Folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  const QString Fresh = Path + QStringLiteral(".new");
  // Owner-only from its first byte.
  fFile = ::open(QFile::encodeName(Fresh).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fFile < 0) {
    Fail(QStringLiteral("cannot write %1: %2").arg(Fresh, SystemError()));
    return;
  }
  fWriting = Path;
  WriteAll(Bytes, Fresh);
  if (fFile < 0)
    return;
  ::fdatasync(fFile);
  if (::rename(QFile::encodeName(Fresh).constData(), QFile::encodeName(Path).constData()) != 0)
    Fail(QStringLiteral("cannot replace %1: %2").arg(Path, SystemError()));
}

void TJournalWriter::Append(std::span<const std::uint8_t> Bytes) {
  std::vector<std::uint8_t> Copy = Spare(Bytes.size());
  Copy.assign(Bytes.begin(), Bytes.end());
  Push([this, Copy = std::move(Copy)]() mutable {
    if (fFile >= 0)
      WriteAll(Copy, fWriting);
    Recycle(Copy);
  }, Bytes.size());
}

// A buffer written before when one is big enough, empty: a journal that takes many bytes then
// reuses the same pages instead of faulting in fresh ones.
std::vector<std::uint8_t> TJournalWriter::Spare(std::size_t Bytes) {
  std::vector<std::uint8_t> Found;
  const std::scoped_lock Lock(fMutex);
  const auto Fits = std::ranges::find_if(fSpares, [&](const auto &Spare) { return Spare.capacity() >= Bytes; });
  if (Fits != fSpares.end()) {
    Found = std::move(*Fits);
    fSpares.erase(Fits);
  }
  return Found;
}

// A few small ones are kept, which is all a journal takes between two hand-overs but when it
// is flooded; a full board written afresh gives its tens of MB back at once.
void TJournalWriter::Recycle(std::vector<std::uint8_t> &Bytes) {
  Bytes.clear();
  const std::scoped_lock Lock(fMutex);
  if (Bytes.capacity() > cSpareBytes || fSpares.size() >= cSpares) {
    std::vector<std::uint8_t>().swap(Bytes);
    return;
  }
  fSpares.push_back(std::move(Bytes));
}

// On the disk too, so a power cut loses no more than a kill does.
void TJournalWriter::Sync() {
  Push([this] {
    if (fFile >= 0)
      ::fdatasync(fFile);
  });
}

void TJournalWriter::Remove(std::vector<QString> Paths) {
  Push([this, Paths = std::move(Paths)] {
    Close();
    for (const QString &Path : Paths)
      QFile::remove(Path);
  });
}
