#include "gui/mainwindow.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>

#include <gtest/gtest.h>

using topdata::MainWindow;

TEST(MainWindow, OpensWithItsCaptionsAndLayout)
{
    MainWindow w;
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Comunicação Topdata"));
    auto* group = w.findChild<QGroupBox*>(QStringLiteral("GroupBox1"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), QStringLiteral("Histórico de comunicação"));
    EXPECT_EQ(w.statusLine()->height(), 28);
    EXPECT_EQ(w.statusLine()->text(), QString());
    EXPECT_EQ(w.size(), QSize(330, 300));
    // the status line runs along the bottom edge, under the history
    EXPECT_GT(w.statusLine()->mapTo(&w, QPoint(0, 0)).y(), group->mapTo(&w, QPoint(0, 0)).y());

    w.appendHistory(QStringLiteral("09:31:07,250 - Tudo sincronizado"));
    w.setStatusText(QStringLiteral("Verificando: 1 - Portaria"));
    EXPECT_EQ(w.history()->toPlainText(), QStringLiteral("09:31:07,250 - Tudo sincronizado"));
    EXPECT_EQ(w.statusLine()->text(), QStringLiteral("Verificando: 1 - Portaria"));
    w.setStatusText(QStringLiteral("Verificando: 00004004330000006 - ") + QString(100, QLatin1Char('x')));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.width(), 330);                                   // a long status text does not widen the window
    EXPECT_FALSE(w.showErrorBox(QStringLiteral("Falha: Erro"))); // offscreen: nobody could answer it
}

TEST(MainWindow, StaysOnASmallScreen)
{
    MainWindow w;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(QRect(w.pos(), w.size()))) << w.pos().x() << "," << w.pos().y();
}
