// The windows without a screen. The program's own (a worker of the side-by-side cycle, the tool, the sends
// after a close) keeps nothing of what it is told, however long it lives, and waits for no one; the
// recording one of the tests and benchmarks keeps everything and answers as it is set.

#include "app/mainview.h"
#include "standins/recordingview.h"

#include <gtest/gtest.h>

#include <vector>

namespace topdata {
namespace {

TEST(HeadlessMainView, KeepsNothingOfTheLinesBoxesAndStatusItIsTold)
{
    // No member beside the interface: nothing it is told can pile up over a cycle of many clocks.
    EXPECT_EQ(sizeof(HeadlessMainView), sizeof(MainView));

    HeadlessMainView v;
    // A text kept anywhere would share its data with the caller's copy: each one must still be alone.
    constexpr int kLinhas = 10000;
    std::vector<QString> linhas;
    linhas.reserve(kLinhas);
    for (int i = 0; i < kLinhas; ++i) {
        linhas.push_back(QStringLiteral("10:00:00,000 - linha %1").arg(i));
        v.appendHistory(linhas.back(), TipoMensagem::Comum);
        v.setStatusText(linhas.back());
    }
    QString caixa = QStringLiteral("Falha: x"), detalhe = QStringLiteral("Relógio: R1");
    caixa.detach();
    detalhe.detach();
    // "Not shown", at once: a worker never waits for an operator.
    EXPECT_FALSE(v.showErrorBox(caixa));
    EXPECT_FALSE(v.showErrorBoxWithDetails(caixa, detalhe));
    v.clearHistory();
    v.processEvents();

    int compartilhadas = 0;
    for (const QString& l : linhas)
        compartilhadas += l.isDetached() ? 0 : 1;
    EXPECT_EQ(compartilhadas, 0);
    EXPECT_TRUE(caixa.isDetached());
    EXPECT_TRUE(detalhe.isDetached());
    EXPECT_FALSE(v.encerramentoPedido());
}

TEST(HeadlessMainView, ItsClockWindowsStartHiddenAndSayWhetherTheyAreShown)
{
    HeadlessMainView v;
    const std::unique_ptr<ClockView> janela = v.createClockWindow();
    ASSERT_NE(janela, nullptr);
    EXPECT_FALSE(janela->isWindowVisible());
    janela->setStatusCaption(QStringLiteral("Aguarde.."));
    janela->repaintNow();
    janela->showWindow();
    EXPECT_TRUE(janela->isWindowVisible());
    janela->closeWindow();
    EXPECT_FALSE(janela->isWindowVisible());
    // Placed over the main window's centre, as a caller without a screen works it out.
    EXPECT_EQ(v.clockWindowPosition(janela->frameSize()),
              posicaoDaJanelaDoRelogio(v.frameGeometry(), HeadlessClockView::kTamanho));
}

TEST(RecordingMainView, KeepsAndEchoesWhatItIsToldAndAnswersAsSet)
{
    for (const bool resposta : {true, false}) {
        SCOPED_TRACE(resposta);
        RecordingMainView v;
        v.answerErrorBoxes = resposta;
        QStringList ecoadas;
        int caixas = 0;
        v.onHistory = [&](const QString& l) { ecoadas << l; };
        v.onErrorBox = [&] { ++caixas; };

        v.appendHistory(QStringLiteral("10:00:00,000 - um"));
        v.appendHistory(QStringLiteral("10:00:01,000 - dois"));
        EXPECT_EQ(v.showErrorBox(QStringLiteral("Falha")), resposta);
        EXPECT_EQ(v.showErrorBoxWithDetails(QStringLiteral("Falha: x"), QStringLiteral("Relógio: R1")), resposta);
        v.setStatusText(QStringLiteral("Coletando"));

        EXPECT_EQ(ecoadas, (QStringList{"10:00:00,000 - um", "10:00:01,000 - dois"}));
        EXPECT_EQ(caixas, 2);
        EXPECT_EQ(v.status, QStringLiteral("Coletando"));
        EXPECT_EQ(v.messages(), (QStringList{"um", "dois"}));
        EXPECT_EQ(v.errorBoxes, (QStringList{"Falha", "Falha: x"}));
        EXPECT_EQ(v.errorBoxDetails, QStringList{"Relógio: R1"});

        v.clearHistory();
        EXPECT_TRUE(v.history.isEmpty());
        EXPECT_EQ(v.clears, 1);
    }
}

TEST(RecordingMainView, CountsItsClockWindowsAliveAndShown)
{
    RecordingMainView v;
    std::unique_ptr<ClockView> a = v.createClockWindow();
    std::unique_ptr<ClockView> b = v.createClockWindow();
    EXPECT_EQ(v.clockWindowsCreated, 2);
    EXPECT_EQ(v.clockWindowsAlive, 2);
    EXPECT_EQ(v.clockWindowsShown, 0);
    a->showWindow();
    a->showWindow(); // shown once, however often it is told
    b->showWindow();
    EXPECT_EQ(v.clockWindowsShown, 2);
    b->closeWindow();
    EXPECT_EQ(v.clockWindowsShown, 1);
    a.reset(); // destroyed while shown
    EXPECT_EQ(v.clockWindowsAlive, 1);
    EXPECT_EQ(v.clockWindowsShown, 0);
    b.reset();
    EXPECT_EQ(v.clockWindowsAlive, 0);
    EXPECT_EQ(v.clockWindowsCreated, 2);
}

TEST(RecordingClockView, TellsEachCallAndKeepsTheCaption)
{
    RecordingClockView janela;
    std::vector<std::string> chamadas;
    janela.onCall = [&](const std::string& c) { chamadas.push_back(c); };
    janela.setStatusCaption(QStringLiteral("Aguarde.."));
    janela.repaintNow();
    janela.showWindow();
    janela.closeWindow();
    EXPECT_EQ(chamadas, (std::vector<std::string>{"lbStatus=Aguarde..", "repaint", "show", "close"}));
    EXPECT_EQ(janela.caption, QStringLiteral("Aguarde.."));
    EXPECT_EQ(janela.repaints, 1);
    EXPECT_FALSE(janela.isWindowVisible());
}

} // namespace
} // namespace topdata
