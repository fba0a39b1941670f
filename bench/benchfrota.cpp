// bench-frota: how long a sync cycle of the real utility takes over a fleet of clocks, some of which do
// not answer, one clock at a time and several at once (setting `paralelismo`).
//
//   bench-frota [--relogios N] [--mudos PCT] [--desligados PCT] [--limite MS] [--identificacao MS]
//               [--paralelismo LIST] [--ciclos-estaveis 0|1] [--tabelas-antes] [--rapido] [--guarda-pasta]
//
// For every value of `paralelismo` it starts one emulador-rep serving N clocks (each on its own port,
// 20 punch records each), a share of them silent (they accept the connection and never answer) and a
// share switched off (nothing listens), and runs the real program comunicacao-topdata (both beside this
// program) offscreen in a temporary deployment folder: its SISTEMA.INI, a SQLite application database
// with the N clocks and one employee of each clock's company, and the AFD database with each clock's
// send queue holding that employee. The program's history is read from its standard output
// (TOPDATA_HISTORICO_STDOUT=1). The first cycle collects everything and sends the employees; the
// second (60 s later, temposinc=0) finds nothing new: the steady cycle. A cycle's time runs from the
// time stamp of its earliest history line (the first cycle's AFD tables are made before its first
// "Verificando: ", and count) to that of its "Tudo sincronizado" line, both from the program's own
// clock; the time from its earliest "Verificando: " is printed beside it.
//
// After each run it checks the databases: every answering clock has its 20 records stored (its
// tbafd_ table) and imported, and its employee marked sent; every silent or switched-off clock has its
// employee still queued; and every cycle visited every clock, every answering clock ended its
// collection and no line says "EXCEÇÃO: ". Any difference, a cycle that does not end, or a program
// that stops is a failure: exit status 1, the run's folder kept.
//
// Beside each cycle it prints the floor the silent clocks set, ceil(silent / paralelismo) waits of the
// identity limit (`tempolimiteidentificacao`, --identificacao), and each cycle's ratio to it; after the
// cycles, the program's peak memory and what it still holds. --tabelas-antes makes every clock's AFD
// table in the folder before the program starts, to compare a first cycle without any creation.

#include "benchutil.h"
#include "clock/defaults.h"
#include "db/dialect.h"
#include "db/statements.h"
#include "db/tablenames.h"
#include "standins/deploymentfolder.h"
#include "standins/emulatorprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

using namespace topdata;
using namespace topdata::bench;

namespace {

constexpr int kRegistros = 20; // punch records of every clock
const QString kBancoAfd = DeploymentFolder::kAfdDatabase;
// The queued employee: the same person, one row in each clock's company.
const QString kPis = QStringLiteral("170.33259.50-0");
const QString kCpf = QStringLiteral("529.982.247-25");

struct Opcoes {
    int relogios = 100;
    int mudos = 10;     // percent of the clocks silent
    int desligados = 5; // percent of the clocks switched off
    int limite = 3000;  // tempolimiterelogio, ms
    int identificacao = 0; // tempolimiteidentificacao, ms; 0: not written, the program's default
    std::vector<int> paralelismos{1, 4, 16};
    bool estaveis = true; // also measure the steady (second) cycle
    bool guardaPasta = false;
    bool tabelasAntes = false; // every clock's AFD table made before the program starts

