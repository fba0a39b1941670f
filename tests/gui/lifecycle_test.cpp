// The program's life with its real windows: closing the main window ends the program once the
// cycle in progress has returned.

#include "clock/backends/backends.h"
#include "gui/mainwindow.h"
#include "support/appfixture.h"
#include "support/emulatorprocess.h"

#include <QApplication>
#include <QJsonArray>
#include <QPlainTextEdit>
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
    TfmMain programa(janela, path(QStringLiteral("comunicacao-topdata")), m_time);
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

    QTimer::singleShot(0, &programa, &TfmMain::Timer1Timer);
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

} // namespace
