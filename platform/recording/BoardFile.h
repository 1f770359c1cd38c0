// SPDX-License-Identifier: GPL-3.0-or-later
// A saved board: the picture as a PNG and, beside it, the recording of its kept actions
// (docs/recording.md), from which it can be opened again and drawn on.
#pragma once

#include "scene/uScene.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

/// "Tolvane board 2026-12-16 14.05.09.png", for now.
[[nodiscard]] QString BoardFileName();
/// The folder boards are saved into: the user's Pictures folder. Nothing when there is none:
/// with HOME unset Qt would name "/Pictures", so only an absolute XDG_PICTURES_DIR counts.
[[nodiscard]] std::optional<QString> PicturesFolder();
/// The recording that goes with a picture: its path with ".rec" for ".png".
[[nodiscard]] QString RecordingPathFor(const QString &PngPath);

/// Replays Scene afresh (Scene itself is not rendered, so its pen interface keeps its size)
/// onto an image of Size device-independent pixels at DevicePixelRatio.
[[nodiscard]] QImage RenderBoard(const TScene &Scene, QSize Size, double DevicePixelRatio);

/// Writes the PNG at PngPath and the recording beside it, each replaced only when whole.
/// An error in words, or nothing.
[[nodiscard]] std::optional<QString> SaveBoard(const TScene &Scene, QSize Size, double DevicePixelRatio,
                                               const QString &PngPath);

/// Reads a recording, or the recording beside a PNG; raises ERecordingError (with words
/// for the user) when it cannot be read or is malformed.
[[nodiscard]] std::vector<TSceneAction> LoadBoard(const QString &Path);
