// pasta-implantacao: a deployment folder and the emulated clocks it names, for a demonstration (scripts/demo), with
// the launcher and the folder builder the tests and the benchmarks use (standins/).
//
//   pasta-implantacao PASTA ROTEIRO.json
//
// ROTEIRO.json:
//   "relogios": the emulated clocks, as emulador-rep takes them (emulador-rep --help)
//   "tbrep":    the clock rows: {"idrep", "descricao", "serie" (an emulated clock, whose port the row gets) or
//               "porta", and optionally "modelo", "ativo", "comunicalocal", "idempresa", "idunidade"}
//   "tabelas":  the idreps whose send queue and history tables the AFD database gets
//   "sistema":  lines of SISTEMA.INI's section [config] after those that name the folder's SQLite databases
//
// It starts emulador-rep (beside itself), builds app.db, marvessa_afd.db and SISTEMA.INI in PASTA, writes the
// clocks' ports to PASTA/portas.json and the emulator's messages to PASTA/emulador.log, says "pronto" on standard
// output and keeps the emulator running until it is told to stop (SIGINT, SIGTERM): then it stops the emulator too.
// Exit status 1 when anything fails.

#include "standins/deploymentfolder.h"
#include "standins/emulatorprocess.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <atomic>
#include <csignal>
#include <cstdio>

using namespace topdata;

namespace {

std::atomic<bool> g_parar{false};

void pedeParada(int)
{
    g_parar = true;
}

int falha(const QString& porque)
{
    std::fprintf(stderr, "pasta-implantacao: %s\n", qPrintable(porque));
    return 1;
}

// The deployment folder the script asks for: the application's database, its clocks (at the emulated
// clocks' ports), their tables, the settings file, and the ports in portas.json. What failed, or "".
QString montaPasta(const QString& pasta, const QJsonObject& roteiro, EmulatorProcess& emulador)
{
    DeploymentFolder implantacao(pasta);
    QString erro;
    if (!implantacao.createAppDatabase(&erro))
        return erro;
    for (const QJsonValue& v : roteiro.value(QStringLiteral("tbrep")).toArray()) {
        const QJsonObject o = v.toObject();
        ClockEntry c;
        c.idrep = o.value(QStringLiteral("idrep")).toString();
        c.descricao = o.value(QStringLiteral("descricao")).toString();
        const QString serie = o.value(QStringLiteral("serie")).toString();
        c.porta = serie.isEmpty() ? o.value(QStringLiteral("porta")).toInt() : emulador.port(serie);
        if (c.porta <= 0)
            return QStringLiteral("tbrep %1: nenhum relógio emulado \"%2\"").arg(c.idrep, serie);
        c.modelo = o.value(QStringLiteral("modelo")).toString(c.modelo);
        c.ativo = o.value(QStringLiteral("ativo")).toString(c.ativo);
        c.comunicalocal = o.value(QStringLiteral("comunicalocal")).toString(c.comunicalocal);
        c.idempresa = o.value(QStringLiteral("idempresa")).toInt(c.idempresa);
        c.idunidade = o.value(QStringLiteral("idunidade")).toInt(c.idunidade);
        if (!implantacao.addClock(c, &erro))
            return erro;
    }
    for (const QJsonValue& v : roteiro.value(QStringLiteral("tabelas")).toArray()) {
        if (!implantacao.addClockTables(v.toString(), &erro))
            return erro;
    }
    QString linhas;
    for (const QJsonValue& v : roteiro.value(QStringLiteral("sistema")).toArray())
        linhas += v.toString() + QStringLiteral("\r\n");
    if (!implantacao.writeIni(linhas, &erro))
        return erro;

    QJsonObject portas;
    const QMap<QString, int> mapa = emulador.ports();
    for (auto it = mapa.begin(); it != mapa.end(); ++it)
        portas.insert(it.key(), it.value());
    QFile saida(implantacao.path(QStringLiteral("portas.json")));
    if (!saida.open(QIODevice::WriteOnly) || saida.write(QJsonDocument(portas).toJson()) < 0)
        return QStringLiteral("portas.json: ") + saida.errorString();
    saida.close();
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return falha(QStringLiteral("uso: pasta-implantacao PASTA ROTEIRO.json"));
    const QString pasta = args[1];
    QFile arquivo(args[2]);
    if (!arquivo.open(QIODevice::ReadOnly))
        return falha(QStringLiteral("%1: %2").arg(arquivo.fileName(), arquivo.errorString()));
    QJsonParseError erroJson;
    const QJsonObject roteiro = QJsonDocument::fromJson(arquivo.readAll(), &erroJson).object();
    if (erroJson.error != QJsonParseError::NoError)
        return falha(QStringLiteral("%1: %2").arg(arquivo.fileName(), erroJson.errorString()));

    std::signal(SIGINT, pedeParada);
    std::signal(SIGTERM, pedeParada);

    EmulatorProcess emulador(roteiro.value(QStringLiteral("relogios")).toArray());
    emulador.setErrorFile(pasta + QStringLiteral("/emulador.log"));
    if (!emulador.start())
        return falha(emulador.errorString());

    if (const QString erro = montaPasta(pasta, roteiro, emulador); !erro.isEmpty())
        return falha(erro);

    std::printf("pronto\n");
    std::fflush(stdout);
    while (!g_parar) {
        QThread::msleep(100);
        QCoreApplication::processEvents();
        if (emulador.processId() == 0)
            return falha(QStringLiteral("o emulador parou: ") + emulador.errorOutput());
    }
    return 0; // the emulator stops with `emulador`
}
