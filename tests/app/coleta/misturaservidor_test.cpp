// Faults of the database server and of the instances, together, on a fleet shared by three instances of
// the real utility with particao=livre on a PostgreSQL server of the test's own (so that it can be
// restarted without disturbing other tests). Each round the clocks hold new punches, the instances start
// afresh, and faults are drawn at random from a seed and fall during their cycle: an instance stopped
// (SIGSTOP) past its hold and then resumed, an instance killed and started again, the instances' sessions
// ended by the server, the server restarted, an import procedure that now and then outlasts
// tempolimitecomando, the import turn held by another session. Then clean rounds.
// Judged per clock and NSR against what the clock holds: stored once, imported once (a committed call:
// the procedure records it in `chamadas` within its transaction; every attempt goes to the server's log
// with RAISE LOG), no import note left pending or refused; and, from the instances' daily logs, no clock
// visited by two instances at once (a visit fenced off after its hold passed to another instance writes
// nothing more, and is not counted as one).
//
// TOPDATA_MISTURA_CICLOS (faulty rounds, default 4, about two minutes in all) and
// TOPDATA_MISTURA_SEMENTE (default: a new one, printed with the command that repeats the faults drawn;
// where they fall in a cycle is left to timing) set the run.

#include "coletafixture.h"
#include "standins/testserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTime>
#include <QUuid>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <signal.h>

using namespace topdata;
using namespace topdata::test;

namespace {

constexpr int kRelogios = 12;
constexpr int kInstancias = 3;
constexpr int kTempoReservaS = 10;

QString script()
{
    return QStringLiteral(TOPDATA_SOURCE_DIR "/scripts/postgres-teste");
}

// The test's own server, stopped and removed on every way out.
struct ServidorProprio {
    QString pasta;
    bool iniciado = false;
    bool inicia(QString* saida)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(script(), {QStringLiteral("start"), pasta});
        const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        *saida = QString::fromUtf8(p.readAll());
        iniciado = true; // a start that failed halfway may have left a cluster: stopped all the same
        return ok;
    }
    bool reinicia(QString* saida)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(script(), {QStringLiteral("restart"), pasta});
        const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        *saida = QString::fromUtf8(p.readAll());
        return ok;
    }
    // The server's log, where RAISE LOG writes.
    QString log() const
    {
        QFile c(pasta + QStringLiteral("/cluster"));
        if (!c.open(QIODevice::ReadOnly))
            return {};
        QFile l(QString::fromUtf8(c.readAll()).trimmed() + QStringLiteral("/servidor.log"));
        return l.open(QIODevice::ReadOnly) ? QString::fromUtf8(l.readAll()) : QString();
    }
    ~ServidorProprio()
    {
        if (iniciado)
            QProcess::execute(script(), {QStringLiteral("stop"), pasta});
    }
};

// One instance of the real utility in a folder of its own; killed (resumed first if stopped) on every way out.
struct Instancia {
    QString pasta;
    std::unique_ptr<QProcess> processo;
    bool parado = false;
    int base = 0;              // cycles ended in its log when it last started
    std::vector<int> partidas; // ms of the day it started at

    bool inicia()
    {
        encerra();
        base = ciclosTerminados();
        partidas.push_back(QTime::currentTime().msecsSinceStartOfDay());
        processo = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        processo->setProcessEnvironment(env);
        processo->setWorkingDirectory(pasta);
        processo->setStandardOutputFile(QProcess::nullDevice());
        processo->setStandardErrorFile(QProcess::nullDevice());
        processo->start(pasta + QStringLiteral("/comunicacao-topdata"), {});
        return processo->waitForStarted(10000);
    }
    bool vivo() const { return processo && processo->state() == QProcess::Running; }
    void sinal(int s)
    {
        if (vivo())
            ::kill(pid_t(processo->processId()), s);
        parado = s == SIGSTOP;
    }
    void encerra()
    {
        if (!processo)
            return;
        if (parado)
            sinal(SIGCONT);
        processo->kill();
        processo->waitForFinished(10000);
        processo.reset();
    }
    ~Instancia() { encerra(); }

