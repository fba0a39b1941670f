// The clock window as a real X display shows it (run through run-on-xvfb): while a clock
// operation blocks the thread on a slow clock, the screen shows the window's caption and
// "Aguarde..", not an empty box.

#include "clock/backends/backends.h"
#include "gui/clockwindow.h"
#include "clock/tftopdata.h"
#include "support/emulatorprocess.h"

#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace topdata {
namespace {

// Pixels of `imagem` inside `area` darker than mid-grey (text on the white panel).
int escuros(const QImage& imagem, const QRect& area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += qGray(imagem.pixel(x, y)) < 128;
    return n;
}

TEST(JanelaRelogioNaTela, ShowsItsCaptionAndAguardeWhileTheComponentBlocks)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display: run it through tests/gui/xvfb/run-on-xvfb";

    // A clock that takes four seconds to answer its identification.
    EmulatorProcess emu(QJsonObject{
        {"relogios", QJsonArray{QJsonObject{{"numeroSerie", "X"},
                                            {"falhas", QJsonArray{QJsonObject{{"metodo", "SolicitarInformacoesRep"},
                                                                              {"atrasoMs", 4000}}}}}}}});
    ASSERT_TRUE(emu.start()) << qPrintable(emu.errorString());

    ClockWindow janela;
    SdkBackendOptions opcoes;
    opcoes.backend = QStringLiteral("emulador");
    opcoes.timeoutMs = 15000;
    TfTopData top(janela, makeSdkBackendFactory(opcoes));
    // As the clock check does: show, move over the main window's centre, let messages run.
    janela.showWindow();
    janela.moveTo(QPoint(300, 200));
    QCoreApplication::processEvents();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString arquivo = dir.filePath(QStringLiteral("tela.png"));
    QProcess captura;
    captura.start(QStringLiteral(TOPDATA_BIN_DIR "/captura-tela"), {QStringLiteral("2000"), arquivo});
    ASSERT_TRUE(captura.waitForStarted(10000));
    const QDateTime inicio = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(top.SolicitaInformacaoRep(EmulatorProcess::host(), emu.port("X"), QStringLiteral("00000000191"),
                                          QStringLiteral("**PALAVRACHAVE**"), 5000))
        << qPrintable(top.Resultado);
    const QDateTime fim = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(captura.waitForFinished(30000));
    ASSERT_EQ(captura.exitCode(), 0) << captura.readAllStandardError().toStdString();
    // The picture was taken while the operation blocked the thread.
    const QDateTime tirada = QFileInfo(arquivo).lastModified().toUTC();
    ASSERT_TRUE(inicio < tirada && tirada < fim) << "the screenshot was not taken during the operation";

    const QImage tela(arquivo);
    ASSERT_FALSE(tela.isNull());
    const QRect area(janela.mapToGlobal(QPoint(0, 0)), janela.size());
    ASSERT_TRUE(tela.rect().contains(area));
    const QImage naTela = tela.copy(area).convertToFormat(QImage::Format_RGB32);
    naTela.save(QStringLiteral(TOPDATA_BIN_DIR "/janela-relogio-xvfb.png")); // kept for a look after a failure

    // Not a black box: mostly the white panel, with text in both labels.
    int brancos = 0;
    for (int y = 0; y < naTela.height(); ++y)
        for (int x = 0; x < naTela.width(); ++x)
            brancos += naTela.pixel(x, y) == qRgb(255, 255, 255);
    EXPECT_GT(brancos, naTela.width() * naTela.height() / 2);
    const auto* titulo = janela.findChild<QLabel*>(QStringLiteral("Label147"));
    const auto* status = janela.findChild<QLabel*>(QStringLiteral("lbStatus"));
    ASSERT_TRUE(titulo && status);
    EXPECT_GT(escuros(naTela, titulo->geometry() & naTela.rect()), 30) << "caption \"Relógio Top Data\"";
    EXPECT_GT(escuros(naTela, status->geometry() & naTela.rect()), 20) << "status \"Aguarde..\"";

    // Exactly what the window paints with its captions: "Relógio Top Data" and "Aguarde..".
    ASSERT_EQ(status->text(), QStringLiteral("Aguarde.."));
    const QImage esperado = janela.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(esperado.size(), naTela.size());
    int diferentes = 0;
    for (int y = 0; y < naTela.height(); ++y)
        for (int x = 0; x < naTela.width(); ++x)
            diferentes += naTela.pixel(x, y) != esperado.pixel(x, y);
    EXPECT_EQ(diferentes, 0) << "pixels that differ from the window's own painting";
}

} // namespace
} // namespace topdata
