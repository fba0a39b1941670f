// bench-coleta: how fast a collection stores records, and how much of that time is the database's.
//
//   bench-coleta [--registros N] [--rodadas R] [--sem-janelas] [--postgres ARQUIVO]   (default 100000 records,
//                1 round)
//   bench-coleta --passo-sobre N [--rodadas R] [--postgres ARQUIVO]
//     what a steady pass costs (the clock holds nothing new) over a clock's table of N stored lines,
//     against the same pass over an empty one: where the pass starts is found by seeks, so the two
//     should cost alike; a scan of the table is printed beside them for scale. On SQLite, and with
//     --postgres on a PostgreSQL server too (ARQUIVO: the connection file scripts/postgres-teste writes),
//     in a database made for each pass and dropped after it.
//
// Each round starts its own emulador-rep (beside this program) with one clock holding N punch records that it
// answers at once, and measures:
//   1. end to end: one sync cycle of the utility's core over a SQLite store (and, with --postgres, over a
//      database of its own on that PostgreSQL server): the clock check, then for every record the request
//      to the clock, the status (written again once a second at most while it says the same), the insert
//      into the clock's AFD table and the import call, with the hold's fence and the import state. Where the windows are built, once with the utility's real windows
//      (offscreen with QT_QPA_PLATFORM=offscreen) and once with the headless ones of standins/ that
//      draw nothing; --sem-janelas, or a build without the windows, measures the headless run only;
//   2. the clock alone: the same collection from the emulator with a store that keeps nothing,
//      which shows how the end-to-end time splits between the clock's round trips and the store;
//   3. the floor: the three statements a naive collection runs per record (status write, insert, import
//      call), each on its own, for the same lines, through the same Database class (driver,
//      pragmas), in a fresh store, with no clock, no window, no hold and no import state;
// and prints the rates, the ratio of end to end to the floor, and the peak memory of the process.
// With several rounds it also prints the medians: on a shared machine the store's rate varies a lot
// from one run to the next (disk syncs of the WAL checkpoints).

#include "app/mainview.h"
#include "app/tfmmain.h"
#include "benchutil.h"
#include "clock/backends/backends.h"
#include "clock/defaults.h"
#include "clock/tftopdata.h"
#include "db/controlecoleta.h"
#include "db/database.h"
#include "db/relogios.h"
#include "db/statements.h"
#include "db/tabelasrelogio.h"
#include "db/tablenames.h"
#include "standins/deploymentfolder.h"
#include "standins/emulatorprocess.h"
#include "standins/pumpinghost.h"
#include "standins/recordingview.h"
#include "standins/testserver.h"

#ifdef TOPDATA_BENCH_JANELAS
#include "gui/mainwindow.h"

#include <QApplication>
#endif

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <optional>
#include <cstdio>
#include <stdexcept>
#include <vector>

using namespace topdata;
using namespace topdata::bench;

