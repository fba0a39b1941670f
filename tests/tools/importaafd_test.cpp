// relogio-topdata importa-afd, run as an operator runs it, on AFD files the emulator's clocks export through their
// fiscal port (and a few spoilt by hand), against stores filled by real collections: what each file adds, what it
// leaves, what the import procedure receives, and what a collection does afterwards.

#include "coletafixture.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>

#include <functional>

using namespace topdata;
using namespace topdata::test;

namespace {

class ImportaAfd : public ColetaFixture {
protected:
    // relogio-topdata with this folder's SISTEMA.INI; returns its exit code, its output in `saida`.
    int ferramenta(const QStringList& args, QString* saida)
    {
        QProcess p;
        p.start(QStringLiteral(TOPDATA_BIN_DIR "/relogio-topdata"),
                QStringList{args.front(), "--pasta", m_dir.path()} + args.mid(1));
        EXPECT_TRUE(p.waitForFinished(60000));
        *saida = QString::fromUtf8(p.readAllStandardOutput());
        m_erros = QString::fromUtf8(p.readAllStandardError());
        return p.exitCode();
    }
    // The clock's AFD as emulador-rep exports it through the clock's fiscal port: its lines, CR LF taken off.
    QStringList exporta(const QJsonObject& relogio)
    {
        const QString config = path(QStringLiteral("exporta.json"));
        QFile f(config);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(QJsonObject{{"relogios", QJsonArray{relogio}}}).toJson());
        f.close();
        const QString afd = path(QStringLiteral("exportado.txt"));
        QProcess p;
        p.start(QStringLiteral(TOPDATA_BIN_DIR "/emulador-rep"), {"--exporta-afd", afd, config});
        EXPECT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        QFile lido(afd);
        EXPECT_TRUE(lido.open(QIODevice::ReadOnly));
        QStringList linhas = QString::fromLatin1(lido.readAll()).split(QStringLiteral("\r\n"));
        EXPECT_EQ(linhas.takeLast(), QString()); // the last line ends with CR LF too
        return linhas;
    }
    QString grava(const QString& nome, const QStringList& linhas)
    {
        QFile f(path(nome));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (const QString& l : linhas)
            f.write(l.toLatin1() + "\r\n");
        return f.fileName();
    }
    QString linhaGuardada(const QString& idrep, int nsr)
    {
        return scalar("select conteudo from " + tabelaAfd(idrep) + " where nsr = '" +
                      QStringLiteral("%1").arg(nsr, 9, 10, QChar('0')) + "'")
            .toString();
    }
    // Every NSR first..last imported exactly `vezes` times for the clock, and no other.
    ::testing::AssertionResult importadosUmaVez(const QString& idrep, int primeiro, int ultimo)
    {
        const QMap<QString, int> chamadas = chamadasPorNsr(idrep);
        QMap<QString, int> esperado;
        for (const QString& n : sequencia(primeiro, ultimo))
            esperado.insert(n, 1);
        if (chamadas == esperado)
            return ::testing::AssertionSuccess();
        QStringList diferencas;
        for (auto it = chamadas.begin(); it != chamadas.end(); ++it)
            if (esperado.value(it.key()) != it.value())
                diferencas << it.key() + ": " + QString::number(it.value());
        for (auto it = esperado.begin(); it != esperado.end(); ++it)
            if (!chamadas.contains(it.key()))
                diferencas << it.key() + ": 0";
        return ::testing::AssertionFailure() << diferencas.join(", ").toStdString();
    }
    QString m_erros;
};

QJsonObject relogio(const QString& serie, bool p671, int registros, QJsonObject extra = {})
{
    extra.insert("numeroSerie", serie);
    extra.insert("layout", p671 ? "671" : "1510");
    extra.insert("registros", registros);
    extra.insert("afdCompleto", true);
    return extra;
}

struct Caso {
    const char* nome;
    bool p671;
    int registros;  // the clock's, all of them in the file
    int coletarAte; // the network collected NSR 1 to this one before the file is taken (0: never collected)
    std::function<void(QStringList& linhas)> estraga; // the file spoilt by hand; null: as the clock wrote it
    int saida;
    const char* novos; // the summary's lines
    const char* jaGravados;
    const char* conflitos;
    const char* deixados;
    std::vector<int> semRegistro = {}; // NSRs the clock answers the network it does not hold
    std::vector<int> apagadas = {};    // rows deleted from the AFD table after the collection
};

