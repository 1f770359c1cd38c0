// SPDX-License-Identifier: GPL-3.0-or-later
// Test helpers for real windows, and the test main that runs inside the guarded application.
#include "UiTestSupport.h"

#include "ui/GuardedApplication.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

void Settle() {
  for (int Round = 0; Round < 3; ++Round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

void ShowAndWait(QWidget &Window) {
  Window.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window, 3000));
  Settle();
}

QImage GrabImage(QWidget &Widget) {
  QPixmap Pixmap(Widget.size());
  Widget.render(&Pixmap);
  return Pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

int PixelsOtherThan(const QImage &Image, const QRect &Rect, std::uint32_t Argb) {
  int Count = 0;
  const QRect Inside = Rect & Image.rect();
  for (int Y = Inside.top(); Y <= Inside.bottom(); ++Y)
    for (int X = Inside.left(); X <= Inside.right(); ++X)
      Count += Image.pixel(X, Y) != Argb ? 1 : 0;
  return Count + (Rect.width() * Rect.height() - Inside.width() * Inside.height());
}

int LineCount(const std::string &Text) {
  return static_cast<int>(std::count(Text.begin(), Text.end(), '\n'));
}

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Component tests use the offscreen platform, also when run by hand or listed by CTest.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // Settings go to a test location, never to the user's own, and each test process has its
  // own: CTest runs several at once, and a setting one test turns on for a while (the open
  // board) must not reach the window another one is making.
  QStandardPaths::setTestModeEnabled(true);
  const QTemporaryDir Settings;
  if (Settings.isValid())
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Settings.path());
  QCoreApplication::setOrganizationName(QStringLiteral("TolvaneTests"));
  QCoreApplication::setApplicationName(QStringLiteral("TolvaneTests"));
  TGuardedApplication Application(argc, argv); // with its guard against exceptions in handlers
  return RUN_ALL_TESTS();
}
