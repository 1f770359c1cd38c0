// SPDX-License-Identifier: GPL-3.0-or-later
// TfrmMain on a real Wayland compositor (run by wayland_e2e.sh under a headless Weston):
// full screen and back restore the exact size; the compositor owns the position.
#include "UiTestSupport.h"

#include "formMain.h"
#include "ui/Viewport3D.h"

#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

constexpr int cCompositorMs = 5000; // the compositor answers a state change within this

bool WaitForSize(const TfrmMain &Form, QSize Size) {
  return QTest::qWaitFor([&] { return Form.size() == Size; }, cCompositorMs);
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