    // The daily logs, with their blank lines (a clock's block ends with two).
    QStringList historico() const
    {
        QStringList out;
        QFileInfoList arquivos = QDir(pasta).entryInfoList({QStringLiteral("log_*.txt")}, QDir::Files, QDir::Name);
        for (const QFileInfo& f : arquivos) {
            QFile arquivo(f.filePath());
            if (arquivo.open(QIODevice::ReadOnly))
                out << QString::fromLatin1(arquivo.readAll()).split(QStringLiteral("\r\n"));
        }
        return out;
    }
    // Cycles ended: done, or given up because the database could not be reached.
    int ciclosTerminados() const
    {
        int n = 0;
        for (const QString& l : historico())
            n += l.mid(15) == QLatin1String("Tudo sincronizado") ||
                         l.mid(15).startsWith(QLatin1String("Falha ao conectar no banco de dados"))
                     ? 1
                     : 0;
        return n;
    }
};

struct Relogio {
    QString serie;
    bool p671 = false;
    int registros = 0;
    QJsonArray ausentes;
};

struct Visita {
    int de, ate;
    int instancia;
    QStringList linhas; // its block, for the failure's message
};

class MisturaServidor : public ColetaFixture {
protected:
    void TearDown() override
    {
        if (!m_proprio.isEmpty()) {
            for (const QString& nome : {m_proprio, m_trava}) {
                {
                    QSqlDatabase db = QSqlDatabase::database(nome, false);
                    db.close();
                }
                QSqlDatabase::removeDatabase(nome);
            }
            m_connection = m_daFixture;
        }
        ColetaFixture::TearDown();
    }
    int envInt(const char* nome, int padrao)
    {
        bool ok = false;
        const int v = qEnvironmentVariable(nome).toInt(&ok);
        return ok ? v : padrao;
    }
    // A statement on one of the test's connections to its own server, opened again when the server
    // restarted or ended it.
    QSqlQuery executa(const QString& conexao, const QString& texto, bool* ok = nullptr)
    {
        for (int tentativa = 0;; ++tentativa) {
            QSqlDatabase db = QSqlDatabase::database(conexao, false);
            if (!db.isOpen())
                db.open();
            QSqlQuery q(db);
            if (q.exec(texto)) {
                if (ok)
                    *ok = true;
                return q;
            }
            if (tentativa >= 120) { // half a minute: a restart of the server on a slow machine
                if (ok)
                    *ok = false;
                ADD_FAILURE() << q.lastError().text().toStdString() << "\n" << texto.toStdString();
                return q;
            }
            db.close();
            QThread::msleep(250);
        }
    }
    int escalar(const QString& texto)
    {
        QSqlQuery q = executa(m_connection, texto);
        return q.next() ? q.value(0).toInt() : 0;
    }
    void reiniciaEmulador(const std::vector<Relogio>& relogios)
    {
        m_emulador.reset();
        QJsonArray lista;
        for (const Relogio& r : relogios)
            lista.append(QJsonObject{{"numeroSerie", r.serie},
                                     {"versaoFirmware", r.p671 ? "5.02" : "4.10"},
                                     {"registros", r.registros},
                                     {"nsrAusentes", r.ausentes},
                                     // a little slow, so that the faults fall in the middle of collections
                                     {"falhas", QJsonArray{QJsonObject{{"metodo", "SolicitarRegistroNsr"},
                                                                       {"atrasoMs", 15}}}}});
        startEmulator(lista);
        for (const Relogio& r : relogios)
            executa(m_connection, QStringLiteral("update tbrep set portaip = %1 where idrep = '%2'")
                                      .arg(m_emulador->port(r.serie))
                                      .arg(r.serie));
    }

    QString m_daFixture; // the fixture's connection to the CTest server's database, given back at the end
    QString m_proprio;   // the test's connection to its own server's database
    QString m_trava;     // the session that holds the import turn
};

