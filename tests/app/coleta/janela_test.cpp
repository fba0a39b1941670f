// The pass's clock window: shown centred over the main window, and gone after every outcome.
// Also the digits routine that the Portaria 671 rule uses.

#include "coletafixture.h"
#include "scriptedclock.h"

using namespace topdata;
using namespace topdata::test;

namespace {

// A main window that keeps the story of every clock window it hands out, after they are gone.
struct JanelasGravadas final : MainView {
    struct Janela final : ClockView {
        Janela(QStringList& diario, QSize tamanho)
            : m_diario(diario)
            , m_tamanho(tamanho)
        {
            m_diario << QStringLiteral("criada");
        }
        ~Janela() override { m_diario << QStringLiteral("destruída"); }
        void setStatusCaption(const QString&) override {}
        void repaintNow() override {}
        void showWindow() override
        {
            m_visivel = true;
            m_diario << QStringLiteral("mostrada");
        }
        void closeWindow() override { m_visivel = false; }
        bool isWindowVisible() const override { return m_visivel; }
        QSize frameSize() const override { return m_tamanho; }
        void moveTo(const QPoint& p) override { m_diario << QStringLiteral("movida %1,%2").arg(p.x()).arg(p.y()); }
        QStringList& m_diario;
        QSize m_tamanho;
        bool m_visivel = false;
    };

    void appendHistory(const QString& line, TipoMensagem) override
    {
        historico << line;
        diario << QStringLiteral("histórico: ") + line;
    }
    void clearHistory() override {}
    void setStatusText(const QString&) override {}
    QRect frameGeometry() const override { return moldura; }
    void processEvents() override { diario << QStringLiteral("eventos"); }
    std::unique_ptr<ClockView> createClockWindow() override { return std::make_unique<Janela>(diario, tamanhoRelogio); }
    bool showErrorBox(const QString&) override { return true; }
    QPoint clockWindowPosition(const QSize& tamanho) const override
    {
        return lugar ? lugar(tamanho) : MainView::clockWindowPosition(tamanho);
    }

