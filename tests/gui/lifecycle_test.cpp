// The program's life with its real windows: closing the main window ends the program once the
// cycle in progress has returned.

#include "clock/backends/backends.h"
#include "gui/mainwindow.h"
#include "support/appfixture.h"
#include "support/emulatorprocess.h"

#include <QApplication>
#include <QCloseEvent>
#include <QWindow>
#include <QJsonArray>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QTimer>

using namespace topdata;
using namespace topdata::test;

namespace {

// A component that forwards to another and tells of each call first.
struct Observado final : InnerRepPlusInterface {
    std::unique_ptr<InnerRepPlusInterface> real;
    std::function<void(std::string_view)> antes;
    SdkValue invoke(std::string_view metodo, const std::vector<SdkArg>& args) override
    {
        antes(metodo);
        return real->invoke(metodo, args);
    }
};

class Lifecycle : public AppFixture {};

TEST_F(Lifecycle, ClosingTheMainWindowDuringACycleEndsTheProgramWhenTheCycleReturns)
{
    const QString idrep = QStringLiteral("00004004330012345");
    EmulatorProcess emu(QJsonObject{{"relogios", QJsonArray{QJsonObject{{"numeroSerie", idrep}}}}});
    ASSERT_TRUE(emu.start()) << qPrintable(emu.errorString());
    writeSqliteIni(QStringLiteral("temposinc=1\r\n"));
    addClock(idrep, QStringLiteral("Portaria"), emu.port(idrep));
    addClockTables(idrep);
    // Three employees queued: each is sent through a clock window of its own.
    const QStringList pis = {QStringLiteral("170.33259.50-0"), QStringLiteral("120.44566.77-8"),
                             QStringLiteral("100.00000.00-1")};
    for (int i = 0; i < pis.size(); ++i)
        queueEmployee(idrep, i + 1, pis[i]);

    MainWindow janela;
    CoreUnderTest programa(janela, path(QStringLiteral("comunicacao-topdata")), m_time);
    programa.FormCreate();
    // While the first employee is being sent, the operator clicks the main window's close
    // button: the window system delivers the close with the next messages the program lets run.
    int janelasDoRelogioVisiveis = -1;
    bool fechou = false;
    const SdkBackendFactory emulador = makeSdkBackendFactory(SdkBackendOptions{QStringLiteral("emulador"), 5000});
    programa.setSdkBackendFactory([&] {
        auto sdk = std::make_unique<Observado>();
        sdk->real = emulador();
        sdk->antes = [&](std::string_view metodo) {
            if (metodo != "EnviarListaIndividualEmpregados" || fechou)
                return;
            fechou = true;
            janelasDoRelogioVisiveis = 0;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w != &janela && w->isVisible())
                    ++janelasDoRelogioVisiveis;
            QTimer::singleShot(0, &janela, &QWidget::close);
        };
        return sdk;
    });
    janela.show();

