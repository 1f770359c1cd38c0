// SPDX-License-Identifier: GPL-3.0-or-later
// A GoogleTest main that runs the tests inside a QApplication, for tests of widgets.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv) {
  // Headless unless told otherwise; test discovery at build time runs without CTest's
  // environment, so this cannot be left to the ENVIRONMENT property alone.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication Application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
