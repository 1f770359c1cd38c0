// SPDX-License-Identifier: GPL-3.0-or-later
// Owner-only JSON files under the XDG config folder.
#include "admission/SecretFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace Admission {

namespace {
constexpr auto cOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

std::optional<QString> ConfigHome() {
  // The XDG rule: a relative XDG_CONFIG_HOME is ignored. Where Qt would fall back to the
  // root folder, nothing is kept.
  if (const QString Xdg = qEnvironmentVariable("XDG_CONFIG_HOME"); QDir::isAbsolutePath(Xdg))
    return QDir::cleanPath(Xdg);
  if (const QString Home = qEnvironmentVariable("HOME"); QDir::isAbsolutePath(Home))
    return QDir::cleanPath(Home + QStringLiteral("/.config"));
  static std::once_flag Said;
  std::call_once(Said, [] {
    const QString Program = QCoreApplication::applicationName();
    std::fprintf(stderr, "%s: neither HOME nor XDG_CONFIG_HOME is set: nothing is kept after this run\n",
                 Program.isEmpty() ? "tolvane" : qPrintable(Program));
  });
  return std::nullopt;
}

QString ConfigFile(const QString &Folder, const QString &Name) {
  const auto Base = ConfigHome();
  return Base ? QDir(*Base).filePath(Folder + QLatin1Char('/') + Name) : QString();
}

QJsonObject ReadSecretFile(const QString &Path) {
  QFile File(Path);
  if (!File.open(QIODevice::ReadOnly))
    return {};
  return QJsonDocument::fromJson(File.readAll()).object();
}

std::optional<QString> WriteSecretFile(const QString &Path, const QJsonObject &Object) {
  const QDir Dir = QFileInfo(Path).dir();
  if (!Dir.exists()) {
    // The standard library's, as it says why a folder could not be made.
    std::error_code Error;
    std::filesystem::create_directories(Dir.path().toStdString(), Error);
    if (Error)
      return QString::fromStdString(Error.message());
    QFile::setPermissions(Dir.path(), cOwnerOnly | QFileDevice::ExeOwner);
  }
  QSaveFile File(Path);
  // The temporary file is owner-only before a byte of secret goes into it.
  if (!File.open(QIODevice::WriteOnly) || !File.setPermissions(cOwnerOnly))
    return File.errorString();
  File.write(QJsonDocument(Object).toJson(QJsonDocument::Compact));
  if (!File.commit())
    return File.errorString();
  return std::nullopt;
}

QString ToHex(const QByteArray &Bytes) { return QString::fromLatin1(Bytes.toHex()); }

QByteArray FromHex(const QJsonValue &Value) { return QByteArray::fromHex(Value.toString().toLatin1()); }

} // namespace Admission
