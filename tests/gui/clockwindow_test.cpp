/*
 * Opens one ClockWindow and checks its look to the pixel, then changes its caption, moves it and
 * closes it. The child widgets are found by object name, so renaming one in the window fails the
 * test.
 */
#include "gui/clockwindow.h"

#include <QFrame>
#include <QLabel>

#include <gtest/gtest.h>

namespace topdata {
namespace {

TEST(ClockWindow, OpensBorderlessOnTopWithItsCaptions)
{
    ClockWindow window;
    window.showWindow();
    ASSERT_TRUE(window.isWindowVisible());

    EXPECT_EQ(window.windowTitle(), "fTopData");
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window.size(), QSize(234, 33));
    EXPECT_EQ(window.font().family(), "Tahoma");
    EXPECT_EQ(window.font().pointSize(), 8);

    // findChild returns null for an unknown name or another type, so each pointer is asserted
    // before it is used.
    auto* panel = window.findChild<QFrame*>("Panel1");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->geometry(), QRect(0, 0, 234, 33));
    EXPECT_EQ(panel->palette().color(QPalette::Window), QColor(Qt::white));

    auto* titulo = window.findChild<QLabel*>("Label147");
    ASSERT_NE(titulo, nullptr);
    EXPECT_EQ(titulo->text(), QString::fromUtf8("Relógio Top Data"));
    EXPECT_EQ(titulo->pos(), QPoint(8, -1));
    EXPECT_TRUE(titulo->font().bold());
    EXPECT_EQ(titulo->font().pointSize(), 10);

    auto* status = window.findChild<QLabel*>("lbStatus");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), "Comunicando...");
    EXPECT_EQ(status->pos(), QPoint(8, 15));

    window.setStatusCaption(QStringLiteral("Aguarde.."));
    window.repaintNow();
    // status was fetched before the change: the caption must be set on the same label, not on a
    // new one.
    EXPECT_EQ(status->text(), "Aguarde..");

    // Without a frame, the outer size is the client size.
    EXPECT_EQ(window.frameSize(), QSize(234, 33));
    window.moveTo(QPoint(40, 50));
    // With no frame, pos is also the client area's corner.
    EXPECT_EQ(window.pos(), QPoint(40, 50));

    window.closeWindow();
    EXPECT_FALSE(window.isWindowVisible());
}

} // namespace
} // namespace topdata