    // The wait of a silent clock: the identity limit, never above tempolimiterelogio.
    int limiteIdentificacao() const
    {
        return std::min(identificacao > 0 ? identificacao : kTempoLimiteIdentificacaoPadrao, limite);
    }
};

enum class Tipo { Responde, Mudo, Desligado };

// The clocks, in the order of the tbrep rows, and which of them do not answer: a fixed shuffle
// spreads the silent and switched-off clocks over the list, the same in every run.
struct Frota {
    QStringList series;
    std::vector<Tipo> tipos;
    int conta(Tipo t) const { return int(std::count(tipos.begin(), tipos.end(), t)); }
};

Frota montaFrota(const Opcoes& o)
{
    const int mudos = (o.relogios * o.mudos + 50) / 100;
    const int desligados = (o.relogios * o.desligados + 50) / 100;
    std::vector<int> ordem(o.relogios);
    for (int i = 0; i < o.relogios; ++i)
        ordem[i] = i;
    std::shuffle(ordem.begin(), ordem.end(), std::mt19937(20260101));
    Frota f;
    f.tipos.assign(o.relogios, Tipo::Responde);
    for (int k = 0; k < mudos + desligados; ++k)
        f.tipos[ordem[k]] = k < mudos ? Tipo::Mudo : Tipo::Desligado;
    for (int i = 0; i < o.relogios; ++i)
        f.series << QStringLiteral("00004004%1").arg(i + 1, 9, 10, QLatin1Char('0'));
    return f;
}

QString nomeTipo(Tipo t)
{
    switch (t) {
    case Tipo::Mudo:
        return QStringLiteral("mudo");
    case Tipo::Desligado:
        return QStringLiteral("desligado");
    case Tipo::Responde:
        break;
    }
    return QStringLiteral("responde");
}

void executa(QSqlDatabase db, const QString& statement, const QVariantList& valores = {})
{
    QSqlQuery q(db);
    if (!q.prepare(statement))
        fail(QStringLiteral("%1\n%2").arg(q.lastError().text(), statement));
    for (const QVariant& v : valores)
        q.addBindValue(v);
    if (!q.exec())
        fail(QStringLiteral("%1\n%2").arg(q.lastError().text(), statement));
}

// Opens a SQLite file on a connection of its own, runs `uso` on it and closes it.
template <typename F> void comBanco(const QString& arquivo, F&& uso)
{
    const QString nome = QStringLiteral("bench-frota");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nome);
        db.setDatabaseName(arquivo);
        if (!db.open())
            fail(QStringLiteral("%1: %2").arg(arquivo, db.lastError().text()));
        uso(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(nome);
}

// The emulator's clocks: 20 records each; a silent one accepts connections and never answers, a
// switched-off one refuses them.
QByteArray configuracaoEmulador(const Frota& f)
{
    QJsonArray relogios;
    for (qsizetype i = 0; i < f.series.size(); ++i) {
        QJsonObject r{{QStringLiteral("numeroSerie"), f.series[i]}, {QStringLiteral("registros"), kRegistros}};
        if (f.tipos[i] == Tipo::Mudo)
            r.insert(QStringLiteral("conexao"), QStringLiteral("mudo"));
        else if (f.tipos[i] == Tipo::Desligado)
            r.insert(QStringLiteral("conexao"), QStringLiteral("desligado"));
        relogios.append(r);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("relogios"), relogios}}).toJson();
}

// Starts emulador-rep; returns each clock's port.
QJsonObject startEmulator(EmulatorProcess& emulador, const QString& pasta)
{
    emulador.setErrorFile(pasta + QStringLiteral("/emulador-stderr.txt"));
    if (!emulador.start(120000))
        fail(emulador.errorString());
    QJsonObject portas;
    const QMap<QString, int> mapa = emulador.ports();
    for (auto it = mapa.begin(); it != mapa.end(); ++it)
        portas.insert(it.key(), it.value());
    return portas;
}

