// The emulador-rep executable: its help, its start-up report and how it rejects a bad configuration.

#include "support/emulatorprocess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace topdata;

namespace {

const QString kProgram = QStringLiteral(TOPDATA_BIN_DIR "/emulador-rep");

struct CliRun {
    int exitCode = -1;
    QString out, err;
};

CliRun run(const QStringList& args)
{
    QProcess p;
    p.start(kProgram, args);
    EXPECT_TRUE(p.waitForFinished(10000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

TEST(EmuladorRep, HelpDocumentsEveryKey)
{
    const CliRun r = run({QStringLiteral("--help")});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* key : {"--ports-file",
                            "--verbose",
                            "relogios",
                            "endereco",
                            "numeroSerie",
                            "porta",
                            "versaoFirmware",
                            "modeloBiometrico",
                            "statusRep",
                            "configuracoes",
                            "cpfsRecusados",
                            "exigirCpfValido",
                            "chaveComunicacao",
                            "conexao",
                            "layout",
                            "registros",
                            "arquivoAfd",
                            "linhasAfd",
                            "dataInicial",
                            "intervaloMinutos",
                            "nsrAusentes",
                            "naoProntos",
                            "consultas",
                            "novosRegistrosPorMinuto",
                            "empregados",
                            "nomeExibicao",
                            "verificarBiometria",
                            "duplaVerificacao",
                            "cartaoBarras",
                            "cartaoProx",
                            "teclado",
                            "digitais",
                            "empregador",
                            "razaoSocial",
                            "cnpj",
                            "cei",
                            "falhas",
                            "metodo",
                            "codigo",
                            "acao",
                            "atrasoMs",
                            "depoisDe",
                            "vezes",
                            "InicioHorarioVerao",
                            "NivelFFD"})
        EXPECT_TRUE(r.out.contains(QLatin1String(key))) << key;
}

TEST(EmuladorRep, RejectsBadConfigurationsWithAClearMessage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* content; // nullptr: the file does not exist
        const char* fragment;
    };
    const Case cases[] = {
        {nullptr, "não foi possível abrir"},
        {"{ nao e json", "JSON inválido"},
        {"[]", "\"relogios\""},
        {R"({"relogios":[]})", "vazia"},
        {R"({"relogios":[{"numeroSerie":"1"}],"extra":1})", "\"extra\""},
        {R"({"relogios":[{"numeroSerie":"1"},{"numeroSerie":"1"}]})", "repetido"},
        {R"({"relogios":[{"numeroSerie":"1","endereco":"nao.e.ip"}]})", "endereço inválido"},
        {R"({"relogios":[{"numeroSerie":"1","falhas":[{"acao":"x"}]}]})", "relogios[0]: relógio 1: falhas[0]"},
    };
    int i = 0;
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("c%1.json").arg(i++));
        if (c.content) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        const CliRun r = run({path});
        EXPECT_NE(r.exitCode, 0) << c.content;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.fragment))) << c.fragment << " not in: " << qPrintable(r.err);
    }
    EXPECT_NE(run({}).exitCode, 0);
}

TEST(EmuladorRep, ReportsEachClocksPortOnStdoutAndInThePortsFile)
{
    EmulatorProcess emu(
        QJsonObject{{QStringLiteral("relogios"),
                     QJsonArray{QJsonObject{{QStringLiteral("numeroSerie"), QStringLiteral("A1")}},
                                QJsonObject{{QStringLiteral("numeroSerie"), QStringLiteral("B2")},
                                            {QStringLiteral("conexao"), QStringLiteral("desligado")}}}}});
    ASSERT_TRUE(emu.start()) << qPrintable(emu.errorString());
    EXPECT_GT(emu.port(QStringLiteral("A1")), 0);
    EXPECT_GT(emu.port(QStringLiteral("B2")), 0);
    EXPECT_NE(emu.port(QStringLiteral("A1")), emu.port(QStringLiteral("B2")));
    EXPECT_EQ(emu.port(QStringLiteral("C3")), -1);

    // The same report on stdout, from a second run of the same file.
    QProcess p;
    p.start(kProgram, {emu.dir() + QStringLiteral("/relogios.json")});
    ASSERT_TRUE(p.waitForStarted());
    QString out;
    while (out.count(u'\n') < 2 && p.waitForReadyRead(5000))
        out += QString::fromUtf8(p.readAllStandardOutput());
    p.kill();
    p.waitForFinished();
    static const QRegularExpression kLine(
        QStringLiteral(R"(^relogio A1 escutando em 127\.0\.0\.1:\d+\nrelogio B2 desligado em 127\.0\.0\.1:\d+\n$)"));
    EXPECT_TRUE(kLine.match(out).hasMatch()) << qPrintable(out);
}

TEST(EmuladorRep, VerboseLogsEachRequestOnStderr)
{
    EmulatorProcess quiet(QJsonObject{
        {QStringLiteral("relogios"), QJsonArray{QJsonObject{{QStringLiteral("numeroSerie"), QStringLiteral("Q")}}}}});
    EmulatorProcess loud(QJsonObject{{QStringLiteral("relogios"),
                                      QJsonArray{QJsonObject{{QStringLiteral("numeroSerie"), QStringLiteral("V")}}}}},
                         {QStringLiteral("--verbose")});
    ASSERT_TRUE(quiet.start()) << qPrintable(quiet.errorString());
    ASSERT_TRUE(loud.start()) << qPrintable(loud.errorString());
    for (EmulatorProcess* emu : {&quiet, &loud}) {
        QTcpSocket socket;
        socket.connectToHost(EmulatorProcess::host(), static_cast<quint16>(emu->ports().first()));
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write("{\"op\":\"DefinirParametrosComunicacao\",\"cpf\":\"1\",\"id\":1}\n");
        ASSERT_TRUE(socket.waitForReadyRead(5000));
        EXPECT_TRUE(socket.readAll().startsWith("{\"code\":0"));
    }
    loud.stop();
    quiet.stop();
    EXPECT_TRUE(loud.errorOutput().contains(QStringLiteral("[V] {\"op\":\"DefinirParametrosComunicacao\"")))
        << qPrintable(loud.errorOutput());
    EXPECT_TRUE(quiet.errorOutput().isEmpty()) << qPrintable(quiet.errorOutput());
}
