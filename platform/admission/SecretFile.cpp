// SPDX-License-Identifier: GPL-3.0-or-later
// Owner-only JSON files under the XDG config folder.
#include "admission/SecretFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdio>

namespace Admission {

namespace {
constexpr auto cOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

QString ConfigFile(const QString &Folder, const QString &Name) {
  const QString Base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return QDir(Base).filePath(Folder + QLatin1Char('/') + Name);
}

QJsonObject ReadSecretFile(const QString &Path) {
  QFile File(Path);
  if (!File.open(QIODevice::ReadOnly))
    return {};
  return QJsonDocument::fromJson(File.readAll()).object();
}

bool WriteSecretFile(const QString &Path, const QJsonObject &Object) {
  const QFileInfo Info(Path);
  QDir Dir = Info.dir();
  if (!Dir.exists()) {
    if (!Dir.mkpath(QStringLiteral(".")))
      return false;
    QFile::setPermissions(Dir.path(), cOwnerOnly | QFileDevice::ExeOwner);
  }
  QSaveFile File(Path);
  // The temporary file is owner-only before a byte of secret goes into it.
  if (!File.open(QIODevice::WriteOnly) || !File.setPermissions(cOwnerOnly))
    return false;
  File.write(QJsonDocument(Object).toJson(QJsonDocument::Compact));
  if (!File.commit()) {
    std::fprintf(stderr, "admission: cannot write %s\n", qPrintable(Path));
    return false;
  }
  return true;
}

QString ToHex(const QByteArray &Bytes) { return QString::fromLatin1(Bytes.toHex()); }

QByteArray FromHex(const QJsonValue &Value) { return QByteArray::fromHex(Value.toString().toLatin1()); }

} // namespace Admission
