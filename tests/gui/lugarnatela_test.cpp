// Where the windows go on screens of every size, as geometry: the main window's frame on the screen,
// the clock window off the history's last lines, the error box as wide as its title.

#include "gui/lugarnatela.h"

#include <QFont>
#include <QFontMetrics>

#include <gtest/gtest.h>

namespace topdata {
namespace {

const QSize kRelogio(234, 33);
// The main window's frame as it is asked for before any screen is looked at: its client area of
// 330 x 300 at (1254, 211) in a frame of 8-pixel borders and a 40-pixel title bar.
const QRect kPrincipalPedida(QPoint(1254, 211), QSize(346, 348));

// The history's visible area inside a main window's frame: under the title bar and the group box's
// caption, above the status line, as the main window lays it out.
QRect historicoDentro(const QRect& principal)
{
    return principal.adjusted(8 + 5, 40 + 20, -(8 + 5 + 17), -(8 + 28 + 5));
}

std::string texto(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

struct Tela {
    const char* nome;
    QRect disponivel;
};

// Available geometries: common sizes, a tall narrow (portrait) one, one under a top panel, a second
// screen to the right of a first.
const Tela kTelas[] = {
    {"1024x600", QRect(0, 0, 1024, 600)},
    {"1366x768", QRect(0, 0, 1366, 768)},
    {"1920x1080", QRect(0, 0, 1920, 1080)},
    {"600x1024 portrait", QRect(0, 0, 600, 1024)},
    {"800x600 under a 27-pixel panel", QRect(0, 27, 800, 573)},
    {"1280x1024 right of a 1920 screen", QRect(1920, 0, 1280, 1024)},
    {"360x640 phone-sized", QRect(0, 0, 360, 640)},
};

TEST(LugarNaTela, TheMainWindowsFrameStaysWhollyOnEveryScreen)
{
    for (const Tela& tela : kTelas) {
        SCOPED_TRACE(tela.nome);
        const QRect moldura = molduraDentroDaTela(kPrincipalPedida, tela.disponivel);
        EXPECT_EQ(moldura.size(), kPrincipalPedida.size());
        if (tela.disponivel.width() >= moldura.width() && tela.disponivel.height() >= moldura.height())
            EXPECT_TRUE(tela.disponivel.contains(moldura)) << texto(moldura);
        // The title bar, at least, is on the screen: the operator can always drag the window.
        EXPECT_TRUE(tela.disponivel.contains(QRect(moldura.topLeft(), QSize(std::min(moldura.width(), tela.disponivel.width()), 40))))
            << texto(moldura);
    }
}

TEST(LugarNaTela, AFrameIsMovedOnlyAsFarAsItTakes)
{
    const QRect tela(0, 0, 1024, 600);
    struct Caso {
        const char* nome;
        QRect moldura;
        QPoint esperado;
    };
    const Caso casos[] = {
        {"inside already", QRect(100, 50, 346, 348), QPoint(100, 50)},
        {"past the right edge", QRect(1254, 211, 346, 348), QPoint(1024 - 346, 211)},
        {"past the bottom", QRect(10, 400, 346, 348), QPoint(10, 600 - 348)},
        {"above and left of it", QRect(-50, -30, 346, 348), QPoint(0, 0)},
        {"wider and taller than the screen", QRect(300, 200, 1200, 700), QPoint(0, 0)},
    };
    for (const Caso& caso : casos)
        EXPECT_EQ(molduraDentroDaTela(caso.moldura, tela).topLeft(), caso.esperado) << caso.nome;
}

TEST(LugarNaTela, TheLastLinesAreTheBottomOfTheVisibleHistory)
{
    const QRect visivel(20, 100, 300, 240);
    EXPECT_EQ(ultimasLinhas(visivel, 15, 4), QRect(20, 100 + 240 - 60, 300, 60));
    EXPECT_EQ(ultimasLinhas(visivel, 15, 40), visivel) << "a history shorter than the lines asked for";
    EXPECT_EQ(ultimasLinhas(visivel, 15, 0).height(), 0);
}

// The main window wherever an operator may have it on each screen: where it opens, at each corner,
// made short, across the whole width (no room beside it), maximized.
std::vector<std::pair<std::string, QRect>> principais(const QRect& tela)
{
    const QRect aberta = molduraDentroDaTela(kPrincipalPedida, tela);
    const QSize s = aberta.size();
    return {
        {"where it opens", aberta},
        {"made short by the operator", QRect(aberta.topLeft(), QSize(s.width(), 180))},
        {"top-left corner", QRect(tela.topLeft(), s)},
        {"top-right corner", molduraDentroDaTela(QRect(QPoint(tela.right(), tela.top()), s), tela)},
        {"bottom-left corner", molduraDentroDaTela(QRect(QPoint(tela.left(), tela.bottom()), s), tela)},
        {"bottom-right corner", molduraDentroDaTela(QRect(tela.bottomRight(), s), tela)},
        {"across the whole width", QRect(tela.left(), tela.top() + 40, tela.width(), std::min(s.height(), tela.height() - 40))},
        {"maximized", tela},
    };
}

TEST(LugarNaTela, TheClockWindowLeavesTheLastLinesInViewOnEveryScreen)
{
    for (const Tela& tela : kTelas) {
        for (const auto& [onde, principal] : principais(tela.disponivel)) {
            SCOPED_TRACE(std::string(tela.nome) + ", main window " + onde + " " + texto(principal));
            const QRect linhas = ultimasLinhas(historicoDentro(principal), 15, 4);
            const QRect relogio(lugarDaJanelaDoRelogio(tela.disponivel, principal, linhas, kRelogio), kRelogio);
            EXPECT_TRUE(tela.disponivel.contains(relogio)) << "clock window " << texto(relogio);
            EXPECT_FALSE(relogio.intersects(linhas)) << "clock window " << texto(relogio) << " over the last lines "
                                                     << texto(linhas);
        }
    }
}

TEST(LugarNaTela, BesideTheMainWindowWhereTheScreenHasRoomElseJustAboveTheLastLines)
{
    const QRect tela(0, 0, 1366, 768);
    const QSize s(346, 348);
    struct Caso {
        const char* nome;
        QRect principal;
        bool aoLado; // true: beside the main window, hiding none of it
    };
    const Caso casos[] = {
        {"room on the right", QRect(QPoint(100, 100), s), true},
        {"at the right edge: room on the left", QRect(QPoint(1366 - 346, 100), s), true},
        {"across the screen", QRect(0, 100, 1366, 348), false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const QRect linhas = ultimasLinhas(historicoDentro(caso.principal), 15, 4);
        const QRect relogio(lugarDaJanelaDoRelogio(tela, caso.principal, linhas, kRelogio), kRelogio);
        if (caso.aoLado) {
            EXPECT_FALSE(relogio.intersects(caso.principal)) << texto(relogio);
            EXPECT_EQ(relogio.bottom(), linhas.bottom()) << "level with the last lines";
        } else {
            EXPECT_EQ(relogio.bottom(), linhas.top() - 1) << "just above the last lines";
            EXPECT_TRUE(caso.principal.contains(relogio)) << "over the main window, not somewhere else";
        }
    }
    // A history at the top of the screen with no room above its last lines: just below them.
    const QRect noTopo(0, 0, 1366, 120);
    const QRect linhas(10, 0, 1300, 60);
    const QRect relogio(lugarDaJanelaDoRelogio(tela, noTopo, linhas, kRelogio), kRelogio);
    EXPECT_EQ(relogio.top(), linhas.bottom() + 1);
}

TEST(LugarNaTela, TheTitlesWidthIsItsBoldTextAndTheTitleBarsButtons)
{
    QFont fonte;
    fonte.setPointSize(10);
    QFont negrito = fonte;
    negrito.setBold(true);
    const QFontMetrics medida(negrito);
    for (const QString& titulo : {QStringLiteral("Comunicação Topdata"), QString(),
                                  QStringLiteral("Comunicação Topdata – falha ao gravar o registro do relógio")}) {
        const int largura = larguraParaOTitulo(fonte, titulo, 100000);
        EXPECT_GE(largura, medida.horizontalAdvance(titulo) + 3 * 28) << titulo.toStdString();
    }
    EXPECT_EQ(larguraParaOTitulo(fonte, QString(400, QLatin1Char('W')), 1024), 1024) << "never wider than the screen";
}

} // namespace
} // namespace topdata