// The deployment folder: the program, SISTEMA.INI, the application database with the clocks and
// one employee of each clock's company (company i+1 for clock i), the AFD database with each clock's
// send queue holding that employee.
void preparaPasta(const QString& pasta, const Frota& f, const QJsonObject& portas, const Opcoes& o, int paralelismo)
{
    DeploymentFolder implantacao(pasta);
    QString erro;
    if (!implantacao.createAppDatabase(&erro))
        fail(erro);
    comBanco(implantacao.path(DeploymentFolder::kAppDatabase), [&](QSqlDatabase db) {
        db.transaction();
        for (qsizetype i = 0; i < f.series.size(); ++i) {
            const int empresa = int(i) + 1;
            ClockEntry relogio;
            relogio.idempresa = empresa;
            relogio.idrep = f.series[i];
            relogio.descricao = QStringLiteral("Frota %1 (%2)").arg(i + 1).arg(nomeTipo(f.tipos[i]));
            relogio.porta = portas.value(f.series[i]).toInt();
            if (!DeploymentFolder::addClock(db, relogio, &erro))
                fail(erro);
            executa(db,
                    QStringLiteral("insert into tbcolaborador (idempresa, idunidade, idcolaborador, cpf, pis, nome) "
                                   "values (?, 1, 1, ?, ?, 'Ana Souza')"),
                    {empresa, kCpf, kPis});
            executa(db,
                    QStringLiteral("insert into tbcolaboradorbiometria (idempresa, pis, codigobiometria, usadigital, "
                                   "idcracha, senharep) values (?, ?, '77', 'S', '4711', '9731')"),
                    {empresa, kPis});
            executa(db, QStringLiteral("insert into tbcontrole (idempresa, idunidade, idcolaborador) values (?, 1, 1)"),
                    {empresa});
        }
        if (!db.commit())
            fail(db.lastError().text());
    });
    comBanco(implantacao.path(DeploymentFolder::kAfdDatabase + QStringLiteral(".db")), [&](QSqlDatabase db) {
        db.transaction();
        for (const QString& serie : f.series) {
            if (!DeploymentFolder::addClockTables(db, serie, &erro))
                fail(erro);
            if (o.tabelasAntes)
                executa(db, sql::criaTabelaAfd(SqlDialect::sqlite(), SqlDialect::sqlite().delimited(kPrefixoAfd + serie)));
            executa(db,
                    QStringLiteral("insert into \"%1%2\" (pis, enviar, estanorep, repcolaborador) "
                                   "values (?, 'S', 'N', 'S')")
                        .arg(kPrefixoEnvio, serie),
                    {kPis});
        }
        if (!db.commit())
            fail(db.lastError().text());
    });
    const bool escrito = implantacao.writeIni(
        QStringLiteral("componente=emulador\r\ntemposinc=0\r\ntempolimiterelogio=%1\r\nparalelismo=%2\r\n%3")
            .arg(o.limite)
            .arg(paralelismo)
            .arg(o.identificacao > 0 ? QStringLiteral("tempolimiteidentificacao=%1\r\n").arg(o.identificacao)
                                     : QString()),
        &erro);
    if (!escrito)
        fail(erro);
    // The program reads its settings beside itself, as it is deployed.
    const QString programa = pasta + QStringLiteral("/comunicacao-topdata");
    if (!QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/comunicacao-topdata"), programa))
        fail(QStringLiteral("cannot copy comunicacao-topdata (is it built?)"));
}

// A history line: "hh:mm:ss,zzz - text".
struct Linha {
    int ms = 0; // time of day
    QString texto;
};

std::optional<Linha> leLinha(const QString& s)
{
    static const QRegularExpression forma(QStringLiteral("^(\\d\\d):(\\d\\d):(\\d\\d),(\\d\\d\\d) - (.*)$"));
    const QRegularExpressionMatch m = forma.match(s);
    if (!m.hasMatch())
        return std::nullopt;
    return Linha{((m.captured(1).toInt() * 60 + m.captured(2).toInt()) * 60 + m.captured(3).toInt()) * 1000 +
                     m.captured(4).toInt(),
                 m.captured(5)};
}

constexpr int kDia = 24 * 3600 * 1000;

// From `de` to `ate`, times of day, across midnight too.
int decorrido(int de, int ate)
{
    return ((ate - de) % kDia + kDia) % kDia;
}

struct Ciclo {
    double segundos = 0;          // from the cycle's earliest history line
    double segundosVisitas = 0;   // from its earliest "Verificando: " line
    int verificados = 0;          // "Verificando: " lines
    int coletas = 0;              // "Coleta realizada!"
    QStringList excecoes;         // "EXCEÇÃO: " lines, with their clock
    int outraSerie = 0;           // "Número do rep identificado é diferente do cadastrado"
    int falhasIdent = 0;          // "Falha ao obter número do coletor"
    std::vector<int> mudoMs;      // per silent clock: its "Verificando" to its next line
    std::vector<int> desligadoMs; // the same for a switched-off clock
};

// One cycle's lines, up to and including "Tudo sincronizado". A clock's lines are kept together in
// the history, so the line after a clock's "Verificando: " is that clock's.
Ciclo medeCiclo(const std::vector<Linha>& linhas, const Frota& f)
{
    Ciclo c;
    const int fim = linhas.back().ms;
    int inicioMaisCedo = 0; // the largest distance back from the end, of any line
    int visitasMaisCedo = 0; // the same, of a "Verificando: " line
    QString relogio;        // the clock whose lines these are
    for (std::size_t i = 0; i < linhas.size(); ++i) {
        const QString& t = linhas[i].texto;
        inicioMaisCedo = std::max(inicioMaisCedo, decorrido(linhas[i].ms, fim));
        if (t.startsWith(QLatin1String("Coleta realizada!")))
            ++c.coletas;
        else if (t.startsWith(QStringLiteral("Falha ao obter número do coletor")))
            ++c.falhasIdent;
        else if (t.startsWith(QStringLiteral("Número do rep identificado é diferente do cadastrado")))
            ++c.outraSerie;
        else if (t.startsWith(QStringLiteral("EXCEÇÃO: ")))
            c.excecoes << QStringLiteral("clock %1: %2").arg(relogio, t);
        if (!t.startsWith(QLatin1String("Verificando: ")))
            continue;
        ++c.verificados;
        relogio = t.mid(13, 17);
        visitasMaisCedo = std::max(visitasMaisCedo, decorrido(linhas[i].ms, fim));
        const qsizetype k = f.series.indexOf(t.mid(13, 17));
        if (k < 0 || i + 1 >= linhas.size())
            continue;
        const int custo = decorrido(linhas[i].ms, linhas[i + 1].ms);
        if (f.tipos[k] == Tipo::Mudo)
            c.mudoMs.push_back(custo);
        else if (f.tipos[k] == Tipo::Desligado)
            c.desligadoMs.push_back(custo);
    }
    c.segundos = inicioMaisCedo / 1000.0;
    c.segundosVisitas = visitasMaisCedo / 1000.0;
    return c;
}

// Runs the program until it has ended `ciclos` cycles; returns each cycle's lines.
std::vector<std::vector<Linha>> rodaPrograma(const QString& pasta, int ciclos, const Frota& f, const Opcoes& o,
                                             int paralelismo, QString* memoria)
{
    QProcess programa;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TOPDATA_HISTORICO_STDOUT"), QStringLiteral("1"));
    programa.setProcessEnvironment(env);
    programa.setWorkingDirectory(pasta);
    programa.setStandardErrorFile(pasta + QStringLiteral("/programa-stderr.txt"));
    programa.start(pasta + QStringLiteral("/comunicacao-topdata"), {});
    if (!programa.waitForStarted(10000))
        fail(QStringLiteral("cannot start comunicacao-topdata: ") + programa.errorString());

    // Generous: a hang, not a slow machine, should trip it. Every clock about a second, every
    // silent one three limits, plus the 5 s before the first cycle and 60 s between cycles.
    const qint64 porCiclo =
        120000 + (qint64(f.series.size()) * 1000 + qint64(f.conta(Tipo::Mudo)) * 3 * o.limite) / paralelismo;
    const qint64 espera = ciclos * (porCiclo + 60000);
    const QDeadlineTimer prazo(espera);

    QFile saida(pasta + QStringLiteral("/historico.txt"));
    if (!saida.open(QIODevice::WriteOnly))
        fail(saida.errorString());
    std::vector<std::vector<Linha>> feitos;
    std::vector<Linha> atual;
    QByteArray pendente;
    while (int(feitos.size()) < ciclos) {
        if (prazo.hasExpired())
            fail(QStringLiteral("cycle %1 did not end in %2 s (history in %3)")
                     .arg(feitos.size() + 1)
                     .arg(espera / 1000)
                     .arg(saida.fileName()));
        if (programa.state() != QProcess::Running)
            fail(QStringLiteral("comunicacao-topdata stopped during cycle %1 (exit %2; history in %3)")
                     .arg(feitos.size() + 1)
                     .arg(programa.exitCode())
                     .arg(saida.fileName()));
        programa.waitForReadyRead(500);
        const QByteArray novo = programa.readAllStandardOutput();
        saida.write(novo);
        saida.flush();
        pendente += novo;
        qsizetype fimLinha = -1;
        while ((fimLinha = pendente.indexOf('\n')) >= 0) {
            const std::optional<Linha> l = leLinha(QString::fromUtf8(pendente.left(fimLinha)));
            pendente.remove(0, fimLinha + 1);
            if (!l)
                continue;
            atual.push_back(*l);
            if (l->texto == QLatin1String("Tudo sincronizado")) {
                feitos.push_back(std::move(atual));
                atual.clear();
            }
        }
    }
    // After its last cycle, while it waits for the next: what it still holds, and its peak.
    QThread::msleep(2000);
    *memoria = QStringLiteral("peak %1, after the cycles %2")
                   .arg(peakMemory(QString::number(programa.processId())),
                        residentMemory(QString::number(programa.processId())));
    programa.kill(); // idle between cycles: everything of the cycles is committed
    programa.waitForFinished(10000);
    return feitos;
}

// What the databases hold after the run; returns the faults found.
QStringList confere(const QString& pasta, const Frota& f)
{
    QStringList faltas;
    auto conta = [&](QSqlDatabase db, const QString& statement) -> std::optional<int> {
        QSqlQuery q(db);
        if (!q.exec(statement) || !q.next())
            return std::nullopt;
        return q.value(0).toInt();
    };
    comBanco(pasta + QLatin1Char('/') + kBancoAfd + QStringLiteral(".db"), [&](QSqlDatabase db) {
        for (qsizetype i = 0; i < f.series.size(); ++i) {
            const QString& serie = f.series[i];
            const bool responde = f.tipos[i] == Tipo::Responde;
            const std::optional<int> linhas =
                conta(db, QStringLiteral("select count(*) from \"%1%2\"").arg(kPrefixoAfd, serie));
            if (responde && linhas.value_or(-1) != kRegistros)
                faltas << QStringLiteral("clock %1: table %2%1 %3, %4 records expected")
                              .arg(serie, kPrefixoAfd,
                                   linhas ? QStringLiteral("holds %1").arg(*linhas) : QStringLiteral("does not exist"))
                              .arg(kRegistros);
            if (!responde && linhas.value_or(0) != 0)
                faltas
                    << QStringLiteral("clock %1 (%2): %3 records stored").arg(serie, nomeTipo(f.tipos[i])).arg(*linhas);

            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("select enviar, estanorep from \"%1%2\" where pis = '%3'")
                            .arg(kPrefixoEnvio, serie, kPis)) ||
                !q.next()) {
                faltas << QStringLiteral("clock %1: its queue row is gone").arg(serie);
                continue;
            }
            const QString estado = q.value(0).toString() + q.value(1).toString();
            if (responde && estado != QLatin1String("NS"))
                faltas << QStringLiteral("clock %1: employee not marked sent (enviar=%2 estanorep=%3)")
                              .arg(serie, estado.left(1), estado.mid(1));
            if (!responde && estado != QLatin1String("SN"))
                faltas << QStringLiteral("clock %1 (%2): its employee left the queue (enviar=%3 estanorep=%4)")
                              .arg(serie, nomeTipo(f.tipos[i]), estado.left(1), estado.mid(1));
        }
    });
    comBanco(pasta + QStringLiteral("/app.db"), [&](QSqlDatabase db) {
        for (qsizetype i = 0; i < f.series.size(); ++i) {
            const int esperado = f.tipos[i] == Tipo::Responde ? kRegistros : 0;
            const int importados =
                conta(db, QStringLiteral("select count(*) from tbmarcacao where idrep = '%1'").arg(f.series[i]))
                    .value_or(-1);
            if (importados != esperado)
                faltas << QStringLiteral("clock %1: %2 punches imported, %3 expected")
                              .arg(f.series[i])
                              .arg(importados)
                              .arg(esperado);
        }
    });
    return faltas;
}