namespace {

const QString kSerie = QStringLiteral("00004004339999999");
const QString kBancoAfd = DeploymentFolder::kAfdDatabase;

// A deployment folder: SISTEMA.INI, the application database with one clock row, the AFD database
// with the clock's (empty) send queue.
void prepareFolder(const QString& dir, int port)
{
    DeploymentFolder folder(dir);
    ClockEntry clock;
    clock.idrep = kSerie;
    clock.descricao = QStringLiteral("Bench");
    clock.porta = port;
    QString error;
    if (!folder.createAppDatabase(&error) || !folder.addClock(clock, &error) ||
        !folder.addClockTables(kSerie, &error) ||
        !folder.writeIni(QStringLiteral("componente=emulador\r\ntempolimiterelogio=15000\r\n"), &error))
        fail(error);
}

// Starts emulador-rep; returns the clock's port.
int startEmulator(EmulatorProcess& emulator)
{
    if (!emulator.start(60000))
        fail(emulator.errorString());
    return emulator.port(kSerie);
}

// An emulador-rep with one clock of `records` records.
EmulatorProcess emulatorOf(int records)
{
    return EmulatorProcess(QJsonArray{QJsonObject{{QStringLiteral("numeroSerie"), kSerie},
                                                  {QStringLiteral("registros"), records}}});
}

ConnectionSettings sqliteSettings(const QString& dir)
{
    ConnectionSettings s;
    s.protocol = QStringLiteral("sqlite");
    s.database = QStringLiteral("app.db");
    s.databaseAfd = kBancoAfd;
    s.baseDir = dir;
    return s;
}

// The lines the end-to-end run stored, in NSR order, read a row at a time.
QStringList storedLines(const ConnectionSettings& conexao)
{
    Database db;
    db.connect(conexao);
    QStringList lines;
    TabelasRelogio(db, kBancoAfd, kSerie).percorreLinhasAfd([&lines](const QString&, const QString& conteudo) {
        lines << conteudo;
    });
    return lines;
}

// The floor: per line, the three statements of a naive collection (the status write, the insert into
// the clock's AFD table and the import call), each on its own, their texts made once,
// through the same connection class (driver, pragmas, prepared statements) in a fresh store: no clock,
// no window, no import state, no hold.
double bareLoop(const ConnectionSettings& conexao, const QStringList& lines)
{
    Database db;
    db.connect(conexao);
    const SqlDialect& d = db.dialect();
    const QString table = TabelasRelogio(db, kBancoAfd, kSerie).afd();
    db.exec(sql::criaTabelaAfd(d, table));
    const QString status = sql::atualizaStatus(d);
    const QString insert = sql::insereAfd(d, table);
    const QString import = sql::importaAfd(d, true);
    const QString coleta = QStringLiteral("Coleta");
    const QString nao = QStringLiteral("N");

    QElapsedTimer timer;
    timer.start();
    for (const QString& line : lines) {
        db.exec(status, {{QStringLiteral(":pstatus"), coleta}, {QStringLiteral(":pidrep"), kSerie}});
        db.exec(insert, {{QStringLiteral(":pnsr"), line.left(9)},
                         {QStringLiteral(":ptiporeg"), line.mid(9, 1)},
                         {QStringLiteral(":pconteudo"), line},
                         {QStringLiteral(":pimportado"), nao}});
        db.exec(import, {{QStringLiteral(":plinha"), line},
                         {QStringLiteral(":prep"), kSerie},
                         {QStringLiteral(":pidempresa"), 1},
                         {QStringLiteral(":pidunidade"), 1}});
    }
    return timer.nsecsElapsed() / 1e9;
}

// A main window whose store keeps nothing: the collection's cost without the database.
class DiscardingHost final : public PumpingCollectionHost {
public:
    Gravacao ImportaAfd(const QString&) override
    {
        ++m_lines;
        return Gravacao::Gravado;
    }
    int lines() const { return m_lines; }

private:
    int m_lines = 0;
};

double clockOnly(int port, int records)
{
    HeadlessClockView view;
    DiscardingHost host;
    TfTopData window(
        view, makeSdkBackendFactory(SdkBackendOptions{QStringLiteral("emulador"), kTempoLimiteRelogioPadrao}), &host);
    QElapsedTimer timer;
    timer.start();
    const bool ok = window.ColetaNSR(QStringLiteral("127.0.0.1"), port, QString::fromLatin1(kCpfPadrao),
                                     QString::fromLatin1(kChaveComunicacaoPadrao), 1, 5000);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!ok || host.lines() != records)
        fail(QStringLiteral("clock-only collection: %1 (%2 records)").arg(window.Resultado).arg(host.lines()));
    return seconds;
}

struct Round {
    double endToEnd = 0; // seconds, with the real windows where they are measured, else headless
    double headless = 0; // seconds, with the headless windows
    double clock = 0;
    double floor = 0;
    QString peakEndToEnd;
};

// Whether the end-to-end run is also measured with the real windows.
bool comJanelas = false;

// A main view that hands every call to `view` and keeps the history in `history` too.
class HistoryTee final : public MainView {
public:
    HistoryTee(MainView& view, RecordingMainView& history)
        : m_view(view)
        , m_history(history)
    {
    }
    void appendHistory(const QString& line, TipoMensagem tipo) override
    {
        m_view.appendHistory(line, tipo);
        m_history.appendHistory(line, tipo);
    }
    void clearHistory() override { m_view.clearHistory(); }
    void setStatusText(const QString& text) override { m_view.setStatusText(text); }
    QRect frameGeometry() const override { return m_view.frameGeometry(); }
    void processEvents() override { m_view.processEvents(); }
    std::unique_ptr<ClockView> createClockWindow() override { return m_view.createClockWindow(); }
    bool showErrorBox(const QString& text) override { return m_view.showErrorBox(text); }

private:
    MainView& m_view;
    RecordingMainView& m_history;
};

