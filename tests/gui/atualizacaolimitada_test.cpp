// The windows put what they are told on screen at most about 30 times a second: the latest status
// text and every history line still end up shown. The interval is measured on a clock the test
// holds still, so whether a change is applied at once or left to the event loop does not depend on
// how fast the machine runs; the applications are counted through the windows' hooks.

#include "gui/clockwindow.h"
#include "gui/mainwindow.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace topdata {
namespace {

// Runs the event loop until `limite` has applied `n` times in all (a bound of seconds guards a hang).
bool esperaAplicacoes(const AtualizacaoLimitada& limite, int n)
{
    const QDeadlineTimer prazo(10000);
    while (limite.aplicacoes() < n && !prazo.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return limite.aplicacoes() == n;
}

TEST(AtualizacaoLimitada, StatusLineEndsWithTheLatestTextOnceTheEventLoopRuns)
{
    for (const QString& ultimo : {QString(), QStringLiteral("Verificando: 2 - Portaria 671")}) {
        MainWindow w;
        w.show();
        qint64 agora = 5000;
        w.atualizacaoStatus().setRelogio([&agora] { return agora; });

        w.setStatusText(QStringLiteral("Coletando: 000000001..."));
        EXPECT_EQ(w.statusLine()->text(), QStringLiteral("Coletando: 000000001...")); // the first at once
        for (int nsr = 2; nsr <= 500; ++nsr)
            w.setStatusText(QStringLiteral("Coletando: %1...").arg(nsr, 9, 10, QLatin1Char('0')));
        w.setStatusText(ultimo);
        EXPECT_EQ(w.atualizacaoStatus().aplicacoes(), 1) << "every record relaid the status line out";
        EXPECT_EQ(w.statusLine()->text(), QStringLiteral("Coletando: 000000001..."));

        ASSERT_TRUE(esperaAplicacoes(w.atualizacaoStatus(), 2));
        EXPECT_EQ(w.statusLine()->text(), ultimo);
        QCoreApplication::processEvents();
        EXPECT_EQ(w.atualizacaoStatus().aplicacoes(), 2); // nothing left scheduled
    }
}

TEST(AtualizacaoLimitada, StatusAfterTheIntervalIsShownAtOnce)
{
    MainWindow w;
    w.show();
    qint64 agora = 5000;
    w.atualizacaoStatus().setRelogio([&agora] { return agora; });
    w.setStatusText(QStringLiteral("Verificando: 1 - Portaria"));
    agora += AtualizacaoLimitada::kIntervaloPadraoMs - 1;
    w.setStatusText(QStringLiteral("Coletando: 000000001..."));
    EXPECT_EQ(w.statusLine()->text(), QStringLiteral("Verificando: 1 - Portaria")); // within the interval
    ASSERT_TRUE(esperaAplicacoes(w.atualizacaoStatus(), 2));
    agora += AtualizacaoLimitada::kIntervaloPadraoMs;
    w.setStatusText(QStringLiteral("Coletando: 000000002..."));
    EXPECT_EQ(w.atualizacaoStatus().aplicacoes(), 3);
    EXPECT_EQ(w.statusLine()->text(), QStringLiteral("Coletando: 000000002...")); // without the event loop
}

TEST(AtualizacaoLimitada, EveryHistoryLineAppearsInOrderAndAClearDropsThoseBeforeIt)
{
    MainWindow w;
    w.show();
    qint64 agora = 5000;
    w.atualizacaoHistorico().setRelogio([&agora] { return agora; });
    w.appendHistory(QStringLiteral("antes 0"));
    for (int i = 1; i < 50; ++i)
        w.appendHistory(QStringLiteral("antes %1").arg(i));
    w.clearHistory();
    QStringList esperadas;
    for (int i = 0; i < 300; ++i) {
        esperadas << QStringLiteral("linha %1").arg(i);
        w.appendHistory(esperadas.back());
    }
    EXPECT_EQ(w.history()->toPlainText(), QString()); // cleared, the rest not on screen yet
    ASSERT_TRUE(esperaAplicacoes(w.atualizacaoHistorico(), 2));
    EXPECT_EQ(w.history()->toPlainText(), esperadas.join(QLatin1Char('\n')));
}

// The program ends when the cycle returns after its window was closed: nothing may wait for an
// event loop that will not run again.
TEST(AtualizacaoLimitada, HidingTheMainWindowShowsWhatWaitedAndAHiddenOneTakesChangesAtOnce)
{
    MainWindow w;
    w.show();
    qint64 agora = 5000;
    w.atualizacaoStatus().setRelogio([&agora] { return agora; });
    w.atualizacaoHistorico().setRelogio([&agora] { return agora; });
    w.appendHistory(QStringLiteral("um"));
    w.appendHistory(QStringLiteral("dois"));
    w.setStatusText(QStringLiteral("Enviando 1"));
    w.setStatusText(QStringLiteral("Enviando 2"));
    ASSERT_EQ(w.history()->toPlainText(), QStringLiteral("um"));

    w.close();
    EXPECT_EQ(w.history()->toPlainText(), QStringLiteral("um\ndois"));
    EXPECT_EQ(w.statusLine()->text(), QStringLiteral("Enviando 2"));
    w.appendHistory(QStringLiteral("três"));
    w.setStatusText(QString());
    EXPECT_EQ(w.history()->toPlainText(), QStringLiteral("um\ndois\ntrês"));
    EXPECT_EQ(w.statusLine()->text(), QString());
}

TEST(AtualizacaoLimitada, ClockWindowPaintsANewStatusAtOnceAndTheSameOneRarely)
{
    ClockWindow janela;
    qint64 agora = 5000;
    janela.pintura().setRelogio([&agora] { return agora; });
    janela.showWindow();
    ASSERT_EQ(janela.pintura().aplicacoes(), 1);

    for (int i = 0; i < 200; ++i)
        janela.repaintNow(); // a record collected, the window unchanged
    EXPECT_EQ(janela.pintura().aplicacoes(), 1);

    // A new status before a call that may block is painted at once.
    janela.setStatusCaption(QStringLiteral("Aguarde.."));
    janela.repaintNow();
    EXPECT_EQ(janela.pintura().aplicacoes(), 2);

    janela.repaintNow();
    janela.repaintNow();
    ASSERT_TRUE(esperaAplicacoes(janela.pintura(), 3));
    QCoreApplication::processEvents();
    EXPECT_EQ(janela.pintura().aplicacoes(), 3);
    EXPECT_EQ(janela.findChild<QLabel*>(QStringLiteral("lbStatus"))->text(), QStringLiteral("Aguarde.."));
}

} // namespace
} // namespace topdata
