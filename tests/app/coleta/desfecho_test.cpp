// What a visit came to, told four ways that must agree: the cycle's summary line, the clock's count of
// failed visits (and its alert), the colours of the visit's history lines and the panel's state.

#include "coletafixture.h"

#include "app/figuras.h"
#include "component/innerrepplus.h"

#include <vector>

using namespace topdata;
using namespace topdata::test;

namespace {

QString linha1510(int nsr)
{
    return QStringLiteral("%1").arg(nsr, 9, 10, QLatin1Char('0')) + QStringLiteral("3020120240700123456789012");
}

enum class Visita {
    Sucesso,
    RelogioMudo,
    OutroNumeroDeSerie,
    EnvioQueORelogioRecusa,
    TabelaApagadaDepoisDaPrimeiraColeta,
    RegistroPostoDeLado,
    ImportacaoRecusada,
    ReservaTomadaPorOutraInstancia,
};

// One kind of visit and whether each of its cycles fails.
struct Caso {
    const char* nome;
    Visita visita;
    std::vector<bool> falhou; // per cycle
    bool contaNoBanco = true; // the visit may write the clock's count (not once another instance holds it)
};

const Caso kCasos[] = {
    {"Sucesso", Visita::Sucesso, {false, false, false}},
    {"RelogioMudo", Visita::RelogioMudo, {true, true, true}},
    {"OutroNumeroDeSerie", Visita::OutroNumeroDeSerie, {true, true, true}},
    {"EnvioQueORelogioRecusa", Visita::EnvioQueORelogioRecusa, {true, true, true}},
    {"TabelaApagadaDepoisDaPrimeiraColeta", Visita::TabelaApagadaDepoisDaPrimeiraColeta, {false, true, true}},
    {"RegistroPostoDeLado", Visita::RegistroPostoDeLado, {true, true, true}},
    {"ImportacaoRecusada", Visita::ImportacaoRecusada, {true, true, true}},
    {"ReservaTomadaPorOutraInstancia", Visita::ReservaTomadaPorOutraInstancia, {true}, false},
};

// Its name, in the test's name.
void PrintTo(const Caso& c, std::ostream* os)
{
    *os << c.nome;
}

class Desfecho : public ColetaFixture, public ::testing::WithParamInterface<Caso> {
protected:
    // What one cycle showed of the clock R1.
    struct Visto {
        bool noResumo = false; // "falharam: R1 (…)"
        bool nasCores = false; // a line of the visit drawn as a failure or an alert
        bool noPainel = false; // the panel's last visit failed
        int contagem = 0;      // the clock's failed visits in a row, as stored
        int alertas = 0;       // "ALERTA: relógio R1 " lines
        QString historico;     // for the failure messages
    };

    Visto ciclo()
    {
        core().Sincroniza();
        Visto v;
        const QStringList msgs = m_view.messages();
        for (qsizetype i = 0; i < msgs.size(); ++i) {
            const QString& m = msgs[i];
            v.historico += m + QLatin1Char('\n');
            if (m.startsWith(QLatin1String("Resumo: "))) {
                v.noResumo = m.contains(QLatin1String("falharam: R1 ("));
                continue; // the cycle's line, not the visit's
            }
            if (m.startsWith(QStringLiteral("ALERTA: relógio R1 ")))
                ++v.alertas;
            v.nasCores = v.nasCores || m_view.historyKinds.at(std::size_t(i)) != TipoMensagem::Comum;
        }
        const Figuras::Instantaneo f = m_figuras.instantaneo();
        if (!f.relogios.empty())
            v.noPainel = !f.relogios.front().falhaDaUltimaVisita.isEmpty();
        v.contagem = scalar("select ciclosfalha from marvessa_afd.tbcoletaestado where idrep = 'R1'").toInt();
        return v;
    }

    // The clock set up for this kind of visit, before the first cycle.
    void prepara(Visita visita, ClockScript& s)
    {
        switch (visita) {
        case Visita::Sucesso:
        case Visita::TabelaApagadaDepoisDaPrimeiraColeta:
            break;
        case Visita::RelogioMudo:
            s.codigos.insert(QStringLiteral("SolicitarInformacoesRep"), kSdkTimeout);
            break;
        case Visita::OutroNumeroDeSerie:
            s.serie = QStringLiteral("OUTRO");
            break;
        case Visita::EnvioQueORelogioRecusa:
            queueEmployee(QStringLiteral("R1"), 1, QStringLiteral("12345678901"));
            s.codigos.insert(QStringLiteral("EnviarListaIndividualEmpregados"), kSdkErro);
            break;
        case Visita::RegistroPostoDeLado:
            s.linhas.insert(2, linha1510(7)); // asked for NSR 2, the clock answers with NSR 7's line
            break;
        case Visita::ImportacaoRecusada:
            recusaImportacao(QStringLiteral("000000002"));
            break;
        case Visita::ReservaTomadaPorOutraInstancia:
            s.aoPedir = [this](int nsr) {
                if (nsr == 2)
                    sql("update marvessa_afd.tbcoletaposse set dono = 'outra-maquina:7', geracao = geracao + 1");
            };
            break;
        }
    }
    // And changed before a later cycle.
    void antesDoCiclo(Visita visita, int ciclo)
    {
        if (visita == Visita::TabelaApagadaDepoisDaPrimeiraColeta && ciclo == 1)
            sql("drop table " + tabelaAfd(QStringLiteral("R1")));
    }

    Figuras m_figuras;
};

TEST_P(Desfecho, SummaryCountPanelAndColoursAgree)
{
    const Caso& c = GetParam();
    registraChamadasImportacao();
    auto script = relogioRoteirizado(QStringLiteral("R1"), {{1, linha1510(1)}, {2, linha1510(2)}, {3, linha1510(3)}});
    core().setFiguras(&m_figuras);
    prepara(c.visita, *script);
    int seguidas = 0;
    for (int i = 0; i < int(c.falhou.size()); ++i) {
        SCOPED_TRACE(i);
        antesDoCiclo(c.visita, i);
        const Visto v = ciclo();
        seguidas = c.falhou[std::size_t(i)] ? seguidas + 1 : 0;
        EXPECT_EQ(v.noResumo, c.falhou[std::size_t(i)]) << v.historico.toStdString();
        EXPECT_EQ(v.nasCores, v.noResumo) << v.historico.toStdString();
        EXPECT_EQ(v.noPainel, v.noResumo) << v.historico.toStdString();
        EXPECT_EQ(v.contagem, c.contaNoBanco ? seguidas : 0) << v.historico.toStdString();
        if (c.contaNoBanco && seguidas >= kCiclosAteAlertar)
            EXPECT_EQ(v.alertas, 1) << v.historico.toStdString();
        if (!v.noResumo)
            EXPECT_EQ(v.alertas, 0) << v.historico.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Visitas, Desfecho, ::testing::ValuesIn(kCasos),
                         [](const ::testing::TestParamInfo<Caso>& i) { return std::string(i.param.nome); });

} // namespace