struct Resultado {
    int paralelismo = 0;
    Ciclo primeiro;
    std::optional<Ciclo> estavel;
};

// What the silent clocks alone cost a cycle: ceil(silent / paralelismo) identity waits.
double pisoMudos(const Frota& f, const Opcoes& o, int paralelismo)
{
    const int mudos = f.conta(Tipo::Mudo);
    return double((mudos + paralelismo - 1) / paralelismo) * o.limiteIdentificacao() / 1000.0;
}

void imprimeCiclo(const char* nome, const Ciclo& c, int relogios, const Opcoes& o, double piso)
{
    std::printf("  %-13s %8.1f s  %7.1f clocks/s  1,000 clocks: %7.1f s (%.1f min)\n", nome, c.segundos,
                relogios / c.segundos, c.segundos * 1000.0 / relogios, c.segundos * 1000.0 / relogios / 60.0);
    std::printf("                from its first \"Verificando: \" %.1f s (%.1f s before it)\n", c.segundosVisitas,
                c.segundos - c.segundosVisitas);
    if (piso > 0)
        std::printf("                silent-clock floor %.1f s; %s / floor %.2f\n", piso, nome, c.segundos / piso);
    std::printf("                visited %d, collections ended %d, identity failures %d", c.verificados, c.coletas,
                c.falhasIdent);
    if (!c.mudoMs.empty())
        std::printf("; a silent clock costs %.1f s (%.2f x the identity limit, median of %zu)",
                    median(c.mudoMs) / 1000.0, median(c.mudoMs) / o.limiteIdentificacao(), c.mudoMs.size());
    if (!c.desligadoMs.empty())
        std::printf("; a switched-off one %.0f ms", median(c.desligadoMs));
    std::printf("\n");
}

