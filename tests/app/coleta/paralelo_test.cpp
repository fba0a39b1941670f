// Clocks worked on side by side (paralelismo) and a fleet shared by several instances (particao),
// against a real emulador-rep: every clock visited once per cycle, each clock's history lines kept
// together, every record stored and imported once whatever the other clocks do.

#include "coletafixture.h"

#include "db/controlecoleta.h"
#include "db/reservarelogio.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTimeZone>

#include <set>
#include <stdexcept>

using namespace topdata;
using namespace topdata::test;

namespace {

QString serie(int i)
{
    return QStringLiteral("40043300%1").arg(i, 5, 10, QLatin1Char('0'));
}

// The history of one cycle cut into its clocks' blocks: each from its "Verificando: " line to the
// line before the next one (or before the cycle's summary and "Tudo sincronizado").
QMap<QString, QStringList> blocos(const QStringList& mensagens)
{
    QMap<QString, QStringList> out;
    QString atual;
    for (const QString& m : mensagens) {
        if (m.startsWith(QLatin1String("Verificando: "))) {
            atual = m.mid(13).section(QLatin1String(" - "), 0, 0);
            EXPECT_FALSE(out.contains(atual)) << "clock visited twice: " << atual.toStdString();
        } else if (m == QLatin1String("Tudo sincronizado") || m.startsWith(QLatin1String("Resumo: "))) {
            atual.clear();
            continue;
        }
        if (!atual.isEmpty())
            out[atual] << m;
    }
    return out;
}

class Paralelo : public ColetaFixture {
protected:
    // A point in time as a hold's `validade` keeps it (UTC: unix seconds on SQLite).
    QString emUtc(const char* dia)
    {
        return onPostgres()
                   ? QStringLiteral("'%1 00:00:00+00'").arg(QLatin1String(dia))
                   : QString::number(QDateTime(QDate::fromString(QLatin1String(dia), Qt::ISODate), QTime(0, 0), Qt::UTC)
                                         .toSecsSinceEpoch());
    }
    // Import calls per "rep|nsr".
    QMap<QString, int> chamadasPorRelogioENsr()
    {
        QMap<QString, int> out;
        for (const QString& c : chamadasImportacao())
            ++out[c.section('|', 1, 1) + QLatin1Char('|') + c.left(9)];
        return out;
    }
};

// Eight clocks, four at a time: one drops the connection in the middle of its collection, one
// never answers. Each clock's lines stay together; the next cycle completes the dropped one; in the
// end every record of every answering clock is stored once and imported once.
TEST_F(Paralelo, EveryClockOnceItsLinesTogetherNothingLostOrDoubled)
{
    constexpr int kRelogios = 8, kRegistros = 60;
    const QString caiu = serie(3), mudo = serie(6);
    QJsonArray relogios;
    for (int i = 1; i <= kRelogios; ++i) {
        QJsonObject r{{"numeroSerie", serie(i)}, {"registros", kRegistros}};
        if (serie(i) == caiu)
            r.insert("falhas",
                     QJsonArray{QJsonObject{
                         {"metodo", "SolicitarRegistroNsr"}, {"nsr", 25}, {"acao", "derrubar"}, {"vezes", 1}}});
        if (serie(i) == mudo)
            r.insert("conexao", "mudo"); // accepts the connection and never answers
        relogios.append(r);
    }
    startEmulator(relogios);
    for (int i = 1; i <= kRelogios; ++i)
        cadastraRelogio(serie(i), serie(i), QStringLiteral("Relógio %1").arg(i));
    registraChamadasImportacao();
    writeSqliteIni(QStringLiteral("componente=emulador\r\ntempolimiterelogio=1500\r\nparalelismo=4\r\n"));

    for (int ciclo = 1; ciclo <= 2; ++ciclo) {
        SCOPED_TRACE(ciclo);
        core().Sincroniza();
        const QStringList mensagens = m_view.messages();
        ASSERT_FALSE(mensagens.isEmpty());
        EXPECT_EQ(mensagens.back(), QStringLiteral("Tudo sincronizado"));
        EXPECT_EQ(mensagens.count(QStringLiteral("Tudo sincronizado")), 1);

        const QMap<QString, QStringList> porRelogio = blocos(mensagens);
        ASSERT_EQ(porRelogio.size(), kRelogios) << mensagens.join('\n').toStdString();
        for (auto b = porRelogio.begin(); b != porRelogio.end(); ++b) {
            const QStringList& bloco = b.value();
            SCOPED_TRACE(b.key().toStdString() + ":\n" + bloco.join('\n').toStdString());
            // A block is one clock's visit: it ends with the two blank lines, and holds one check.
            ASSERT_GE(bloco.size(), 3);
            EXPECT_TRUE(bloco.at(bloco.size() - 1).isEmpty() && bloco.at(bloco.size() - 2).isEmpty());
            EXPECT_EQ(bloco.filter(QRegularExpression("^$")).size(), 2);
            if (b.key() == mudo) {
                EXPECT_TRUE(bloco.at(1).startsWith("Falha ao obter número do coletor: "));
                continue;
            }
            EXPECT_EQ(bloco.filter(QRegularExpression("^Verificando novos registros")).size(), 1);
            EXPECT_EQ(bloco.filter(QRegularExpression("^(Coleta realizada!|Falha ao coletar: )")).size(), 1);
            // The tables were made before the workers started; each first collection says so in its block.
            EXPECT_EQ(bloco.count("Criando tabela marvessa_afd.tbafd_" + b.key()), ciclo == 1 ? 1 : 0);
            EXPECT_EQ(bloco.filter(QRegularExpression("^Último nsr coletado: ")).size(), ciclo == 1 ? 0 : 1);
            EXPECT_EQ(bloco.filter(QRegularExpression("^Sem lista de colaboradores")).size(), 1);
        }
    }

    // The progress is in the main window's status line: no clock window piles up over it.
    EXPECT_EQ(m_view.clockWindowsCreated, 0);

    const QMap<QString, int> chamadas = chamadasPorRelogioENsr();
    for (int i = 1; i <= kRelogios; ++i) {
        const QString idrep = serie(i);
        SCOPED_TRACE(idrep.toStdString());
        if (idrep == mudo) {
            // Made before the workers started, like every missing table; nothing in it.
            EXPECT_TRUE(nsrsGravados(idrep).isEmpty());
            continue;
        }
        EXPECT_EQ(nsrsGravados(idrep), sequencia(1, kRegistros));
        for (const QString& nsr : sequencia(1, kRegistros))
            EXPECT_EQ(chamadas.value(idrep + '|' + nsr), 1) << nsr.toStdString();
    }
    EXPECT_EQ(chamadas.size(), (kRelogios - 1) * kRegistros);
}

// The AFD tables are made before the workers from one look at the catalog and at the clocks' states:
// a silent clock never reaches its own pass, so its table is there only if it was made before. A name
// another object holds makes its batch fail; the rest of the batch is still made. A clock collected
// before whose table is gone gets no new empty one (its pass says why); a state row of a clock never
// collected does not stop its table.
TEST_F(Paralelo, MissingTablesOfTheFleetMadeBeforeTheWorkersAroundANameTakenAndClocksCollectedBefore)
{
    struct Caso {
        const char* nome;
        const char* estado; // its row of tbcoletaestado (proximonsr, coletaconcluida), or null
        bool nomeTomado;    // a view holds the name of its AFD table
        bool tabelaFeita;
    };
    const Caso casos[] = {
        {"new", nullptr, false, true},
        {"name taken by a view", nullptr, true, false},
        {"new, after the taken name", nullptr, false, true},
        {"collected up to NSR 4, table gone", "5, null", false, false},
        {"a collection ended, table gone", "1, '2026-01-01 00:00:00'", false, false},
        {"state row of a clock never collected", "1, null", false, true},
    };
    constexpr int kResponde = 1 + int(std::size(casos)); // one answering clock beside the silent ones
    QJsonArray relogios;
    for (int i = 1; i <= kResponde; ++i) {
        QJsonObject r{{"numeroSerie", serie(i)}, {"registros", 3}};
        if (i < kResponde)
            r.insert("conexao", "mudo");
        relogios.append(r);
    }
    startEmulator(relogios);
    for (int i = 1; i <= kResponde; ++i)
        cadastraRelogio(serie(i), serie(i), QStringLiteral("Relógio %1").arg(i));
    writeSqliteIni(QStringLiteral("componente=emulador\r\ntempolimiterelogio=1000\r\nparalelismo=8\r\n"));
    {
        Database db;
        db.connect(connectionSettings());
        ASSERT_EQ(ControleColeta(db, QStringLiteral("marvessa_afd"), QString()).preparaTabelas(), QString());
    }
    for (int i = 1; i < kResponde; ++i) {
        const Caso& c = casos[i - 1];
        if (c.nomeTomado)
            sql(QStringLiteral("create view marvessa_afd.tbafd_%1 as select 1 as um").arg(serie(i)));
        if (c.estado)
            sql(QStringLiteral("insert into marvessa_afd.tbcoletaestado (idrep, proximonsr, coletaconcluida) "
                               "values ('%1', %2)")
                    .arg(serie(i), QLatin1String(c.estado)));
    }

    core().Sincroniza();
    const QStringList mensagens = m_view.messages();
    ASSERT_FALSE(mensagens.isEmpty());
    EXPECT_EQ(mensagens.back(), QStringLiteral("Tudo sincronizado"));
    for (int i = 1; i < kResponde; ++i) {
        const Caso& c = casos[i - 1];
        SCOPED_TRACE(c.nome);
        if (c.nomeTomado) // still the view (the server's catalog of tables lists views too)
            EXPECT_EQ(scalar(QStringLiteral("select um from marvessa_afd.tbafd_%1").arg(serie(i))).toInt(), 1);
        else
            EXPECT_EQ(afdTableExists(QStringLiteral("tbafd_") + serie(i)), c.tabelaFeita);
    }
    // The answering clock's table was made before too, and its first collection says so once.
    const QStringList bloco = blocos(mensagens).value(serie(kResponde));
    EXPECT_EQ(bloco.count("Criando tabela marvessa_afd.tbafd_" + serie(kResponde)), 1)
        << bloco.join('\n').toStdString();
    EXPECT_EQ(nsrsGravados(serie(kResponde)), sequencia(1, 3));
}

// Instances given each a share of the fleet (particao=k/n) visit every active clock once between
// them; a share that is not of the form k/n stops the cycle with a loud line instead of visiting
// clocks another instance may be visiting.
TEST_F(Paralelo, SharesOfTheFleetCoverEveryClockOnce)
{
    constexpr int kRelogios = 30;
    // Nothing listens at these ports: each check fails at once, which is all this test needs.
    startEmulator({QJsonObject{{"numeroSerie", serie(0)}, {"conexao", "desligado"}}});
    const int porta = emulador().port(serie(0));
    for (int i = 1; i <= kRelogios; ++i)
        addClock(serie(i), QStringLiteral("R"), porta);

    const auto visitados = [&](const QString& particao, int paralelismo) {
        writeSqliteIni(
            QStringLiteral("componente=emulador\r\nparalelismo=%1\r\nparticao=%2\r\n").arg(paralelismo).arg(particao));
        core().Sincroniza();
        QStringList ids;
        for (const QString& l : linhas(QStringLiteral("Verificando: ")))
            ids << l.mid(13).section(QLatin1String(" - "), 0, 0);
        return ids;
    };

    for (const int n : {1, 2, 3, 7}) {
        SCOPED_TRACE(n);
        std::multiset<QString> todos;
        for (int k = 1; k <= n; ++k) {
            const QStringList parte = visitados(QStringLiteral("%1/%2").arg(k).arg(n), k % 2 ? 1 : 3);
            if (n <= 3)
                EXPECT_FALSE(parte.isEmpty()) << k; // 30 clocks: no share of 2 or 3 is empty
            todos.insert(parte.begin(), parte.end());
        }
        std::multiset<QString> esperado;
        for (int i = 1; i <= kRelogios; ++i)
            esperado.insert(serie(i));
        EXPECT_EQ(todos, esperado);
    }
    EXPECT_EQ(visitados(QString(), 4).size(), kRelogios);

    for (const char* invalida : {"0/3", "4/3", "1/0", "a/b", "1", "1/2/3"}) {
        SCOPED_TRACE(invalida);
        EXPECT_TRUE(visitados(QString::fromLatin1(invalida), 1).isEmpty());
        EXPECT_EQ(linhas(QStringLiteral("Configuração inválida: particao=\"") + invalida + "\"").size(), 1);
    }
}

// A clock another instance holds is not visited, with one line, one at a time or side by side; when
// that instance's hold ends (it died), the next cycle visits the clock. A hold given back after a visit
// leaves the clock free; with particao=livre each instance alive takes its fair share, its own first.
TEST_F(Paralelo, AClockAnotherInstanceHoldsIsNotVisited)
{
    startEmulator({QJsonObject{{"numeroSerie", serie(1)}, {"registros", 4}},
                   QJsonObject{{"numeroSerie", serie(2)}, {"registros", 4}}});
    cadastraRelogio(serie(1), serie(1));
    cadastraRelogio(serie(2), serie(2));
    registraChamadasImportacao();
    for (const int paralelismo : {1, 2}) {
        SCOPED_TRACE(paralelismo);
        writeSqliteIni(
            QStringLiteral("componente=emulador\r\ntempolimiterelogio=1500\r\nparalelismo=%1\r\n").arg(paralelismo));
        core().Sincroniza(); // makes the tables; both clocks collected
        sql("delete from marvessa_afd.tbcoletaposse");
        sql("delete from " + tabelaAfd(serie(1)));
        sql("insert into marvessa_afd.tbcoletaposse (idrep, dono, geracao, validade) values ('" + serie(1) +
            "', 'outra-maquina:42', 7, " + emUtc("2999-01-01") + ")");
        core().Sincroniza();
        EXPECT_EQ(linhas("O relógio " + serie(1) +
                         " (Portaria) está com outra instância (outra-maquina:42): "
                         "não visitado neste ciclo")
                      .size(),
                  1)
            << m_view.messages().join('\n').toStdString();
        EXPECT_TRUE(linhas("Verificando: " + serie(1)).isEmpty());
        EXPECT_EQ(linhas("Verificando: " + serie(2)).size(), 1);
        EXPECT_TRUE(nsrsGravados(serie(1)).isEmpty());
        EXPECT_TRUE(linhas("Resumo: ").join('\n').indexOf("não visitado") < 0)
            << linhas("Resumo: ").join('\n').toStdString();

        sql("update marvessa_afd.tbcoletaposse set validade = " + emUtc("2000-01-01")); // its instance died
        core().Sincroniza();
        EXPECT_EQ(linhas("Verificando: " + serie(1)).size(), 1);
        EXPECT_EQ(nsrsGravados(serie(1)), sequencia(1, 4));
        // Given back: another instance may take it at once.
        EXPECT_EQ(scalar("select count(*) from marvessa_afd.tbcoletaposse where dono = 'outra-maquina:42'").toInt(), 0);
        auto outra = std::make_unique<Database>();
        outra->connect(connectionSettings());
        EXPECT_TRUE(ReservaRelogio(*outra, "marvessa_afd", serie(1), "outra-maquina:42").toma(60));
        outra->exec("delete from " + outra->dialect().perClockTable("marvessa_afd", "tbcoletaposse"));
    }
    EXPECT_EQ(chamadasPorNsr(serie(1)).size(), 4);
    for (int n : chamadasPorNsr(serie(1)))
        EXPECT_EQ(n, 3); // its rows deleted twice, stored again each time: each line once per storing

    // particao=livre: alone, the instance takes every clock; with another instance alive, its fair share
    // (one of two), and the other finds the rest free.
    writeSqliteIni(QStringLiteral("componente=emulador\r\ntempolimiterelogio=1500\r\nparticao=livre\r\n"));
    core().Sincroniza();
    EXPECT_EQ(linhas("Verificando: ").size(), 2);
    auto outra = std::make_unique<Database>();
    outra->connect(connectionSettings());
    ReservaRelogio::anunciaInstancia(*outra, "marvessa_afd", "outra-maquina:42", 600);
    core().Sincroniza();
    const QStringList visitados = linhas("Verificando: ");
    ASSERT_EQ(visitados.size(), 1) << m_view.messages().join('\n').toStdString();
    const QString resto = visitados.front().contains(serie(1)) ? serie(2) : serie(1);
    EXPECT_TRUE(ReservaRelogio(*outra, "marvessa_afd", resto, "outra-maquina:42").toma(60));
}

// empresas and unidades limit an instance to some sites' clocks; a list that is not numbers stops the
// cycle with a loud line.
TEST_F(Paralelo, SiteFilterVisitsOnlyTheClocksOfItsCompaniesAndUnits)
{
    startEmulator({QJsonObject{{"numeroSerie", serie(0)}, {"conexao", "desligado"}}});
    const int porta = emulador().port(serie(0));
    addClock(serie(1), "R", porta, "TOPDATA", "S", "N", 1, 1);
    addClock(serie(2), "R", porta, "TOPDATA", "S", "N", 1, 2);
    addClock(serie(3), "R", porta, "TOPDATA", "S", "N", 2, 1);
    addClock(serie(4), "R", porta, "TOPDATA", "S", "N", 3, 7);
    struct Caso {
        const char* empresas;
        const char* unidades;
        QStringList visitados;
    };
    const std::vector<Caso> casos{{"", "", {serie(1), serie(2), serie(3), serie(4)}},
                                  {"1", "", {serie(1), serie(2)}},
                                  {" 1, 3 ", "", {serie(1), serie(2), serie(4)}},
                                  {"", "1", {serie(1), serie(3)}},
                                  {"1,2", "1", {serie(1), serie(3)}},
                                  {"9", "", {}},
                                  {"1;2", "", {}},
                                  {"", "um", {}}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.empresas) + " / " + c.unidades);
        writeSqliteIni(QStringLiteral("componente=emulador\r\nempresas=%1\r\nunidades=%2\r\n")
                           .arg(QLatin1String(c.empresas), QLatin1String(c.unidades)));
        core().Sincroniza();
        QStringList ids;
        for (const QString& l : linhas(QStringLiteral("Verificando: ")))
            ids << l.mid(13).section(QLatin1String(" - "), 0, 0);
        ids.sort();
        EXPECT_EQ(ids, c.visitados);
        const bool invalida = QString::fromLatin1(c.empresas) == "1;2" || QString::fromLatin1(c.unidades) == "um";
        EXPECT_EQ(linhas(QStringLiteral("Configuração inválida: ")).size(), invalida ? 1 : 0);
    }
}