// One sync cycle of the core in `dir` showing through `view`; returns its seconds. `history` holds
// (or receives) the history lines, which must tell of a completed collection.
double endToEndCycle(MainView& view, const QString& dir, RecordingMainView& history)
{
    HistoryTee tee(view, history);
    MainView& shown = &view == &history ? view : static_cast<MainView&>(tee);
    TfmMain core(shown, QDir(dir).filePath(QStringLiteral("comunicacao-topdata")));
    core.FormCreate();
    QElapsedTimer timer;
    timer.start();
    core.Sincroniza();
    const double seconds = timer.nsecsElapsed() / 1e9;
    bool done = false;
    for (const QString& line : history.history)
        done = done || line.endsWith(QStringLiteral(" - Coleta realizada!"));
    if (!done)
        fail(QStringLiteral("the collection did not complete:\n") + history.history.join(QLatin1Char('\n')));
    return seconds;
}

QString g_servidor; // --postgres: the connection file of the server also measured

class BancoNoServidor;

// One measurement, in fresh folders (and, with `noServidor`, fresh databases on the PostgreSQL server),
// against a fresh emulator.
Round measure(int records, bool noServidor);

void print(const char* title, int records, double endToEnd, double headless, double clock, double floor)
{
    std::printf("%s\n", title);
    if (comJanelas) {
        std::printf("  end to end, real windows offscreen:       %6.0f records/s  (%.2f s)\n", records / endToEnd,
                    endToEnd);
        std::printf("  end to end, headless windows:             %6.0f records/s  (%.2f s)\n", records / headless,
                    headless);
    } else {
        std::printf("  end to end (clock, headless windows, store): %6.0f records/s  (%.2f s)\n", records / endToEnd,
                    endToEnd);
    }
    std::printf("  floor (status, insert, import; bare):     %6.0f records/s  (%.2f s)\n", records / floor, floor);
    if (comJanelas) {
        std::printf("  ratio real windows / floor:               %6.2f\n", floor / endToEnd);
        std::printf("  ratio headless / floor:                   %6.2f\n", floor / headless);
    } else {
        std::printf("  ratio end to end / floor:                 %6.2f\n", floor / endToEnd);
    }
    std::printf("  clock only (requests, store keeps none):  %6.0f records/s  (%.2f s)\n", records / clock, clock);
    std::printf("  end to end if clock and store add up:     %6.0f records/s\n", records / (clock + floor));
}