TEST_F(ImportaAfd, EachFileEndsInTheStoreAsItShould)
{
    const auto crcErrado = [](QStringList& l) {
        l[4].replace(l[4].size() - 4, 4, l[4].endsWith("0000") ? "1111" : "0000");
    };
    const auto cortado = [](QStringList& l) {
        l.removeLast();
        l.last().chop(10);
    };
    const auto outroConteudo = [](QStringList& l) { l[3].replace(30, 4, l[3].mid(30, 4) == "9999" ? "0000" : "9999"); };
    const std::vector<Caso> casos{
        {"671, never collected", true, 30, 0, nullptr, 0, "Novos: 30 (NSR 1-30)", "Já gravados: 0", "Conflitos: 0",
         "Deixados de lado: 0"},
        {"1510, never collected", false, 20, 0, nullptr, 0, "Novos: 20 (NSR 1-20)", "Já gravados: 0", "Conflitos: 0",
         "Deixados de lado: 0"},
        {"above the cursor", true, 25, 10, nullptr, 0, "Novos: 15 (NSR 11-25)", "Já gravados: 10 (NSR 1-10)",
         "Conflitos: 0", "Deixados de lado: 0"},
        {"only what is stored", false, 12, 12, nullptr, 0, "Novos: 0", "Já gravados: 12 (NSR 1-12)", "Conflitos: 0",
         "Deixados de lado: 0"},
        {"truncated last line", false, 12, 0, cortado, 1, "Novos: 11 (NSR 1-11)", "Já gravados: 0", "Conflitos: 0",
         "Deixados de lado: 1 (NSR 12)"},
        {"bad check value", true, 12, 0, crcErrado, 1, "Novos: 11 (NSR 1-3, 5-12)", "Já gravados: 0", "Conflitos: 0",
         "Deixados de lado: 1 (NSR 4)"},
        {"an NSR stored with other content", false, 12, 12, outroConteudo, 1, "Novos: 0",
         "Já gravados: 11 (NSR 1-2, 4-12)", "Conflitos: 1 (NSR 3)", "Deixados de lado: 0"},
        {"below the cursor: rows deleted",
         true,
         20,
         20,
         nullptr,
         0,
         "Novos: 4 (NSR 5-8)",
         "Já gravados: 16 (NSR 1-4, 9-20)",
         "Conflitos: 0",
         "Deixados de lado: 0",
         {},
         {5, 6, 7, 8}},
        {"below the cursor: an NSR the clock said it does not hold",
         false,
         12,
         12,
         nullptr,
         1,
         "Novos: 0",
         "Já gravados: 11 (NSR 1-5, 7-12)",
         "Conflitos: 0",
         "Deixados de lado: 1 (NSR 6)",
         {6}},
    };
    QJsonArray relogios;
    for (std::size_t i = 0; i < casos.size(); ++i) {
        const Caso& c = casos[i];
        QJsonObject extra;
        QJsonArray ausentes;
        for (const int n : c.semRegistro)
            ausentes.append(n);
        for (int n = c.coletarAte + 1; c.coletarAte > 0 && n <= c.registros; ++n)
            ausentes.append(n);
        if (!ausentes.isEmpty())
            extra.insert("nsrAusentes", ausentes);
        relogios.append(
            relogio(QStringLiteral("40043300000%1").arg(i + 10), c.p671, c.coletarAte > 0 ? c.registros : 1, extra));
    }
    startEmulator(relogios);
    registraChamadasImportacao();
    for (std::size_t i = 0; i < casos.size(); ++i)
        if (casos[i].coletarAte > 0)
            cadastraRelogio(QStringLiteral("40043300000%1").arg(i + 10), QStringLiteral("40043300000%1").arg(i + 10));
    nucleo().Sincroniza(); // the clocks collected over the network before the file is taken
    for (std::size_t i = 0; i < casos.size(); ++i)
        for (const int n : casos[i].apagadas)
            sql("delete from " + tabelaAfd(QStringLiteral("40043300000%1").arg(i + 10)) + " where nsr = '" +
                QStringLiteral("%1").arg(n, 9, 10, QChar('0')) + "'");
    for (std::size_t i = 0; i < casos.size(); ++i)
        if (casos[i].coletarAte == 0)
            addClock(QStringLiteral("40043300000%1").arg(i + 10), "Portaria", 1); // never reached

    for (std::size_t i = 0; i < casos.size(); ++i) {
        const Caso& c = casos[i];
        SCOPED_TRACE(c.nome);
        const QString idrep = QStringLiteral("40043300000%1").arg(i + 10);
        if (c.coletarAte == 0)
            ASSERT_FALSE(existeTabelaAfd(idrep));
        else
            ASSERT_EQ(nsrsGravados(idrep).size(), c.coletarAte - c.apagadas.size() - c.semRegistro.size());
        QStringList linhas = exporta(relogio(idrep, c.p671, c.registros));
        const QStringList original = linhas;
        if (c.estraga)
            c.estraga(linhas);
        const QString guardadaAntes = c.coletarAte >= 3 ? linhaGuardada(idrep, 3) : QString();
        QString saida;
        EXPECT_EQ(ferramenta({"importa-afd", "--rep", idrep, grava("afd.txt", linhas)}, &saida), c.saida)
            << saida.toStdString() << m_erros.toStdString();
        for (const char* esperado : {c.novos, c.jaGravados, c.conflitos, c.deixados})
            EXPECT_TRUE(saida.contains(QString::fromUtf8(esperado) + "\n")) << esperado << "\n" << saida.toStdString();
        EXPECT_TRUE(saida.contains(QRegularExpression(
            QStringLiteral("\\d\\d:\\d\\d:\\d\\d.* Arquivo AFD afd.txt do relógio %1: \\d+ novo\\(s\\), \\d+ já "
                           "gravado\\(s\\), \\d+ conflito\\(s\\), \\d+ deixado\\(s\\) de lado\n")
                .arg(idrep))))
            << saida.toStdString();

        // What was stored is the file's lines byte for byte; the store never lost or changed one.
        const int registros = c.registros;
        for (int n = 1; n <= registros; ++n) {
            const QString guardada = linhaGuardada(idrep, n);
            if (!guardada.isEmpty() && !(c.coletarAte >= 3 && n == 3))
                EXPECT_EQ(guardada, original[n]) << n;
        }
        if (c.coletarAte >= 3)
            EXPECT_EQ(linhaGuardada(idrep, 3), guardadaAntes);
        if (QString::fromUtf8(c.conflitos) != "Conflitos: 0") {
            EXPECT_TRUE(saida.contains("  banco:   " + original[3] + "\n  arquivo: " + linhas[3] + "\n"))
                << saida.toStdString();
        }
    }
    // Each record the clocks hold reached the import procedure once, by the network or by the file; what the
    // file set aside did not.
    EXPECT_TRUE(importadosUmaVez("4004330000010", 1, 30));
    EXPECT_TRUE(importadosUmaVez("4004330000011", 1, 20));
    EXPECT_TRUE(importadosUmaVez("4004330000012", 1, 25));
    EXPECT_TRUE(importadosUmaVez("4004330000013", 1, 12));
    EXPECT_TRUE(importadosUmaVez("4004330000014", 1, 11));
    EXPECT_EQ(nsrsGravados("4004330000015").size(), 11);
    EXPECT_FALSE(nsrsGravados("4004330000015").contains("000000004"));
    EXPECT_TRUE(importadosUmaVez("4004330000016", 1, 12));
    // Rows deleted below the cursor are stored again from the file, and handed over again (their first import was
    // undone with the row, as a hand-back of the collection does).
    EXPECT_EQ(nsrsGravados("4004330000017"), sequencia(1, 20));
    QMap<QString, int> chamadas = chamadasPorNsr("4004330000017");
    for (int n = 1; n <= 20; ++n)
        EXPECT_EQ(chamadas.value(QStringLiteral("%1").arg(n, 9, 10, QChar('0'))), n >= 5 && n <= 8 ? 2 : 1) << n;
    EXPECT_FALSE(nsrsGravados("4004330000018").contains("000000006"));
    // The marks of the calls made (SQLite) go as the tool ends, as at a collection's end: rows deleted
    // later are handed over again, not taken for lines a killed pass had called already.
    if (!onPostgres())
        EXPECT_EQ(scalar("select count(*) from tbcoletachamada").toInt(), 0);
}

