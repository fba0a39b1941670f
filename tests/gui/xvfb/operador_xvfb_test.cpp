// The windows as an operator sees them on a real X display with a window manager (run through
// run-on-xvfb): a whole cycle of the program with its real windows against emulated clocks that take
// their time, with screenshots taken by a process of its own while an operation blocks the program.
// What the screen shows must be exactly what the widgets paint: the status line cut at its end, the
// send pass's progress, the clock window off the history's last lines and on the screen from its first
// appearance (with its one-pixel line) in both passes, the error box as wide as its title, failure lines in red, and
// after a close in the middle of a cycle the notice and no further clock window.

#include "clock/backends/backends.h"
#include "gui/clockwindow.h"
#include "gui/mainwindow.h"
#include "support/appfixture.h"
#include "support/emulatorprocess.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFontDatabase>
#include <QJsonArray>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <deque>
#include <map>

using namespace topdata;
using namespace topdata::test;

namespace {

const QString kIdrep = QStringLiteral("00004004330000006");
const QString kDescricao = QStringLiteral("Expedição (número de série trocado)");
// How long the emulated clock takes over the operations the screenshots are taken during, and when,
// from its start, the screenshot process takes its picture.
constexpr int kAtrasoMs = 2500;
constexpr int kCapturaMs = 1000;

// A component that forwards to another and tells of each call before and after it.
struct Observado final : InnerRepPlusInterface {
    std::unique_ptr<InnerRepPlusInterface> real;
    std::function<void(std::string_view)> antes, depois;
    SdkValue invoke(std::string_view metodo, const std::vector<SdkArg>& args) override
    {
        antes(metodo);
        SdkValue v = real->invoke(metodo, args);
        depois(metodo);
        return v;
    }
};

// A component that forwards to another and tells of each call, with the port it was set to, before
// and after it.
struct ObservadoComPorta final : InnerRepPlusInterface {
    std::unique_ptr<InnerRepPlusInterface> real;
    int porta = 0;
    std::function<void(std::string_view, int)> antes;
    std::function<void()> depois;
    SdkValue invoke(std::string_view metodo, const std::vector<SdkArg>& args) override
    {
        if (metodo == "DefinirPortaComunicacao" && !args.empty())
            porta = std::get<std::int32_t>(args.front());
        antes(metodo, porta);
        SdkValue v = real->invoke(metodo, args);
        depois();
        return v;
    }
};

ClockWindow* janelaDoRelogioNaTela()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<ClockWindow*>(w); c && c->isVisible())
            return c;
    return nullptr;
}