// One cycle over a clock whose table holds `stored` lines 1..stored and which holds nothing more.
// A database of its own on the PostgreSQL server a connection file names (host, port, user, password),
// with the application's schema and the bench's clock; dropped when it goes.
class BancoNoServidor {
public:
    BancoNoServidor(const QString& arquivo, const QString& dir, int port)
    {
        QString error;
        std::optional<TestServer> servidor = TestServer::fromFile(arquivo, &error);
        if (!servidor)
            fail(error);
        m_servidor = *servidor;
        const std::optional<QString> nome = m_servidor.createDatabase(QStringLiteral("bench_"), &error);
        if (!nome)
            fail(error);
        m_nome = *nome;
        ClockEntry clock;
        clock.idrep = kSerie;
        clock.descricao = QStringLiteral("Bench");
        clock.porta = port;
        {
            QSqlDatabase db = m_servidor.connection(QStringLiteral("bench-servidor"), m_nome);
            if (!db.open() || !DeploymentFolder::runScript(db, QStringLiteral("postgresql/schema.sql"), {}, &error) ||
                !DeploymentFolder::addClock(db, clock, &error) ||
                !DeploymentFolder::runScript(db, QStringLiteral("postgresql/clock-tables.sql"), kSerie, &error))
                fail(error.isEmpty() ? db.lastError().text() : error);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench-servidor"));
        if (!DeploymentFolder(dir).writeIni(m_servidor.iniLines(m_nome, kBancoAfd) +
                                                QStringLiteral("componente=emulador\r\ntempolimiterelogio=15000\r\n"),
                                            &error, false))
            fail(error);
    }
    ~BancoNoServidor()
    {
        QString error;
        m_servidor.dropDatabase(m_nome, &error);
    }
    ConnectionSettings conexao() const { return m_servidor.settings(m_nome, kBancoAfd); }

private:
    TestServer m_servidor;
    QString m_nome;
};

Round measure(int records, bool noServidor)
{
    QTemporaryDir endToEndDir;
    QTemporaryDir floorDir;
    if (!endToEndDir.isValid() || !floorDir.isValid())
        fail(QStringLiteral("no temporary folder"));

    EmulatorProcess emulator = emulatorOf(records);
    const int port = startEmulator(emulator);
    std::optional<BancoNoServidor> endToEndDb, floorDb;
    if (noServidor) {
        endToEndDb.emplace(g_servidor, endToEndDir.path(), port);
        floorDb.emplace(g_servidor, floorDir.path(), port);
    } else {
        prepareFolder(endToEndDir.path(), port);
        prepareFolder(floorDir.path(), port);
    }
    Round r;

    // 1. End to end: one cycle of the core, whose one clock holds every record; with the real
    // windows where they are measured (on SQLite), and with the headless ones into a folder of its own.
    if (comJanelas && !noServidor) {
#ifdef TOPDATA_BENCH_JANELAS
        MainWindow window;
        window.show();
        RecordingMainView history; // the history the real window is told, to check the run
        r.endToEnd = endToEndCycle(window, endToEndDir.path(), history);
#endif
        QTemporaryDir headlessDir;
        if (!headlessDir.isValid())
            fail(QStringLiteral("no temporary folder"));
        prepareFolder(headlessDir.path(), port);
        RecordingMainView view;
        view.pumpEvents = true;
        r.headless = endToEndCycle(view, headlessDir.path(), view);
    } else {
        RecordingMainView view;
        view.pumpEvents = true;
        r.endToEnd = r.headless = endToEndCycle(view, endToEndDir.path(), view);
    }
    r.peakEndToEnd = peakMemory();

    // 2. The clock alone, from the same emulated clock.
    r.clock = clockOnly(port, records);
    emulator.stop();

    const QStringList lines = storedLines(endToEndDb ? endToEndDb->conexao() : sqliteSettings(endToEndDir.path()));
    if (lines.size() != records)
        fail(QStringLiteral("%1 records stored, %2 expected").arg(lines.size()).arg(records));

    // 3. The floor the database sets for the same lines.
    r.floor = bareLoop(floorDb ? floorDb->conexao() : sqliteSettings(floorDir.path()), lines);
    return r;
}

double steadyPass(int stored, double* scanSeconds, bool noServidor)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        fail(QStringLiteral("no temporary folder"));
    EmulatorProcess emulator = emulatorOf(std::max(stored, 1));
    const int port = startEmulator(emulator);
    std::optional<BancoNoServidor> servidor;
    if (noServidor)
        servidor.emplace(g_servidor, dir.path(), port);
    else
        prepareFolder(dir.path(), port);
    {
        Database db;
        db.connect(servidor ? servidor->conexao() : sqliteSettings(dir.path()));
        TabelasRelogio tabelas(db, kBancoAfd, kSerie);
        tabelas.criaTabelaAfd();
        if (servidor) { // filled by the server itself: a million round trips would measure the network
            db.exec(QStringLiteral("insert into %1 select lpad(n::text, 9, '0'), '3', lpad(n::text, 9, '0') || "
                                   "'3020120240700123456789012', 'N', localtimestamp(0) from generate_series(1, %2) n")
                        .arg(tabelas.afd())
                        .arg(stored));
            db.exec(QStringLiteral("analyze ") + tabelas.afd());
        } else {
            db.exec(QStringLiteral("begin"));
            for (int n = 1; n <= stored; ++n) {
                const QString nsr = QStringLiteral("%1").arg(n, 9, 10, QLatin1Char('0'));
                tabelas.insereAfd(nsr, QStringLiteral("3"), nsr + QStringLiteral("3020120240700123456789012"));
            }
            db.exec(QStringLiteral("commit"));
        }
        ControleColeta controle(db, kBancoAfd, kSerie);
        EstadoColeta e = controle.carrega();
        e.proximoNsr = stored + 1;
        controle.grava(e);
        QElapsedTimer scan;
        scan.start();
        db.select(QStringLiteral("select count(*) as n, max(conteudo) as m from ") + tabelas.afd());
        *scanSeconds = scan.nsecsElapsed() / 1e9;
    }
    if (stored == 0) {
        // The emulated clock holds one record: the pass over the empty table takes it first.
        RecordingMainView view;
        endToEndCycle(view, dir.path(), view);
    }
    RecordingMainView view;
    const double seconds = endToEndCycle(view, dir.path(), view);
    emulator.stop();
    return seconds;
}