TEST_F(ImportaAfd, AFileIsRefusedWithNothingStoredWhenItIsNotThisClocksOrNotAnAfd)
{
    startEmulator({relogio("4004330000020", true, 1)});
    cadastraRelogio("4004330000020", "4004330000020");
    registraChamadasImportacao();
    nucleo(); // writes SISTEMA.INI
    const QStringList outro = exporta(relogio("4004330000099", true, 5));
    QString saida;
    const QString arquivo = grava("outro.txt", outro);
    EXPECT_EQ(ferramenta({"importa-afd", "--rep", "4004330000020", arquivo}, &saida), 2);
    EXPECT_EQ(m_erros, "relogio-topdata importa-afd: o arquivo " + arquivo +
                           " é do relógio 4004330000099 (número de fabricação do cabeçalho), não do relógio "
                           "4004330000020; nada foi gravado\n");
    EXPECT_FALSE(existeTabelaAfd("4004330000020"));

    EXPECT_EQ(ferramenta({"importa-afd", "--rep", "4004330000020", path("nao-existe.txt")}, &saida), 2);
    EXPECT_TRUE(m_erros.contains("não pôde ser lido como AFD (arquivo não encontrado); nada foi gravado"))
        << m_erros.toStdString();
    EXPECT_EQ(ferramenta({"importa-afd", "--rep", "4004330000020", grava("lixo.txt", {"lixo"})}, &saida), 2);
    EXPECT_TRUE(m_erros.contains("a linha 1 tem 4 caracteres")) << m_erros.toStdString();
    EXPECT_EQ(ferramenta({"importa-afd", "--rep", "nenhum", arquivo}, &saida), 2);
    EXPECT_EQ(ferramenta({"importa-afd", "--rep", "4004330000020"}, &saida), 2);
    EXPECT_TRUE(m_erros.contains("informe o arquivo AFD")) << m_erros.toStdString();
    EXPECT_EQ(ferramenta({"importa-afd", arquivo}, &saida), 2);
    EXPECT_FALSE(existeTabelaAfd("4004330000020"));
    EXPECT_TRUE(chamadasImportacao().isEmpty());
}