Resultado medeNaPasta(const Opcoes& o, const Frota& f, int paralelismo, QTemporaryDir& pasta)
{
    EmulatorProcess emulador(QJsonDocument::fromJson(configuracaoEmulador(f)).object());
    const QJsonObject portas = startEmulator(emulador, pasta.path());
    preparaPasta(pasta.path(), f, portas, o, paralelismo);

    std::printf("paralelismo %d%s\n", paralelismo,
                o.guardaPasta ? qPrintable(QStringLiteral(" (folder kept: %1)").arg(pasta.path())) : "");
    std::fflush(stdout);
    QString memoria;
    const std::vector<std::vector<Linha>> ciclos =
        rodaPrograma(pasta.path(), o.estaveis ? 2 : 1, f, o, paralelismo, &memoria);
    emulador.stop();

    Resultado r;
    r.paralelismo = paralelismo;
    r.primeiro = medeCiclo(ciclos[0], f);
    const double piso = pisoMudos(f, o, paralelismo);
    imprimeCiclo("first cycle", r.primeiro, int(f.series.size()), o, piso);
    if (o.estaveis) {
        r.estavel = medeCiclo(ciclos[1], f);
        imprimeCiclo("steady cycle", *r.estavel, int(f.series.size()), o, piso);
    }
    std::printf("  memory of comunicacao-topdata (VmHWM, VmRSS): %s\n", qPrintable(memoria));

    QStringList faltas;
    for (std::size_t i = 0; i < ciclos.size(); ++i) {
        const Ciclo c = medeCiclo(ciclos[i], f);
        if (c.verificados != f.series.size())
            faltas << QStringLiteral("cycle %1 visited %2 clocks of %3")
                          .arg(i + 1)
                          .arg(c.verificados)
                          .arg(f.series.size());
        if (c.outraSerie > 0)
            faltas << QStringLiteral("cycle %1: %2 clock(s) answered with another serial number")
                          .arg(i + 1)
                          .arg(c.outraSerie);
        if (c.coletas != f.conta(Tipo::Responde))
            faltas << QStringLiteral("cycle %1: %2 of the %3 answering clocks ended their collection")
                          .arg(i + 1)
                          .arg(c.coletas)
                          .arg(f.conta(Tipo::Responde));
        for (const QString& e : std::as_const(c.excecoes))
            faltas << QStringLiteral("cycle %1: %2").arg(i + 1).arg(e);
    }
    faltas << confere(pasta.path(), f);
    if (!faltas.isEmpty())
        fail(QStringLiteral("paralelismo %1: %2 fault(s)\n  ").arg(paralelismo).arg(faltas.size()) +
             faltas.mid(0, 20).join(QStringLiteral("\n  ")));
    std::printf("  checked: %d answering clocks with %d records stored and imported and their employee sent; "
                "%d silent or switched off with nothing stored and their employee still queued\n",
                f.conta(Tipo::Responde), kRegistros, f.conta(Tipo::Mudo) + f.conta(Tipo::Desligado));
    std::fflush(stdout);
    return r;
}

