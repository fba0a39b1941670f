// The clock window as a real X display shows it (run through run-on-xvfb): while a clock
// operation blocks the thread on a slow clock, the screen shows the window's caption and
// "Aguarde..", not an empty box. And the windows where they open, with the window manager's frames,
// on the display's screen (run-on-xvfb's XVFB_TELA sets its size: a small one too).

#include "clock/backends/backends.h"
#include "clock/tftopdata.h"
#include "gui/clockwindow.h"
#include "gui/mainwindow.h"
#include "support/emulatorprocess.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>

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

// Lets `janela` show and its window manager's frame go round it: until the frame is larger than the
// window and has kept its place and size for 50 ms (the window manager may pass through a size of its own
// on the way), within two seconds (a window manager that draws no frame).
void mostraComMoldura(QWidget& janela)
{
    janela.show();
    QRect anterior;
    int estavel = 0;
    for (int i = 0; i < 400 && estavel < 10; ++i) {
        QCoreApplication::processEvents();
        const QRect moldura = janela.frameGeometry();
        const bool emoldurada = janela.windowHandle() && janela.windowHandle()->isExposed() &&
                                moldura != janela.geometry() && janela.width() > 1;
        estavel = emoldurada && moldura == anterior ? estavel + 1 : 0;
        anterior = moldura;
        QThread::msleep(5);
    }
    QCoreApplication::processEvents();
}

std::string texto(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// The windows where they open by themselves on this display's screen: the main window's frame, title
// bar included, the clock window off the history's last lines, and the error box as wide as its title,
// all on the screen.
TEST(JanelasNaTelaDoDisplay, OpenWhollyOnTheScreenWithTheLastLinesInView)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display: run it through tests/gui/xvfb/run-on-xvfb";
    MainWindow principal;
    for (int i = 0; i < 40; ++i)
        principal.appendHistory(QStringLiteral("09:31:07,250 - Coletando: %1").arg(i));
    mostraComMoldura(principal);
    const QRect tela = principal.screen()->availableGeometry();
    SCOPED_TRACE("screen " + texto(tela));
    const QRect moldura = principal.frameGeometry();
    EXPECT_GT(moldura.height(), principal.height()) << "no title bar: is a window manager running?";
    EXPECT_TRUE(tela.contains(moldura)) << "main window's frame " << texto(moldura);

    const std::unique_ptr<ClockView> relogio = principal.createClockWindow();
    relogio->showWindow();
    QCoreApplication::processEvents();
    const auto* janela = dynamic_cast<ClockWindow*>(relogio.get());
    ASSERT_NE(janela, nullptr);
    const QRect naTela(janela->mapToGlobal(QPoint(0, 0)), janela->size());
    const QRect linhas = principal.ultimasLinhasDoHistorico();
    EXPECT_TRUE(tela.contains(naTela)) << "clock window " << texto(naTela);
    EXPECT_FALSE(naTela.intersects(linhas)) << "clock window " << texto(naTela) << ", last lines " << texto(linhas);
    relogio->closeWindow();

    const std::unique_ptr<QMessageBox> caixa = principal.caixaDeErro(QStringLiteral("Falha: Erro"), QString());
    mostraComMoldura(*caixa);
    QFont negrito = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    negrito.setBold(true);
    const QRect molduraCaixa = caixa->frameGeometry();
    EXPECT_GE(molduraCaixa.width(), QFontMetrics(negrito).horizontalAdvance(caixa->windowTitle()) + 3 * 28);
    EXPECT_TRUE(tela.contains(molduraCaixa)) << "error box " << texto(molduraCaixa);
    caixa->hide();
}

} // namespace
} // namespace topdata
