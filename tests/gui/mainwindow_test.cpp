#include "gui/mainwindow.h"

#include <QFontDatabase>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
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

// The error box is wide enough for the window manager to show its whole title, whatever the length of
// its text: a short text alone would leave it narrower than the title.
TEST(MainWindow, ErrorBoxIsAsWideAsItsTitle)
{
    MainWindow w;
    w.show();
    const int tela = w.screen()->availableGeometry().width();
    const QFont fonteDoTitulo = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    struct Caso {
        QString titulo;
        QString texto;
        QString detalhe;
    };
    const Caso casos[] = {
        {QStringLiteral("Comunicação Topdata"), QStringLiteral("Falha: Erro"), QString()},
        {QStringLiteral("Comunicação Topdata"), QStringLiteral("Falha: Erro"),
         QStringLiteral("Relógio: 00004004330000006 - Portaria\nColaborador: 170.33259.50-0 - Ana")},
        {QStringLiteral("Comunicação Topdata – Expedição e Portaria do bloco B"), QStringLiteral("Erro"), QString()},
        {QString(300, QLatin1Char('W')), QStringLiteral("Erro"), QString()}, // wider than any screen
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.titulo.toStdString());
        w.setWindowTitle(caso.titulo);
        const std::unique_ptr<QMessageBox> caixa = w.caixaDeErro(caso.texto, caso.detalhe);
        EXPECT_EQ(caixa->windowTitle(), caso.titulo);
        EXPECT_EQ(caixa->text(), caso.texto);
        EXPECT_EQ(caixa->informativeText(), caso.detalhe);
        EXPECT_EQ(caixa->icon(), QMessageBox::Critical);
        caixa->show(); // sizes itself as it shows
        QCoreApplication::processEvents();
        QFont negrito = fonteDoTitulo;
        negrito.setBold(true);
        const int titulo = QFontMetrics(negrito).horizontalAdvance(caso.titulo);
        EXPECT_GE(caixa->width(), std::min(titulo + 3 * 28, tela)) << "box " << caixa->width() << ", title " << titulo;
        EXPECT_LE(caixa->width(), tela);
        caixa->hide();
    }
}
