// The operator's commands of relogio-topdata on a database filled by real collections from
// emulador-rep: the status of every clock, the gaps below the highest stored NSR, and the export of
// a clock's stored lines as an AFD.

#include "coletafixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSqlQuery>
#include <QStringEncoder>

using namespace topdata;
using namespace topdata::test;

namespace {

const QString kFalho = QStringLiteral("4004330000001");
const QString kBom = QStringLiteral("4004330000002");

class Ferramenta : public ColetaFixture {
protected:
    // relogio-topdata with this folder's SISTEMA.INI; returns its exit code, its output in `saida`.
    int ferramenta(const QStringList& args, QString* saida)
    {
        QProcess p;
        p.start(QStringLiteral(TOPDATA_BIN_DIR "/relogio-topdata"),
                QStringList{args.front(), "--pasta", m_dir.path()} + args.mid(1));
        EXPECT_TRUE(p.waitForFinished(30000));
        *saida = QString::fromUtf8(p.readAllStandardOutput());
        m_erros = QString::fromUtf8(p.readAllStandardError());
        return p.exitCode();
    }
    QString m_erros;
};

TEST_F(Ferramenta, StatusAndGapsTellTheClocksOwnGapsFromRecordsSetAside)
{
    startEmulator({QJsonObject{{"numeroSerie", kFalho},
                                {"registros", 30},
                                {"nsrAusentes", QJsonArray{10, 11, 12}},
                                {"naoProntos", QJsonArray{QJsonObject{{"nsr", 20}}}}},
                    QJsonObject{{"numeroSerie", kBom}, {"registros", 5}}});
    cadastraRelogio(kFalho, kFalho, "Portaria");
    cadastraRelogio(kBom, kBom, "Fábrica");
    nucleo(); // writes SISTEMA.INI
    QString saida;
    EXPECT_EQ(ferramenta({"situacao"}, &saida), 1) << saida.toStdString(); // never collected yet
    EXPECT_TRUE(saida.contains("ALERTA: nenhuma coleta concluída")) << saida.toStdString();
    for (int ciclo = 0; ciclo < 3; ++ciclo)
        nucleo().Sincroniza();

    // The third cycle set NSR 20 aside: that clock is alerting, the other is fine.
    EXPECT_EQ(ferramenta({"situacao"}, &saida), 1) << saida.toStdString();
    const QStringList linhas = saida.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(linhas.size(), 2) << saida.toStdString();
    EXPECT_TRUE(linhas[0].startsWith("4004330000001 (Portaria): status \"\" em ")) << linhas[0].toStdString();
    EXPECT_TRUE(linhas[0].contains("; último NSR 30; 26 linha(s); 1 deixada(s) de lado; 0 à espera de spImportaAfd; 0 recusada(s) por "
                                "spImportaAfd; última coleta concluída "))
        << linhas[0].toStdString();
    EXPECT_TRUE(linhas[0].endsWith("; ALERTA: 3 ciclos seguidos com falha; no último: deixou de lado o registro NSR "
                                   "20 (o registro nunca ficou pronto)"))
        << linhas[0].toStdString();
    EXPECT_TRUE(linhas[1].startsWith("4004330000002 (Fábrica): ")) << linhas[1].toStdString();
    EXPECT_TRUE(linhas[1].contains("; último NSR 5; 5 linha(s); 0 deixada(s) de lado;")) << linhas[1].toStdString();
    EXPECT_TRUE(linhas[1].endsWith("; OK")) << linhas[1].toStdString();

    EXPECT_EQ(ferramenta({"situacao", "--json"}, &saida), 1);
    const QJsonArray json = QJsonDocument::fromJson(saida.toUtf8()).array();
    ASSERT_EQ(json.size(), 2) << saida.toStdString();
    EXPECT_EQ(json[0]["idrep"].toString(), kFalho);
    EXPECT_EQ(json[0]["maiorNsr"].toInt(), 30);
    EXPECT_EQ(json[0]["linhas"].toInt(), 26);
    EXPECT_EQ(json[0]["deixadasDeLado"].toInt(), 1);
    EXPECT_EQ(json[0]["alertas"].toArray().size(), 1);
    EXPECT_FALSE(json[0]["ultimaColetaConcluida"].isNull());
    EXPECT_TRUE(json[1]["alertas"].toArray().isEmpty());
    EXPECT_EQ(json[1]["ultimostatus"].toString(), QString());

    EXPECT_EQ(ferramenta({"lacunas", "--rep", kFalho}, &saida), 0) << m_erros.toStdString();
    EXPECT_EQ(saida, "4004330000001 (Portaria): último NSR 30, 26 linha(s); faltam 4 NSR(s) abaixo do último: "
                     "10-12, 20\n"
                     "  sem registro entregue pelo relógio: 10-12\n"
                     "  deixados de lado pela coleta: 20\n"
                     "    NSR 20 em " +
                         saida.section("    NSR 20 em ", 1).left(19) +
                         ": o registro nunca ficou pronto\n"
                         "  ainda não coletados (a coleta segue do NSR 31): nenhum\n"
                         "  guardados, à espera de spImportaAfd (a próxima passagem os entrega): nenhum\n"
                         "  guardados e recusados por spImportaAfd: nenhum\n");

    // Rows deleted from the table: below the cursor, they are in no table; the tool hands them back
    // and the next cycle collects them again, importing each once more (the operator asked for it).
    sql("delete from " + tabelaAfd(kFalho) + " where nsr in ('000000005', '000000006', '000000030')");
    EXPECT_EQ(ferramenta({"lacunas", "--rep", kFalho}, &saida), 0) << m_erros.toStdString();
    EXPECT_TRUE(saida.contains("  ausentes de todas as tabelas, abaixo do NSR onde a coleta segue: 5-6; para "
                               "coletá-los de novo: relogio-topdata quarentena --rep 4004330000001 --devolve-desde 5\n"))
        << saida.toStdString();
    EXPECT_EQ(ferramenta({"quarentena", "--rep", kFalho, "--devolve-desde", "5"}, &saida), 0) << saida.toStdString();
    nucleo().Sincroniza();
    EXPECT_TRUE(emOrdem(m_view.messages(), {"Registros devolvidos à coleta: ela volta ao NSR 5",
                                            "Último nsr coletado: 5", "Coleta realizada!"}))
        << m_view.messages().join('\n').toStdString();
    EXPECT_EQ(ferramenta({"lacunas", "--rep", kFalho}, &saida), 0);
    EXPECT_TRUE(saida.startsWith("4004330000001 (Portaria): último NSR 30, 26 linha(s)")) << saida.toStdString();
    EXPECT_FALSE(saida.contains("ausentes")) << saida.toStdString();
    EXPECT_EQ(ferramenta({"quarentena", "--rep", kFalho, "--devolve-desde", "x"}, &saida), 2);

    // A good cycle clears the alert; a clock with no completed collection for too long raises one.
    nucleo().Sincroniza();
    EXPECT_EQ(ferramenta({"situacao"}, &saida), 0) << saida.toStdString();
    // (as an earlier version kept it: the server's local time alone)
    sql("update marvessa_afd.tbcoletaestado set coletaconcluida = '2020-01-01 00:00:00', coletaconcluidautc = NULL "
        "where idrep = '" + kBom + "'");
    EXPECT_EQ(ferramenta({"situacao", "--atraso-max", "90"}, &saida), 1);
    EXPECT_TRUE(saida.contains("ALERTA: nenhuma coleta concluída há mais de 90 minutos")) << saida.toStdString();
    EXPECT_EQ(ferramenta({"situacao", "--atraso-max", "x"}, &saida), 2);
}

// The gaps of a table are ranges, whatever their size: a row stored by hand at NSR 999999999 makes one
// range of a billion NSRs, not a billion numbers; ranges confirmed empty and records set aside are taken
// out of it even where they overlap, and the rest is split at the cursor.
TEST_F(Ferramenta, GapsAreRangesWhateverTheirSize)
{
    startEmulator({QJsonObject{{"numeroSerie", kBom}, {"registros", 5}, {"nsrAusentes", QJsonArray{3}}}});
    cadastraRelogio(kBom, kBom, "Fábrica");
    nucleo().Sincroniza();
    sql("insert into " + tabelaAfd(kBom) + " (nsr, tiporeg, conteudo, importado) values ('000000100', '3', "
        "'0000001003', 'S'), ('999999999', '3', '9999999993', 'S')");
    sql("insert into marvessa_afd.tbcoletasemregistro (idrep, nsrde, nsrate) values ('" + kBom + "', 60, 70)");
    for (const int nsr : {7, 50, 65, 70})
        sql(QStringLiteral("insert into marvessa_afd.tbcoletaquarentena (idrep, nsr, motivo, conteudo, datahora) "
                           "values ('%1', %2, 'teste', '', '2026-01-01 00:00:00')")
                .arg(kBom)
                .arg(nsr));
    sql("update marvessa_afd.tbcoletaestado set proximonsr = 80 where idrep = '" + kBom + "'");

    QString saida;
    ASSERT_EQ(ferramenta({"lacunas", "--rep", kBom}, &saida), 0) << m_erros.toStdString();
    const QStringList linhas = saida.split('\n');
    EXPECT_EQ(linhas.value(0), "4004330000002 (Fábrica): último NSR 999999999, 6 linha(s); faltam 999999993 NSR(s) "
                               "abaixo do último: 3, 6-99, 101-999999998");
    EXPECT_EQ(linhas.value(1), "  sem registro entregue pelo relógio: 3, 60-70");
    EXPECT_EQ(linhas.value(2), "  deixados de lado pela coleta: 7, 50, 65, 70");
    EXPECT_TRUE(saida.contains("  ainda não coletados (a coleta segue do NSR 80): 80-99, 101-999999998\n"))
        << saida.toStdString();
    EXPECT_TRUE(saida.contains("  ausentes de todas as tabelas, abaixo do NSR onde a coleta segue: 6, 8-49, 51-59, 71-79; "
                               "para coletá-los de novo: relogio-topdata quarentena --rep 4004330000002 --devolve-desde 6\n"))
        << saida.toStdString();
}

// `situacao` reads the count of stored lines the collection keeps, adding only what was stored above it
// since: it never counts a large table whole. A hand-back drops the count, since what it brings back is
// stored below the last NSR counted; the table is then counted whole until a collection keeps a new one.
TEST_F(Ferramenta, StatusReadsTheKeptCountOfLinesAndWhatCameSince)
{
    startEmulator({QJsonObject{{"numeroSerie", kBom}, {"registros", 5}}});
    cadastraRelogio(kBom, kBom, "Fábrica");
    nucleo().Sincroniza();
    const auto linhasDaSituacao = [&] {
        QString saida;
        ferramenta({"situacao", "--json"}, &saida);
        return QJsonDocument::fromJson(saida.toUtf8()).array().at(0)["linhas"].toInt(-1);
    };
    const auto conta = [&] {
        QSqlQuery q = sql("select linhas, linhasate from marvessa_afd.tbcoletaestado where idrep = '" + kBom + "'");
        return q.next() ? q.value(0).toString() + '@' + q.value(1).toString() : QStringLiteral("sem estado");
    };
    EXPECT_EQ(conta(), "5@000000005");
    EXPECT_EQ(linhasDaSituacao(), 5);

    struct Caso {
        const char* passo;
        QString comando;
        int linhas;
    } casos[] = {
        // A row stored since the count, above it: counted by the range.
        {"row above the count", "insert into " + tabelaAfd(kBom) +
                                    " (nsr, tiporeg, conteudo, importado) values ('000000009', '3', '0000000093', 'S')",
         6},
        // The kept count is what is read: a table is not counted whole when there is one.
        {"kept count read", "update marvessa_afd.tbcoletaestado set linhas = 1000", 1001},
        // No count kept: the table counted whole.
        {"no count kept", "update marvessa_afd.tbcoletaestado set linhas = NULL, linhasate = NULL", 6},
    };
    for (const Caso& c : casos) {
        sql(c.comando);
        EXPECT_EQ(linhasDaSituacao(), c.linhas) << c.passo;
    }

    // A completed collection keeps the count again; a hand-back drops it.
    nucleo().Sincroniza();
    EXPECT_EQ(conta(), "6@000000009");
    QString saida;
    EXPECT_EQ(ferramenta({"quarentena", "--rep", kBom, "--devolve-desde", "2"}, &saida), 0) << saida.toStdString();
    EXPECT_EQ(conta(), "@");
    EXPECT_EQ(linhasDaSituacao(), 6);
}

// What the database and the clocks hold reaches the terminal escaped: an escape sequence in a clock's
// description or in a line set aside takes no hold of the operator's terminal (root's, often), and a
// line feed inside a field splits no clock's line. JSON keeps the text exact, escaped its own way.
TEST_F(Ferramenta, FieldsReachTheTerminalWithTheirControlCharactersEscaped)
{
    startEmulator({QJsonObject{
        {"numeroSerie", kFalho}, {"registros", 5}, {"naoProntos", QJsonArray{QJsonObject{{"nsr", 3}}}}}});
    cadastraRelogio(kFalho, kFalho, "Portaria");
    for (int ciclo = 0; ciclo < 3; ++ciclo)
        nucleo().Sincroniza(); // the third sets NSR 3 aside
    // ESC ] (a window title), BEL, ESC [2J (clear the screen), LF, CR, DEL, C1 CSI, a right-to-left override.
    const QString hostil = QStringLiteral("Port") + QChar(0x1b) + "]0;x" + QChar(0x07) + QChar(0x1b) + "[2Jaria" +
                           QChar(0x0a) + "Segunda" + QChar(0x0d) + QChar(0x7f) + QChar(0x9b) + QChar(0x202e) + "fim";
    const QString emSql = QStringLiteral("'Port' || char(27) || ']0;x' || char(7) || char(27) || '[2Jaria' || char(10) || "
                                         "'Segunda' || char(13) || char(127) || char(155) || char(8238) || 'fim'");
    sql("update tbrep set descricao = " + emSql);
    sql("update marvessa_afd.tbcoletaquarentena set motivo = " + emSql + ", conteudo = " + emSql);
    const QString escapado = QStringLiteral("Port\\x1b]0;x\\x07\\x1b[2Jaria\\x0aSegunda\\x0d\\x7f\\x9b\\u{202e}fim");

    const auto semControles = [](const QString& saida) {
        for (const QChar c : saida)
            if ((c.unicode() < 0x20 && c != QLatin1Char('\n')) || (c.unicode() >= 0x7f && c.unicode() < 0xa0) ||
                c.unicode() == 0x202e)
                return false;
        return true;
    };
    QString saida;
    ferramenta({"situacao"}, &saida);
    EXPECT_TRUE(semControles(saida)) << saida.toStdString();
    EXPECT_EQ(saida.count('\n'), 1) << saida.toStdString();
    EXPECT_TRUE(saida.startsWith(kFalho + " (" + escapado + "): ")) << saida.toStdString();

    EXPECT_EQ(ferramenta({"lacunas"}, &saida), 0) << m_erros.toStdString();
    EXPECT_TRUE(semControles(saida)) << saida.toStdString();
    EXPECT_TRUE(saida.startsWith(kFalho + " (" + escapado + "): último NSR 5")) << saida.toStdString();
    EXPECT_TRUE(saida.contains(": " + escapado + "\n")) << saida.toStdString(); // the reason it was set aside

    EXPECT_EQ(ferramenta({"quarentena", "--rep", kFalho}, &saida), 0) << m_erros.toStdString();
    EXPECT_TRUE(semControles(saida)) << saida.toStdString();
    EXPECT_EQ(saida.count('\n'), 3) << saida.toStdString(); // the record, its line, the count
    EXPECT_TRUE(saida.contains("\n    " + escapado + "\n")) << saida.toStdString();

    ferramenta({"situacao", "--json"}, &saida);
    EXPECT_TRUE(semControles(saida)) << saida.toStdString();
    QJsonParseError erro;
    const QJsonArray json = QJsonDocument::fromJson(saida.toUtf8(), &erro).array();
    ASSERT_EQ(erro.error, QJsonParseError::NoError) << erro.errorString().toStdString();
    ASSERT_EQ(json.size(), 1);
    EXPECT_EQ(json[0]["descricao"].toString(), hostil);
}

TEST_F(Ferramenta, ExportWritesTheStoredLinesByteForByteInNsrOrder)
{
    // What the clock serves: punches of two days and an employer record with accents.
    const QStringList afd{"0000000012010120240800100123456789000000000000EMPRESA ÇÃO LTDA",
                          "000000002301012024080012345678901 2", "000000003302012024070012345678901 2",
                          "000000004302012024171512345678901 2", "000000005303012024070012345678901 2"};
    startEmulator({QJsonObject{{"numeroSerie", kBom}, {"linhasAfd", QJsonArray::fromStringList(afd)}}});
    cadastraRelogio(kBom, kBom);
    nucleo().Sincroniza();
    ASSERT_EQ(nsrsGravados(kBom), sequencia(1, 5));

    QString saida;
    const auto latin1 = [](const QStringList& linhas) {
        QStringEncoder e(QStringEncoder::Latin1);
        QByteArray bytes;
        for (const QString& l : linhas)
            bytes += e.encode(l) + "\r\n";
        return bytes;
    };
    const auto lido = [this](const QString& nome) {
        QFile f(path(nome));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<sem arquivo>");
    };
    EXPECT_EQ(ferramenta({"exporta-afd", "--rep", kBom, path("todo.txt")}, &saida), 0) << m_erros.toStdString();
    EXPECT_EQ(lido("todo.txt"), latin1(afd));
    EXPECT_EQ(saida, "5 linha(s) gravada(s) em " + path("todo.txt") + " (NSR 000000001 a 000000005)\n");

    EXPECT_EQ(ferramenta({"exporta-afd", "--rep", kBom, "--de", "2024-01-02", "--ate", "02/01/2024", path("dia.txt")},
                         &saida),
              0);
    EXPECT_EQ(lido("dia.txt"), latin1(afd.mid(2, 2)));

    EXPECT_EQ(ferramenta({"exporta-afd", "--rep", kBom, path("x.txt"), "--de", "ontem"}, &saida), 2);
    EXPECT_EQ(ferramenta({"exporta-afd", "--rep", kBom}, &saida), 2);
    EXPECT_EQ(ferramenta({"exporta-afd", "--rep", "nenhum", path("n.txt")}, &saida), 1);
    EXPECT_FALSE(QFile::exists(path("n.txt")));
}

} // namespace
