// A GoogleTest main that runs the tests inside a QApplication, for tests of widgets.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv) {
  QApplication Application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
