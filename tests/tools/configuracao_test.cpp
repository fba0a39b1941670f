// How relogio-topdata's commands on the database read SISTEMA.INI and open the database: a settings
// file that cannot be read is refused before any connection, what the reading adjusted is told as a
// history line on standard output, and only the commands that write open the stores for writing.

#include "support/appfixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <functional>

namespace topdata::test {
namespace {

class ConfiguracaoDaFerramenta : public AppFixture {
protected:
    struct Saida {
        int codigo = -1;
        QString out;
        QString err;
    };
    Saida ferramenta(const QStringList& args)
    {
        QProcess p;
        p.start(QStringLiteral(TOPDATA_BIN_DIR "/relogio-topdata"),
                QStringList{args.front(), "--pasta", m_dir.path()} + args.mid(1));
        EXPECT_TRUE(p.waitForFinished(30000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
};

// Missing, a folder in its place, or text that cannot be decoded: refused with the file and the reason,
// nothing printed on standard output, whichever command.
TEST_F(ConfiguracaoDaFerramenta, ASettingsFileThatCannotBeReadIsRefused)
{
    const QString ini = path("SISTEMA.INI");
    struct Caso {
        const char* nome;
        std::function<void()> prepara;
        QStringList comando;
    };
    const Caso casos[] = {
        {"missing", [&] { QFile::remove(ini); }, {"situacao"}},
        {"folder", [&] { QDir(m_dir.path()).mkdir("SISTEMA.INI"); }, {"lacunas"}},
        {"nul bytes",
         [&] {
             QDir(m_dir.path()).rmdir("SISTEMA.INI");
             QFile f(ini);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write(QByteArray("[\0c\0o\0n\0f\0i\0g\0]\0", 16));
         },
         {"quarentena", "--rep", "R1", "--devolve-desde", "3"}},
    };
    for (const Caso& c : casos) {
        c.prepara();
        const Saida s = ferramenta(c.comando);
        EXPECT_EQ(s.codigo, 2) << c.nome;
        EXPECT_TRUE(s.out.isEmpty()) << c.nome << ": " << s.out.toStdString();
        EXPECT_TRUE(s.err.startsWith("relogio-topdata: arquivo de configuração " + ini + " não pôde ser lido ("))
            << c.nome << ": " << s.err.toStdString();
        EXPECT_EQ(s.err.count('\n'), 1) << c.nome << ": " << s.err.toStdString();
    }
}

// A value out of its range is used as adjusted and told the way the utility tells it, one history line.
TEST_F(ConfiguracaoDaFerramenta, AnAdjustedSettingIsAHistoryLine)
{
    writeSqliteIni(QStringLiteral("temposinc=0\r\n"));
    addClock("R1", "Portaria", 3000);
    const Saida s = ferramenta({"situacao"});
    EXPECT_EQ(s.codigo, 1) << s.err.toStdString(); // never collected
    const QStringList linhas = s.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(linhas.size(), 2) << s.out.toStdString();
    EXPECT_TRUE(QRegularExpression(R"(^\d\d:\d\d:\d\d,\d\d\d - Configuração ajustada: temposinc=0 fora da faixa )")
                    .match(linhas[0])
                    .hasMatch())
        << linhas[0].toStdString();
    EXPECT_TRUE(linhas[1].startsWith("R1 (Portaria): nenhum status;")) << linhas[1].toStdString();
}

// The reports leave the database files as they were; a hand-back opens them for writing (a SQLite store
// opened for writing is switched to write-ahead logging) and tells what it did as a history line.
TEST_F(ConfiguracaoDaFerramenta, OnlyTheCommandsThatWriteOpenTheStoresForWriting)
{
    if (onPostgres())
        GTEST_SKIP() << "a SQLite store's journal mode";
    writeSqliteIni();
    addClock("R1", "Portaria", 3000);
    // The application database's header: its write and read versions are 2 in write-ahead logging.
    const auto modo = [this] {
        QFile f(path(DeploymentFolder::kAppDatabase));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray cabecalho = f.read(20);
        return cabecalho.size() == 20 && cabecalho[18] == 2 && cabecalho[19] == 2 ? QStringLiteral("wal")
                                                                                   : QStringLiteral("outro");
    };
    ASSERT_EQ(modo(), "outro");

    for (const QStringList& relatorio :
         {QStringList{"situacao"}, QStringList{"lacunas"}, QStringList{"quarentena", "--rep", "R1"}}) {
        const Saida s = ferramenta(relatorio);
        EXPECT_NE(s.codigo, 2) << relatorio.join(' ').toStdString() << ": " << s.err.toStdString();
        EXPECT_NE(modo(), "wal") << relatorio.join(' ').toStdString();
    }

    const Saida s = ferramenta({"quarentena", "--rep", "R1", "--devolve-desde", "3"});
    EXPECT_EQ(s.codigo, 0) << s.err.toStdString();
    EXPECT_EQ(modo(), "wal");
    EXPECT_TRUE(QRegularExpression(R"(^\d\d:\d\d:\d\d,\d\d\d - NSRs a partir de 3 que nenhuma tabela guarda devolvidos )"
                                   R"(à coleta: o próximo ciclo os pede de novo ao relógio\n$)")
                    .match(s.out)
                    .hasMatch())
        << s.out.toStdString();
    const Saida desconhecido = ferramenta({"quarentena", "--rep", "R9", "--devolve-desde", "3"});
    EXPECT_EQ(desconhecido.codigo, 1);
    EXPECT_EQ(desconhecido.err, "relogio-topdata: nenhum relógio com idrep \"R9\" em tbrep\n");
}

} // namespace
} // namespace topdata::test
