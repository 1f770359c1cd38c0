// SPDX-License-Identifier: GPL-3.0-or-later
// TPaintTrace: a file of a surface's paints and of the late ticks of a heartbeat on the
// window's thread, which the end-to-end benchmark reads.
#pragma once

#include <QFile>
#include <QObject>
#include <QSize>
#include <QTimer>

#include <chrono>

class TViewport3D;

/// Each line starts with what happened and the steady clock's time in milliseconds:
///   paint MS WIDTHxHEIGHT crisp|stand-in TOOK_MS   a paint of the surface ended, TOOK_MS after
///                                          its scene began drawing
///   spare MS WIDTHxHEIGHT crisp|stand-in TOOK_MS   the same for the picture kept at the size
///                                          full screen goes to (the size left, in full screen)
///   gap MS GAP_MS                          the heartbeat ticked GAP_MS after the last tick
///   mark MS WHAT                           Mark(WHAT) was called
/// The heartbeat ticks every cTickMs; only gaps of more than twice that are written.
class TPaintTrace final : public QObject {
public:
  /// Traces Viewport's paints into the file at Path, which it replaces.
  TPaintTrace(TViewport3D &Viewport, const QString &Path);

  void Mark(const char *What);

  static constexpr int cTickMs = 5;

private:
  void Tick();
  void Painted();
  void SparePainted();
  void Write(const QByteArray &Line);
  void WritePaint(const QByteArray &What, QSize Size, bool Crisp, double Start);
  static double Now();

  TViewport3D &fViewport;
  QFile fFile;
  QTimer fHeartbeat;
  double fLastTick = 0;
  double fPaintStart = 0;
  double fSpareStart = 0;
};
