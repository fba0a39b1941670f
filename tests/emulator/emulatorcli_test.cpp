// The emulador-rep executable: its help, its start-up report and how it rejects a bad configuration.

#include "support/emulatorprocess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace topdata;

namespace {

// TOPDATA_BIN_DIR must be a macro that expands to a string literal: it is joined to the program's
// name here, so the path is fixed when the test is built.
const QString kProgram = QStringLiteral(TOPDATA_BIN_DIR "/emulador-rep");

struct CliRun {
    int exitCode = -1;
    QString out, err;
};

// Runs the program to its end and returns its exit code with both output channels. The arguments
// go as a list, without a shell, so a path with spaces needs no quoting. It suits only calls that
// end by themselves: one that stays up to serve fails the 10-second wait.
CliRun run(const QStringList& args)
{
    QProcess p;
    p.start(kProgram, args);
    EXPECT_TRUE(p.waitForFinished(10000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

// The keys are looked for on stdout alone, so help written to stderr would fail. The match is
// case-sensitive, and a missing key is printed without stopping the loop.
TEST(EmuladorRep, HelpDocumentsEveryKey)
{
    const CliRun r = run({QStringLiteral("--help")});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* key : {"--ports-file",
                            "--exporta-afd",
                            "--relogio",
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

// Runs the program once per case and asks for a non-zero exit code and the case's fragment on
// stderr. The fragment is only the part that identifies the fault, so the words around it can
// change.
TEST(EmuladorRep, RejectsBadConfigurationsWithAClearMessage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* content; // nullptr: the file does not exist
        const char* fragment;
    };
    // The later rows also pin where the message points: relogios[0] is the position in the file,
    // "relógio 1" the serial number. 1e10 does not fit a 32-bit integer and 1e300 no 64-bit one,
    // so both must be refused, not wrapped into range.
    const Case cases[] = {
        {nullptr, "não foi possível abrir"},
        {"{ nao e json", "JSON inválido"},
        {"[]", "\"relogios\""},
        {R"({"relogios":[]})", "vazia"},
        {R"({"relogios":[{"numeroSerie":"1"}],"extra":1})", "\"extra\""},
        {R"({"relogios":[{"numeroSerie":"1"},{"numeroSerie":"1"}]})", "repetido"},
        {R"({"relogios":[{"numeroSerie":"1","endereco":"nao.e.ip"}]})", "endereço inválido"},
        {R"({"relogios":[{"numeroSerie":"1","falhas":[{"acao":"x"}]}]})", "relogios[0]: relógio 1: falhas[0]"},
        {R"({"relogios":[{"numeroSerie":"1","porta":1e10}]})",
         "relogios[0]: relógio 1: \"porta\" deve ser um número inteiro entre 0 e 65535"},
        {R"({"relogios":[{"numeroSerie":"1","registros":1e300}]})", "relógio 1: \"registros\""},
        {R"({"relogios":[{"numeroSerie":"1","falhas":[{"atrasoMs":1e10}]}]})", "falhas[0]: \"atrasoMs\""},
    };
    int i = 0;
    for (const Case& c : cases) {
        // The files are c0.json to c10.json. In the first case c0.json is named but not written,
        // which makes it the missing file.
        const QString path = dir.filePath(QStringLiteral("c%1.json").arg(i++));
        if (c.content) {
            // f lives only in this block: its destructor flushes and closes the file before the
            // program reads it.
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
    // No clock has a "porta" key, so the test cannot know the ports beforehand: it checks only
    // that they are positive and different. B2 is switched off and must still report one.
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
    // emu is still running and its directory holds the configuration, so this process serves the
    // same two clocks beside it, on ports that the pattern below leaves open.
    p.start(kProgram, {emu.dir() + QStringLiteral("/relogios.json")});
    ASSERT_TRUE(p.waitForStarted());
    QString out;
    // One read may bring part of a line or both lines, so the loop counts line ends, not reads. If
    // 5 seconds pass without output or the program ends, it stops early and the match below fails.
    while (out.count(u'\n') < 2 && p.waitForReadyRead(5000))
        out += QString::fromUtf8(p.readAllStandardOutput());
    p.kill();
    p.waitForFinished();
    // The anchors make this the whole report: one line per clock, in the configuration's order,
    // and nothing else on stdout.
    static const QRegularExpression kLine(
        QStringLiteral(R"(^relogio A1 escutando em 127\.0\.0\.1:\d+\nrelogio B2 desligado em 127\.0\.0\.1:\d+\n$)"));
    EXPECT_TRUE(kLine.match(out).hasMatch()) << qPrintable(out);
}

// A switched-off clock keeps its port: a clock started after it never gets the same one (and would
// otherwise answer in its place), and a connection to it is refused.
TEST(EmuladorRep, SwitchedOffClocksKeepTheirPortsTaken)
{
    QJsonArray relogios;
    // Clocks 0, 2, 4 are off and 1, 3, 5 on, up to 200 of each, so every clock in use comes right
    // after a switched-off one in the list.
    for (int i = 0; i < 400; ++i) {
        QJsonObject r{{QStringLiteral("numeroSerie"), QString::number(i)}};
        if (i % 2 == 0)
            r.insert(QStringLiteral("conexao"), QStringLiteral("desligado"));
        relogios.append(r);
    }
    EmulatorProcess emu(QJsonObject{{QStringLiteral("relogios"), relogios}});
    ASSERT_TRUE(emu.start()) << qPrintable(emu.errorString());
    // A set keeps one copy of a repeated port: had clock 1 been given clock 0's port, the size
    // would be 399.
    QSet<int> portas;
    for (int porta : emu.ports())
        portas.insert(porta);
    EXPECT_EQ(portas.size(), 400);
    // Step 2 visits just the switched-off clocks. The kind of error matters: an attempt left
    // unanswered would end in the 2-second timeout with another error than a refusal.
    for (int i = 0; i < 400; i += 2) {
        QTcpSocket s;
        s.connectToHost(EmulatorProcess::host(), quint16(emu.port(QString::number(i))));
        EXPECT_FALSE(s.waitForConnected(2000)) << i;
        EXPECT_EQ(s.error(), QAbstractSocket::ConnectionRefusedError) << i;
    }
}

TEST(EmuladorRep, VerboseLogsEachRequestOnStderrWithSecretsMasked)
{
    EmulatorProcess quiet(QJsonObject{
        {QStringLiteral("relogios"), QJsonArray{QJsonObject{{QStringLiteral("numeroSerie"), QStringLiteral("Q")}}}}});
    EmulatorProcess loud(
        QJsonObject{{QStringLiteral("relogios"),
                     QJsonArray{QJsonObject{{QStringLiteral("numeroSerie"), QStringLiteral("V")},
                                            {QStringLiteral("chaveComunicacao"), QStringLiteral("CHAVE-SECRETA")}}}}},
        {QStringLiteral("--verbose")});
    ASSERT_TRUE(quiet.start()) << qPrintable(quiet.errorString());
    ASSERT_TRUE(loud.start()) << qPrintable(loud.errorString());
    // The key comes in a field of its own and again in a line that is not JSON, where no field
    // name can guide the masking. Employee and employer are sent before they are asked for, so the
    // answers are tested for masking too.
    const QByteArray requests[] = {
        R"({"op":"DefinirParametrosComunicacao","cpf":"52998224725","chave":"CHAVE-SECRETA","id":1})",
        R"({"op":"EnviarListaIndividualEmpregados","id":2,"empregados":[{"nome":"ANA","pis":"12034567899","senha":"S3NHA-ANA"}]})",
        R"({"op":"SolicitarListaEmpregados","id":3})",
        R"({"op":"EnviarEmpregador","id":4,"razaoSocial":"JOSE","documento":"11144477735","tipo":2,"cei":"","local":""})",
        R"({"op":"SolicitarDadosEmpregador","id":5})",
        "nao e json CHAVE-SECRETA",
    };
    for (EmulatorProcess* emu : {&quiet, &loud}) {
        QTcpSocket socket;
        socket.connectToHost(EmulatorProcess::host(), static_cast<quint16>(emu->ports().first()));
        ASSERT_TRUE(socket.waitForConnected(5000));
        for (const QByteArray& request : requests) {
            // The line end closes a request. Waiting for each answer before sending the next keeps
            // the exchanges apart, and requires an answer even to the line that is not JSON.
            socket.write(request + '\n');
            ASSERT_TRUE(socket.waitForReadyRead(5000)) << request.constData();
            const QByteArray answer = socket.readAll();
            // Only the first request contains this text; the others just have to be answered.
            if (request.contains("Definir"))
                EXPECT_TRUE(answer.startsWith("{\"code\":0")) << answer.constData();
        }
    }
    loud.stop();
    quiet.stop();
    const QString log = loud.errorOutput();
    // The expected keys are in alphabetical order although the request was sent with "op" first:
    // the log shows the parsed object written out again, not the bytes received.
    EXPECT_TRUE(log.contains(QStringLiteral(
        R"([V] {"chave":"****","cpf":"****","id":1,"op":"DefinirParametrosComunicacao"} -> {"code":0,"id":1})")))
        << qPrintable(log);
    EXPECT_TRUE(log.contains(QStringLiteral(R"("pis":"12034567899","senha":"****")"))) << qPrintable(log);
    // No request has these capitalised keys, so this match can only come from an answer.
    EXPECT_TRUE(log.contains(QStringLiteral(R"("Pis":"12034567899","Senha":"****")"))) << qPrintable(log);
    // Only the length is logged: 11 bytes up to the key and 13 for the key make 24, the line end
    // not counted.
    EXPECT_TRUE(log.contains(QStringLiteral("[V] (24 bytes que não são um objeto JSON) -> "))) << qPrintable(log);
    // Six requests, one line each: a start-up message on stderr would raise the count.
    EXPECT_EQ(log.count(u'\n'), 6);
    for (const char* secret : {"52998224725", "CHAVE-SECRETA", "S3NHA-ANA", "11144477735"})
        EXPECT_FALSE(log.contains(QLatin1String(secret))) << secret << " in " << qPrintable(log);
    EXPECT_TRUE(quiet.errorOutput().isEmpty()) << qPrintable(quiet.errorOutput());
}

// A request that never ends is cut off at the bound: the connection is closed, the clock goes on serving.
TEST(EmuladorRep, RequestWithoutLineEndIsCutOffAtTheBound)
{
    EmulatorProcess emu(QJsonObject{{QStringLiteral("relogios"),
                                     QJsonArray{QJsonObject{{QStringLiteral("numeroSerie"), QStringLiteral("B")}}}}},
                        {QStringLiteral("--verbose")});
    ASSERT_TRUE(emu.start()) << qPrintable(emu.errorString());
    QTcpSocket socket;
    socket.connectToHost(EmulatorProcess::host(), static_cast<quint16>(emu.ports().first()));
    ASSERT_TRUE(socket.waitForConnected(5000));
    // Chunks of 1 MiB with no line end. The bound of 16777216 bytes is 16 of them, so the
    // seventeenth passes it; the limit of 64 rounds keeps the loop finite if the clock never
    // closes.
    const QByteArray chunk(1024 * 1024, 'x');
    qint64 sent = 0;
    for (int i = 0; i < 64 && socket.state() == QAbstractSocket::ConnectedState; ++i) {
        if (socket.write(chunk) != chunk.size() || !socket.waitForBytesWritten(5000))
            break;
        sent += chunk.size();
    }
    // The socket may still report itself connected after the loop, since it learns of the close
    // only while it is being waited on.
    if (socket.state() == QAbstractSocket::ConnectedState)
        socket.waitForDisconnected(5000);
    EXPECT_NE(socket.state(), QAbstractSocket::ConnectedState);
    // Bytes handed to the system but not read by the clock count as sent, so the total may pass 16
    // MiB. 48 MiB leaves room for such buffers and still fails if all 64 chunks go through.
    EXPECT_LT(sent, 48 * 1024 * 1024) << "the clock stopped reading";
    EXPECT_TRUE(socket.readAll().isEmpty()) << "nothing is answered";

    QTcpSocket next;
    next.connectToHost(EmulatorProcess::host(), static_cast<quint16>(emu.ports().first()));
    ASSERT_TRUE(next.waitForConnected(5000));
    next.write("{\"op\":\"DefinirParametrosComunicacao\",\"id\":1}\n");
    ASSERT_TRUE(next.waitForReadyRead(5000));
    EXPECT_TRUE(next.readAll().startsWith("{\"code\":0"));
    emu.stop();
    EXPECT_TRUE(emu.errorOutput().contains(QStringLiteral("[B] pedido maior que 16777216 bytes: conexão fechada")))
        << qPrintable(emu.errorOutput());
}

TEST(EmuladorRep, ExportsAClocksAfdAsItsFiscalPortWritesIt)
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("relogios.json"));
    QFile f(config);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"relogios": [{"numeroSerie": "4004330000671", "versaoFirmware": "6.0", "registros": 30,
                              "afdCompleto": true},
                             {"numeroSerie": "4004330001510", "registros": 3}]})");
    // Closed before the run, so that the whole configuration is on disk when the program opens it.
    f.close();
    const QString afd = dir.filePath(QStringLiteral("afd.txt"));
    CliRun r = run({QStringLiteral("--exporta-afd"), afd, QStringLiteral("--relogio"), QStringLiteral("4004330000671"),
                    config});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile lido(afd);
    ASSERT_TRUE(lido.open(QIODevice::ReadOnly));
    const QByteArray bytes = lido.readAll();
    ASSERT_TRUE(bytes.endsWith("\r\n"));
    // Only the final line feed is removed, so the split yields no empty last item and each line
    // keeps its CR: "a\r\nb\r\n" gives "a\r" and "b\r".
    const QList<QByteArray> linhas = bytes.chopped(1).split('\n');
    ASSERT_EQ(linhas.size(), 32); // header, 30 records, trailer
    for (const QByteArray& l : linhas)
        EXPECT_TRUE(l.endsWith('\r')) << l.toStdString();
    EXPECT_TRUE(linhas.front().startsWith("0000000001")) << linhas.front().toStdString();
    EXPECT_EQ(linhas.front().size(), 302 + 1); // the 671 header, and its CR
    EXPECT_TRUE(linhas.front().contains("4004330000671"));
    // Nine digits of sequence number, then one of record type: the header above is number 0 of
    // type 1, this record number 1 of type 2.
    EXPECT_TRUE(linhas[1].startsWith("0000000012"));
    EXPECT_TRUE(linhas.back().startsWith("999999999"));

    // Several clocks and none named; a clock that is not there; an option of the export alone.
    r = run({QStringLiteral("--exporta-afd"), afd, config});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("informe qual com --relogio")) << r.err.toStdString();
    r = run({QStringLiteral("--exporta-afd"), afd, QStringLiteral("--relogio"), QStringLiteral("1"), config});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("nenhum relógio com o número de série 1")) << r.err.toStdString();
    // The clock named here exists, so only the missing directories can make the export fail.
    r = run({QStringLiteral("--exporta-afd"), dir.filePath(QStringLiteral("nao/existe/afd.txt")),
             QStringLiteral("--relogio"), QStringLiteral("4004330001510"), config});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("não foi possível gravar")) << r.err.toStdString();
    r = run({QStringLiteral("--relogio"), QStringLiteral("4004330001510"), config});
    // A wrong combination of options gives 2, while the three failed exports above give 1.
    EXPECT_EQ(r.exitCode, 2);
}
