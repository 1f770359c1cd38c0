// SPDX-License-Identifier: GPL-3.0-or-later
// TfrmMain on a real Wayland compositor (run by wayland_e2e.sh under a headless Weston):
// full screen and back restore the exact size; the compositor owns the position; and what
// the compositor shows after Escape is the whole window, as the window painted it.
#include "UiTestSupport.h"

#include "formMain.h"
#include "ui/Viewport3D.h"

#include <QDir>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <utility>

namespace {

constexpr int cCompositorMs = 5000; // the compositor answers a state change within this

bool WaitForSize(const TfrmMain &Form, QSize Size) {
  return QTest::qWaitFor([&] { return Form.size() == Size; }, cCompositorMs);
}

/// The compositor's whole output, as weston-screenshooter saves it (Weston started with
/// --debug and a renderer that has pixels); a null image when it could not.
QImage CompositorShot() {
  QTemporaryDir Folder;
  QProcess Shooter;
  Shooter.setWorkingDirectory(Folder.path());
  Shooter.start(QStringLiteral("weston-screenshooter"), {});
  if (!Shooter.waitForFinished(cCompositorMs) || Shooter.exitCode() != 0)
    return {};
  const QStringList Shots = QDir(Folder.path()).entryList({QStringLiteral("*.png")});
  return Shots.isEmpty() ? QImage() : QImage(Folder.filePath(Shots.front())).convertToFormat(QImage::Format_RGB32);
}

/// Where the window's picture begins on the compositor's output: found by the top-left
/// corner of a surface-sized area of Colour, less the surface's place in the window.
std::optional<QPoint> FindWindow(const QImage &Shot, const TfrmMain &Form, QRgb Colour) {
  const QRect Surface = Form.viewport().geometry();
  const auto Is = [&](int X, int Y) { return Shot.valid(X, Y) && (Shot.pixel(X, Y) | 0xFF000000) == Colour; };
  for (int Y = 0; Y < Shot.height(); ++Y)
    for (int X = 0; X < Shot.width(); ++X)
      if (Is(X, Y) && Is(X + Surface.width() - 1, Y) && Is(X, Y + Surface.height() - 1) &&
          Is(X + Surface.width() - 1, Y + Surface.height() - 1))
        return QPoint(X, Y) - Surface.topLeft();
  return std::nullopt;
}

/// How many pixels of Picture differ on Shot at Offset by more than a little in a channel.
int DifferingPixels(const QImage &Shot, const QImage &Picture, QPoint Offset) {
  int Differing = 0;
  for (int Y = 0; Y < Picture.height(); ++Y)
    for (int X = 0; X < Picture.width(); ++X) {
      const QRgb A = Shot.valid(Offset.x() + X, Offset.y() + Y) ? Shot.pixel(Offset.x() + X, Offset.y() + Y) : 0;
      const QRgb B = Picture.pixel(X, Y);
      if (std::abs(qRed(A) - qRed(B)) > 8 || std::abs(qGreen(A) - qGreen(B)) > 8 || std::abs(qBlue(A) - qBlue(B)) > 8)
        ++Differing;
    }
  return Differing;
}

} // namespace

TEST(TfrmMainOnWayland, FullScreenThenEscapeRestoresTheExactSize) {
  ASSERT_EQ(QGuiApplication::platformName(), "wayland");
  TfrmMain Form(TTetheringSettings::Loopback());
  ShowAndWait(Form);
  ASSERT_TRUE(WaitForSize(Form, {640, 480})) << Form.width() << "x" << Form.height();
  const struct {
    const char *What;
    QSize UserSize; // what the user made of the window first; empty: left as it started
  } cCases[] = {
      {"as started", {}},
      {"after the user resized it", {503, 317}},
      {"after the user made it larger", {701, 555}},
  };
  for (const auto &Case : cCases) {
    SCOPED_TRACE(Case.What);
    if (!Case.UserSize.isEmpty()) {
      Form.resize(Case.UserSize);
      ASSERT_TRUE(WaitForSize(Form, Case.UserSize)) << Form.width() << "x" << Form.height();
    }
    const QSize Before = Form.size();

    QTest::mouseClick(&Form.btnFullScreen(), Qt::LeftButton);
    const QSize Screen = Form.screen()->geometry().size();
    EXPECT_TRUE(WaitForSize(Form, Screen)) << Form.width() << "x" << Form.height();
    EXPECT_TRUE(Form.FullScreenMode());
    EXPECT_FALSE(Form.pnlControl().isVisible());

    QTest::keyClick(&Form, Qt::Key_Escape);
    EXPECT_TRUE(WaitForSize(Form, Before)) << Form.width() << "x" << Form.height() << " instead of "
                                           << Before.width() << "x" << Before.height();
    QTest::qWait(300); // a late configure from the compositor must not undo it
    EXPECT_EQ(Form.size(), Before);
    EXPECT_EQ(Form.windowState(), Qt::WindowNoState);
    EXPECT_TRUE(Form.pnlControl().isVisible());
    EXPECT_EQ(Form.viewport().size(), QSize(Before.width(), Before.height() - 49));
  }
}

// Leaving full screen gives the window its decoration again, and with it a buffer of a new
// size: the compositor must show the bar and the drawing, not a black window with only what
// repainted since. The compositor's own pixels are compared with the window's picture.
TEST(TfrmMainOnWayland, AfterEscapeTheCompositorShowsTheWholeWindow) {
  ASSERT_EQ(QGuiApplication::platformName(), "wayland");
  TfrmMain Form(TTetheringSettings::Loopback());
  ShowAndWait(Form);
  ASSERT_TRUE(WaitForSize(Form, {640, 480})) << Form.width() << "x" << Form.height();
  ASSERT_FALSE(CompositorShot().isNull()) << "weston-screenshooter took no picture: is Weston run with --debug "
                                             "and a renderer (wayland_e2e.sh)?";
  QTest::mouseClick(&Form.btnFullScreen(), Qt::LeftButton);
  ASSERT_TRUE(WaitForSize(Form, Form.screen()->geometry().size())) << Form.width() << "x" << Form.height();
  QTest::keyClick(&Form, Qt::Key_Escape);
  ASSERT_TRUE(WaitForSize(Form, {640, 480})) << Form.width() << "x" << Form.height();

  // The compositor's answer to Escape brings the decoration back at the next paint, on a
  // desktop the pointer over the button's: a small part repaints while the compositor's
  // pictures are taken, until two in a row agree.
  QImage Shot;
  (void)QTest::qWaitFor(
      [&] {
        Form.btnFullScreen().update();
        QTest::qWait(100);
        const QImage Previous = std::exchange(Shot, CompositorShot());
        return !Shot.isNull() && Shot == Previous;
      },
      cCompositorMs);
  const QRgb Green = qRgb(0, 128, 0); // the empty board's background
  const std::optional<QPoint> Place = FindWindow(Shot, Form, Green);
  const int Differing = Place ? DifferingPixels(Shot, GrabImage(Form), *Place) : -1;
  const int Allowed = 640 * 480 / 200; // antialiased text may come out a shade apart
  const QString Kept = QDir::current().filePath(QStringLiteral("wayland-after-escape.png"));
  if ((!Place || Differing > Allowed) && !Shot.isNull())
    Shot.save(Kept);
  ASSERT_TRUE(Place.has_value()) << "the compositor shows no drawing surface after Escape: " << Kept.toStdString();
  EXPECT_LE(Differing, Allowed) << "the compositor's picture of the window differs from the window's own: "
                                << Kept.toStdString();
}
