// relogio-topdata's command line, run as an operator runs it: every error is exit 2, a subcommand
// may stand among its options, each subcommand has its own help, the key comes from a file or the
// environment; exporta-afd never writes through a link nor over a file unasked; the monitoring
// commands create nothing; no clock at all is an alert.

#include "coletafixture.h"
#include "tools/linhadecomando.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <sys/stat.h>

using namespace topdata;
using namespace topdata::test;

namespace {

const QString kRep = QStringLiteral("4004330000002");

struct Execucao {
    int saida = -1;
    QString out, err;
};

Execucao roda(const QStringList& args, const QProcessEnvironment& ambiente = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(ambiente);
    p.start(QStringLiteral(TOPDATA_BIN_DIR "/relogio-topdata"), args);
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

class LinhaDeComandoFerramenta : public ColetaFixture {
protected:
    QStringList arquivos() const
    {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    void grava(const QString& nome, const QByteArray& bytes)
    {
        QFile f(path(nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray le(const QString& nome)
    {
        QFile f(path(nome));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<sem arquivo>");
    }
};

TEST(LinhaDeComando, EveryCommandLineErrorExitsTwoAndSaysWhy)
{
    const struct {
        QStringList args;
        const char* mensagem;
    } casos[] = {
        {{}, "informe um comando"},
        {{"situacoes"}, "comando desconhecido \"situacoes\""},
        {{"situacao", "--nao-existe"}, "opção desconhecida --nao-existe"},
        {{"situacao", "--atraso-max"}, "atraso-max"},
        {{"situacao", "--rep", "1"}, "a opção --rep não vale para situacao"},
        {{"situacao", "--ip", "10.0.0.5"}, "a opção --ip não vale para situacao"},
        {{"exporta-afd", "--rep", "1", "--json", "a.txt"}, "a opção --json não vale para exporta-afd"},
        {{"lacunas", "extra"}, "argumento a mais: \"extra\""},
        {{"exporta-afd", "--rep", "1"}, "informe o arquivo de saída"},
        {{"importa-afd", "--rep", "1"}, "informe o arquivo AFD"},
        {{"importa-afd", "--rep", "1", "--espera", "x", "a.txt"}, "--espera deve ser um número inteiro"},
        {{"exporta-afd", "--rep", "1", "--de", "2024-02-01", "--ate", "2024-01-01", "a.txt"},
         "--de (2024-02-01) é depois de --ate (2024-01-01)"},
        {{"quarentena"}, "informe o relógio com --rep"},
        {{"quarentena", "--rep", "1", "--devolve-desde", "0"}, "--devolve-desde deve ser um NSR"},
        {{"quarentena", "--rep", "1", "--devolve-desde", "5", "--reprocessa"}, "sem --reprocessa"},
        {{"lacunas", "--devolve-desde", "5"}, "a opção --devolve-desde não vale para lacunas"},
        {{"SolicitaInformacaoRep", "--ip", "10.0.0.5", "--porta", "3000", "--nsr", "5"},
         "a opção --nsr não vale para SolicitaInformacaoRep"},
        {{"SolicitaInformacaoRep", "--ip", "10.0.0.5", "--porta", "3000", "--pasta", "/tmp"},
         "a opção --pasta não vale para SolicitaInformacaoRep"},
        // The key never on the command line, in any spelling, for any subcommand.
        {{"SolicitaInformacaoRep", "--ip", "10.0.0.5", "--porta", "3000", "--chave", "a", "--chave-arquivo", "b"},
         "--chave não é aceita"},
        {{"SolicitaInformacaoRep", "--ip", "10.0.0.5", "--porta", "3000", "--chave=a"}, "--chave-arquivo ARQUIVO"},
        {{"-chave", "a", "SolicitaInformacaoRep", "--ip", "10.0.0.5", "--porta", "3000"}, "exporte TOPDATA_CHAVE"},
        {{"SolicitaInformacaoRep", "--ip", "10.0.0.5", "--porta", "3000", "--chave"}, "--chave não é aceita"},
        {{"situacao", "--chave", "a"}, "--chave não é aceita"},
        {{"SolicitaInformacaoRep", "--ip", "10.0.0.5", "--porta", "3000", "--chave-arquivo", "/nao/existe"},
         "/nao/existe"},
    };
    for (const auto& c : casos) {
        const Execucao e = roda(c.args);
        EXPECT_EQ(e.saida, 2) << c.args.join(' ').toStdString() << "\n" << e.err.toStdString();
        EXPECT_TRUE(e.err.contains(QString::fromUtf8(c.mensagem))) << c.args.join(' ').toStdString() << "\n"
                                                                   << e.err.toStdString();
        EXPECT_TRUE(e.out.isEmpty()) << e.out.toStdString();
    }
}

TEST(LinhaDeComando, HelpOfTheToolListsEverySubcommandAndEachHasItsOwn)
{
    const Execucao geral = roda({"--help"});
    EXPECT_EQ(geral.saida, 0);
    for (const Subcomando& s : subcomandos()) {
        EXPECT_TRUE(geral.out.contains("\n  " + s.nome + ' ')) << s.nome.toStdString() << "\n" << geral.out.toStdString();
        const Execucao propria = roda({s.nome, "--help"});
        EXPECT_EQ(propria.saida, 0) << s.nome.toStdString();
        EXPECT_TRUE(propria.out.startsWith("Uso: relogio-topdata " + s.nome + ' ')) << propria.out.toStdString();
        // A command line the parser takes is dispatched to the row's handler, which finds what it lacks (a
        // clock's address, a settings folder, a file).
        QStringList args{s.nome};
        if (s.doBanco)
            args << "--pasta" << "/nao/existe";
        for (int i = 0; i < s.posicionais; ++i)
            args << "/nao/existe/afd.txt";
        const Execucao sem = roda(args);
        EXPECT_FALSE(sem.err.contains(QStringLiteral("para ver os comandos"))) << "refused by the parser\n"
                                                                              << sem.err.toStdString();
        EXPECT_FALSE(sem.err.contains(QStringLiteral("operação desconhecida"))) << s.nome.toStdString();
        EXPECT_NE(sem.saida, 0) << s.nome.toStdString() << "\n" << sem.err.toStdString();
    }

    const struct {
        QStringList args;
        QStringList tem;
        QStringList naoTem;
    } casos[] = {
        {{"situacao", "--help"}, {"relogio-topdata situacao", "--json", "--atraso-max MIN", "--pasta", "Saída: 0"},
         {"--rep IDREP", "--ip"}},
        {{"--pasta", "/x", "exporta-afd", "-h"},
         {"relogio-topdata exporta-afd", "--sobrescrever", "--de DATA", "--ate DATA", "ARQUIVO", "Saída: 0"},
         {"--json"}},
        {{"quarentena", "--help"}, {"--reprocessa", "--rep IDREP"}, {"--json"}},
        {{"EnviaEmpresa", "--help"}, {"--ip IP", "--documento", "--chave-arquivo", "TOPDATA_CHAVE"},
         {"--pasta", "--chave CHAVE", "--chave\n"}},
    };
    for (const auto& c : casos) {
        const Execucao e = roda(c.args);
        EXPECT_EQ(e.saida, 0) << c.args.join(' ').toStdString();
        for (const QString& t : c.tem)
            EXPECT_TRUE(e.out.contains(t)) << t.toStdString() << "\n" << e.out.toStdString();
        for (const QString& t : c.naoTem)
            EXPECT_FALSE(e.out.contains(t)) << t.toStdString() << "\n" << e.out.toStdString();
    }
}

// The key: --chave-arquivo, else TOPDATA_CHAVE, else the factory key; a clock with another key refuses.
TEST_F(LinhaDeComandoFerramenta, KeyFromAFileOrTheEnvironment)
{
    startEmulator({QJsonObject{{"numeroSerie", kRep}, {"chaveComunicacao", "CHAVE0123456789X"}}});
    const QStringList op{"--ip", EmulatorProcess::host(), "--porta", QString::number(emulador().port(kRep)),
                         "SolicitaInformacaoRep"};
    grava("chave.txt", "CHAVE0123456789X\r\n");
    QProcessEnvironment comChave = QProcessEnvironment::systemEnvironment();
    comChave.insert(QStringLiteral("TOPDATA_CHAVE"), QStringLiteral("CHAVE0123456789X"));
    QProcessEnvironment semChave = QProcessEnvironment::systemEnvironment();
    semChave.remove(QStringLiteral("TOPDATA_CHAVE"));

    EXPECT_EQ(roda(op, semChave).saida, 1); // the factory key
    EXPECT_EQ(roda(op + QStringList{"--chave-arquivo", path("chave.txt")}, semChave).saida, 0);
    EXPECT_EQ(roda(op, comChave).saida, 0);
    // The key on the command line is refused before the clock is reached, even the right one.
    const Execucao e = roda(op + QStringList{"--chave", "CHAVE0123456789X"}, semChave);
    EXPECT_EQ(e.saida, 2);
    EXPECT_TRUE(e.out.isEmpty()) << e.out.toStdString();
    EXPECT_FALSE(e.err.contains("CHAVE0123456789X")) << e.err.toStdString();
}

// What a clock answers reaches the terminal escaped: an escape sequence in a record takes no hold of it.
TEST_F(LinhaDeComandoFerramenta, ClockTextReachesTheTerminalEscaped)
{
    const QString linha = QStringLiteral("0000000013020120240700") + QChar(0x1b) + "[2J" + QChar(0x9b) + "1234567";
    startEmulator({QJsonObject{{"numeroSerie", kRep}, {"linhasAfd", QJsonArray{linha}}}});
    const Execucao e = roda({"--ip", EmulatorProcess::host(), "--porta", QString::number(emulador().port(kRep)),
                             "ColetaNSR"});
    EXPECT_EQ(e.saida, 0) << e.err.toStdString();
    EXPECT_TRUE(e.out.contains("0000000013020120240700\\x1b[2J\\x9b1234567\n")) << e.out.toStdString();
    EXPECT_FALSE(e.out.contains(QChar(0x1b)));
    EXPECT_FALSE(e.out.contains(QChar(0x9b)));
}

// Input files are regular files: a FIFO (which would block for ever) or a folder given as --entrada
// or --chave-arquivo is refused at once with exit 2, before the clock is reached.
TEST_F(LinhaDeComandoFerramenta, InputFilesMustBeRegularFiles)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(path("pasta")));
    // No emulator: a clock reached would fail with exit 1, not 2.
    const QStringList op{"--ip", "127.0.0.1", "--porta", "9", "--limite-ms", "200"};
    for (const char* nome : {"fifo", "pasta"}) {
        for (const QStringList& args : {QStringList{"EnviaFuncionarios", "--entrada", path(nome)},
                                        QStringList{"SolicitaInformacaoRep", "--chave-arquivo", path(nome)}}) {
            const Execucao e = roda(op + args);
            EXPECT_EQ(e.saida, 2) << args.join(' ').toStdString() << "\n" << e.err.toStdString();
            EXPECT_TRUE(e.err.contains(path(nome) + ": não é um arquivo comum")) << e.err.toStdString();
            EXPECT_TRUE(e.out.isEmpty()) << e.out.toStdString();
        }
    }
    // A regular file still reads.
    grava("chave.txt", "CHAVE\n");
    EXPECT_EQ(roda(op + QStringList{"SolicitaInformacaoRep", "--chave-arquivo", path("chave.txt")}).saida, 1);
}

TEST_F(LinhaDeComandoFerramenta, ExportNeverWritesThroughALinkNorOverAFileUnasked)
{
    startEmulator({QJsonObject{{"numeroSerie", kRep}, {"registros", 3}}});
    cadastraRelogio(kRep, kRep);
    nucleo().Sincroniza();
    const QStringList base{"exporta-afd", "--pasta", m_dir.path(), "--rep", kRep};

    grava("existente.txt", "de antes\n");
    Execucao e = roda(base + QStringList{path("existente.txt")});
    EXPECT_EQ(e.saida, 2);
    EXPECT_TRUE(e.err.contains("já existe (--sobrescrever o substitui)")) << e.err.toStdString();
    EXPECT_EQ(le("existente.txt"), "de antes\n");
    // A backwards range leaves it alone too.
    e = roda(base + QStringList{"--sobrescrever", "--de", "2030-01-02", "--ate", "2030-01-01", path("existente.txt")});
    EXPECT_EQ(e.saida, 2);
    EXPECT_EQ(le("existente.txt"), "de antes\n");

    e = roda(base + QStringList{"--sobrescrever", path("existente.txt")});
    EXPECT_EQ(e.saida, 0) << e.err.toStdString();
    EXPECT_EQ(le("existente.txt").count("\r\n"), 3);

    grava("alvo.txt", "intacto\n");
    ASSERT_TRUE(QFile::link(path("alvo.txt"), path("link.txt")));
    for (const QStringList& extra : {QStringList{}, QStringList{"--sobrescrever"}}) {
        e = roda(base + extra + QStringList{path("link.txt")});
        EXPECT_EQ(e.saida, 2);
        EXPECT_TRUE(e.err.contains("é um link simbólico")) << e.err.toStdString();
        EXPECT_EQ(le("alvo.txt"), "intacto\n");
    }
    // No temporary file is left behind by any of them.
    EXPECT_TRUE(arquivos().filter(".exporta-afd-").isEmpty()) << arquivos().join(' ').toStdString();
}

// situacao, lacunas and exporta-afd only look: no file appears or goes in the folder (no journal,
// no daily log with debug=1, no AFD store), whatever the state of the stores.
TEST_F(LinhaDeComandoFerramenta, MonitoringCreatesNothing)
{
    startEmulator({QJsonObject{{"numeroSerie", kRep}, {"registros", 3}}});
    cadastraRelogio(kRep, kRep);
    nucleo();
    writeSqliteIni(QStringLiteral("debug=1\r\n"));
    nucleo().Sincroniza();
    QDir().mkpath(path("saida"));
    const QStringList antes = arquivos();
    for (const QStringList& args :
         {QStringList{"situacao"}, QStringList{"lacunas"}, QStringList{"situacao", "--json"},
          QStringList{"exporta-afd", "--rep", kRep, path("saida/afd.txt")}}) {
        const Execucao e = roda(args + QStringList{"--pasta", m_dir.path()});
        EXPECT_NE(e.saida, 2) << args.join(' ').toStdString() << "\n" << e.err.toStdString();
        EXPECT_EQ(arquivos(), antes) << args.join(' ').toStdString();
    }
    // Times carry their offset from UTC, so a reader elsewhere knows the instant.
    const Execucao json = roda({"situacao", "--json", "--pasta", m_dir.path()});
    EXPECT_TRUE(QRegularExpression(QStringLiteral(
                                       "\"ultimaColetaConcluida\": \"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d)\""))
                    .match(json.out)
                    .hasMatch())
        << json.out.toStdString();
}

// A settings folder whose databaseAFD names no file: before any clock was visited it is simply not
// collected yet; once clocks were visited it is an alert, and nothing is created.
TEST_F(LinhaDeComandoFerramenta, MissingAfdStoreIsNotCreatedAndNamedOnceClocksWereVisited)
{
    addClock(kRep, QStringLiteral("Portaria"), 1);
    writeSqliteIni();
    ASSERT_TRUE(QFile::remove(path("marvessa_afd.db")));
    Execucao e = roda({"situacao", "--pasta", m_dir.path()});
    EXPECT_EQ(e.saida, 1) << e.err.toStdString();
    EXPECT_TRUE(e.out.contains("ALERTA: nenhuma coleta concluída")) << e.out.toStdString();
    EXPECT_FALSE(QFile::exists(path("marvessa_afd.db")));

    sql("update tbrep set dhultimostatus = '2026-12-01 10:00:00'");
    e = roda({"situacao", "--pasta", m_dir.path()});
    EXPECT_EQ(e.saida, 2);
    EXPECT_TRUE(e.err.contains("ALERTA: o banco AFD " + path("marvessa_afd.db") + " (databaseAFD=marvessa_afd) não existe"))
        << e.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("marvessa_afd.db")));
}

TEST_F(LinhaDeComandoFerramenta, NoActiveClockIsAnAlert)
{
    writeSqliteIni();
    Execucao e = roda({"situacao", "--pasta", m_dir.path()});
    EXPECT_EQ(e.saida, 1);
    EXPECT_TRUE(e.out.startsWith("ALERTA: nenhum relógio ativo")) << e.out.toStdString();
    e = roda({"--pasta", m_dir.path(), "situacao", "--json"}); // the subcommand among its options
    EXPECT_EQ(e.saida, 1);
    EXPECT_EQ(e.out.trimmed(), "[]");
    EXPECT_TRUE(e.err.contains("ALERTA: nenhum relógio ativo")) << e.err.toStdString();
}

} // namespace
