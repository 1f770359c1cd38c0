// SPDX-License-Identifier: GPL-3.0-or-later
// Owner-only JSON files under the XDG config folder.
#include "admission/SecretFile.h"

#include "admission/AdmissionCrypto.h"

#include "rtl/RegularFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>
#include <cctype>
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

TSecretFileRead ReadSecretFile(const QString &Path) {
  const TFileRead Read = ReadRegularFile(Path.toStdString(), static_cast<std::uint64_t>(cMaxSecretFileBytes));
  if (Read.Missing)
    return {};
  if (!Read.Error.empty())
    return {{}, QString::fromStdString(Read.Error)};
  QJsonParseError Error{};
  const QJsonDocument Document = QJsonDocument::fromJson(
      QByteArray::fromRawData(reinterpret_cast<const char *>(Read.Bytes.data()), static_cast<qsizetype>(Read.Bytes.size())),
      &Error);
  if (Error.error != QJsonParseError::NoError)
    return {{}, QStringLiteral("it is not JSON (%1 at byte %2)").arg(Error.errorString()).arg(Error.offset)};
  if (!Document.isObject())
    return {{}, QStringLiteral("it holds no JSON object")};
  return {Document.object(), std::nullopt};
}

std::optional<QString> KeepAside(const QString &Path) {
  const QString Aside = Path + QStringLiteral(".unreadable-") +
                        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  // Never over another kept file: a second one in the same second gets a number.
  QString Target = Aside;
  for (int Number = 2; QFileInfo::exists(Target) && Number < 100; ++Number)
    Target = Aside + QLatin1Char('-') + QString::number(Number);
  if (QFileInfo::exists(Target) || !QFile::rename(Path, Target))
    return std::nullopt;
  return Target;
}

bool IsHex(const QJsonValue &Value, qsizetype Size) {
  const QString Text = Value.toString();
  return Value.isString() && Text.size() == 2 * Size &&
         std::all_of(Text.begin(), Text.end(), [](QChar C) { return C.unicode() < 128 && std::isxdigit(C.toLatin1()) != 0; });
}

std::optional<QString> WhyNotSecretList(const QJsonObject &Root, const TSecretListShape &Shape) {
  if (!IsHex(Root.value(QLatin1String(Shape.OwnerKey)), cIdSize))
    return QStringLiteral("it has no %1 of 16 bytes in hex").arg(QLatin1String(Shape.OwnerWords));
  const QJsonValue List = Root.value(QLatin1String(Shape.ListKey));
  if (!List.isUndefined() && !List.isArray())
    return QStringLiteral("its %1 are not a list").arg(QLatin1String(Shape.ListKey));
  qsizetype Index = 0;
  for (const auto Entry : List.toArray()) {
    const QJsonObject Item = Entry.toObject();
    if (!Entry.isObject() || !IsHex(Item.value(QLatin1String(Shape.ItemIdKey)), cIdSize) ||
        !Item.value(QStringLiteral("name")).isString() || !IsHex(Item.value(QStringLiteral("secret")), cMacSize))
      return QStringLiteral("%1 %2 of its list is not %3, a name and a secret")
          .arg(QLatin1String(Shape.ItemWords))
          .arg(Index + 1)
          .arg(QLatin1String(Shape.IdWords));
    ++Index;
  }
  return std::nullopt;
}

void SayOnStandardError(const QString &Words) {
  const QString Program = QCoreApplication::applicationName();
  std::fprintf(stderr, "%s: %s\n", Program.isEmpty() ? "tolvane" : qPrintable(Program), qPrintable(Words));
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