QRect naTela(const QWidget* w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// A screenshot taken while one operation blocks the program, with what the widgets painted then.
struct Momento {
    std::unique_ptr<QProcess> captura;
    QString arquivo;
    QDateTime antes, depois; // of the operation
    QString statusTexto, statusDica, historicoTexto;
    QRect historico;
    QImage historicoPintado;
    QRect status, relogio, principal;
    QImage statusPintado, relogioPintado, principalPintado;
    QRect molduraPrincipal, linhasFinais;

    // `bombeia`: the test lets pending events run first; without it, the screen shows what the program
    // itself put there before it blocked.
    void comeca(const QString& pasta, const QString& nome, MainWindow& janela, bool bombeia = true)
    {
        if (bombeia)
            QCoreApplication::processEvents(); // what was asked for is painted, as the operation will block
        historicoTexto = janela.history()->toPlainText();
        historico = naTela(janela.history()->viewport());
        historicoPintado = janela.history()->viewport()->grab().toImage();
        statusTexto = janela.statusLine()->text();
        statusDica = janela.statusLine()->toolTip();
        status = naTela(janela.statusLine());
        statusPintado = janela.statusLine()->grab().toImage();
        principal = naTela(&janela);
        principalPintado = janela.grab().toImage();
        molduraPrincipal = janela.frameGeometry();
        linhasFinais = janela.ultimasLinhasDoHistorico();
        if (ClockWindow* c = janelaDoRelogioNaTela()) {
            relogio = naTela(c);
            relogioPintado = c->grab().toImage();
        }
        arquivo = pasta + QLatin1Char('/') + nome + QStringLiteral(".png");
        captura = std::make_unique<QProcess>();
        captura->start(QStringLiteral(TOPDATA_BIN_DIR "/captura-tela"), {QString::number(kCapturaMs), arquivo});
        captura->waitForStarted(10000);
        antes = QDateTime::currentDateTimeUtc();
    }

    // The screenshot, once taken during the operation; a null image (and a failed check) otherwise.
    QImage tela() const
    {
        if (captura->state() != QProcess::NotRunning)
            EXPECT_TRUE(captura->waitForFinished(30000));
        EXPECT_EQ(captura->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(captura->exitCode(), 0) << captura->readAllStandardError().toStdString();
        const QDateTime tirada = QFileInfo(arquivo).lastModified().toUTC();
        EXPECT_TRUE(antes < tirada && tirada < depois) << "the screenshot was not taken during the operation";
        QImage t(arquivo);
        t.save(QStringLiteral(TOPDATA_BIN_DIR "/") + QFileInfo(arquivo).fileName()); // kept for a look
        return t.convertToFormat(QImage::Format_RGB32);
    }
};

// Pixels of the screen inside `area` that differ from what the widget painted there, leaving out those
// inside `fora` (a window over the area; none when null).
int diferentes(const QImage& tela, const QRect& area, const QImage& pintado, const QRect& fora = {})
{
    if (!tela.rect().contains(area) || pintado.size() != area.size()) {
        ADD_FAILURE() << "screen " << tela.width() << "x" << tela.height() << ", area " << area.x() << "," << area.y()
                      << " " << area.width() << "x" << area.height() << ", painted " << pintado.width() << "x"
                      << pintado.height();
        return area.width() * area.height() + 1;
    }
    const QImage esperado = pintado.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            const QPoint p(area.left() + x, area.top() + y);
            n += !fora.contains(p) && tela.pixel(p) != esperado.pixel(x, y);
        }
    return n;
}

// Every position a clock window had while it was on screen, and how many times one was shown.
struct PosicoesDoRelogio final : QObject {
    QList<QPoint> vistas;
    int mostradas = 0;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (auto* c = qobject_cast<ClockWindow*>(o)) {
            if (e->type() == QEvent::Show) {
                ++mostradas;
                vistas << c->pos();
            } else if (e->type() == QEvent::Move && c->isVisible()) {
                vistas << c->pos();
            }
        }
        return false;
    }
};

class JanelasNaTela : public AppFixture {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display: run it through tests/gui/xvfb/run-on-xvfb";
        AppFixture::SetUp();
        qApp->installEventFilter(&m_posicoes);
    }
    void TearDown() override
    {
        qApp->removeEventFilter(&m_posicoes);
        AppFixture::TearDown();
    }

    // One clock with three queued employees; `falhas` are the clock's faults.
    void preparaRelogio(const QJsonArray& falhas, int registros = 3)
    {
        m_emu = std::make_unique<EmulatorProcess>(QJsonObject{
            {"relogios",
             QJsonArray{QJsonObject{{"numeroSerie", kIdrep}, {"registros", registros}, {"falhas", falhas}}}}});
        ASSERT_TRUE(m_emu->start()) << qPrintable(m_emu->errorString());
        writeSqliteIni(QStringLiteral("temposinc=1\r\n"));
        addClock(kIdrep, kDescricao, m_emu->port(kIdrep));
        addClockTables(kIdrep);
        const QString pis[] = {QStringLiteral("170.33259.50-0"), QStringLiteral("120.44566.77-8"),
                               QStringLiteral("100.00000.00-1")};
        for (int i = 0; i < 3; ++i)
            queueEmployee(kIdrep, i + 1, pis[i]);
    }

    // The program with its real main window, shown and exposed, its clock component observed.
    void abre(MainWindow& janela, CoreUnderTest& programa, std::function<void(std::string_view, int)> antes)
    {
        programa.FormCreate();
        const SdkBackendFactory emulador = makeSdkBackendFactory(SdkBackendOptions{QStringLiteral("emulador"), 15000});
        programa.setSdkBackendFactory([this, emulador, antes] {
            auto sdk = std::make_unique<Observado>();
            sdk->real = emulador();
            sdk->antes = [this, antes](std::string_view m) { antes(m, ++m_chamadas[std::string(m)]); };
            sdk->depois = [this](std::string_view) {
                for (Momento& mo : m_momentos)
                    if (mo.depois.isNull())
                        mo.depois = QDateTime::currentDateTimeUtc();
            };
            return sdk;
        });
        janela.move(150, 100); // wholly on the screen, whatever the window manager's frame
        janela.show();
        for (int i = 0; i < 400 && !(janela.windowHandle() && janela.windowHandle()->isExposed()); ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        QCoreApplication::processEvents();
    }

    Momento& momento(const QString& nome, MainWindow& janela, bool bombeia = true)
    {
        m_momentos.emplace_back();
        m_momentos.back().comeca(m_dir.path(), nome, janela, bombeia);
        return m_momentos.back();
    }

    std::unique_ptr<EmulatorProcess> m_emu;
    std::map<std::string, int> m_chamadas;
    std::deque<Momento> m_momentos;
    PosicoesDoRelogio m_posicoes;
};