// One configuration in a fresh folder, kept when the run fails.
Resultado mede(const Opcoes& o, const Frota& f, int paralelismo)
{
    QTemporaryDir pasta;
    if (!pasta.isValid())
        fail(QStringLiteral("no temporary folder"));
    pasta.setAutoRemove(!o.guardaPasta);
    try {
        return medeNaPasta(o, f, paralelismo, pasta);
    } catch (const BenchFailure& e) {
        pasta.setAutoRemove(false);
        fail(QString::fromStdString(e.what()) + QStringLiteral("\nfolder kept: ") + pasta.path());
    }
}

void imprimeTabela(const std::vector<Resultado>& rs, int relogios, const Frota& f, const Opcoes& o)
{
    std::printf("\n| paralelismo | first cycle | clocks/s | 1,000 clocks | steady cycle | clocks/s | 1,000 clocks | "
                "silent-clock floor | first / floor | steady / floor |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Resultado& r : rs) {
        const double piso = pisoMudos(f, o, r.paralelismo);
        std::printf("| %d | %.1f s | %.1f | %.0f s | ", r.paralelismo, r.primeiro.segundos,
                    relogios / r.primeiro.segundos, r.primeiro.segundos * 1000.0 / relogios);
        if (r.estavel)
            std::printf("%.1f s | %.1f | %.0f s | ", r.estavel->segundos, relogios / r.estavel->segundos,
                        r.estavel->segundos * 1000.0 / relogios);
        else
            std::printf("- | - | - | ");
        if (piso > 0)
            std::printf("%.1f s | %.2f | ", piso, r.primeiro.segundos / piso);
        else
            std::printf("- | - | ");
        if (piso > 0 && r.estavel)
            std::printf("%.2f |\n", r.estavel->segundos / piso);
        else
            std::printf("- |\n");
    }
}

