// Faults of the clock and of the store, each over several cycles against a real emulador-rep: in
// the end every record the clock holds is stored exactly once and handed to the import procedure
// exactly once, or set aside in the quarantine, and a clock that keeps failing is named loudly.

#include "coletafixture.h"

#include <QJsonArray>
#include <QProcess>

using namespace topdata;
using namespace topdata::test;

namespace {

const QString kSerie = QStringLiteral("4004330012345");

QString linha1510(int nsr, const QString& resto = QStringLiteral("020120240700123456789012"))
{
    return QStringLiteral("%1").arg(nsr, 9, 10, QLatin1Char('0')) + QLatin1Char('3') + resto;
}

QJsonArray linhas1510(int primeiro, int ultimo)
{
    QJsonArray a;
    for (int n = primeiro; n <= ultimo; ++n)
        a.append(linha1510(n));
    return a;
}

QStringList nsrs(int primeiro, int ultimo)
{
    QStringList out;
    for (int n = primeiro; n <= ultimo; ++n)
        out << QStringLiteral("%1").arg(n, 9, 10, QLatin1Char('0'));
    return out;
}

QJsonArray intervalo(int primeiro, int ultimo)
{
    QJsonArray a;
    for (int n = primeiro; n <= ultimo; ++n)
        a.append(n);
    return a;
}

struct Falha {
    const char* nome;
    QJsonObject relogio;   // keys of the emulated clock besides its serial number
    int ciclos;            // cycles run
    QStringList gravados;  // NSRs stored in the end
    QStringList postos;    // "nsr|motivo" set aside in the end
    int ciclosComAlerta;   // cycles whose history had an "ALERTA: " line
    QStringList mensagens; // history lines (in order over all cycles; "*" ends a prefix)
};

void PrintTo(const Falha& f, std::ostream* os)
{
    *os << f.nome;
}

class Integridade : public ColetaFixture, public ::testing::WithParamInterface<Falha> {};

TEST_P(Integridade, EveryRecordStoredAndImportedOnceOrSetAside)
{
    const Falha& f = GetParam();
    QJsonObject relogio = f.relogio;
    relogio.insert("numeroSerie", kSerie);
    startEmulator({relogio});
    cadastraRelogio(kSerie, kSerie);
    registraChamadasImportacao();

    QStringList historia;
    int ciclosComAlerta = 0;
    for (int ciclo = 0; ciclo < f.ciclos; ++ciclo) {
        nucleo().Sincroniza();
        const QStringList msgs = m_view.messages();
        historia << msgs;
        if (!msgs.filter(QRegularExpression("^ALERTA: relógio 4004330012345 \\(Portaria\\): ")).isEmpty())
            ++ciclosComAlerta;
    }

    EXPECT_TRUE(emOrdem(historia, f.mensagens));
    EXPECT_EQ(nsrsGravados(kSerie), f.gravados);
    EXPECT_EQ(quarentena(kSerie), f.postos);
    EXPECT_EQ(ciclosComAlerta, f.ciclosComAlerta) << historia.join('\n').toStdString();

    // The import procedure received every stored line once, and each line set aside with the store's
    // refusal once; nothing else.
    QMap<QString, int> esperadas;
    for (const QString& nsr : f.gravados)
        esperadas[nsr] = 1;
    for (const QString& posto : f.postos)
        if (posto.contains(QStringLiteral("gravação recusada")))
            esperadas[QStringLiteral("%1").arg(posto.section('|', 0, 0).toInt(), 9, 10, QLatin1Char('0'))] = 1;
    EXPECT_EQ(chamadasPorNsr(), esperadas);
}

QJsonArray comLinhaLonga()
{
    QJsonArray a = linhas1510(1, 5);
    a[2] = linha1510(3, QString(491, QLatin1Char('9'))); // 501 characters: more than the table takes
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Coleta, Integridade,
    ::testing::Values(
        Falha{"linha_recusada_pela_tabela",
              QJsonObject{{"linhasAfd", comLinhaLonga()}},
              4,
              {"000000001", "000000002", "000000004", "000000005"},
              {"3|gravação recusada"},
              1,
              {"Falha ao coletar: Falha ao gravar o registro 000000003",
               "Falha ao coletar: Falha ao gravar o registro 000000003",
               "Registro NSR 3 deixado de lado após 3 ciclos seguidos (gravação recusada)*", "Coleta realizada!",
               "ALERTA: relógio 4004330012345 (Portaria): 3 ciclos seguidos com falha; no último: deixou de lado o "
               "registro NSR 3 (gravação recusada)",
               "Último nsr coletado: 6", "Coleta realizada!"}},
        Falha{"registro_nunca_pronto",
              QJsonObject{{"registros", 5}, {"naoProntos", QJsonArray{QJsonObject{{"nsr", 3}, {"consultas", 100000}}}}},
              3,
              {"000000001", "000000002", "000000004", "000000005"},
              {"3|o registro nunca ficou pronto"},
              1,
              {"Falha ao coletar: Timeout", "Último nsr coletado: 3", "Falha ao coletar: Timeout",
               "Registro NSR 3 deixado de lado após 3 ciclos seguidos (o registro nunca ficou pronto)*",
               "Coleta realizada!"}},
        // A run of NSRs without a record longer than one cycle walks: it goes on where it stopped.
        Falha{"longa_sequencia_sem_registro",
              QJsonObject{{"registros", 3000}, {"nsrAusentes", intervalo(100, 2600)}},
              3,
              nsrs(1, 99) + nsrs(2601, 3000),
              {},
              0,
              {"Coleta continua no próximo ciclo a partir do NSR 1100: Nenhum registro em 1000 NSRs seguidos a partir "
               "do NSR 100",
               "Último nsr coletado: 1100",
               "Coleta continua no próximo ciclo a partir do NSR 2100: Nenhum registro em 1000 NSRs seguidos a partir "
               "do NSR 1100",
               "Último nsr coletado: 2100", "Coleta realizada!"}},
        // The clock answers the request for NSR 3 with the line of NSR 1, already stored: NSR 3 is
        // not taken for collected, and the line of NSR 1 is not imported again.
        Falha{"resposta_com_outro_nsr",
              QJsonObject{{"registros", 5},
                          {"falhas",
                           QJsonArray{QJsonObject{{"metodo", "SolicitarRegistroNsr"}, {"nsr", 3}, {"linhaDoNsr", 1}}}}},
              4,
              {"000000001", "000000002", "000000004", "000000005"},
              {"3|o relógio respondeu com o registro de NSR 000000001"},
              1,
              {"Falha ao coletar: O relógio respondeu ao pedido do NSR 3 com o registro de NSR 000000001",
               "Último nsr coletado: 3",
               "Falha ao coletar: O relógio respondeu ao pedido do NSR 3 com o registro de NSR 000000001",
               "Registro NSR 3 deixado de lado após 3 ciclos seguidos (o relógio respondeu com o registro de NSR "
               "000000001)*",
               "Coleta realizada!", "Último nsr coletado: 6", "Coleta realizada!"}},
        // The same with a line not stored yet (NSR 4's, for NSR 2): stored once, and NSR 2 still asked for.
        Falha{"resposta_com_nsr_adiante",
              QJsonObject{
                  {"registros", 5},
                  {"falhas", QJsonArray{QJsonObject{
                                 {"metodo", "SolicitarRegistroNsr"}, {"nsr", 2}, {"linhaDoNsr", 4}, {"vezes", 1}}}}},
              2,
              nsrs(1, 5),
              {},
              0,
              {"Falha ao coletar: O relógio respondeu ao pedido do NSR 2 com o registro de NSR 000000004",
               "Último nsr coletado: 2", "Coleta realizada!"}},
        // A clock that answers every request after the first with NSR 1's line: something is set
        // aside every third cycle, and the collected NSR never advances while records keep coming.
        Falha{"relogio_que_repete_um_registro",
              QJsonObject{{"registros", 5},
                          {"falhas", QJsonArray{QJsonObject{
                                         {"metodo", "SolicitarRegistroNsr"}, {"linhaDoNsr", 1}, {"depoisDe", 1}}}}},
              4,
              {"000000001"},
              {"2|o relógio respondeu com o registro de NSR 000000001"},
              2,
              {"Registro NSR 2 deixado de lado após 3 ciclos seguidos*",
               "ALERTA: relógio 4004330012345 (Portaria): 3 ciclos seguidos com falha; no último: a coleta falhou (O "
               "relógio respondeu ao pedido do NSR 3 com o registro de NSR 000000001)",
               "ALERTA: relógio 4004330012345 (Portaria): 4 ciclos seguidos com falha; no último: a coleta falhou (O "
               "relógio respondeu ao pedido do NSR 3 com o registro de NSR 000000001)"}},
        Falha{"relogio_que_cai_a_cada_ciclo",
              QJsonObject{{"registros", 5},
                          {"falhas", QJsonArray{QJsonObject{
                                         {"metodo", "SolicitarRegistroNsr"}, {"nsr", 3}, {"acao", "derrubar"}}}}},
              3,
              nsrs(1, 2),
              {},
              1,
              {"Falha ao coletar: Erro", "Falha ao coletar: Erro", "Falha ao coletar: Erro",
               "ALERTA: relógio 4004330012345 (Portaria): 3 ciclos seguidos com falha; no último: a coleta falhou "
               "(Erro)"}}),
    [](const auto& info) { return std::string(info.param.nome); });

// A clock that does not answer its identity check three cycles in a row is named, every cycle until it answers.
TEST_F(ColetaFixture, SilentClockIsNamedAfterThreeCycles)
{
    startEmulator({QJsonObject{{"numeroSerie", kSerie}, {"registros", 2}, {"conexao", "desligado"}}});
    cadastraRelogio(kSerie, kSerie);
    for (int ciclo = 1; ciclo <= 4; ++ciclo) {
        nucleo().Sincroniza();
        EXPECT_EQ(linhas("ALERTA: ").size(), ciclo >= 3 ? 1 : 0) << ciclo;
    }
    EXPECT_TRUE(linhas("ALERTA: ")
                    .front()
                    .startsWith("ALERTA: relógio 4004330012345 (Portaria): 4 ciclos seguidos com falha; no último: "
                                "não responde à identificação (Erro)"))
        << linhas("ALERTA: ").front().toStdString();
}

} // namespace

