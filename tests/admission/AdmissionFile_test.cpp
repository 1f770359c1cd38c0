// SPDX-License-Identifier: GPL-3.0-or-later
// The admission files that cannot be read: not JSON, the wrong types, not a regular file,
// too large. Each is moved aside under a timestamped name, never overwritten, and said; a
// FIFO in its place does not hold up the start.
#include "admission/ClientKeyring.h"
#include "admission/DeviceStore.h"
#include "admission/SelfSignedIdentity.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray cId = QByteArray(32, 'a');
const QByteArray cSecret = QByteArray(64, 'b');

// What is put where the file should be.
struct TPlanted {
  const char *What;
  std::function<bool(const QString &Path)> Plant;
};

bool Write(const QString &Path, const QByteArray &Bytes) {
  QFile File(Path);
  return File.open(QIODevice::WriteOnly) && File.write(Bytes) == Bytes.size();
}

std::vector<TPlanted> Unreadable(const char *IdField, const char *ListField, const char *EntryId) {
  const QByteArray Id = IdField, List = ListField, Entry = EntryId;
  return {
      {"not JSON", [](const QString &Path) { return Write(Path, "{\"board\": \"aa"); }},
      {"a JSON list", [](const QString &Path) { return Write(Path, "[1, 2]"); }},
      {"an id that is a number", [=](const QString &Path) { return Write(Path, "{\"" + Id + "\": 7}"); }},
      {"a list that is text",
       [=](const QString &Path) { return Write(Path, "{\"" + Id + "\": \"" + cId + "\", \"" + List + "\": \"all\"}"); }},
      {"an entry with a short secret",
       [=](const QString &Path) {
         return Write(Path, "{\"" + Id + "\": \"" + cId + "\", \"" + List + "\": [{\"" + Entry + "\": \"" + cId +
                                "\", \"name\": \"pad\", \"secret\": \"abcd\"}]}");
       }},
      {"an entry whose name is a number",
       [=](const QString &Path) {
         return Write(Path, "{\"" + Id + "\": \"" + cId + "\", \"" + List + "\": [{\"" + Entry + "\": \"" + cId +
                                "\", \"name\": 5, \"secret\": \"" + cSecret + "\"}]}");
       }},
      {"a FIFO", [](const QString &Path) { return ::mkfifo(QFile::encodeName(Path).constData(), 0600) == 0; }},
      {"a 5 MiB file", [](const QString &Path) {
         QFile File(Path);
         return File.open(QIODevice::WriteOnly) && File.resize(5 * 1024 * 1024);
       }},
  };
}

// The file found is kept beside under a new name, whole; the path holds a fresh file.
void ExpectKeptAside(const QTemporaryDir &Dir, const QString &Path) {
  const QStringList Aside = QDir(Dir.path()).entryList({QStringLiteral("admission.json.unreadable-*")}, QDir::AllEntries | QDir::System);
  ASSERT_EQ(Aside.size(), 1) << Aside.join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(Aside.front().contains(QRegularExpression(QStringLiteral(R"(unreadable-\d{8}-\d{6}$)"))));
  EXPECT_TRUE(QFileInfo(Path).isFile()) << "a fresh file in its place";
}

TEST(AdmissionFiles, TheDesktopsUnreadableFileIsKeptAsideAndSaid) {
  for (const auto &Case : Unreadable("board", "devices", "id")) {
    SCOPED_TRACE(Case.What);
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("admission.json"));
    ASSERT_TRUE(Case.Plant(Path));
    const TDeviceStore Store(Path);
    ExpectKeptAside(Dir, Path);
    const QString Problem = Store.Problem().value_or(QString());
    EXPECT_TRUE(Problem.startsWith(QStringLiteral("the admitted devices in %1 could not be read (").arg(Path)))
        << Problem.toStdString();
    EXPECT_TRUE(Problem.contains(QStringLiteral("kept as %1.unreadable-").arg(Path))) << Problem.toStdString();
    EXPECT_TRUE(Store.Devices().empty());
    EXPECT_EQ(TDeviceStore(Path).BoardId(), Store.BoardId()) << "the fresh file is read at the next start";
  }
}