TEST_F(JanelasNaTela, OneClockAsTheOperatorSeesIt)
{
    // The identity request and the second send take their time; the first send fails.
    preparaRelogio(QJsonArray{
        QJsonObject{{"metodo", "SolicitarInformacoesRep"}, {"atrasoMs", kAtrasoMs}},
        QJsonObject{{"metodo", "EnviarListaIndividualEmpregados"}, {"codigo", 1}, {"vezes", 1}},
        QJsonObject{
            {"metodo", "EnviarListaIndividualEmpregados"}, {"atrasoMs", kAtrasoMs}, {"depoisDe", 1}, {"vezes", 1}}});
    MainWindow janela;
    CoreUnderTest programa(janela, path(QStringLiteral("comunicacao-topdata")), m_time);
    Momento* coleta = nullptr;
    Momento* envio = nullptr;
    abre(janela, programa, [&](std::string_view metodo, int vez) {
        if (metodo == "SolicitarInformacoesRep" && vez == 1)
            coleta = &momento(QStringLiteral("operador-verificando"), janela);
        else if (metodo == "EnviarListaIndividualEmpregados" && vez == 2)
            envio = &momento(QStringLiteral("operador-enviando"), janela);
    });

    // The error box of the failed send: what it says, and whether a clock window is still on screen.
    QString caixaTexto, caixaDetalhe, caixaTitulo;
    QRect caixaMoldura;
    bool relogioAtrasDaCaixa = true;
    int esperasDaMoldura = 0, molduraEstavel = 0;
    QRect molduraAnterior;
    QTimer caixa;
    QObject::connect(&caixa, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                // The window manager frames the box a moment after it is shown, and may pass through a size of
                // its own on the way: its frame is read once it is there and kept for two ticks (or after two
                // seconds, so that a box never framed fails below rather than hangs).
                const QRect moldura = box->frameGeometry();
                const bool emoldurada = box->windowHandle() && box->windowHandle()->isExposed() &&
                                        moldura != box->geometry() && box->width() > 1;
                molduraEstavel = emoldurada && moldura == molduraAnterior ? molduraEstavel + 1 : 0;
                molduraAnterior = moldura;
                if (molduraEstavel < 2 && ++esperasDaMoldura < 40)
                    continue;
                caixaTexto = box->text();
                caixaDetalhe = box->informativeText();
                caixaTitulo = box->windowTitle();
                caixaMoldura = box->frameGeometry();
                relogioAtrasDaCaixa = janelaDoRelogioNaTela() != nullptr;
                QGuiApplication::primaryScreen()->grabWindow(0).save(
                    QStringLiteral(TOPDATA_BIN_DIR "/operador-caixa.png")); // kept for a look
                box->accept();
            }
    });
    caixa.start(50);
    programa.Timer1Timer();
    caixa.stop();
    janela.atualizacaoHistorico().aplicaPendente();

    const QString historico = janela.history()->toPlainText();
    ASSERT_TRUE(coleta && envio) << qPrintable(historico);
    ASSERT_TRUE(historico.contains(QStringLiteral("Tudo sincronizado"))) << qPrintable(historico);

    // Checking the clock: the status line cut at its end, its whole text in the tooltip, exactly as on screen.
    const QImage telaColeta = coleta->tela();
    ASSERT_FALSE(telaColeta.isNull());
    const QString verificando = QStringLiteral("Verificando: ") + kIdrep + QStringLiteral(" - ") + kDescricao;
    EXPECT_EQ(coleta->statusDica, verificando);
    EXPECT_TRUE(coleta->statusTexto.endsWith(QChar(0x2026))) << coleta->statusTexto.toStdString();
    EXPECT_TRUE(verificando.startsWith(coleta->statusTexto.chopped(1))) << coleta->statusTexto.toStdString();
    EXPECT_EQ(diferentes(telaColeta, coleta->status, coleta->statusPintado), 0) << "status line";
    // The clock window on the screen, off the history's last lines, with its line round it, as painted.
    ASSERT_FALSE(coleta->relogio.isNull()) << "no clock window during the identity request";
    const QRect disponivel = janela.screen()->availableGeometry();
    EXPECT_TRUE(disponivel.contains(coleta->relogio));
    EXPECT_TRUE(disponivel.contains(coleta->molduraPrincipal));
    EXPECT_FALSE(coleta->linhasFinais.isEmpty());
    EXPECT_FALSE(coleta->relogio.intersects(coleta->linhasFinais)) << "the clock window over the history's last lines";
    // Those lines on screen are the history's, as painted: nothing over them.
    EXPECT_EQ(diferentes(telaColeta, coleta->historico, coleta->historicoPintado,
                         coleta->historico.adjusted(0, 0, 0, -coleta->linhasFinais.height())),
              0)
        << "the history's last lines on screen";
    EXPECT_EQ(diferentes(telaColeta, coleta->relogio, coleta->relogioPintado), 0) << "clock window";
    const QImage relogio = telaColeta.copy(coleta->relogio);
    int borda = 0, bordaEscura = 0;
    for (int x = 0; x < relogio.width(); ++x)
        for (int y : {0, relogio.height() - 1}) {
            ++borda;
            bordaEscura += qGray(relogio.pixel(x, y)) < 128;
        }
    for (int y = 0; y < relogio.height(); ++y)
        for (int x : {0, relogio.width() - 1}) {
            ++borda;
            bordaEscura += qGray(relogio.pixel(x, y)) < 128;
        }
    EXPECT_EQ(bordaEscura, borda) << "a one-pixel line round the clock window";
    EXPECT_EQ(qRgb(255, 255, 255), relogio.pixel(2, relogio.height() / 2)) << "white inside the line";

    // Every clock window of the cycle appeared where it stayed: no jump.
    EXPECT_EQ(m_posicoes.mostradas, 4) << "the collection's and one for each of the three sends";
    for (const QPoint& p : std::as_const(m_posicoes.vistas))
        EXPECT_EQ(p, coleta->relogio.topLeft());

    // The error box: the Part's text, then which clock and which employee; no clock window behind it.
    EXPECT_EQ(caixaTexto, QStringLiteral("Falha: Erro"));
    EXPECT_TRUE(caixaDetalhe.startsWith(QStringLiteral("Relógio: ") + kIdrep + QStringLiteral(" - ") + kDescricao +
                                        QStringLiteral("\nColaborador: ")))
        << caixaDetalhe.toStdString();
    EXPECT_FALSE(relogioAtrasDaCaixa) << "a clock window saying \"Aguarde..\" while the box waited";
    // As wide as its title in the window manager's title bar, and on the screen.
    QFont negrito = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    negrito.setBold(true);
    EXPECT_EQ(caixaTitulo, QStringLiteral("Comunicação Topdata"));
    EXPECT_GE(caixaMoldura.width(), QFontMetrics(negrito).horizontalAdvance(caixaTitulo) + 3 * 28);
    EXPECT_TRUE(disponivel.contains(caixaMoldura));

    // Sending: which clock and how far, whole; the clock window where it was in the collection.
    const QImage telaEnvio = envio->tela();
    ASSERT_FALSE(telaEnvio.isNull());
    const QString enviando = QStringLiteral("Enviando colaboradores 2 de 3 – ") + kIdrep;
    EXPECT_EQ(envio->statusTexto, enviando);
    EXPECT_EQ(diferentes(telaEnvio, envio->status, envio->statusPintado), 0) << "status line";
    EXPECT_EQ(envio->relogio.topLeft(), coleta->relogio.topLeft());
    EXPECT_EQ(diferentes(telaEnvio, envio->relogio, envio->relogioPintado), 0) << "clock window";
    // The failure line of the first send stands out in red in the history on screen.
    const QRect historicoNaTela = naTela(janela.history()->viewport());
    int vermelhos = 0;
    for (int y = historicoNaTela.top(); y <= historicoNaTela.bottom(); ++y)
        for (int x = historicoNaTela.left(); x <= historicoNaTela.right(); ++x) {
            const QRgb p = telaEnvio.pixel(x, y);
            vermelhos += qRed(p) > 120 && qGreen(p) < 80 && qBlue(p) < 80;
        }
    EXPECT_GT(vermelhos, 20) << "the \"Falha: Erro (...)\" line in red";
}