int runSteadyPass(int stored, int rounds)
{
    std::printf("steady pass (nothing new) over a table of %d lines, against an empty table; rounds: %d\n", stored,
                rounds);
    for (const bool noServidor : {false, true}) {
        if (noServidor && g_servidor.isEmpty())
            break;
        std::printf("%s\n", noServidor ? "PostgreSQL" : "SQLite");
        std::vector<double> full, empty, scans;
        for (int i = 1; i <= rounds; ++i) {
            double scan = 0, unused = 0;
            full.push_back(steadyPass(stored, &scan, noServidor));
            empty.push_back(steadyPass(0, &unused, noServidor));
            scans.push_back(scan);
            std::printf("  round %d: %d lines %.1f ms, empty %.1f ms; one scan of the %d lines %.1f ms\n", i, stored,
                        full.back() * 1e3, empty.back() * 1e3, stored, scan * 1e3);
            std::fflush(stdout);
        }
        std::printf("  median: %d lines %.1f ms, empty %.1f ms (ratio %.2f); one scan %.1f ms\n", stored,
                    median(full) * 1e3, median(empty) * 1e3, median(full) / median(empty), median(scans) * 1e3);
    }
    std::printf("peak memory (VmHWM) of the whole run:       %s\n", qPrintable(peakMemory()));
    return 0;
}

void runOn(bool noServidor, int records, int rounds);

int run(int records, int rounds)
{
    for (const bool noServidor : {false, true}) {
        if (noServidor && g_servidor.isEmpty())
            break;
        const bool janelas = comJanelas;
        comJanelas = comJanelas && !noServidor; // the windows are measured on SQLite only
        runOn(noServidor, records, rounds);
        comJanelas = janelas;
    }
    std::printf("peak memory (VmHWM) of the whole run:       %s\n", qPrintable(peakMemory()));
    return 0;
}

void runOn(bool noServidor, int records, int rounds)
{
    std::printf("%s, records: %d, rounds: %d\n", noServidor ? "PostgreSQL" : "SQLite", records, rounds);
    std::vector<double> endToEnd, headless, clock, floor, ratio, ratioHeadless;
    for (int i = 1; i <= rounds; ++i) {
        const Round r = measure(records, noServidor);
        print(qPrintable(QStringLiteral("round %1").arg(i)), records, r.endToEnd, r.headless, r.clock, r.floor);
        std::printf("  peak memory (VmHWM) after end to end:     %s\n", qPrintable(r.peakEndToEnd));
        std::fflush(stdout);
        endToEnd.push_back(r.endToEnd);
        headless.push_back(r.headless);
        ratioHeadless.push_back(r.floor / r.headless);
        clock.push_back(r.clock);
        floor.push_back(r.floor);
        ratio.push_back(r.floor / r.endToEnd);
    }
    if (rounds > 1) {
        print("median of the rounds", records, median(endToEnd), median(headless), median(clock), median(floor));
        std::printf("  median of the rounds' ratios:             %6.2f\n", median(ratio));
        if (comJanelas)
            std::printf("  median of the rounds' ratios, headless:   %6.2f\n", median(ratioHeadless));
    }
}

} // namespace

int main(int argc, char** argv)
{
#ifdef TOPDATA_BENCH_JANELAS
    QApplication app(argc, argv);
    comJanelas = true;
#else
    QCoreApplication app(argc, argv);
#endif
    int records = 100000;
    int rounds = 1;
    int passoSobre = 0;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        bool ok = false;
        if (args[i] == QLatin1String("--sem-janelas")) {
            comJanelas = false;
            ok = true;
        } else if (args[i] == QLatin1String("--registros") && i + 1 < args.size())
            records = args[++i].toInt(&ok);
        else if (args[i] == QLatin1String("--rodadas") && i + 1 < args.size())
            rounds = args[++i].toInt(&ok);
        else if (args[i] == QLatin1String("--passo-sobre") && i + 1 < args.size())
            ok = (passoSobre = args[++i].toInt()) > 0;
        else if (args[i] == QLatin1String("--postgres") && i + 1 < args.size())
            ok = !(g_servidor = args[++i]).isEmpty();
        if (!ok || records < 1 || rounds < 1) {
            std::fprintf(stderr, "usage: bench-coleta [--registros N] [--rodadas R] [--sem-janelas]   (default 100000 "
                                 "records, 1 round) [--postgres ARQUIVO]\n       bench-coleta --passo-sobre N [--rodadas R] [--postgres ARQUIVO]\n");
            return 2;
        }
    }

    try {
        if (passoSobre > 0)
            return runSteadyPass(passoSobre, rounds);
        return run(records, rounds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench-coleta: %s\n", e.what());
        return 1;
    }
}
