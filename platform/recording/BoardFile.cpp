// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoardFile.h"

#include "Recording.h"
#include "ui/canvas/PainterCanvas.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>

// Saves a scene as a picture with a recording beside it, and loads the recording back as actions.
// SaveBoard draws through RenderBoard and commits the PNG first, then encodes a snapshot of the
// same scene to the path RecordingPathFor gives. LoadBoard applies the same path rule, so choosing
// the picture finds its recording; the pixels are not read.
QString BoardFileName() {
  return QStringLiteral("Tolvane board %1.png").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")));
}

std::optional<QString> PicturesFolder() {
  if (QDir::isAbsolutePath(qEnvironmentVariable("HOME"))) {
    const QString Folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return Folder.isEmpty() ? QDir::homePath() : Folder;
  }
  // A relative or unset value fails the test and ends in no folder; "/a//b/../c" is returned as
  // "/a/c".
  if (const QString Named = qEnvironmentVariable("XDG_PICTURES_DIR"); QDir::isAbsolutePath(Named))
    return QDir::cleanPath(Named);
  return std::nullopt;
}

QString RecordingPathFor(const QString &PngPath) {
  // "Board.PNG" gives "Board.rec", while a path without that ending keeps its whole name: "a.jpg"
  // gives "a.jpg.rec".
  const bool Png = PngPath.endsWith(QLatin1String(".png"), Qt::CaseInsensitive);
  return (Png ? PngPath.chopped(4) : PngPath) + QStringLiteral(".rec");
}

QImage RenderBoard(const TScene &Scene, QSize Size, double DevicePixelRatio) {
  TScene Copy;
  for (const auto &Action : Scene.Snapshot())
    Copy.AddAction(Action);
  // Rounds to whole pixels, so 801 at a ratio of 1.25 gives 1001. The floor of 1 avoids a null
  // image, which could not be painted on.
  const QSize Pixels(std::max(1, static_cast<int>(std::lround(Size.width() * DevicePixelRatio))),
                     std::max(1, static_cast<int>(std::lround(Size.height() * DevicePixelRatio))));
  QImage Image(Pixels, QImage::Format_ARGB32_Premultiplied);
  // Set before the painter starts, so drawing is in device-independent units; hence Render gets
  // Size and not Pixels.
  Image.setDevicePixelRatio(DevicePixelRatio);
  // A new QImage holds uninitialized pixels until it is filled.
  Image.fill(Qt::transparent);
  QPainter Painter(&Image);
  TPainterCanvas Canvas(Painter, Size.width(), Size.height());
  Copy.Render(Canvas, {0, 0, static_cast<float>(Size.width()), static_cast<float>(Size.height())});
  Canvas.EndPaint();
  return Image;
}

namespace {

std::optional<QString> WriteWhole(const QString &Path, const QByteArray &Bytes) {
  QSaveFile File(Path);
  // Until commit succeeds, the bytes sit in a temporary file and an existing file at Path stays as
  // it was.
  if (!File.open(QIODevice::WriteOnly) || File.write(Bytes) != Bytes.size() || !File.commit())
    return QStringLiteral("%1: %2").arg(Path, File.errorString());
  return std::nullopt;
}

} // namespace

std::optional<QString> SaveBoard(const TScene &Scene, QSize Size, double DevicePixelRatio, const QString &PngPath) {
  QSaveFile Png(PngPath);
  // The steps stop at the first failure: nothing is rendered unless the file opened, and no
  // recording is written unless the picture was committed.
  if (!Png.open(QIODevice::WriteOnly) || !RenderBoard(Scene, Size, DevicePixelRatio).save(&Png, "PNG") || !Png.commit())
    return QStringLiteral("%1: %2").arg(PngPath, Png.errorString());
  const auto Bytes = EncodeRecording(Scene.Snapshot());
  return WriteWhole(RecordingPathFor(PngPath),
                    QByteArray(reinterpret_cast<const char *>(Bytes.data()), static_cast<qsizetype>(Bytes.size())));
}

std::vector<TSceneAction> LoadBoard(const QString &Path) {
  // Other paths are taken as the recording itself; RecordingPathFor would turn "x.rec" into
  // "x.rec.rec".
  const QString Recording = Path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ? RecordingPathFor(Path) : Path;
  std::vector<TSceneAction> Actions;
  for (auto &Entry : ParseRecording(ReadRecordingFile(Recording.toStdString())))
    Actions.push_back(std::move(Entry.Action));
  return Actions;
}