namespace {

// Once the cause is fixed, the companion tool hands the records set aside back: a record the clock
// never handed over is asked for again by the next cycle, and stored and imported once.
TEST_F(ColetaFixture, CompanionToolHandsTheQuarantineBack)
{
    startEmulator(
        {QJsonObject{{"numeroSerie", kSerie}, {"registros", 5}, {"naoProntos", QJsonArray{QJsonObject{{"nsr", 3}}}}}});
    cadastraRelogio(kSerie, kSerie);
    registraChamadasImportacao();
    for (int ciclo = 0; ciclo < 3; ++ciclo)
        nucleo().Sincroniza();
    ASSERT_EQ(quarentena(kSerie), QStringList{"3|o registro nunca ficou pronto"});

    const auto ferramenta = [this](const QStringList& args, QString* saida) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(TOPDATA_BIN_DIR "/relogio-topdata"),
                QStringList{"quarentena", "--pasta", m_dir.path(), "--rep", kSerie} + args);
        EXPECT_TRUE(p.waitForFinished(30000));
        *saida = QString::fromUtf8(p.readAll());
        return p.exitCode();
    };
    QString saida;
    EXPECT_EQ(ferramenta({}, &saida), 0) << saida.toStdString();
    EXPECT_TRUE(saida.contains("NSR 3 ")) << saida.toStdString();
    EXPECT_TRUE(saida.contains("1 registro(s) na quarentena")) << saida.toStdString();

    // The clock is mended: the same records, NSR 3 ready now.
    m_emulador.reset();
    startEmulator({QJsonObject{{"numeroSerie", kSerie}, {"registros", 5}}});
    sql(QStringLiteral("update tbrep set portaip = %1").arg(m_emulador->port(kSerie)));

    EXPECT_EQ(ferramenta({"--reprocessa"}, &saida), 0) << saida.toStdString();
    EXPECT_TRUE(saida.contains("Registro NSR 3 devolvido à coleta")) << saida.toStdString();
    EXPECT_TRUE(quarentena(kSerie).isEmpty());

    nucleo().Sincroniza();
    EXPECT_TRUE(emOrdem(m_view.messages(), {"Último nsr coletado: 3", "Coleta realizada!"}));
    EXPECT_EQ(nsrsGravados(kSerie), sequencia(1, 5));
    EXPECT_EQ(
        chamadasPorNsr(),
        (QMap<QString, int>{{"000000001", 1}, {"000000002", 1}, {"000000003", 1}, {"000000004", 1}, {"000000005", 1}}));
    EXPECT_EQ(ferramenta({"--reprocessa"}, &saida), 0) << saida.toStdString();
    EXPECT_EQ(ferramenta({"--rep", "nenhum"}, &saida), 1) << saida.toStdString();
}

} // namespace
