// What the main window tells the operator: a status line cut at its end with the whole text as its
// tooltip, failure and alert lines that stand out, a history that keeps the reader's place, a clock
// window placed before it is shown, and a close during a cycle that waits for the clock at hand.

#include "gui/clockwindow.h"
#include "gui/mainwindow.h"

#include <QApplication>
#include <QScreen>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace topdata {
namespace {

const QString kLongo = QStringLiteral("Verificando: 00004004330000006 - Expedição (número de série trocado)");

// Lets the window lay itself out and put on screen what it was told.
void assenta(MainWindow& w)
{
    w.atualizacaoStatus().aplicaPendente();
    w.atualizacaoHistorico().aplicaPendente();
    QCoreApplication::processEvents();
}

TEST(JanelaPrincipal, StatusLineIsCutAtItsEndAndShowsTheWholeTextInItsTooltip)
{
    MainWindow w;
    w.show();
    struct Caso {
        QString texto;
        int largura;  // of the window
        bool cortado; // the line cannot hold it
    };
    const QString paralelo =
        QStringLiteral("3 de 20 relógios concluídos; em andamento: 00004004330000006, 00004004330000007");
    const Caso casos[] = {
        {kLongo, 330, true},
        {kLongo, 900, false}, // widened: the same text whole again
        {QStringLiteral("Verificando: 1 - Portaria"), 330, false},
        {paralelo, 330, true},
        {QString(), 330, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto.toStdString() + " at " + std::to_string(c.largura));
        w.resize(c.largura, w.height());
        w.setStatusText(c.texto);
        assenta(w);
        const QLabel* linha = w.statusLine();
        EXPECT_EQ(linha->toolTip(), c.texto);
        EXPECT_LE(linha->fontMetrics().horizontalAdvance(linha->text()), linha->contentsRect().width());
        if (!c.cortado) {
            EXPECT_EQ(linha->text(), c.texto);
            continue;
        }
        // Cut at the end only: what shows is the text's own beginning, then "…".
        ASSERT_TRUE(linha->text().endsWith(QChar(0x2026))) << linha->text().toStdString();
        const QString visivel = linha->text().chopped(1);
        EXPECT_TRUE(c.texto.startsWith(visivel)) << linha->text().toStdString();
        EXPECT_GE(visivel.size(), 20);
    }
    // Side by side, the count leads, so it shows at the default size.
    w.resize(330, w.height());
    w.setStatusText(paralelo);
    assenta(w);
    EXPECT_TRUE(w.statusLine()->text().startsWith(QStringLiteral("3 de 20 relógios concluídos")));
}

TEST(JanelaPrincipal, FailureAndAlertLinesStandOutAndTheTextStaysAsLogged)
{
    MainWindow w;
    w.show();
    // The kind each line was written with draws it, whatever its words: a name that reads like a
    // failure stays plain, a reworded failure stays a failure.
    const std::pair<QString, TipoMensagem> escritas[] = {
        {QStringLiteral("09:31:07,250 - Verificando: 1 - Portaria"), TipoMensagem::Comum},
        {QStringLiteral("09:31:07,251 - Falha ao obter número do coletor: Timeout"), TipoMensagem::Falha},
        {QStringLiteral("09:31:07,252 - ALERTA: relógio 1 (Portaria): não responde há 3 ciclos seguidos"),
         TipoMensagem::Alerta},
        {QString(), TipoMensagem::Comum},
        {QStringLiteral("09:31:07,253 - Falha: Erro (170.33259.50-0 - Ana Souza)"), TipoMensagem::Falha},
        {QStringLiteral("09:31:07,254 - Enviando 170.33259.50-0 - Falha Souza"), TipoMensagem::Comum},
        {QStringLiteral("09:31:07,255 - O relógio não respondeu"), TipoMensagem::Falha},
        {QStringLiteral("09:31:07,256 - Tudo sincronizado"), TipoMensagem::Comum},
    };
    QStringList linhas;
    for (const auto& [l, tipo] : escritas) {
        w.appendHistory(l, tipo);
        linhas << l;
    }
    assenta(w);
    ASSERT_EQ(w.history()->toPlainText(), linhas.join(QLatin1Char('\n')));

    enum Visto { Comum, Falha, Alerta };
    const Visto esperado[] = {Comum, Falha, Alerta, Comum, Falha, Comum, Falha, Comum};
    for (int i = 0; i < linhas.size(); ++i) {
        SCOPED_TRACE(linhas[i].toStdString());
        const QTextBlock bloco = w.history()->document()->findBlockByNumber(i);
        const QList<QTextLayout::FormatRange> formatos = bloco.layout()->formats();
        if (esperado[i] == Comum) {
            EXPECT_TRUE(formatos.isEmpty());
            continue;
        }
        ASSERT_EQ(formatos.size(), 1);
        EXPECT_EQ(formatos[0].start, 0);
        EXPECT_EQ(formatos[0].length, linhas[i].size()); // the whole line
        EXPECT_EQ(formatos[0].format.fontWeight(), QFont::Bold);
        const QColor cor = formatos[0].format.foreground().color();
        EXPECT_NE(cor, w.history()->palette().color(QPalette::Text));
        if (esperado[i] == Falha)
            EXPECT_GT(cor.red(), 2 * cor.green()) << "failures in red";
        else
            EXPECT_TRUE(formatos[0].format.background().style() != Qt::NoBrush) << "alerts on a coloured ground";
    }
}

TEST(JanelaPrincipal, HistoryKeepsTheReadersPlaceAndFollowsNewLinesOtherwise)
{
    MainWindow w;
    w.show();
    auto linha = [](int i) {
        return QStringLiteral("09:31:07,250 - Linha %1 de um histórico longo o bastante").arg(i);
    };
    for (int i = 0; i < 200; ++i)
        w.appendHistory(linha(i));
    assenta(w);
    QScrollBar* rolagem = w.history()->verticalScrollBar();
    ASSERT_GT(rolagem->maximum(), 0);
    EXPECT_EQ(rolagem->value(), rolagem->maximum()) << "follows while at the end";

    // The operator scrolls up to read: new lines do not move what they read.
    rolagem->setValue(20);
    for (int i = 200; i < 260; ++i)
        w.appendHistory(linha(i));
    assenta(w);
    EXPECT_EQ(rolagem->value(), 20);
    // Nor does a resize throw them back to the top.
    w.resize(420, 360);
    assenta(w);
    EXPECT_GT(rolagem->value(), 0);
    EXPECT_LT(rolagem->value(), rolagem->maximum());

    // Back at the end, the history follows again, also across a resize that wraps the lines anew.
    rolagem->setValue(rolagem->maximum());
    for (int i = 260; i < 280; ++i)
        w.appendHistory(linha(i));
    assenta(w);
    EXPECT_EQ(rolagem->value(), rolagem->maximum());
    for (const QSize tamanho : {QSize(250, 300), QSize(600, 300)}) {
        w.resize(tamanho);
        assenta(w);
        EXPECT_EQ(rolagem->value(), rolagem->maximum()) << tamanho.width();
    }
}

// Wherever the main window is on the screen, the clock window is placed before it first shows where it
// stays: on the screen, and off the history's last lines.
TEST(JanelaPrincipal, ClockWindowIsPlacedOffTheLastLinesBeforeItIsFirstShown)
{
    MainWindow w;
    w.show();
    for (int i = 0; i < 30; ++i)
        w.appendHistory(QStringLiteral("09:31:%1,250 - Coletando: %2").arg(i % 60, 2, 10, QLatin1Char('0')).arg(i));
    const QRect tela = w.screen()->availableGeometry();
    struct Caso {
        const char* nome;
        QRect cliente;
    };
    const Caso casos[] = {
        {"room beside it", QRect(40, 60, 330, 300)},
        {"at the screen's right edge", QRect(tela.right() - 330 + 1, 60, 330, 300)},
        {"across the whole screen", QRect(tela.left(), tela.top(), tela.width(), 300)},
        {"at the screen's top, short", QRect(tela.left(), tela.top(), tela.width(), 120)},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        w.setGeometry(caso.cliente);
        assenta(w);
        const std::unique_ptr<ClockView> janela = w.createClockWindow();
        auto* relogio = dynamic_cast<ClockWindow*>(janela.get());
        ASSERT_NE(relogio, nullptr);
        EXPECT_FALSE(relogio->isVisible());
        const QPoint antes = relogio->pos();
        janela->showWindow();
        EXPECT_EQ(relogio->pos(), antes) << "where it first showed";
        const QRect naTela = relogio->frameGeometry();
        const QRect linhas = w.ultimasLinhasDoHistorico();
        EXPECT_GE(linhas.height(), 2 * QFontMetrics(w.history()->font()).lineSpacing());
        EXPECT_TRUE(w.history()->viewport()->rect().translated(w.history()->viewport()->mapToGlobal(QPoint(0, 0)))
                        .contains(linhas));
        EXPECT_FALSE(naTela.intersects(linhas));
        EXPECT_TRUE(tela.contains(naTela));
        // The collection pass moves it to where the main window says, after it shows: the same place.
        EXPECT_EQ(w.clockWindowPosition(janela->frameSize()), antes);
    }
}

TEST(JanelaPrincipal, CloseDuringACycleSaysSoAtOnceAndClosesWhenTheCycleReturns)
{
    MainWindow w;
    w.show();
    w.cicloEmAndamento(true);
    w.setStatusText(QStringLiteral("Coletando: 000000025"));
    assenta(w);

    EXPECT_FALSE(w.close()) << "closed in the middle of a cycle";
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.encerramentoPedido());
    const QString aviso = QStringLiteral("Encerrando após o relógio atual…");
    EXPECT_EQ(w.statusLine()->toolTip(), aviso + QStringLiteral(" – Coletando: 000000025"));
    EXPECT_TRUE(w.statusLine()->text().startsWith(aviso.chopped(1))) << w.statusLine()->text().toStdString();
    // The clock at hand goes on reporting; the notice stays in front.
    w.setStatusText(QStringLiteral("Enviando colaboradores 2 de 3 – 00004004330000006"));
    assenta(w);
    EXPECT_EQ(w.statusLine()->toolTip(),
              aviso + QStringLiteral(" – Enviando colaboradores 2 de 3 – 00004004330000006"));

    // The sends that finish the clock at hand show no clock window.
    const int janelasAntes = QApplication::topLevelWidgets().size();
    const std::unique_ptr<ClockView> janela = w.createClockWindow();
    janela->showWindow();
    EXPECT_EQ(dynamic_cast<QWidget*>(janela.get()), nullptr);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), janelasAntes);

    EXPECT_FALSE(w.close()) << "a second close";
    EXPECT_TRUE(w.isVisible());
    w.cicloEmAndamento(false);
    EXPECT_FALSE(w.isVisible());
}

TEST(JanelaPrincipal, CloseBetweenCyclesClosesAtOnce)
{
    MainWindow w;
    w.show();
    w.cicloEmAndamento(true);
    w.cicloEmAndamento(false);
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.encerramentoPedido());
}

} // namespace
} // namespace topdata