// A clock listed twice in tbrep is visited once a cycle, one at a time or side by side, and the history
// says so: two visits would share its collection state.
TEST_F(Paralelo, ClockRepeatedInTheListIsVisitedOnce)
{
    startEmulator({QJsonObject{{"numeroSerie", serie(1)}, {"registros", 5}},
                   QJsonObject{{"numeroSerie", serie(2)}, {"registros", 5}}});
    cadastraRelogio(serie(1), serie(1));
    cadastraRelogio(serie(1), serie(1), QStringLiteral("Outra linha"));
    cadastraRelogio(serie(2), serie(2));
    registraChamadasImportacao();
    for (const int paralelismo : {1, 3}) {
        SCOPED_TRACE(paralelismo);
        writeSqliteIni(
            QStringLiteral("componente=emulador\r\ntempolimiterelogio=1500\r\nparalelismo=%1\r\n").arg(paralelismo));
        core().Sincroniza();
        EXPECT_EQ(linhas(QStringLiteral("Verificando: ") + serie(1) + " ").size(), 1)
            << m_view.messages().join('\n').toStdString();
        EXPECT_EQ(linhas(QStringLiteral("Verificando: ") + serie(2) + " ").size(), 1);
        EXPECT_EQ(
            linhas(QStringLiteral("O relógio %1 aparece 2 vezes em tbrep: visitado uma vez neste ciclo").arg(serie(1)))
                .size(),
            1);
    }
    EXPECT_EQ(nsrsGravados(serie(1)), sequencia(1, 5));
    EXPECT_EQ(chamadasPorNsr(serie(1)).size(), 5);
    for (const int vezes : chamadasPorNsr(serie(1)))
        EXPECT_EQ(vezes, 1);
}