TEST_F(MisturaServidor, TresInstanciasLivresSobFaltasDoServidor)
{
    if (!onPostgres())
        GTEST_SKIP() << "its faults are a PostgreSQL server's: sessions ended, a restart, the import turn held";
    const int ciclos = envInt("TOPDATA_MISTURA_CICLOS", 4);
    const quint32 semente = quint32(envInt("TOPDATA_MISTURA_SEMENTE", int(QRandomGenerator::global()->generate() >> 1)));
    QRandomGenerator sorteio(semente);
    std::printf("misturaservidor: semente %u, %d rodadas com faltas; repita com TOPDATA_MISTURA_SEMENTE=%u "
                "TOPDATA_MISTURA_CICLOS=%d ctest -R MisturaServidor\n",
                semente, ciclos, semente, ciclos);
    std::fflush(stdout);
    SCOPED_TRACE(::testing::Message() << "semente " << semente);

    // The server, its database with the application's schema, and the test's sessions on it.
    ServidorProprio servidor;
    servidor.pasta = path(QStringLiteral("servidor"));
    QString saida;
    ASSERT_TRUE(servidor.inicia(&saida)) << saida.toStdString();
    QString erro;
    const std::optional<TestServer> proprio =
        TestServer::fromFile(servidor.pasta + QStringLiteral("/conexao"), &erro);
    ASSERT_TRUE(proprio) << erro.toStdString();
    const std::optional<QString> banco = proprio->createDatabase(QStringLiteral("mistura_"), &erro);
    ASSERT_TRUE(banco) << erro.toStdString();
    m_daFixture = m_connection;
    m_proprio = QStringLiteral("proprio-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_trava = QStringLiteral("trava-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = proprio->connection(m_proprio, *banco);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        ASSERT_TRUE(DeploymentFolder::runScript(db, QStringLiteral("postgresql/schema.sql"), {}, &erro))
            << erro.toStdString();
        proprio->connection(m_trava, *banco);
    }
    m_connection = m_proprio; // the fixture's helpers now speak to the test's own server

    std::vector<Relogio> relogios;
    for (int i = 0; i < kRelogios; ++i) {
        Relogio r;
        r.serie = QStringLiteral("60063300000%1").arg(i + 10);
        r.p671 = i % 2 == 1;
        r.registros = 10 + int(sorteio.bounded(30));
        for (int n = 7; n < 1000; n += 23 + int(sorteio.bounded(40)))
            r.ausentes.append(n);
        relogios.push_back(r);
    }
    for (const Relogio& r : relogios) {
        addClock(r.serie, QStringLiteral("Relógio ") + r.serie.right(2), 1);
        addClockTables(r.serie);
    }
    registraChamadasImportacao();
    // Every attempt goes to the server's log; a committed one leaves its row in `chamadas`. While `lenta`
    // is set, one call in three outlasts tempolimitecomando.
    executa(m_connection, QStringLiteral("create table controle (lenta integer)"));
    executa(m_connection, QStringLiteral("insert into controle values (0)"));
    executa(m_connection,
            QStringLiteral("create or replace function spImportaAfd(linha varchar, rep varchar, idempresa integer, "
                           "idunidade integer) returns void language plpgsql as $$ begin "
                           "raise log 'spImportaAfd: chamada rep % nsr %', $2, substr($1, 1, 9); "
                           "if (select lenta from controle) = 1 and random() < 0.34 then perform pg_sleep(3); end if; "
                           "insert into chamadas (linha, rep, idempresa, idunidade) values ($1, $2, $3, $4); "
                           "perform spImportaAfd_arquiva($1, $2, $3, $4); end $$"));

    std::vector<Instancia> instancias(kInstancias);
    for (int k = 0; k < kInstancias; ++k) {
        Instancia& in = instancias[std::size_t(k)];
        in.pasta = path(QStringLiteral("instancia%1").arg(k));
        ASSERT_TRUE(QDir().mkpath(in.pasta));
        ASSERT_TRUE(QFile::copy(QStringLiteral(TOPDATA_BIN_DIR "/comunicacao-topdata"), in.pasta + "/comunicacao-topdata"));
        QFile f(in.pasta + QStringLiteral("/SISTEMA.INI"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("[config]\r\n" + proprio->iniLines(*banco, DeploymentFolder::kAfdDatabase) +
                 QStringLiteral("componente=emulador\r\ntempolimiterelogio=3000\r\ntemposinc=1\r\ndebug=1\r\n"
                                "particao=livre\r\nparalelismo=2\r\ntemporeserva=%1\r\ntempolimitecomando=2\r\n")
                     .arg(kTempoReservaS))
                    .toUtf8());
    }

    std::map<QString, int> sorteadas; // fault kind -> times drawn
    const auto sorteia = [&](int porCento) { return int(sorteio.bounded(100)) < porCento; };
    // Rounds: the faulty ones, then clean ones until every clock is fully stored and imported (at least
    // two, at most eight).
    int limpas = 0;
    for (int rodada = 0;; ++rodada) {
        const bool limpo = rodada >= ciclos;
        if (limpo) {
            bool completo = limpas >= 2;
            for (const Relogio& r : relogios) {
                if (!completo)
                    break;
                const int esperados = r.registros - int(std::count_if(r.ausentes.begin(), r.ausentes.end(), [&](const QJsonValue& v) {
                                          return v.toInt() <= r.registros;
                                      }));
                completo = escalar("select count(*) from " + tabelaAfd(r.serie)) == esperados &&
                           escalar("select count(*) from marvessa_afd.tbcoletaimportacao where idrep = '" + r.serie +
                                   "'") == 0;
            }
            if (completo || limpas >= 8)
                break;
            ++limpas;
        }
        // New punches reach the clocks between rounds.
        for (Relogio& r : relogios)
            r.registros += 10 + int(sorteio.bounded(50));
        reiniciaEmulador(relogios);
        executa(m_connection, QStringLiteral("update controle set lenta = %1").arg(!limpo && sorteia(35) ? 1 : 0));
        if (escalar("select lenta from controle") == 1)
            ++sorteadas["importação lenta"];

        // The round's faults, each at a moment of the instances' first cycle (it starts 5 s after them).
        struct Evento {
            int ms;
            std::function<void()> acao;
        };
        std::vector<Evento> eventos;
        const auto agenda = [&](int ms, std::function<void()> acao) { eventos.push_back({ms, std::move(acao)}); };
        if (!limpo) {
            const int faltas = 1 + int(sorteio.bounded(3));
            for (int f = 0; f < faltas; ++f) {
                const int quando = 4500 + int(sorteio.bounded(4000));
                const int k = int(sorteio.bounded(kInstancias));
                switch (sorteio.bounded(5)) {
                case 0: {
                    ++sorteadas["SIGSTOP além da reserva"];
                    // Once its holds ended the others start afresh, so that their cycle runs while it
                    // is stopped; it is resumed in the middle of it.
                    const int fim = kTempoReservaS * 1000 + 1500;
                    agenda(quando, [&instancias, k] { instancias[std::size_t(k)].sinal(SIGSTOP); });
                    agenda(quando + fim, [&instancias, k] {
                        for (int j = 0; j < kInstancias; ++j)
                            if (j != k && !instancias[std::size_t(j)].parado)
                                EXPECT_TRUE(instancias[std::size_t(j)].inicia());
                    });
                    agenda(quando + fim + 5000 + int(sorteio.bounded(3000)),
                           [&instancias, k] { instancias[std::size_t(k)].sinal(SIGCONT); });
                    break;
                }
                case 1:
                    ++sorteadas["SIGKILL e partida"];
                    agenda(quando, [&instancias, k] {
                        Instancia& in = instancias[std::size_t(k)];
                        if (in.parado) // it is stopped by another fault: left to it
                            return;
                        EXPECT_TRUE(in.inicia());
                    });
                    break;
                case 2:
                    ++sorteadas["sessões encerradas"];
                    agenda(quando, [this] {
                        executa(m_connection, QStringLiteral("select count(pg_terminate_backend(pid)) from "
                                                             "pg_stat_activity where application_name = "
                                                             "'comunicacao-topdata' and random() < 0.6"));
                    });
                    break;
                case 3:
                    ++sorteadas["servidor reiniciado"];
                    agenda(quando, [&servidor, this] {
                        QString s;
                        EXPECT_TRUE(servidor.reinicia(&s)) << s.toStdString();
                        for (const QString& nome : {m_connection, m_trava}) {
                            QSqlDatabase db = QSqlDatabase::database(nome, false);
                            db.close();
                        }
                    });
                    break;
                default: {
                    ++sorteadas["vez da importação presa"];
                    const int por = 3000 + int(sorteio.bounded(3000)); // beyond tempolimitecomando
                    agenda(quando, [this] {
                        executa(m_trava, QStringLiteral("select pg_advisory_lock(hashtext('spImportaAfd'))"));
                    });
                    agenda(quando + por, [this] {
                        QSqlDatabase db = QSqlDatabase::database(m_trava, false);
                        if (db.isOpen()) // a restart in between gave the turn back already
                            QSqlQuery(db).exec(QStringLiteral("select pg_advisory_unlock_all()"));
                    });
                    break;
                }
                }
            }
        }
        std::sort(eventos.begin(), eventos.end(), [](const Evento& a, const Evento& b) { return a.ms < b.ms; });

        for (Instancia& in : instancias)
            ASSERT_TRUE(in.inicia());
        // The round ends once its faults are over and every instance ended a cycle since it last started
        // (generously bounded: one that cannot end one is stopped and its clocks judged later).
        QElapsedTimer relogio;
        relogio.start();
        std::size_t proximo = 0;
        for (;;) {
            while (proximo < eventos.size() && relogio.elapsed() >= eventos[proximo].ms)
                eventos[proximo++].acao();
            bool todos = proximo == eventos.size();
            for (int k = 0; k < kInstancias && todos; ++k)
                todos = !instancias[std::size_t(k)].parado &&
                        instancias[std::size_t(k)].ciclosTerminados() > instancias[std::size_t(k)].base;
            if (todos)
                break;
            if (relogio.elapsed() > 150000) {
                std::printf("rodada %d: uma instância não terminou um ciclo em 150 s\n", rodada);
                break;
            }
            QThread::msleep(200);
        }
        for (Instancia& in : instancias)
            in.encerra();
        executa(m_trava, QStringLiteral("select pg_advisory_unlock_all()"));
        std::printf("rodada %d%s: %lld ms\n", rodada, limpo ? " (limpa)" : "", static_cast<long long>(relogio.elapsed()));
        std::fflush(stdout);
    }

    // Per clock and NSR, against what the clock holds.
    executa(m_connection, QStringLiteral("update controle set lenta = 0"));
    const QString logServidor = servidor.log();
    int tentativas = int(logServidor.count(QStringLiteral("spImportaAfd: chamada rep ")));
    int pendentes = 0, chamadasTotal = 0;
    for (const Relogio& r : relogios) {
        SCOPED_TRACE(r.serie.toStdString());
        std::set<int> ausentes;
        for (const QJsonValue v : r.ausentes)
            ausentes.insert(v.toInt());
        QStringList esperados;
        for (int n = 1; n <= r.registros; ++n)
            if (!ausentes.count(n))
                esperados << QStringLiteral("%1").arg(n, 9, 10, QLatin1Char('0'));
        EXPECT_EQ(nsrsGravados(r.serie), esperados) << "stored";
        const QMap<QString, int> chamadas = chamadasPorNsr(r.serie);
        EXPECT_EQ(chamadas.keys(), esperados) << "imported";
        for (auto c = chamadas.cbegin(); c != chamadas.cend(); ++c) {
            EXPECT_EQ(c.value(), 1) << "NSR " << c.key().toStdString() << " imported " << c.value() << " times";
            chamadasTotal += c.value();
        }
        QSqlQuery q = executa(m_connection, "select nsr, situacao, coalesce(motivo, '') from "
                                            "marvessa_afd.tbcoletaimportacao where idrep = '" + r.serie + "'");
        QStringList notas;
        while (q.next())
            notas << q.value(0).toString() + ' ' + q.value(1).toString() + ' ' + q.value(2).toString();
        pendentes += int(notas.size());
        EXPECT_TRUE(notas.isEmpty()) << "import notes left: " << notas.join(QStringLiteral("; ")).toStdString();
        EXPECT_TRUE(quarentena(r.serie).isEmpty()) << quarentena(r.serie).join(',').toStdString();
    }

    // No clock visited by two instances at once: each visit from its "Verificando: " line to the last
    // line of its block, which the next block, a line of the cycle's own or the process's end closes.
    // A visit that found its hold gone to another instance (a stopped one, resumed) wrote nothing more,
    // and is left out.
    static const QRegularExpression linha(QStringLiteral("^(\\d\\d:\\d\\d:\\d\\d,\\d\\d\\d) - (.*)$"));
    std::map<QString, std::vector<Visita>> visitas;
    int cercadas = 0, contadas = 0;
    for (int k = 0; k < kInstancias; ++k) {
        QString atual;
        QStringList bloco;
        bool cercada = false;
        int de = 0, ultimo = 0;
        const auto fecha = [&] {
            if (!atual.isEmpty()) {
                if (cercada)
                    ++cercadas;
                else
                    visitas[atual].push_back({de, ultimo, k, bloco}), ++contadas;
            }
            atual.clear();
        };
        const std::vector<int>& partidas = instancias[std::size_t(k)].partidas;
        for (const QString& l : instancias[std::size_t(k)].historico()) {
            const QRegularExpressionMatch m = linha.match(l);
            if (!m.hasMatch()) {
                if (l.trimmed().isEmpty())
                    fecha();
                continue;
            }
            const int ms = QTime::fromString(m.captured(1), QStringLiteral("hh:mm:ss,zzz")).msecsSinceStartOfDay();
            const QString texto = m.captured(2);
            for (int p : partidas)
                if (ultimo < p && p <= ms) // the process that wrote the open visit is gone
                    fecha();
            if (texto.startsWith(QLatin1String("Verificando: "))) {
                fecha();
                atual = texto.mid(13).section(QLatin1String(" - "), 0, 0);
                bloco.clear();
                cercada = false;
                de = ms;
            } else {
                for (const char* doCiclo : {"Resumo: ", "Tudo sincronizado", "O relógio ", "Falha ao conectar",
                                            "ALERTA: as tabelas", "As instâncias vivas", "Falha ao iniciar um",
                                            "Configuração inválida", "Encerramento pedido"})
                    if (texto.startsWith(QString::fromUtf8(doCiclo)))
                        fecha();
                if (texto.startsWith(QLatin1String("ALERTA: ")) && texto.contains(QStringLiteral("não visitado(s)")))
                    fecha();
            }
            if (texto.startsWith(QStringLiteral("Reserva do relógio ")) && texto.contains(QStringLiteral(" passou para")))
                cercada = true;
            ultimo = ms;
            bloco << l;
        }
        fecha();
    }
    for (const Relogio& r : relogios) {
        const std::vector<Visita>& v = visitas[r.serie];
        EXPECT_FALSE(v.empty()) << r.serie.toStdString() << " never visited";
        for (std::size_t a = 0; a < v.size(); ++a)
            for (std::size_t b = a + 1; b < v.size(); ++b)
                if (v[a].instancia != v[b].instancia)
                    EXPECT_TRUE(v[a].ate < v[b].de || v[b].ate < v[a].de)
                        << r.serie.toStdString() << " visited by instances " << v[a].instancia << " and "
                        << v[b].instancia << " at once:\n"
                        << v[a].linhas.join('\n').toStdString() << "\n--\n"
                        << v[b].linhas.join('\n').toStdString();
    }

    std::printf("%-26s %9s\n", "falta", "sorteada");
    for (const auto& [tipo, vezes] : sorteadas)
        std::printf("%-26s %9d\n", qPrintable(tipo), vezes);
    std::printf("rodadas limpas %d; visitas %d (cercadas %d); chamadas de spImportaAfd: %d tentadas, %d "
                "gravadas; notas de importação restantes %d\n",
                limpas, contadas, cercadas, tentativas, chamadasTotal, pendentes);
    std::fflush(stdout);
}

} // namespace
