// The program's life with its real windows: closing the main window ends the program once the
// cycle in progress has returned.

#include "app/mainwindow.h"
#include "support/appfixture.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>

using namespace topdata;
using namespace topdata::test;

namespace {

class Lifecycle : public AppFixture {};

TEST_F(Lifecycle, ClosingTheMainWindowDuringACycleEndsTheProgramWhenTheCycleReturns)
{
    writeSqliteIni(QStringLiteral("temposinc=1\r\n"));
    addClock(QStringLiteral("111"), QStringLiteral("Portaria"), 1);
    addClock(QStringLiteral("222"), QStringLiteral("Fábrica"), 1);

    MainWindow janela;
    TfmMain programa(janela, path(QStringLiteral("comunicacao-topdata")), m_time);
    programa.FormCreate();
    // The operator closes the main window while the first clock's window is on screen, as the
    // component works; every clock is then found unreachable.
    int chamadas = 0;
    int janelasDoRelogioVisiveis = -1;
    programa.setSdkBackendFactory([&] {
        struct Fechando final : InnerRepPlusInterface {
            std::function<void()> aoChamar;
            SdkValue invoke(std::string_view, const std::vector<SdkArg>&) override
            {
                aoChamar();
                throw SdkError("sem relógio");
            }
        };
        auto sdk = std::make_unique<Fechando>();
        sdk->aoChamar = [&] {
            if (chamadas++ > 0)
                return;
            janelasDoRelogioVisiveis = 0;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w != &janela && w->isVisible())
                    ++janelasDoRelogioVisiveis;
            janela.close();
        };
        return sdk;
    });
    janela.show();

    QTimer::singleShot(0, &programa, &TfmMain::Timer1Timer);
    QTimer guarda; // without an end, the program would run on: the test stops it
    guarda.setSingleShot(true);
    QObject::connect(&guarda, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guarda.start(10000);
    EXPECT_EQ(QApplication::exec(), 0);

    EXPECT_EQ(janelasDoRelogioVisiveis, 1) << "the main window was closed with the clock window on screen";
    EXPECT_FALSE(janela.isVisible());
    // The cycle went on to its end before the program ended.
    const QString historico = janela.history()->toPlainText();
    EXPECT_TRUE(historico.contains(QStringLiteral("Verificando: 222 - Fábrica"))) << qPrintable(historico);
    EXPECT_TRUE(historico.contains(QStringLiteral("Tudo sincronizado"))) << qPrintable(historico);
}

} // namespace