// The main thread fails while it publishes the progress (its window, say): the exception leaves the
// cycle only once every worker is joined, each having finished the clock at hand and begun no other,
// instead of ending the program; no clock is left half stored.
TEST_F(Paralelo, FailureWhilePublishingTheProgressJoinsTheWorkers)
{
    constexpr int kRelogios = 6, kRegistros = 40;
    QJsonArray relogios;
    for (int i = 1; i <= kRelogios; ++i)
        relogios.append(QJsonObject{{"numeroSerie", serie(i)}, {"registros", kRegistros}});
    startEmulator(relogios);
    for (int i = 1; i <= kRelogios; ++i)
        cadastraRelogio(serie(i), serie(i), QStringLiteral("Relógio %1").arg(i));
    registraChamadasImportacao();
    writeSqliteIni(QStringLiteral("componente=emulador\r\ntempolimiterelogio=3000\r\nparalelismo=3\r\n"));

    // A main window whose status line fails once the first clock is done.
    struct VisaoQueFalha final : MainView {
        QStringList historico;
        void appendHistory(const QString& line, TipoMensagem) override { historico << line; }
        void clearHistory() override { historico.clear(); }
        void setStatusText(const QString& text) override
        {
            static const QRegularExpression concluidos(QStringLiteral("^[1-9][0-9]* de "));
            if (concluidos.match(text).hasMatch())
                throw std::runtime_error("a janela falhou");
        }
        QRect frameGeometry() const override { return {}; }
        void processEvents() override {}
        std::unique_ptr<ClockView> createClockWindow() override { return std::make_unique<HeadlessClockView>(); }
        bool showErrorBox(const QString&) override { return false; }
    } visao;
    TfmMain nucleo(visao, path(QStringLiteral("comunicacao-topdata")), m_time);
    nucleo.FormCreate();
    EXPECT_THROW(nucleo.Sincroniza(), std::runtime_error);

    // Every clock stored whole or not begun; at least the first one whole.
    int inteiros = 0;
    for (int i = 1; i <= kRelogios; ++i) {
        const QStringList nsrs = nsrsGravados(serie(i));
        EXPECT_TRUE(nsrs.isEmpty() || nsrs == sequencia(1, kRegistros)) << serie(i).toStdString();
        inteiros += nsrs == sequencia(1, kRegistros);
    }
    EXPECT_GE(inteiros, 1);
    // The next cycle, on a window that works, collects the others: each record stored and imported once.
    core().Sincroniza();
    for (int i = 1; i <= kRelogios; ++i) {
        EXPECT_EQ(nsrsGravados(serie(i)), sequencia(1, kRegistros)) << serie(i).toStdString();
        const QMap<QString, int> chamadas = chamadasPorNsr(serie(i));
        EXPECT_EQ(chamadas.size(), kRegistros) << serie(i).toStdString();
        for (const int vezes : chamadas)
            EXPECT_EQ(vezes, 1) << serie(i).toStdString();
    }
}

} // namespace
