// Faults as they come in the field, together: over several emulated clocks of both Portarias that
// receive new punches between cycles, each cycle draws faults at random from a seed (drops, cut and
// broken answers, the line of another NSR, a ready record without a line, records never ready, silent
// clocks, database locks, an import procedure that fails or is slow, clocks side by side, a second
// instance with its share running at the same time, the utility killed with SIGKILL), then clean
// cycles and a hand-back of the quarantine.
// Judged per clock and NSR against what the clock holds: nothing lost, nothing imported twice (the call
// and the end of its "import pending" note commit together, so not even a kill doubles one), no clock
// stuck three cycles without an "ALERTA: " line.
//
// TOPDATA_MISTURA_CICLOS (default 30, a minute or two) and TOPDATA_MISTURA_SEMENTE (default: a new
// one, printed with the command that repeats the faults drawn; where a kill falls is left to timing) set
// the run.

#include "coletafixture.h"
#include "db/relogios.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <cstdio>
#include <functional>
#include <map>
#include <set>

using namespace topdata;
using namespace topdata::test;

namespace {

constexpr int kRelogios = 4;

struct Relogio {
    QString serie;
    bool p671 = false;
    int registros = 0;            // what the clock holds now: NSR 1..registros, but the gaps
    QJsonArray ausentes;          // NSRs the clock has no record for
    std::set<QString> faltas;     // fault kinds drawn for it at least once
    int semProgresso = 0;         // cycles in a row with records pending and nothing accounted
    int contabilizadosAntes = -1; // stored + set aside + confirmed empty, after the last cycle
    QJsonObject extraAtual;       // the fault drawn last, and for how many more cycles it lasts
    QString tipoAtual;
    int restantes = 0;
};

class Mistura : public ColetaFixture {
protected:
    int envInt(const char* nome, int padrao)
    {
        bool ok = false;
        const int v = qEnvironmentVariable(nome).toInt(&ok);
        return ok ? v : padrao;
    }
    QString ini(const QString& extra = {}) const
    {
        return QStringLiteral("Protocol=sqlite\r\nDatabase=app.db\r\ndatabaseAFD=marvessa_afd\r\ncomponente=emulador\r\n"
                              "tempolimiterelogio=700\r\ntemposinc=0\r\n") +
               extra;
    }
    // Starts the emulator with each clock's records and this cycle's faults; the clock rows follow
    // the new ports.
    void reiniciaEmulador(const std::vector<Relogio>& relogios, const std::map<QString, QJsonObject>& extras)
    {
        m_emulador.reset();
        QJsonArray lista;
        for (const Relogio& r : relogios) {
            QJsonObject o{{"numeroSerie", r.serie},
                          {"versaoFirmware", r.p671 ? "5.02" : "4.10"},
                          {"registros", r.registros},
                          {"nsrAusentes", r.ausentes}};
            const auto e = extras.find(r.serie);
            if (e != extras.end())
                for (auto it = e->second.begin(); it != e->second.end(); ++it)
                    o.insert(it.key(), it.value());
            lista.append(o);
        }
        startEmulator(lista);
        for (const Relogio& r : relogios)
            sql(QStringLiteral("update tbrep set portaip = %1 where idrep = '%2'")
                    .arg(m_emulador->port(r.serie))
                    .arg(r.serie));
    }
    int escalar(const QString& sqlText)
    {
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        if (!q.exec(sqlText) || !q.next())
            return 0;
        return q.value(0).toInt();
    }
    int contabilizados(const QString& serie)
    {
        const QString q = QStringLiteral("'%1'").arg(serie);
        return escalar("select count(*) from " + tabelaAfd(serie)) +
               escalar("select count(*) from marvessa_afd.tbcoletaquarentena where idrep = " + q) +
               escalar("select coalesce(sum(nsrate - nsrde + 1), 0) from marvessa_afd.tbcoletasemregistro where idrep "
                       "= " +
                       q);
    }
    // The real utility, killed with SIGKILL once it has stored a few more lines (or after a while). It runs in a folder of its own whose settings point at this
    // folder's databases, so that with `aoMesmoTempo` (a cycle of this process meanwhile, as a second
    // instance on the same database) each instance keeps reading its own settings.
    void mataUtilitario(QRandomGenerator& sorteio, const std::vector<Relogio>& relogios, const QString& extra,
                        const std::function<void()>& aoMesmoTempo = {})
    {
        const QString pasta = path("segunda");
        QDir().mkpath(pasta);
        const QString programa = pasta + "/comunicacao-topdata";
        if (!QFile::exists(programa))
            ASSERT_TRUE(QFile::copy(QStringLiteral(TOPDATA_BIN_DIR "/comunicacao-topdata"), programa));
        {
            QFile ini(pasta + "/SISTEMA.INI");
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write(("[config]\r\n" + QString(this->ini(extra)).replace("Database=app.db", "Database=" + path("app.db")))
                          .toUtf8());
        }
        int antes = 0;
        for (const Relogio& r : relogios)
            antes += escalar("select count(*) from " + tabelaAfd(r.serie));
        QProcess utilitario;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        utilitario.setProcessEnvironment(env);
        utilitario.setWorkingDirectory(pasta);
        utilitario.setProcessChannelMode(QProcess::MergedChannels);
        utilitario.start(programa, {});
        ASSERT_TRUE(utilitario.waitForStarted(10000));
        const int alvo = antes + 1 + int(sorteio.bounded(40));
        const QDeadlineTimer prazo(5000 + int(sorteio.bounded(4000))); // its first cycle starts after 5 s
        if (aoMesmoTempo) {
            QThread::msleep(5000); // its first cycle is starting
            aoMesmoTempo();
        }
        while (!prazo.hasExpired()) {
            int agora = 0;
            for (const Relogio& r : relogios)
                agora += escalar("select count(*) from " + tabelaAfd(r.serie));
            if (agora >= alvo)
                break;
            QThread::msleep(1 + sorteio.bounded(20));
        }
        utilitario.kill();
        utilitario.waitForFinished(10000);
    }
};

// A write lock on the AFD database held by another connection for a while, from another thread.
class Trava final : public QThread {
public:
    Trava(QString arquivo, int ms)
        : m_arquivo(std::move(arquivo))
        , m_ms(ms)
    {
    }
    void run() override
    {
        const QString nome = QStringLiteral("trava%1").arg(quintptr(this));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nome);
            db.setDatabaseName(m_arquivo);
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(QStringLiteral("begin immediate"))) {
                    QThread::msleep(m_ms);
                    q.exec(QStringLiteral("commit"));
                }
            }
        }
        QSqlDatabase::removeDatabase(nome);
    }