TEST(AdmissionFiles, TheDevicesUnreadableFileIsKeptAsideNotOverwritten) {
  for (const auto &Case : Unreadable("device", "desktops", "board")) {
    SCOPED_TRACE(Case.What);
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("admission.json"));
    ASSERT_TRUE(Case.Plant(Path));
    const TClientKeyring Keyring(Path);
    ExpectKeptAside(Dir, Path);
    EXPECT_FALSE(Keyring.Problem()) << "the fresh file was written";
    EXPECT_EQ(TClientKeyring(Path).DeviceId(), Keyring.DeviceId());
  }
}

// The install's certificate: made once, owner-only, the same at the next start; a file that
// holds no certificate and key is kept aside like the others and a new pair is made.
TEST(AdmissionFiles, TheCertificateIsMadeOnceKeptOwnerOnlyAndAnUnreadableOneKeptAside) {
  QTemporaryDir Dir;
  const QString Path = Admission::IdentityPathBeside(Dir.filePath(QStringLiteral("config/admission.json")));
  EXPECT_EQ(Path, Dir.filePath(QStringLiteral("config/certificate.json")));
  const auto Made = Admission::LoadOrMakeIdentity(Path, QStringLiteral("tolvane"));
  EXPECT_FALSE(Made.Problem);
  EXPECT_TRUE(Made.CertificatePem.startsWith("-----BEGIN CERTIFICATE-----"));
  EXPECT_TRUE(Made.KeyPem.startsWith("-----BEGIN PRIVATE KEY-----"));
  EXPECT_EQ(QFileInfo(Path).permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                               QFileDevice::WriteUser),
            QFileDevice::Permissions{})
      << "readable by its owner only";
  const auto Again = Admission::LoadOrMakeIdentity(Path, QStringLiteral("tolvane"));
  EXPECT_EQ(Again.CertificatePem, Made.CertificatePem);
  EXPECT_EQ(Again.KeyPem, Made.KeyPem);
  EXPECT_NE(Admission::MakeSelfSignedIdentity(QStringLiteral("tolvane")).KeyPem, Made.KeyPem) << "a fresh pair each time";

  for (const auto &[What, Contents] : std::initializer_list<std::pair<const char *, QByteArray>>{
           {"not JSON", "{\"certificate\": \"--"},
           {"no key", "{\"certificate\": \"-----BEGIN CERTIFICATE-----\\nAA\\n\"}"},
           {"a key that is a number", "{\"certificate\": \"-----BEGIN CERTIFICATE-----\", \"key\": 5}"}}) {
    SCOPED_TRACE(What);
    QTemporaryDir Other;
    const QString File = Other.filePath(QStringLiteral("certificate.json"));
    ASSERT_TRUE(Write(File, Contents));
    const auto Fresh = Admission::LoadOrMakeIdentity(File, QStringLiteral("tolvane"));
    EXPECT_TRUE(Fresh.CertificatePem.startsWith("-----BEGIN CERTIFICATE-----"));
    const QStringList Aside = QDir(Other.path()).entryList({QStringLiteral("certificate.json.unreadable-*")});
    ASSERT_EQ(Aside.size(), 1);
    QFile Kept(Other.filePath(Aside.front()));
    ASSERT_TRUE(Kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(Kept.readAll(), Contents) << "kept whole";
    EXPECT_EQ(Admission::LoadOrMakeIdentity(File, QStringLiteral("tolvane")).KeyPem, Fresh.KeyPem) << "and kept";
  }
}

// A file that can be neither read nor moved (its folder is not writable) is left as it is:
// nothing is written over it, and the desktop says so.
TEST(AdmissionFiles, AnUnreadableFileThatCannotBeMovedIsLeftAsItIs) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "root writes into any folder";
  QTemporaryDir Dir;
  const QString Path = Dir.filePath(QStringLiteral("admission.json"));
  ASSERT_TRUE(Write(Path, "not json"));
  ASSERT_TRUE(QFile::setPermissions(Dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  {
    TDeviceStore Store(Path);
    Store.Admit({QByteArray(16, 'x'), QStringLiteral("pad"), QByteArray(32, 's')});
    EXPECT_TRUE(Store.Problem().value_or(QString()).contains(QStringLiteral("nor the file moved aside")));
    TClientKeyring Keyring(Path);
    Keyring.Remember(QByteArray(16, 'y'), QStringLiteral("desk"), QByteArray(32, 's'), {});
    EXPECT_TRUE(Keyring.Problem().value_or(QString()).contains(QStringLiteral("could not be moved aside")));
  }
  QFile::setPermissions(Dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QFile File(Path);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  EXPECT_EQ(File.readAll(), "not json");
}

} // namespace