// The operator closes the main window while the first employee is being sent: the window stays and
// says the program ends after the clock at hand, that clock's other employees are sent without a clock
// window, a second close changes nothing, the next clock is not visited, and the window closes when the
// cycle returns.
TEST_F(JanelasNaTela, CloseDuringACycleFinishesTheClockAtHandWithoutFurtherWindows)
{
    preparaRelogio(
        QJsonArray{QJsonObject{{"metodo", "EnviarListaIndividualEmpregados"}, {"atrasoMs", kAtrasoMs}, {"vezes", 2}}});
    addClock(QStringLiteral("00004004330000007"), QStringLiteral("Portaria"), m_emu->port(kIdrep));
    addClockTables(QStringLiteral("00004004330000007"));
    // The first clock in the list is the one with the employees.
    sql(QStringLiteral("delete from tbrep where idrep = '00004004330000007'"));
    sql(QStringLiteral("insert into tbrep (idempresa, idunidade, idrep, descricao, ip, portaip, modeloequipamento, "
                       "ativo, comunicalocal) values (1, 1, '00004004330000007', 'Portaria', '127.0.0.1', %1, "
                       "'TOPDATA', 'S', 'N')")
            .arg(m_emu->port(kIdrep)));
    MainWindow janela;
    CoreUnderTest programa(janela, path(QStringLiteral("comunicacao-topdata")), m_time);
    Momento* encerrando = nullptr;
    abre(janela, programa, [&](std::string_view metodo, int vez) {
        if (metodo != "EnviarListaIndividualEmpregados")
            return;
        if (vez == 1 || vez == 3) // the close, and later a second one, come while a send blocks
            QTimer::singleShot(0, &janela, &QWidget::close);
        if (vez == 2)
            encerrando = &momento(QStringLiteral("operador-encerrando"), janela);
    });
    programa.Timer1Timer();
    janela.atualizacaoHistorico().aplicaPendente();

    const QString historico = janela.history()->toPlainText();
    ASSERT_NE(encerrando, nullptr) << qPrintable(historico);
    const QImage tela = encerrando->tela();
    ASSERT_FALSE(tela.isNull());
    // On screen: the main window, its status line with the notice first, and no clock window over it.
    const QString aviso = QStringLiteral("Encerrando após o relógio atual…");
    EXPECT_EQ(encerrando->statusDica, aviso + QStringLiteral(" – Enviando colaboradores 2 de 3 – ") + kIdrep);
    EXPECT_TRUE(encerrando->statusTexto.startsWith(aviso.chopped(1))) << encerrando->statusTexto.toStdString();
    EXPECT_TRUE(encerrando->relogio.isNull()) << "a clock window after the close";
    EXPECT_EQ(diferentes(tela, encerrando->principal, encerrando->principalPintado), 0)
        << "the main window on screen is not what it painted (something over it?)";
    EXPECT_EQ(m_posicoes.mostradas, 2) << "the collection's and the first send's, none after the close";

    // The clock at hand was finished: every employee sent; the next clock not visited; the window closed.
    EXPECT_EQ(historico.count(QStringLiteral(" - Enviando ")), 3) << qPrintable(historico);
    EXPECT_EQ(
        scalar(QStringLiteral("select count(*) from marvessa_afd.\"tbenviorep_%1\" where enviar = 'N'").arg(kIdrep))
            .toInt(),
        3);
    EXPECT_EQ(historico.count(QStringLiteral("Verificando: ")), 1) << qPrintable(historico);
    EXPECT_TRUE(historico.contains(QStringLiteral("Encerramento pedido pelo operador: 1 relógio(s) não visitado(s)")))
        << qPrintable(historico);
    EXPECT_FALSE(janela.isVisible());
}