private:
    QString m_arquivo;
    int m_ms;
};

TEST_F(Mistura, FaltasCombinadasNaoPerdemNemDobramRegistros)
{
    if (onPostgres())
        GTEST_SKIP() << "its database faults are SQLite's: a write lock on the AFD file, an import procedure "
                        "made of a view and its trigger";
    const int ciclos = envInt("TOPDATA_MISTURA_CICLOS", 30);
    const quint32 semente = quint32(envInt("TOPDATA_MISTURA_SEMENTE", int(QRandomGenerator::global()->generate() >> 1)));
    QRandomGenerator sorteio(semente);
    std::printf("mistura: semente %u, %d ciclos (TOPDATA_MISTURA_SEMENTE=%u repete este)\n", semente, ciclos, semente);
    SCOPED_TRACE(::testing::Message() << "semente " << semente);

    std::vector<Relogio> relogios;
    for (int i = 0; i < kRelogios; ++i) {
        Relogio r;
        r.serie = QStringLiteral("40043300000%1").arg(i + 10);
        r.p671 = i % 2 == 1;
        r.registros = 20 + int(sorteio.bounded(40));
        for (int n = 5; n < 400; n += 17 + int(sorteio.bounded(40)))
            r.ausentes.append(n);
        relogios.push_back(r);
    }
    for (const Relogio& r : relogios)
        addClock(r.serie, QStringLiteral("Relógio ") + r.serie.right(2), 1);
    for (const Relogio& r : relogios)
        addClockTables(r.serie);
    registraChamadasImportacao();
    // The import procedure refuses a line now and then while `falhar` is set: the call's transaction
    // rolls back (its record of the call with it), and the line stays refused until the quarantine is
    // handed back.
    sql("create table controle (falhar integer, lenta integer)");
    sql("insert into controle values (0, 0)");
    sql("drop trigger spImportaAfd_registra");
    sql("create trigger spImportaAfd_registra instead of insert on spImportaAfd begin "
        "insert into chamadas (linha, rep, idempresa, idunidade) values (new.linha, new.rep, new.idempresa, "
        "new.idunidade); "
        "select raise(fail, 'spImportaAfd: falha simulada') where (select falhar from controle) = 1 and "
        "abs(random()) % 4 = 0; "
        "select count(*) from (with recursive c(x) as (select 1 union all select x + 1 from c where x < 100000) "
        "select x from c) where (select lenta from controle) = 1; end");

    std::map<QString, int> aplicadas; // fault kind -> times drawn
    std::map<QString, int> travadosSemAlerta;
    const auto sorteia = [&](int porCento) { return int(sorteio.bounded(100)) < porCento; };

    for (int ciclo = 0; ciclo < ciclos + 5; ++ciclo) {
        const bool limpo = ciclo >= ciclos; // the last cycles run without faults
        if (ciclo == ciclos + 3) {
            // The causes are fixed: every clock's quarantine is handed back.
            writeIni(ini());
            CoreUnderTest& n = core();
            n.conectaBanco();
            for (const Relogio& r : relogios) {
                const std::optional<CadastroRelogio> row = Relogios(n.conexao()).porIdrep(r.serie);
                ASSERT_TRUE(row);
                n.defineRelogioAtual(*row);
                n.visita().armazem().reprocessaQuarentena();
            }
        }
        // New punches reach the clocks between cycles.
        std::map<QString, QJsonObject> extras;
        std::map<QString, QStringList> faltasDoCiclo;
        for (Relogio& r : relogios) {
            r.registros += int(sorteio.bounded(25));
            if (limpo) {
                r.restantes = 0;
                continue;
            }
            if (r.restantes > 0) {
                // A fault lasts some cycles, as a clock switched off or a record stuck would.
                --r.restantes;
                if (!r.extraAtual.isEmpty())
                    extras[r.serie] = r.extraAtual;
                faltasDoCiclo[r.serie] << r.tipoAtual;
                continue;
            }
            if (!sorteia(45))
                continue;
            QJsonObject extra;
            QJsonArray falhas;
            const int nsrAlvo = std::max(1, r.registros - int(sorteio.bounded(30)));
            QString tipo;
            switch (sorteio.bounded(8)) {
            case 0:
                tipo = "queda";
                falhas.append(QJsonObject{{"metodo", "SolicitarRegistroNsr"},
                                          {"acao", sorteia(50) ? "derrubar" : "cortar"},
                                          {"depoisDe", int(sorteio.bounded(20))},
                                          {"vezes", 1}});
                break;
            case 1:
                tipo = "resposta quebrada";
                falhas.append(QJsonObject{
                    {"metodo", "SolicitarRegistroNsr"}, {"acao", "lixo"}, {"depoisDe", int(sorteio.bounded(20))}, {"vezes", 1}});
                break;
            case 2:
                tipo = "linha de outro NSR";
                falhas.append(QJsonObject{{"metodo", "SolicitarRegistroNsr"},
                                          {"nsr", nsrAlvo},
                                          {"linhaDoNsr", std::max(1, nsrAlvo + int(sorteio.bounded(21)) - 10)},
                                          {"vezes", 1 + int(sorteio.bounded(3))}});
                break;
            case 3:
                tipo = "linha vazia";
                falhas.append(QJsonObject{{"metodo", "SolicitarRegistroNsr"},
                                          {"nsr", nsrAlvo},
                                          {"linhaDoNsr", 99999999},
                                          {"vezes", 1 + int(sorteio.bounded(3))}});
                break;
            case 4:
                tipo = "registro nunca pronto";
                extra.insert("naoProntos", QJsonArray{QJsonObject{{"nsr", nsrAlvo}, {"consultas", -1}}});
                break;
            case 5:
                tipo = "relógio mudo";
                extra.insert("conexao", sorteia(50) ? "mudo" : "desligado");
                break;
            case 6:
                tipo = "relógio lento";
                falhas.append(QJsonObject{{"metodo", "SolicitarRegistroNsr"}, {"atrasoMs", 5 + int(sorteio.bounded(30))},
                                          {"vezes", 10}});
                break;
            default:
                tipo = "relógio trocado";
                break;
            }
            if (!falhas.isEmpty())
                extra.insert("falhas", falhas);
            if (!extra.isEmpty())
                extras[r.serie] = extra;
            r.extraAtual = extra;
            r.tipoAtual = tipo;
            r.restantes = sorteia(30) ? 1 + int(sorteio.bounded(5)) : 0;
            r.faltas.insert(tipo);
            faltasDoCiclo[r.serie] << tipo;
            ++aplicadas[tipo];
        }
        reiniciaEmulador(relogios, extras);
        // A swapped clock answers with another serial number: its row points at the next clock's port.
        for (int i = 0; i < kRelogios; ++i)
            if (faltasDoCiclo[relogios[i].serie].contains("relógio trocado"))
                sql(QStringLiteral("update tbrep set portaip = %1 where idrep = '%2'")
                        .arg(m_emulador->port(relogios[(i + 1) % kRelogios].serie))
                        .arg(relogios[i].serie));

        // Faults of the cycle as a whole.
        QString modo = QStringLiteral("paralelismo=1\r\n");
        if (!limpo && sorteia(40)) {
            modo = QStringLiteral("paralelismo=3\r\n");
            ++aplicadas["lado a lado"];
        }
        sql(QStringLiteral("update controle set falhar = %1, lenta = %2")
                .arg(!limpo && sorteia(25) ? 1 : 0)
                .arg(!limpo && sorteia(15) ? 1 : 0));
        if (escalar("select falhar from controle") == 1)
            ++aplicadas["importação que falha"];
        if (escalar("select lenta from controle") == 1)
            ++aplicadas["importação lenta"];
        std::unique_ptr<Trava> trava;
        if (!limpo && sorteia(25)) {
            trava = std::make_unique<Trava>(path("marvessa_afd.db"), 100 + int(sorteio.bounded(1500)));
            trava->start();
            ++aplicadas["banco travado"];
        }
        if (!limpo && sorteia(8)) {
            ++aplicadas["SIGKILL"];
            mataUtilitario(sorteio, relogios, modo);
            if (trava)
                trava->wait();
            continue;
        }
        if (!limpo && sorteia(12)) {
            // A second instance, the real utility, with one share of the clocks, and this one with the
            // other share at the same time; the other instance is killed at the end.
            ++aplicadas["duas instâncias"];
            mataUtilitario(sorteio, relogios, modo + "particao=2/2\r\n", [&] {
                writeIni(ini(modo + "particao=1/2\r\n"));
                core().Sincroniza();
            });
        } else {
            writeIni(ini(modo));
            core().Sincroniza();
        }
        if (trava)
            trava->wait();

        // A clock with records pending and nothing accounted for in three of its visits must be named
        // (a clock of the other instance's share, which may die before visiting it, is judged when
        // this process visits it).
        const QStringList historia = m_view.messages();
        for (Relogio& r : relogios) {
            const int agora = contabilizados(r.serie);
            const bool visitado = !historia.filter(QStringLiteral("Verificando: %1 ").arg(r.serie)).isEmpty();
            if (agora > r.contabilizadosAntes || agora >= r.registros)
                r.semProgresso = 0;
            else if (visitado)
                ++r.semProgresso;
            r.contabilizadosAntes = agora;
            const bool alertou = !historia.filter(QStringLiteral("ALERTA: relógio %1 ").arg(r.serie)).isEmpty();
            if (!visitado || r.semProgresso < 3 || alertou)
                continue;
            for (const QString& tipo : r.faltas)
                ++travadosSemAlerta[tipo];
            ADD_FAILURE() << r.serie.toStdString() << " stuck " << r.semProgresso << " visits without an alert, cycle "
                          << ciclo << ", failed visits in a row: "
                          << escalar("select ciclosfalha from marvessa_afd.tbcoletaestado where idrep = '" + r.serie +
                                     "'")
                          << "\n"
                          << historia.join('\n').toStdString();
        }
    }

    // Per clock and NSR, against what the clock holds.
    std::map<QString, int> perdidos, dobrados;
    for (const Relogio& r : relogios) {
        std::set<int> ausentes;
        for (const QJsonValue v : r.ausentes)
            ausentes.insert(v.toInt());
        QStringList esperados;
        for (int n = 1; n <= r.registros; ++n)
            if (!ausentes.count(n))
                esperados << QStringLiteral("%1").arg(n, 9, 10, QLatin1Char('0'));
        const QStringList guardados = nsrsGravados(r.serie);
        const std::set<QString> temos(guardados.begin(), guardados.end());
        int perdas = 0, dobras = 0;
        for (const QString& nsr : esperados)
            if (!temos.count(nsr))
                ++perdas;
        EXPECT_EQ(guardados, esperados) << r.serie.toStdString();
        EXPECT_TRUE(quarentena(r.serie).isEmpty()) << quarentena(r.serie).join(',').toStdString();
        const QMap<QString, int> chamadas = chamadasPorNsr(r.serie);
        for (const QString& nsr : esperados) {
            const int vezes = chamadas.value(nsr);
            if (vezes > 1)
                ++dobras;
            EXPECT_EQ(vezes, 1) << r.serie.toStdString() << " NSR " << nsr.toStdString()
                                << (vezes == 0 ? " never imported" : " imported more than once");
        }
        for (const QString& tipo : r.faltas) {
            perdidos[tipo] += perdas;
            dobrados[tipo] += dobras;
        }
    }

    std::printf("%-24s %9s %9s %9s %17s\n", "falta", "sorteada", "perdidos", "dobrados", "travado sem alerta");
    for (const auto& [tipo, vezes] : aplicadas)
        std::printf("%-24s %9d %9d %9d %17d\n", qPrintable(tipo), vezes, perdidos[tipo], dobrados[tipo],
                    travadosSemAlerta[tipo]);
    std::fflush(stdout);
}

} // namespace