int uso()
{
    std::fprintf(stderr, "usage: bench-frota [--relogios N] [--mudos PCT] [--desligados PCT] [--limite MS]\n"
                         "                   [--identificacao MS] [--paralelismo LIST] [--ciclos-estaveis 0|1]\n"
                         "                   [--tabelas-antes] [--rapido] [--guarda-pasta]\n"
                         "  defaults: 100 clocks, 10%% silent, 5%% switched off, tempolimiterelogio 3000 ms,\n"
                         "  paralelismo 1,4,16, steady cycle measured.\n"
                         "  --rapido: one configuration for a quick check (20 clocks, limit 1000 ms, paralelismo 4,\n"
                         "  no steady cycle); options given with it still apply.\n"
                         "  --guarda-pasta keeps each run's folder (databases, SISTEMA.INI, historico.txt).\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Opcoes o;
    const QStringList args = app.arguments();
    if (args.contains(QLatin1String("--rapido"))) {
        o.relogios = 20;
        o.limite = 1000;
        o.paralelismos = {4};
        o.estaveis = false;
    }
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--rapido")) {
            continue;
        } else if (a == QLatin1String("--guarda-pasta")) {
            o.guardaPasta = true;
            continue;
        } else if (a == QLatin1String("--tabelas-antes")) {
            o.tabelasAntes = true;
            continue;
        }
        if (i + 1 >= args.size())
            return uso();
        const QString v = args[++i];
        bool ok = false;
        const int n = v.toInt(&ok);
        if (a == QLatin1String("--relogios"))
            ok = ok && (o.relogios = n) >= 1;
        else if (a == QLatin1String("--mudos"))
            ok = ok && (o.mudos = n) >= 0 && n <= 100;
        else if (a == QLatin1String("--desligados"))
            ok = ok && (o.desligados = n) >= 0 && n <= 100;
        else if (a == QLatin1String("--limite"))
            ok = ok && (o.limite = n) >= 1;
        else if (a == QLatin1String("--identificacao"))
            ok = ok && (o.identificacao = n) >= 1;
        else if (a == QLatin1String("--ciclos-estaveis")) {
            ok = ok && (n == 0 || n == 1);
            o.estaveis = n == 1;
        } else if (a == QLatin1String("--paralelismo")) {
            o.paralelismos.clear();
            ok = true;
            for (const QString& p : v.split(QLatin1Char(','))) {
                bool numero = false;
                o.paralelismos.push_back(p.toInt(&numero));
                ok = ok && numero && o.paralelismos.back() >= 1;
            }
        } else
            ok = false;
        if (!ok)
            return uso();
    }
    if (o.mudos + o.desligados > 100)
        return uso();

    try {
        const Frota f = montaFrota(o);
        std::printf("bench-frota: %d clocks (%d silent, %d switched off, %d answering; %d records and one queued "
                    "employee each), one emulador-rep, tempolimiterelogio=%d ms, identity limit %d ms%s, %d CPUs\n",
                    o.relogios, f.conta(Tipo::Mudo), f.conta(Tipo::Desligado), f.conta(Tipo::Responde), kRegistros,
                    o.limite, o.limiteIdentificacao(), o.tabelasAntes ? ", AFD tables made beforehand" : "",
                    QThread::idealThreadCount());
        std::printf("cycle times from the program's own history time stamps: the cycle's earliest line to "
                    "\"Tudo sincronizado\"; 1,000 clocks: linear in the number of clocks\n");
        std::fflush(stdout);
        std::vector<Resultado> rs;
        for (int p : o.paralelismos)
            rs.push_back(mede(o, f, p));
        imprimeTabela(rs, o.relogios, f, o);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench-frota: FAILED: %s\n", e.what());
        return 1;
    }
}