// A silent clock visited a few tens of milliseconds after a clock that answered at once: for the whole
// wait for its identity, the screen shows its own status line and the history up to its "Verificando: "
// line, exactly as the widgets paint them, as it does when the silent clock comes first (the control).
// The screenshot is taken as the program left the screen: the test lets no event run before it.
TEST_F(JanelasNaTela, SilentClockAfterAFastOneIsOnScreenForTheWholeWait)
{
    const QString rapido = QStringLiteral("00004004330000011"), mudo = QStringLiteral("00004004330000012");
    m_emu = std::make_unique<EmulatorProcess>(
        QJsonObject{{"relogios", QJsonArray{QJsonObject{{"numeroSerie", rapido}, {"registros", 2}},
                                            QJsonObject{{"numeroSerie", mudo}, {"conexao", "mudo"}}}}});
    ASSERT_TRUE(m_emu->start()) << qPrintable(m_emu->errorString());
    writeSqliteIni(QStringLiteral("temposinc=1\r\n"));
    addClockTables(rapido);
    addClockTables(mudo);
    queueEmployee(rapido, 1, QStringLiteral("170.33259.50-0")); // its send window closes just before the silent clock

    for (const bool mudoPrimeiro : {true, false}) {
        SCOPED_TRACE(mudoPrimeiro ? "control: the silent clock first" : "the silent clock after the fast one");
        sql(QStringLiteral("delete from tbrep"));
        sql(QStringLiteral("update marvessa_afd.\"tbenviorep_%1\" set enviar = 'S'").arg(rapido)); // sent again
        for (const QString& idrep : mudoPrimeiro ? QStringList{mudo, rapido} : QStringList{rapido, mudo})
            addClock(idrep, idrep == mudo ? QStringLiteral("Mudo") : QStringLiteral("Rápido"), m_emu->port(idrep));
        const QString verificando = QStringLiteral("Verificando: ") + mudo + QStringLiteral(" - Mudo");

        MainWindow janela;
        CoreUnderTest programa(janela, path(QStringLiteral("comunicacao-topdata")), m_time);
        m_momentos.clear();
        m_chamadas.clear();
        Momento* espera = nullptr;
        abre(janela, programa, [](std::string_view, int) {});
        // The silent clock's first answer (the connection's set-up) is waited for three seconds; the
        // screenshot is taken after one.
        const SdkBackendFactory emulador = makeSdkBackendFactory(SdkBackendOptions{QStringLiteral("emulador"), 3000});
        const int portaDoMudo = m_emu->port(mudo);
        programa.setSdkBackendFactory([&, emulador, portaDoMudo] {
            auto sdk = std::make_unique<ObservadoComPorta>();
            sdk->real = emulador();
            sdk->antes = [&, portaDoMudo](std::string_view metodo, int porta) {
                if (porta == portaDoMudo && metodo == "DefinirParametrosComunicacao" && !espera)
                    espera = &momento(QLatin1String(mudoPrimeiro ? "mudo-primeiro" : "mudo-depois"), janela, false);
            };
            sdk->depois = [this] {
                for (Momento& mo : m_momentos)
                    if (mo.depois.isNull())
                        mo.depois = QDateTime::currentDateTimeUtc();
            };
            return sdk;
        });
        programa.Timer1Timer();
        janela.atualizacaoHistorico().aplicaPendente();
        const QString historico = janela.history()->toPlainText();
        ASSERT_NE(espera, nullptr) << qPrintable(historico);
        ASSERT_TRUE(historico.contains(QStringLiteral("Tudo sincronizado"))) << qPrintable(historico);

        // What the widgets held when the program blocked: the silent clock's status, its line last.
        EXPECT_EQ(espera->statusDica, verificando);
        EXPECT_TRUE(espera->historicoTexto.trimmed().endsWith(verificando)) << qPrintable(espera->historicoTexto);
        // And the screen shows exactly that for the whole wait.
        const QImage tela = espera->tela();
        ASSERT_FALSE(tela.isNull());
        EXPECT_EQ(diferentes(tela, espera->status, espera->statusPintado), 0) << "status line";
        // The history round the clock window over it.
        EXPECT_EQ(diferentes(tela, espera->historico, espera->historicoPintado, espera->relogio), 0) << "history";
    }
}

} // namespace