    QTimer::singleShot(0, &programa, &CoreUnderTest::Timer1Timer);
    QTimer guarda; // without an end, the program would run on: the test stops it
    guarda.setSingleShot(true);
    QObject::connect(&guarda, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guarda.start(15000);
    EXPECT_EQ(QApplication::exec(), 0);

    EXPECT_EQ(janelasDoRelogioVisiveis, 1) << "the main window was closed with a clock window on screen";
    EXPECT_FALSE(janela.isVisible());
    // The cycle went on to its end before the program ended.
    const QString historico = janela.history()->toPlainText();
    EXPECT_EQ(historico.count(QStringLiteral("Enviando ")), 3) << qPrintable(historico);
    EXPECT_TRUE(historico.contains(QStringLiteral("Tudo sincronizado"))) << qPrintable(historico);
}

// The close ends the program at the end of the cycle every time, whenever it comes and however the
// window system delivers it: while a silent clock's identity call blocks (the next clock is then not
// visited), during a collection, during the send pass; by the window's own close() or as the close
// event a window manager's button sends to the window. Each case twice in a row, as an operator would.
TEST_F(Lifecycle, EveryCloseDuringACycleEndsTheProgram)
{
    const QString mudo = QStringLiteral("00004004330000001"); // visited first: tbrep's order
    const QString bom = QStringLiteral("00004004330000002");
    EmulatorProcess emu(QJsonObject{{"relogios", QJsonArray{QJsonObject{{"numeroSerie", mudo}, {"conexao", "mudo"}},
                                                           QJsonObject{{"numeroSerie", bom}, {"registros", 5}}}}});
    ASSERT_TRUE(emu.start()) << qPrintable(emu.errorString());
    writeSqliteIni(QStringLiteral("temposinc=1\r\n"));
    addClock(mudo, QStringLiteral("Mudo"), emu.port(mudo));
    addClockTables(mudo);
    addClock(bom, QStringLiteral("Portaria"), emu.port(bom));
    addClockTables(bom);
    const QString pis = QStringLiteral("170.33259.50-0");
    queueEmployee(bom, 1, pis);
    const SdkBackendFactory emulador = makeSdkBackendFactory(SdkBackendOptions{QStringLiteral("emulador"), 800});

    const struct {
        const char* nome;
        std::string_view metodo; // the close comes with this call, the first of the cycle
        bool bomVisitado;
    } momentos[] = {
        {"espera_do_relogio_mudo", "SolicitarInformacoesRep", false},
        {"coleta", "SolicitarRegistroNsr", true},
        {"envio", "EnviarListaIndividualEmpregados", true},
    };
    const struct {
        const char* nome;
        std::function<void(MainWindow&)> fecha;
    } entregas[] = {
        {"close", [](MainWindow& j) { j.close(); }},
        {"evento_do_gerenciador",
         [](MainWindow& j) {
             QCloseEvent e;
             QCoreApplication::sendEvent(j.windowHandle(), &e);
         }},
    };
    for (const auto& m : momentos) {
        for (const auto& entrega : entregas) {
            for (int vez = 1; vez <= 2; ++vez) {
                SCOPED_TRACE(std::string(m.nome) + " " + entrega.nome + " " + std::to_string(vez));
                // Each run collects the same records and sends the same employee again.
                for (const QString& tabela : {QStringLiteral("tbcoletaestado"), QStringLiteral("tbafd_") + bom}) {
                    QSqlQuery existe = sql(
                        QStringLiteral("select count(*) from marvessa_afd.sqlite_master where name = '%1'").arg(tabela));
                    if (existe.next() && existe.value(0).toInt() > 0) // made by the first collection
                        sql(QStringLiteral("delete from marvessa_afd.\"%1\"").arg(tabela));
                }
                sql(QStringLiteral("delete from marvessa_afd.\"tbenviorep_%1\"").arg(bom));
                sql(QStringLiteral("insert into marvessa_afd.\"tbenviorep_%1\" (pis, enviar, estanorep, repcolaborador) "
                                   "values ('%2', 'S', 'N', 'S')")
                        .arg(bom, pis));
                MainWindow janela;
                CoreUnderTest programa(janela, path(QStringLiteral("comunicacao-topdata")), m_time);
                programa.FormCreate();
                bool fechou = false;
                programa.setSdkBackendFactory([&] {
                    auto sdk = std::make_unique<Observado>();
                    sdk->real = emulador();
                    sdk->antes = [&](std::string_view metodo) {
                        if (metodo != m.metodo || fechou)
                            return;
                        fechou = true;
                        QTimer::singleShot(0, &janela, [&] { entrega.fecha(janela); });
                    };
                    return sdk;
                });
                janela.show();
                QTimer::singleShot(0, &programa, &CoreUnderTest::Timer1Timer);
                QTimer guarda; // without an end, the program would run on: the test stops it
                guarda.setSingleShot(true);
                QObject::connect(&guarda, &QTimer::timeout, [] { QCoreApplication::exit(99); });
                guarda.start(20000);
                EXPECT_EQ(QApplication::exec(), 0) << "the program ran on after the cycle";
                EXPECT_TRUE(fechou);
                EXPECT_FALSE(janela.isVisible());
                const QString historico = janela.history()->toPlainText();
                EXPECT_TRUE(historico.contains(QStringLiteral("Tudo sincronizado"))) << qPrintable(historico);
                EXPECT_EQ(historico.contains(QStringLiteral("Verificando: ") + bom), m.bomVisitado)
                    << qPrintable(historico);
                if (!m.bomVisitado)
                    EXPECT_TRUE(historico.contains(
                        QStringLiteral("Encerramento pedido pelo operador: 1 relógio(s) não visitado(s)")))
                        << qPrintable(historico);
            }
        }
    }
}

} // namespace