TEST_F(ImportaAfd, TheSameFileTwiceAddsNothingTheSecondTimeAndADryRunWritesNothing)
{
    startEmulator({relogio("4004330000030", false, 10)});
    cadastraRelogio("4004330000030", "4004330000030");
    registraChamadasImportacao();
    nucleo(); // writes SISTEMA.INI
    const QStringList afd = exporta(relogio("4004330000030", false, 10));
    const QString arquivo = grava("afd.txt", afd);
    QString saida;
    EXPECT_EQ(ferramenta({"importa-afd", "--simula", "--rep", "4004330000030", arquivo}, &saida), 0)
        << m_erros.toStdString();
    EXPECT_TRUE(saida.contains("Novos: 10 (NSR 1-10)\n")) << saida.toStdString();
    EXPECT_TRUE(saida.contains("(simulação, nada gravado): 10 novo(s)")) << saida.toStdString();
    EXPECT_FALSE(existeTabelaAfd("4004330000030"));

    // A clock exports its AFD from an NSR on too: NSR 5 to 10 here (type 2 and 5 records; the trailer says so).
    QStringList parte = afd.mid(5, 6);
    parte.prepend(afd.front());
    parte.append(QStringLiteral("999999999%1%2%3%4")
                     .arg(0, 9, 10, QChar('0'))
                     .arg(0, 9, 10, QChar('0'))
                     .arg(0, 9, 10, QChar('0'))
                     .arg(6, 9, 10, QChar('0')) +
                 "9");
    const QString arquivoParte = grava("parte.txt", parte);
    EXPECT_EQ(ferramenta({"importa-afd", "--rep", "4004330000030", arquivoParte}, &saida), 0)
        << saida.toStdString() << m_erros.toStdString();
    EXPECT_TRUE(saida.contains("Novos: 6 (NSR 5-10)\n")) << saida.toStdString();
    EXPECT_EQ(ferramenta({"importa-afd", "--rep", "4004330000030", arquivoParte}, &saida), 0) << m_erros.toStdString();
    EXPECT_TRUE(saida.contains("Novos: 0\nJá gravados: 6 (NSR 5-10)\n")) << saida.toStdString();
    EXPECT_TRUE(importadosUmaVez("4004330000030", 5, 10));
    // lacunas tells what the file brought: the NSRs it filled, under its path.
    EXPECT_EQ(ferramenta({"lacunas", "--rep", "4004330000030"}, &saida), 0) << m_erros.toStdString();
    EXPECT_TRUE(saida.contains("  preenchidos pelo arquivo AFD " + QFileInfo(arquivoParte).absoluteFilePath() +
                               ": 5-10\n"))
        << saida.toStdString();

    // The collection that follows asks the clock for what the file did not hold, and for nothing it did.
    nucleo().Sincroniza();
    EXPECT_EQ(nsrsGravados("4004330000030"), sequencia(1, 10));
    EXPECT_TRUE(importadosUmaVez("4004330000030", 1, 10));
    EXPECT_TRUE(emOrdem(m_view.messages(), {"Coleta realizada!"})) << m_view.messages().join('\n').toStdString();
    EXPECT_EQ(ferramenta({"importa-afd", "--rep", "4004330000030", arquivo}, &saida), 0) << m_erros.toStdString();
    EXPECT_TRUE(saida.contains("Novos: 0\nJá gravados: 10 (NSR 1-10)\n")) << saida.toStdString();
    EXPECT_TRUE(importadosUmaVez("4004330000030", 1, 10));
}