    std::function<QPoint(const QSize&)> lugar; // where the window on screen would put it; the centre when unset
    QStringList diario;
    QStringList historico;
    QRect moldura;
    QSize tamanhoRelogio{234, 33};
};

class JanelaDoRelogio : public ColetaFixture {
protected:
    // One cycle with one clock row "R1"; returns the story of the pass's first clock window.
    QStringList passe(const QRect& moldura, SdkBackendFactory componente)
    {
        m_janelas.moldura = moldura;
        m_janelas.diario.clear();
        CoreUnderTest nucleo(m_janelas, path(QStringLiteral("comunicacao-topdata")), m_time);
        nucleo.FormCreate();
        nucleo.setSdkBackendFactory(std::move(componente));
        nucleo.Sincroniza();
        return m_janelas.diario;
    }
    std::shared_ptr<ClockScript> roteiro(const QString& serie, QMap<int, QString> linhasRelogio)
    {
        auto s = std::make_shared<ClockScript>();
        s->serie = serie;
        s->linhas = std::move(linhasRelogio);
        return s;
    }
    JanelasGravadas m_janelas;
};

TEST_F(JanelaDoRelogio, ShownCentredOverTheMainWindowThenEventsRun)
{
    writeSqliteIni();
    addClock("R1", "Portaria", 3000);
    addClockTables("R1");
    struct Caso {
        QRect moldura;
        QPoint esperado;
    };
    // Halves truncated: (346 / 2 = 173) - (234 / 2 = 117), (339 / 2 = 169) - (33 / 2 = 16).
    const Caso casos[] = {{QRect(100, 100, 346, 339), QPoint(156, 253)},
                          {QRect(-7, 11, 1001, 555), QPoint(-7 + 500 - 117, 11 + 277 - 16)},
                          {QRect(0, 0, 100, 20), QPoint(50 - 117, 10 - 16)}};
    for (const Caso& caso : casos) {
        const QStringList diario = passe(caso.moldura, scriptedClock(roteiro("R1", {{1, "000000001"}})));
        const qsizetype criada = diario.indexOf(QStringLiteral("criada"));
        ASSERT_GE(criada, 0);
        EXPECT_EQ(
            diario.mid(criada, 4),
            (QStringList{"criada", "mostrada",
                         QStringLiteral("movida %1,%2").arg(caso.esperado.x()).arg(caso.esperado.y()), "eventos"}));
    }
}

// A main window that knows its screen places the clock window itself: the pass moves it there.
TEST_F(JanelaDoRelogio, MovedWhereTheMainWindowPlacesIt)
{
    writeSqliteIni();
    addClock("R1", "Portaria", 3000);
    addClockTables("R1");
    QSize pedido;
    m_janelas.lugar = [&pedido](const QSize& tamanho) {
        pedido = tamanho;
        return QPoint(700, 12);
    };
    m_janelas.tamanhoRelogio = QSize(240, 35);
    const QStringList diario = passe(QRect(100, 100, 346, 339), scriptedClock(roteiro("R1", {{1, "000000001"}})));
    m_janelas.lugar = nullptr;
    const qsizetype criada = diario.indexOf(QStringLiteral("criada"));
    ASSERT_GE(criada, 0);
    EXPECT_EQ(diario.mid(criada, 4), (QStringList{"criada", "mostrada", "movida 700,12", "eventos"}));
    EXPECT_EQ(pedido, QSize(240, 35)) << "asked with the clock window's own size";
}

// Whatever way the pass ends, its window is created once and destroyed before the cycle goes on.
TEST_F(JanelaDoRelogio, FreedAfterEveryOutcome)
{
    writeSqliteIni();
    addClock("R1", "Portaria", 3000);
    addClockTables("R1");
    const SdkBackendFactory semRelogio = []() -> std::unique_ptr<InnerRepPlusInterface> {
        throw SdkError("sem componente");
    };
    struct Caso {
        const char* nome;
        std::function<SdkBackendFactory()> componente;
        std::function<void()> preparo;
        QString marca; // a history line that shows the pass took this way
    };
    const QString longa = "000000001" + QString(600, QLatin1Char('3'));
    const std::vector<Caso> casos = {
        {"identity request failed", [&] { return semRelogio; }, [] {}, "Falha ao obter número do coletor: Exceção"},
        {"serial number differs", [&] { return scriptedClock(roteiro("R2", {})); }, [] {},
         "Número do rep identificado é diferente do cadastrado: R1/R2"},
        {"collection failed",
         [&] {
             return scriptedClock(roteiro("R1", {{1, longa}}));
         },
         [] {}, "Falha ao coletar: Falha ao gravar o registro 000000001"},
        {"collection succeeded",
         [&] {
             return scriptedClock(roteiro("R1", {{1, "000000001"}}));
         },
         [] {}, "Coleta realizada!"},
        {"error escaped",
         [&] {
             return scriptedClock(roteiro("R1", {{1, "000000001"}}));
         },
         [this] {
             sql("drop table marvessa_afd.\"tbafd_R1\"");
             sql("create view marvessa_afd.\"tbafd_R1\" as select 1 as outra");
             sql("delete from marvessa_afd.tbcoletaestado"); // as if never collected: the creation is tried

         },
         "EXCEÇÃO: "},
    };
    for (const Caso& caso : casos) {
        caso.preparo();
        m_janelas.historico.clear();
        const QStringList diario = passe(QRect(0, 0, 300, 300), caso.componente());
        EXPECT_EQ(diario.count("criada"), 1) << caso.nome;
        EXPECT_EQ(diario.count("destruída"), 1) << caso.nome;
        // Destroyed when the pass ends: before the blank lines the cycle writes after each clock.
        const qsizetype destruida = diario.indexOf("destruída");
        const qsizetype fimDoRelogio = diario.indexOf(QStringLiteral("histórico: "), diario.indexOf("criada"));
        EXPECT_GT(fimDoRelogio, 0) << caso.nome;
        EXPECT_LT(destruida, fimDoRelogio) << caso.nome << "\n" << diario.join('\n').toStdString();
        bool viu = false;
        for (const QString& l : m_janelas.historico)
            viu = viu || l.contains(caso.marca);
        EXPECT_TRUE(viu) << caso.nome << "\n" << m_janelas.historico.join('\n').toStdString();
    }
}

TEST(SomenteNumeros, KeepsOnlyTheTenDigits)
{
    const std::pair<QString, QString> casos[] = {
        {"V5.1-b", "51"},
        {"abc", ""},
        {"", ""},
        {"5.02", "502"},
        {" 0 9 ", "09"},
        {QString::fromUtf8("١٢٣4"), "4"},  // digits of other scripts are dropped
        {QString::fromUtf8("１２3"), "3"}, // and so are full-width ones
    };
    for (const auto& [entrada, saida] : casos)
        EXPECT_EQ(Visita::SomenteNumeros(entrada), saida) << entrada.toStdString();
}

} // namespace
