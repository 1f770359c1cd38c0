// SPDX-License-Identifier: GPL-3.0-or-later
// Handler errors: a reported slot and any event delivery report one line and the loop goes on.
#include "UiTestSupport.h"

#include "ui/HandlerErrors.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Sends an exception out of event handling in two ways, from a slot wrapped by Reported and from
// an event() override, and checks that each ends as one line on standard error. Both tests capture
// that stream around the delivery, then search it for the source's name and the message. A second
// click or event shows that handling goes on after the first has thrown.
struct TClickCounter {
  int Clicks = 0;
  bool Throw = true;
  void Click() {
    ++Clicks;
    if (Throw)
      throw std::runtime_error("boom\nsecond line");
  }
};

} // namespace

TEST(HandlerErrors, AThrowingSlotIsReportedOnOneLineAndTheButtonGoesOn) {
  QToolButton Button;
  Button.setText("Click");
  TClickCounter Counter;
  QObject::connect(&Button, &QToolButton::clicked, &Button, Reported("btn.clicked", &Counter, &TClickCounter::Click));
  ShowAndWait(Button);

  testing::internal::CaptureStderr();
  QTest::mouseClick(&Button, Qt::LeftButton);
  const std::string Errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(LineCount(Errors), 1) << Errors;
  EXPECT_NE(Errors.find("btn.clicked"), std::string::npos) << Errors;
  // The newline in the thrown message is expected as a space, which keeps the report to one line.
  EXPECT_NE(Errors.find("boom second line"), std::string::npos) << Errors;

  Counter.Throw = false;
  QTest::mouseClick(&Button, Qt::LeftButton);
  EXPECT_EQ(Counter.Clicks, 2);
  EXPECT_FALSE(Button.isDown()) << "the click that threw left no button held down";
}

TEST(HandlerErrors, AnExceptionFromAnyEventDeliveryIsStoppedByTheApplication) {
  struct TThrowingObject final : QObject {
    int Delivered = 0;
    bool event(QEvent *Event) override {
      // Everything but the two posted User events goes to QObject, so nothing else counts or
      // throws.
      if (Event->type() != QEvent::User)
        return QObject::event(Event);
      // Only the first delivery throws; Delivered reaches 2 only if the event queued behind it
      // still arrives.
      if (++Delivered == 1)
        throw std::runtime_error("raised outside any handler guard");
      return true;
    }
  } Object;
  Object.setObjectName("thrower");
  testing::internal::CaptureStderr();
  QCoreApplication::postEvent(&Object, new QEvent(QEvent::User));
  QCoreApplication::postEvent(&Object, new QEvent(QEvent::User));
  Settle();
  const std::string Errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(LineCount(Errors), 1) << Errors;
  EXPECT_NE(Errors.find("thrower"), std::string::npos) << Errors;
  EXPECT_NE(Errors.find("raised outside any handler guard"), std::string::npos) << Errors;
  EXPECT_EQ(Object.Delivered, 2) << "the loop goes on after the exception";
}