TEST_F(ImportaAfd, ALineTheImportProcedureRefusesIsStoredCountedAndMakesTheExitOne)
{
    if (onPostgres())
        GTEST_SKIP() << "the refusal is a SQLite trigger";
    startEmulator({relogio("4004330000050", false, 1)});
    cadastraRelogio("4004330000050", "4004330000050");
    registraChamadasImportacao();
    sql("create trigger recusa_nsr7 before insert on chamadas when new.linha like '000000007%' "
        "begin select raise(abort, 'registro 7 recusado pela aplicação'); end");
    nucleo(); // writes SISTEMA.INI
    QString saida;
    EXPECT_EQ(ferramenta({"importa-afd", "--rep", "4004330000050",
                          grava("afd.txt", exporta(relogio("4004330000050", false, 8)))},
                         &saida),
              1)
        << saida.toStdString() << m_erros.toStdString();
    EXPECT_TRUE(saida.contains("Novos: 8 (NSR 1-8)\n")) << saida.toStdString();
    EXPECT_TRUE(saida.contains("Gravados e recusados por spImportaAfd (veja relogio-topdata quarentena): 1 (NSR 7)\n"))
        << saida.toStdString();
    EXPECT_TRUE(saida.contains("registro 7 recusado pela aplicação")) << saida.toStdString();
    EXPECT_EQ(nsrsGravados("4004330000050"), sequencia(1, 8));
    QMap<QString, int> chamadas = chamadasPorNsr("4004330000050");
    EXPECT_EQ(chamadas.value("000000007"), 0);
    chamadas.remove("000000007");
    for (const QString& n : sequencia(1, 8))
        if (n != "000000007")
            EXPECT_EQ(chamadas.value(n), 1) << n.toStdString();
}

TEST_F(ImportaAfd, ARunWhileTheServiceCollectsTheSameClockDoublesNothingAndLosesNothing)
{
    // The clock answers the network with 100 records, its file holds 150: the visit holds the clock a while before
    // it collects (a slow identity answer), and the tool, started meanwhile, waits for it.
    const QString serie = QStringLiteral("4004330000040");
    startEmulator({QJsonObject{
        {"numeroSerie", serie},
        {"registros", 100},
        {"falhas", QJsonArray{QJsonObject{{"metodo", "SolicitarInformacoesRep"}, {"atrasoMs", 1500}, {"vezes", 1}}}}}});
    cadastraRelogio(serie, serie);
    registraChamadasImportacao();
    nucleo(); // writes SISTEMA.INI
    const QString arquivo = grava("afd.txt", exporta(QJsonObject{{"numeroSerie", serie}, {"registros", 150}}));

    QProcess ferramenta;
    ferramenta.start(
        QStringLiteral("/bin/sh"),
        {"-c", QStringLiteral("sleep 0.5; exec '%1' importa-afd --pasta '%2' --rep %3 '%4'")
                   .arg(QStringLiteral(TOPDATA_BIN_DIR "/relogio-topdata"), m_dir.path(), serie, arquivo)});
    ASSERT_TRUE(ferramenta.waitForStarted());
    nucleo().Sincroniza();
    ASSERT_TRUE(ferramenta.waitForFinished(60000));
    const QString saida = QString::fromUtf8(ferramenta.readAllStandardOutput());
    EXPECT_EQ(ferramenta.exitCode(), 0) << saida.toStdString() << ferramenta.readAllStandardError().toStdString();
    // As a rule the visit holds the clock first and the tool waits for it; on a machine slow enough the tool
    // holds it first and the visit is put off. Either way they never worked on the clock at once.
    const bool ferramentaEsperou = saida.contains("está com outra instância");
    const bool visitaAdiada = m_view.messages().join('\n').contains("está com outra instância");
    EXPECT_NE(ferramentaEsperou, visitaAdiada) << saida.toStdString() << m_view.messages().join('\n').toStdString();
    if (ferramentaEsperou) {
        EXPECT_TRUE(saida.contains("Novos: 50 (NSR 101-150)\nJá gravados: 100 (NSR 1-100)\n")) << saida.toStdString();
        EXPECT_TRUE(emOrdem(m_view.messages(), {"Coleta realizada!"})) << m_view.messages().join('\n').toStdString();
    } else {
        EXPECT_TRUE(saida.contains("Novos: 150 (NSR 1-150)\n")) << saida.toStdString();
    }

    nucleo().Sincroniza(); // the next collection skips what the file stored
    EXPECT_EQ(nsrsGravados(serie), sequencia(1, 150));
    EXPECT_TRUE(importadosUmaVez(serie, 1, 150));
}

} // namespace
