// emulador-rep: emulated time clocks for demos, training and integration tests.

#include "emulator/emulator.h"
#include "emulator/helptext.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include <cstdio>

using namespace topdata;

// Reads the command line and then either exports one clock's AFD and exits, or starts the
// configured clocks and serves them from the event loop. Both paths load the same JSON file and
// resolve relative names against its directory, not the working directory. Exit code 2 means a
// wrong command line, 1 a configuration, start or write failure. The ports are announced on
// stdout, and in the ports file if asked for, after start() has succeeded, so a script can wait
// for either before it connects.
int main(int argc, char** argv)
{
    // The plain Unix event dispatcher: fewer system calls per request than the GLib one, which matters when a
    // collection asks for records one by one.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    // The variable has to be set before this line, because constructing the application creates
    // the event dispatcher. A value already in the environment is kept.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("emulador-rep"));

    QCommandLineParser parser;
    parser.setApplicationDescription(emuladorHelp());
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption portsFile(QStringLiteral("ports-file"),
                                       QStringLiteral("Grava o mapa JSON {série: porta} neste arquivo."),
                                       QStringLiteral("ARQUIVO"));
    const QCommandLineOption verbose(QStringLiteral("verbose"), QStringLiteral("Registra cada pedido em stderr."));
    const QCommandLineOption semLeitura(
        QStringLiteral("sem-leitura-antecipada"),
        QStringLiteral("Responde cada pedido de registro só com o registro pedido, mesmo que o cliente peça leitura "
                       "antecipada."));
    const QCommandLineOption exportaAfd(
        QStringLiteral("exporta-afd"),
        QStringLiteral("Grava em ARQUIVO o AFD do relógio como ele o exporta pela porta fiscal (cabeçalho, registros, "
                       "trailer; CR LF) e sai, sem atender ninguém."),
        QStringLiteral("ARQUIVO"));
    const QCommandLineOption relogio(QStringLiteral("relogio"),
                                     QStringLiteral("Com --exporta-afd: o número de série do relógio (necessário "
                                                    "quando o arquivo tem mais de um)."),
                                     QStringLiteral("SERIE"));
    parser.addOption(exportaAfd);
    parser.addOption(relogio);
    parser.addOption(portsFile);
    parser.addOption(verbose);
    parser.addOption(semLeitura);
    parser.addPositionalArgument(QStringLiteral("relogios.json"), QStringLiteral("Configuração dos relógios."));
    // parse() only reports errors, whereas process() would end the program itself; this keeps the
    // exit codes and the message prefix in our hands.
    if (!parser.parse(app.arguments())) {
        std::fprintf(stderr, "emulador-rep: %s\n", qPrintable(parser.errorText()));
        return 2;
    }
    // Tested before the file argument is counted, so --help works alone.
    if (parser.isSet(helpOption)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.positionalArguments().size() != 1) {
        std::fprintf(stderr, "emulador-rep: informe um arquivo de configuração (veja --help)\n");
        return 2;
    }

    const QString configPath = parser.positionalArguments().constFirst();
    QJsonObject config;
    QString error;
    // Handled before an Emulator exists, so an export opens no port. Without --relogio its value
    // is empty, which asks for the only clock of the file.
    if (parser.isSet(exportaAfd)) {
        if (!Emulator::loadFile(configPath, &config, &error) ||
            !Emulator::exportaAfd(config, QFileInfo(configPath).absolutePath(), parser.value(relogio),
                                  parser.value(exportaAfd), QDateTime::currentDateTime(), &error)) {
            std::fprintf(stderr, "emulador-rep: %s\n", qPrintable(error));
            return 1;
        }
        return 0;
    }
    if (parser.isSet(relogio)) {
        std::fprintf(stderr, "emulador-rep: --relogio só vale com --exporta-afd\n");
        return 2;
    }
    Emulator emulator(parser.isSet(verbose));
    // Must come before start(), as the setting does not reach clocks already started.
    emulator.setLeituraAntecipada(!parser.isSet(semLeitura));
    if (!Emulator::loadFile(configPath, &config, &error) ||
        !emulator.start(config, QFileInfo(configPath).absolutePath(), &error)) {
        std::fprintf(stderr, "emulador-rep: %s\n", qPrintable(error));
        return 1;
    }

    QJsonObject portMap;
    for (ClockServer* clock : emulator.clocks()) {
        const ClockState& state = clock->state();
        const bool off = state.modoDeConexao() == ModoDeConexao::Desligado;
        std::printf("relogio %s %s em %s:%d\n", qPrintable(state.numeroSerie()), off ? "desligado" : "escutando",
                    qPrintable(state.endereco()), clock->port());
        // Clocks that are switched off are listed too, in the output and in the map.
        portMap.insert(state.numeroSerie(), clock->port());
    }
    // Output to a pipe or a file is buffered, and exec() below does not return while the clocks
    // are served, so without this a waiting script might never see the lines.
    std::fflush(stdout);

    if (parser.isSet(portsFile)) {
        QSaveFile file(parser.value(portsFile));
        // QSaveFile writes to a temporary file and puts it in place on commit(), so a reader
        // polling for the file never finds half a map.
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(portMap).toJson()) < 0 || !file.commit()) {
            std::fprintf(stderr, "emulador-rep: não foi possível gravar \"%s\": %s\n",
                         qPrintable(parser.value(portsFile)), qPrintable(file.errorString()));
            return 1;
        }
    }
    return app.exec();
}
