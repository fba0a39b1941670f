/*
 * Checks the SQL text the program builds and, on a temporary SQLite file, what part of it does
 * when run. The text tests compare whole strings from the sql:: builders, the dialects, the ODBC
 * connection string and the placeholder rewriting with literals, so a moved line break in a
 * statement fails them as a changed word does. The SqliteStatements tests seed a database file,
 * connect through settings() and run the same builders against it. The two schema tests look for
 * the builders' table definitions inside the SQL scripts of the source tree, which ties those
 * scripts to the builders. No test here needs a database server.
 */
#include "db/database.h"
#include "db/dialect.h"
#include "db/dialects/transactsql.h"
#include "db/statements.h"
#include "db/tabelasrelogio.h"
#include "db/tablenames.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace topdata;

namespace {

// One database and table name as given, and the whole qualified name each dialect must make of it,
// delimiters included.
struct QuoteCase {
    const char* database;
    const char* table;
    const char* tsql;
    const char* sqlite;
};

class PerClockTableName : public ::testing::TestWithParam<QuoteCase> {};

// Both dialects get the same raw names, so each row also shows that a character special to one is
// left alone by the other: tbafd_a]b becomes [tbafd_a]]b] in Transact-SQL but "tbafd_a]b" in
// SQLite.
TEST_P(PerClockTableName, QuotesOnlyTheDelimiter)
{
    const QuoteCase& c = GetParam();
    EXPECT_EQ(SqlDialect::transactSql().perClockTable(QString::fromUtf8(c.database), QString::fromUtf8(c.table)),
              QString::fromUtf8(c.tsql));
    EXPECT_EQ(SqlDialect::sqlite().perClockTable(QString::fromUtf8(c.database), QString::fromUtf8(c.table)),
              QString::fromUtf8(c.sqlite));
}

// The table "Criando tabela …" names in the history: SQL Server's three parts as the history always wrote
// them, the others' two (the AFD database an attached file or a schema), none of them delimited.
TEST(TabelaAfdNoHistorico, InEachDialectsNotation)
{
    struct Caso {
        const SqlDialect& dialect;
        const char* idrep;
        const char* esperado;
    };
    // Letters in an idrep keep their case (REP00ab), and dbo stands in the middle for SQL Server
    // alone.
    const Caso casos[] = {
        {SqlDialect::transactSql(), "4004330012345", "marvessa_afd.dbo.tbafd_4004330012345"},
        {SqlDialect::transactSql(), "REP00ab", "marvessa_afd.dbo.tbafd_REP00ab"},
        {SqlDialect::sqlite(), "4004330012345", "marvessa_afd.tbafd_4004330012345"},
        {SqlDialect::sqlite(), "REP00ab", "marvessa_afd.tbafd_REP00ab"},
        {SqlDialect::postgreSql(), "4004330012345", "marvessa_afd.tbafd_4004330012345"},
    };
    for (const Caso& c : casos) {
        // The same idreps come back under several dialects, so a failure must name both to be
        // found.
        SCOPED_TRACE(c.dialect.name().toStdString() + " " + c.idrep);
        EXPECT_EQ(tabelaAfdNoHistorico(c.dialect, QStringLiteral("marvessa_afd"), QString::fromLatin1(c.idrep)),
                  QString::fromLatin1(c.esperado));
    }
}

// The closing delimiter is doubled and nothing else changes: an opening bracket, a single quote
// and inner or trailing blanks stay as given. In the row with a double quote SQLite doubles it, so
// the text after it, semicolons included, stays part of one identifier. Cases are named by index
// because a gtest name may not hold such characters.
INSTANTIATE_TEST_SUITE_P(
    Names, PerClockTableName,
    ::testing::Values(
        QuoteCase{"marvessa_afd", "tbafd_123", "[marvessa_afd].dbo.[tbafd_123]", "\"marvessa_afd\".\"tbafd_123\""},
        QuoteCase{"marvessa_afd", "tbafd_a]b", "[marvessa_afd].dbo.[tbafd_a]]b]", "\"marvessa_afd\".\"tbafd_a]b\""},
        QuoteCase{"a]fd", "tbafd_x", "[a]]fd].dbo.[tbafd_x]", "\"a]fd\".\"tbafd_x\""},
        QuoteCase{"afd", "tbafd_a[b", "[afd].dbo.[tbafd_a[b]", "\"afd\".\"tbafd_a[b\""},
        QuoteCase{"afd", "tbafd_x\"; drop table tbrep; --", "[afd].dbo.[tbafd_x\"; drop table tbrep; --]",
                  "\"afd\".\"tbafd_x\"\"; drop table tbrep; --\""},
        QuoteCase{"afd", "tbafd_o'neil", "[afd].dbo.[tbafd_o'neil]", "\"afd\".\"tbafd_o'neil\""},
        QuoteCase{"afd", "tbafd_ 12 ", "[afd].dbo.[tbafd_ 12 ]", "\"afd\".\"tbafd_ 12 \""}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Blanks, tabs and line ends go from both ends, while a blank between characters stays: "1 2" is
// unchanged. An idrep of blanks alone comes out empty; Qt compares a null and an empty QString as
// equal, so the last check accepts either.
TEST(TableNames, IdrepWithoutBlanksAndControlCharacters)
{
    EXPECT_EQ(idrepSemBrancos(QStringLiteral(" \t123 \r\n")), QStringLiteral("123"));
    EXPECT_EQ(idrepSemBrancos(QStringLiteral("1 2")), QStringLiteral("1 2"));
    EXPECT_EQ(idrepSemBrancos(QStringLiteral("   ")), QString());
}

// The Transact-SQL texts, exactly as sent to SQL Server.
TEST(TabelasRelogio, EachStatementTakesItsFormOfTheIdrep)
{
    Database db; // not connected: the SQL Server dialect
    const TabelasRelogio exato(db, QStringLiteral("marvessa_afd"), QStringLiteral("12"));
    // With no blanks in the idrep, envio() and envioMarcaEnviado() name the same table; they part
    // only in the second half of the test.
    EXPECT_EQ(exato.afd(), QStringLiteral("[marvessa_afd].dbo.[tbafd_12]"));
    EXPECT_EQ(exato.envio(), QStringLiteral("[marvessa_afd].dbo.[tbenviorep_12]"));
    EXPECT_EQ(exato.envioMarcaEnviado(), QStringLiteral("[marvessa_afd].dbo.[tbenviorep_12]"));
    EXPECT_EQ(exato.historico(), QStringLiteral("[marvessa_afd].dbo.[tbhstoperacao_12]"));

    // Blanks around the idrep: the AFD table and the update after a send keep them, the queue
    // query and the history drop them.
    const TabelasRelogio brancos(db, QStringLiteral("afd]x"), QStringLiteral(" a]b\t"));
    // The bracket is doubled in the database part and in the table part alike: afd]x gives
    // [afd]]x], and a]b gives a]]b inside its delimiters.
    EXPECT_EQ(brancos.afd(), QStringLiteral("[afd]]x].dbo.[tbafd_ a]]b\t]"));
    EXPECT_EQ(brancos.envio(), QStringLiteral("[afd]]x].dbo.[tbenviorep_a]]b]"));
    EXPECT_EQ(brancos.envioMarcaEnviado(), QStringLiteral("[afd]]x].dbo.[tbenviorep_ a]]b\t]"));
    EXPECT_EQ(brancos.historico(), QStringLiteral("[afd]]x].dbo.[tbhstoperacao_a]]b]"));
}

// The builders paste the table name in as they get it ("from q" further down), so a caller must
// have it quoted by perClockTable first. Values travel as named placeholders, while a row limit is
// written into the text, as in "top 64".
TEST(TransactSql, StatementTexts)
{
    const SqlDialect& t = SqlDialect::transactSql();
    const QString afd = t.perClockTable("marvessa_afd", "tbafd_123");
    const QString envio = t.perClockTable("marvessa_afd", "tbenviorep_123");
    const QString hst = t.perClockTable("marvessa_afd", "tbhstoperacao_123");
    // This builder takes no dialect: the text has no clock function, row limit or quoted name that
    // would differ between databases.
    EXPECT_EQ(sql::listaRelogios(), "select idempresa, idunidade, idrep, descricao, ip, portaip\nfrom tbrep\nwhere\n"
                                    "modeloequipamento = 'TOPDATA' and\nativo = 'S' and\ncomunicalocal = 'N'");
    // The time comes from the server's getdate(), not from the machine that runs the program, so
    // several machines write comparable times.
    EXPECT_EQ(sql::atualizaStatus(t),
              "update tbrep set dhultimostatus = getdate(), ultimostatus = :pstatus\nwhere idrep = :pidrep");
    // Strictly below and descending: passing the lowest NSR of one batch gives the next batch down
    // without repeating a row.
    EXPECT_EQ(sql::nsrsAbaixoDe(t, afd, 64),
              "select top 64 nsr\nfrom [marvessa_afd].dbo.[tbafd_123]\nwhere nsr < :pnsr\norder by nsr desc");
    // Here the starting NSR itself is included and the order is ascending. The comparison is
    // between texts, which agrees with the numeric order only for NSRs padded to nine digits: '9'
    // sorts after '000000010'.
    EXPECT_EQ(sql::nsrsAPartirDe(t, afd, 500),
              "select top 500 nsr\nfrom [marvessa_afd].dbo.[tbafd_123]\nwhere nsr >= :pnsr\norder by nsr");
    // The primary key on nsr refuses a second row with the same NSR, and gives the ordered reads
    // above an index to follow.
    EXPECT_EQ(sql::criaTabelaAfd(t, afd), "create table [marvessa_afd].dbo.[tbafd_123] (\nnsr varchar(9) NOT NULL,\n"
                                          "tiporeg varchar(1) NOT NULL,\nconteudo varchar(500) NOT NULL,\n"
                                          "importado char(1) NOT NULL,\ndatahorainclusao datetime NULL,\n"
                                          "primary key (nsr))");
    EXPECT_EQ(sql::insereAfd(t, afd),
              "insert into [marvessa_afd].dbo.[tbafd_123] (nsr, tiporeg, conteudo, importado, "
              "datahorainclusao)\nvalues (:pnsr, :ptiporeg, :pconteudo, :pimportado, getdate())");
    EXPECT_EQ(sql::importaAfd(t, false), "exec spImportaAfd :plinha, :prep, :pidempresa, :pidunidade");
    // In turn: the session's lock around the call, given back after it and before its error goes on.
    EXPECT_EQ(sql::importaAfd(t, true),
              "declare @r int; exec @r = sp_getapplock @Resource = 'spImportaAfd', @LockMode = 'Exclusive', "
              "@LockOwner = 'Session', @LockTimeout = -1; "
              "if @r < 0 begin raiserror('sp_getapplock spImportaAfd: %d', 16, 1, @r); return; end; "
              "begin try exec spImportaAfd :plinha, :prep, :pidempresa, :pidunidade; end try "
              "begin catch exec sp_releaseapplock @Resource = 'spImportaAfd', @LockOwner = 'Session'; throw; end catch; "
              "exec sp_releaseapplock @Resource = 'spImportaAfd', @LockOwner = 'Session'");
    // For SQLite the request for turns changes nothing: both forms give the same text.
    EXPECT_EQ(sql::importaAfd(SqlDialect::sqlite(), true), sql::importaAfd(SqlDialect::sqlite(), false));
    const QString estado = t.perClockTable("marvessa_afd", "tbcoletaestado");
    // The object_id test lets the statement run again on a database that has the table. Apart from
    // idrep, every NOT NULL column has a default, so a row can be inserted with the idrep alone
    // and starts with proximonsr 0 and no failure noted.
    EXPECT_EQ(sql::criaEstadoColeta(t, estado),
              "if object_id('[marvessa_afd].dbo.[tbcoletaestado]') is null\n"
              "create table [marvessa_afd].dbo.[tbcoletaestado] (\nidrep varchar(17) NOT NULL,\n"
              "proximonsr integer NOT NULL default 0,\nfalhansr integer NOT NULL default 0,\n"
              "falhamotivo varchar(20) NOT NULL default '',\nfalhaciclos integer NOT NULL default 0,\n"
              "ciclosfalha integer NOT NULL default 0,\nmotivofalha varchar(500) NULL,\n"
              "devolverdesde integer NOT NULL default 0,\nlinhapendente nvarchar(max) NULL,\n"
              "coletaconcluida datetime NULL,\ncoletaconcluidautc datetime2(0) NULL,\nlinhas integer NULL,\nlinhasate varchar(9) NULL,\nprimary key (idrep))");
    // The last completed collection and a record's time set aside, in UTC; the local time beside them
    // for an earlier version, and read as UTC by the server's offset now where the UTC one is empty.
    EXPECT_EQ(sql::marcaColetaConcluida(t, estado),
              "update [marvessa_afd].dbo.[tbcoletaestado] set coletaconcluida = getdate(), coletaconcluidautc = "
              "sysutcdatetime()\nwhere idrep = :pidrep");
    // Only this piece of the query is compared. The offset is subtracted to go from local time to
    // UTC: at UTC-3 tzoffset is -180, so dateadd adds 180 minutes and 09:00 local reads as 12:00
    // UTC. The fallback serves rows whose UTC column is still null.
    EXPECT_TRUE(sql::leEstadoColeta(t, estado, "q", "v", "i")
                    .contains("coalesce(coletaconcluidautc, dateadd(minute, -datepart(tzoffset, sysdatetimeoffset()), "
                              "coletaconcluida)) as coletaconcluida,"));
    // The quarantine list has the same fallback as the state: datahorautc where it is filled, else
    // datahora shifted by the server's present offset.
    EXPECT_EQ(sql::listaQuarentena(t, "q"),
              "select nsr, motivo, conteudo, coalesce(datahorautc, dateadd(minute, -datepart(tzoffset, "
              "sysdatetimeoffset()), datahora)) as datahora\nfrom q\nwhere idrep = :pidrep\norder by nsr");
    // Each pair holds a column's name and the statement that adds it. The column is added as NULL,
    // so rows already in the table need no value. back() ties this one to the end of the list.
    EXPECT_EQ(sql::colunasNovasDoEstado(t, estado).back(),
              (std::pair<QString, QString>("coletaconcluidautc", "alter table [marvessa_afd].dbo.[tbcoletaestado] "
                                                                 "add coletaconcluidautc datetime2(0) NULL")));
    // The whole list is compared, so another new quarantine column must be added here too.
    EXPECT_EQ(sql::colunasNovasDaQuarentena(t, "q"),
              (std::vector<std::pair<QString, QString>>{{"datahorautc", "alter table q add datahorautc datetime2(0) NULL"}}));
    // The rows are ranges from nsrde to nsrate. Comparing the upper end finds a range the NSR
    // already lies in: for 7, the range 5 to 9 matches since 9 >= 7, where a test on nsrde would
    // miss it. Ordered by nsrate, the first row is the nearest such range.
    EXPECT_EQ(sql::proximoSemRegistro(t, t.perClockTable("marvessa_afd", "tbcoletasemregistro")),
              "select top 1 nsrde, nsrate\nfrom [marvessa_afd].dbo.[tbcoletasemregistro]\n"
              "where idrep = :pidrep and nsrate >= :pnsr\norder by nsrate");
    // The values come through a select, not a values list, a form that can take a where clause.
    // One insert writes both the local and the UTC time.
    EXPECT_EQ(sql::insereQuarentena(t, t.perClockTable("marvessa_afd", "tbcoletaquarentena")),
              "insert into [marvessa_afd].dbo.[tbcoletaquarentena] (idrep, nsr, motivo, conteudo, datahora, "
              "datahorautc)\nselect :pidrep, :pnsr, :pmotivo, :pconteudo, getdate(), sysutcdatetime()");
    EXPECT_EQ(sql::conteudoNsr(afd), "select conteudo\nfrom [marvessa_afd].dbo.[tbafd_123]\nwhere nsr = :pnsr");
    // The branches are tried in order. A collaborator not in the clock (estanorep 'N') is inserted
    // if one of the three flags is 'S', else there is nothing to do; one already there is altered
    // if flagged, else removed. So estanorep 'S' with all three flags 'N' gives EXCLUIR. The outer
    // select is needed because a where clause cannot use the alias operacao in the select that
    // defines it.
    EXPECT_EQ(sql::filaEnvio(envio),
              "select operacao, pis, estanorep from (\nselect case\n"
              "when estanorep = 'N' and (repcolaborador = 'S' or filtrorep = 'S' or gruporep = 'S') then 'INSERIR'\n"
              "when estanorep = 'N' then 'NADA'\n"
              "when repcolaborador = 'S' or filtrorep = 'S' or gruporep = 'S' then 'ALTERAR'\n"
              "else 'EXCLUIR' end as operacao, pis, estanorep\nfrom [marvessa_afd].dbo.[tbenviorep_123]\n"
              "where enviar = 'S') envios\nwhere operacao <> 'NADA'");
    // The left joins keep a collaborator with no biometrics row: the query still answers, with
    // those columns null, where an inner join would return nothing.
    EXPECT_EQ(sql::dadosColaborador(t),
              "select top 1 tbcolaborador.cpf, tbcolaborador.pis, tbcolaborador.nome,\n"
              "tbcolaboradorbiometria.codigobiometria, tbcolaboradorbiometria.usadigital as usabiometria,\n"
              "tbcolaboradorbiometria.idcracha, tbcolaboradorbiometria.senharep\nfrom tbcolaborador\n"
              "left join tbcolaboradorbiometria on tbcolaboradorbiometria.idempresa = tbcolaborador.idempresa and "
              "tbcolaboradorbiometria.pis = tbcolaborador.pis\n"
              "left join tbcontrole on tbcontrole.idempresa = tbcolaborador.idempresa and tbcontrole.idunidade = "
              "tbcolaborador.idunidade and tbcontrole.idcolaborador = tbcolaborador.idcolaborador\n"
              "where tbcolaborador.idempresa = :pidempresa and tbcolaborador.pis = :ppis");
    // The blank after "values" belongs to the expected text.
    EXPECT_EQ(sql::insereColabRep(t), "insert into tbcolabrep (idempresa, idrep, pis, autorizado, datahora) values \n"
                                      "(:pidempresa, :pidrep, :ppis, :pautorizado, getdate())");
    EXPECT_EQ(sql::excluiColabRep(),
              "delete from tbcolabrep\nwhere idempresa = :pidempresa and idrep = :pidrep and pis = :ppis");
    // Clearing enviar takes the row out of filaEnvio, which reads only rows with enviar = 'S'. The
    // new estanorep decides the operation the next time the row is queued, so it must tell what
    // the clock holds after the send.
    EXPECT_EQ(sql::marcaEnviado(envio), "update [marvessa_afd].dbo.[tbenviorep_123] set enviar = 'N', estanorep = "
                                        ":pestanorep\nwhere pis = :ppis");
    EXPECT_EQ(sql::insereHistorico(t, hst), "insert into [marvessa_afd].dbo.[tbhstoperacao_123] (idempresa, pis, "
                                            "operacao, datahora, retorno, origem)\nvalues (:pidempresa, :ppis, "
                                            ":poperacao, getdate(), :pretorno, :porigem)");
}

// A statement with named placeholders, its positional form, and the names taken out, colon
// included, in the order they occur.
struct PlaceholderCase {
    const char* sql;
    const char* positional;
    QStringList names;
};

class Placeholders : public ::testing::TestWithParam<PlaceholderCase> {};

// The list and the question marks must agree in number and order, since the position is all that
// ties a value to its placeholder once the names are gone from the text.
TEST_P(Placeholders, NamedBecomePositionalOutsideQuotes)
{
    QStringList names;
    EXPECT_EQ(Database::toPositional(QString::fromUtf8(GetParam().sql), &names),
              QString::fromUtf8(GetParam().positional));
    EXPECT_EQ(names, GetParam().names);
}

// A colon counts only outside quotes, and a doubled closing delimiter does not end the quoted
// part: in [t_a]]:x] the :x is still inside the name. The same goes for "" and ''. A double colon
// is PostgreSQL's cast, so n::text stays whole and :p::integer becomes ?::integer. Digits and
// underscores belong to a name, as in :p_1.
INSTANTIATE_TEST_SUITE_P(
    Sql, Placeholders,
    ::testing::Values(
        PlaceholderCase{"exec spImportaAfd :plinha, :prep", "exec spImportaAfd ?, ?", {":plinha", ":prep"}},
        PlaceholderCase{"select ':x' from [a:b] where c = :p", "select ':x' from [a:b] where c = ?", {":p"}},
        PlaceholderCase{
            "insert into [d].dbo.[t_a]]:x] values (:v)", "insert into [d].dbo.[t_a]]:x] values (?)", {":v"}},
        PlaceholderCase{"select \"a\"\":b\" , 'it''s :n' , :z", "select \"a\"\":b\" , 'it''s :n' , ?", {":z"}},
        PlaceholderCase{"datetime('now','localtime'), :p_1", "datetime('now','localtime'), ?", {":p_1"}},
        PlaceholderCase{"select n::text, :p::integer from t", "select n::text, ?::integer from t", {":p"}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Covers the three ways the database setting is read: an OLE DB string to translate, an ODBC
// string taken as it is, and a bare database name completed from the other settings.
TEST(OdbcConnectionString, TranslatesOleDbAndKeepsValuesInBraces)
{
    ConnectionSettings s;
    s.odbcDriver = QStringLiteral("FreeTDS");
    // "servidor,1433" is split at the comma into SERVER and PORT, and Provider and Persist
    // Security Info are left out. The string has no password, so the separate setting supplies it.
    // Braces keep its semicolon from ending the value, and its closing brace is doubled: p;w}d
    // becomes {p;w}}d}.
    s.database = QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=True;User ID=sa;Initial Catalog=ponto;"
                                "Data Source=servidor,1433");
    s.password = QStringLiteral("p;w}d");
    EXPECT_EQ(odbcConnectionString(s),
              "DRIVER={FreeTDS};SERVER={servidor};PORT={1433};DATABASE={ponto};UID={sa};PWD={p;w}}d};"
              "TDS_Version=7.4;ClientCharset=UTF-8");

    // A string that names a Driver comes back unchanged, although odbcDriver and password are
    // still set from the step above: neither is added to it.
    s.database = QStringLiteral("Driver={ODBC Driver 18 for SQL Server};Server=x;Database=y");
    EXPECT_EQ(odbcConnectionString(s), s.database);

    // With this driver the TDS_Version and ClientCharset attributes are not added, and settings
    // left empty, here the port and password, give no attribute. The backslash before the instance
    // name needs no escaping inside braces.
    ConnectionSettings plain;
    plain.odbcDriver = QStringLiteral("ODBC Driver 17 for SQL Server");
    plain.hostName = QStringLiteral("srv\\inst");
    plain.database = QStringLiteral("ponto");
    plain.user = QStringLiteral("u");
    EXPECT_EQ(odbcConnectionString(plain),
              "DRIVER={ODBC Driver 17 for SQL Server};SERVER={srv\\inst};DATABASE={ponto};UID={u}");
}

struct OleDbCase {
    const char* database; // the Database key: an OLE DB connection string
    const char* odbc;     // what follows DRIVER={FreeTDS};SERVER={srv};
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of OleDbCase.
// Failures then show the connection string instead of the struct's raw bytes.
void PrintTo(const OleDbCase& c, std::ostream* os)
{
    *os << c.database;
}

class OleDbValues : public ::testing::TestWithParam<OleDbCase> {};

// A value quoted as OLE DB quotes it reaches ODBC whole, and no text inside it becomes an attribute.
TEST_P(OleDbValues, ReadAsOleDbQuotesThem)
{
    // The fixed beginning supplies the server, so each case states only the keys it is about.
    // Attributes come out in the order of the ODBC text, not of the input: a case with Password
    // before User ID expects UID first.
    ConnectionSettings s;
    s.odbcDriver = QStringLiteral("FreeTDS");
    s.database = QStringLiteral("Provider=SQLOLEDB.1;Data Source=srv;") + QString::fromUtf8(GetParam().database);
    EXPECT_EQ(odbcConnectionString(s).toStdString(),
              "DRIVER={FreeTDS};SERVER={srv};" + std::string(GetParam().odbc) + ";TDS_Version=7.4;ClientCharset=UTF-8");
}

// Inside quotes the same quote doubled stands for one, and the other kind is plain text. Blanks
// are kept in a quoted value and trimmed from a bare one, and a quote in the middle of a bare
// value is an ordinary character. Keys written inside a quoted password stay in PWD, so the real
// Initial Catalog gives DATABASE={ponto}. "Pass==word" is a different key from Password and an
// empty password gives no PWD, which leaves UID alone in that case.
INSTANTIATE_TEST_SUITE_P(
    ConnectionString, OleDbValues,
    ::testing::Values(OleDbCase{"Password=\"p;w\"", "PWD={p;w}"}, OleDbCase{"Password='p;w'", "PWD={p;w}"},
                      OleDbCase{"Password=\"a\"\"b;c\"", "PWD={a\"b;c}"}, OleDbCase{"Password='it''s'", "PWD={it's}"},
                      OleDbCase{"Password=\"it's\"", "PWD={it's}"},
                      OleDbCase{"Password='say \"x\"'", "PWD={say \"x\"}"},
                      OleDbCase{"Password = \"  kept  \" ; User ID=sa", "UID={sa};PWD={  kept  }"},
                      OleDbCase{"Password=  bare value  ;", "PWD={bare value}"},
                      OleDbCase{"Password=\"x}y\"", "PWD={x}}y}"}, OleDbCase{"Password=a\"b", "PWD={a\"b}"},
                      OleDbCase{"Password=\"x;Initial Catalog=evil;Driver={y}\";Initial Catalog=ponto",
                                "DATABASE={ponto};PWD={x;Initial Catalog=evil;Driver={y}}}"},
                      OleDbCase{"User ID=\"a=b\";Pass==word=x;Password=''", "UID={a=b}"},
                      OleDbCase{"Initial Catalog=\"po;nto\";Password=\"\"\"\"", "DATABASE={po;nto};PWD={\"}"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// A quote left open, or text after the closing one, is refused without showing the value.
TEST(OdbcConnectionString, RefusesBadlyQuotedOleDbValues)
{
    for (const char* database : {"Provider=SQLOLEDB;Password=\"segredo;Initial Catalog=ponto",
                                 "Provider=SQLOLEDB;Password='segredo'x;Initial Catalog=ponto"}) {
        ConnectionSettings s;
        s.odbcDriver = QStringLiteral("FreeTDS");
        s.database = QString::fromUtf8(database);
        try {
            odbcConnectionString(s);
            // Without this line a string that is accepted would pass unnoticed. ADD_FAILURE does
            // not leave the test, so the second string is still tried.
            ADD_FAILURE() << "accepted " << database;
        } catch (const DbError& e) {
            // The message names the key at fault in lower case, and contains() minds the case.
            EXPECT_TRUE(e.message().contains(QStringLiteral("password"))) << e.message().toStdString();
            EXPECT_FALSE(e.message().contains(QStringLiteral("segredo"))) << e.message().toStdString();
        }
    }
    // An ODBC connection string is passed on as it is: OLE DB's quotes mean nothing there.
    ConnectionSettings odbc;
    odbc.database = QStringLiteral("Driver={FreeTDS};Server=x;PWD='abc");
    EXPECT_EQ(odbcConnectionString(odbc), odbc.database);
}

// Comparing addresses works because each dialect is one shared object that its accessor returns by
// reference.
TEST(Protocol, ChoosesTheDialect)
{
    // Case is ignored and a version 3 suffix is accepted with or without the hyphen; sqlite4
    // further down is not taken for SQLite.
    for (const char* p : {"sqlite", "SQLite-3", "sqlite3"})
        EXPECT_EQ(&SqlDialect::forProtocol(QString::fromLatin1(p)), &SqlDialect::sqlite()) << p;
    // Blanks around the name and a version suffix are allowed, but the short form "postgres" is
    // not recognised.
    for (const char* p : {"postgresql", "PostgreSQL-9", " postgresql "})
        EXPECT_EQ(&SqlDialect::forProtocol(QString::fromLatin1(p)), &SqlDialect::postgreSql()) << p;
    // What matches neither of the others, an empty protocol included, falls to SQL Server.
    for (const char* p : {"ado", "mssql", "FreeTDS_MsSQL>=2005", "odbc_w", "", "postgres", "sqlite4"})
        EXPECT_EQ(&SqlDialect::forProtocol(QString::fromLatin1(p)), &SqlDialect::transactSql()) << p;
}

// The SQLite dialect runs the same statements; hostile names reach exactly their own table.
class SqliteStatements : public ::testing::Test {
protected:
    // Seeds the file through a Qt connection of its own, so the tests start from data that the
    // code under test did not write. A failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        {
            // The inner braces end the life of the query and the connection object before
            // removeDatabase; removing a connection still in use makes Qt warn and leaves the
            // query invalid.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("seed"));
            db.setDatabaseName(m_dir.filePath(QStringLiteral("app.db")));
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(
                q.exec("create table tbrep (idrep varchar(17), ultimostatus varchar(100), dhultimostatus datetime)"));
            // Two rows share an idrep, which the table allows as it has no key, and a third has
            // another. The null times let a test see which rows were written.
            ASSERT_TRUE(q.exec("insert into tbrep values ('a]b', 'x', null), ('a]b', 'y', null), ('c', 'z', null)"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("seed"));
    }
    // The database is named relative to baseDir, so the file opened is the one seeded in the
    // temporary directory. The AFD name is left to the test, as it becomes part of the table
    // names.
    ConnectionSettings settings(const QString& afd) const
    {
        ConnectionSettings s;
        s.protocol = QStringLiteral("sqlite");
        s.database = QStringLiteral("app.db");
        s.baseDir = m_dir.path();
        s.databaseAfd = afd;
        return s;
    }
    // gtest builds a new fixture for each test, so each gets its own directory, deleted with the
    // fixture.
    QTemporaryDir m_dir;
};

TEST_F(SqliteStatements, StatusWriteReachesEveryRowOfTheIdrep)
{
    Database db;
    db.connect(settings(QStringLiteral("marvessa_afd")));
    // The status is a null QString on purpose: the checks below want it stored as an empty text,
    // not as NULL.
    db.exec(sql::atualizaStatus(db.dialect()), {{":pstatus", QString()}, {":pidrep", QStringLiteral("a]b")}});
    // The order makes the indexes fixed: the two rows of a]b come first, in order of insertion,
    // and c is row 2.
    const auto rows = db.select("select idrep, ultimostatus, dhultimostatus from tbrep order by idrep, rowid");
    ASSERT_EQ(rows.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(rows[i].value("ultimostatus").toString(), QString());
        EXPECT_FALSE(rows[i].value("ultimostatus").isNull());
        EXPECT_FALSE(rows[i].value("dhultimostatus").isNull());
    }
    // The row of the other idrep keeps its status, so the where clause did limit the update.
    EXPECT_EQ(rows[2].value("ultimostatus").toString(), QStringLiteral("z"));
}

TEST_F(SqliteStatements, HostileNamesNameExactlyTheirTable)
{
    // Both names hold the delimiters of every dialect, a single quote, a semicolon and a comment
    // sign, so an unquoted use anywhere would break a statement or reach another table.
    const QString afdName = QStringLiteral("afd]'; --\"x");
    const QString idrep = QStringLiteral("1]2'3;4--\"5");
    Database db;
    db.connect(settings(afdName));
    const QString table = db.dialect().perClockTable(afdName, kPrefixoAfd + idrep);
    db.exec(sql::criaTabelaAfd(db.dialect(), table));
    db.exec(sql::insereAfd(db.dialect(), table),
            {{":pnsr", "000000001"}, {":ptiporeg", "3"}, {":pconteudo", "0000000013linha"}, {":pimportado", "N"}});
    // TabelasRelogio builds the table name by itself from the two raw names. Finding NSR 1 shows
    // that it arrives at the table made above.
    EXPECT_EQ(TabelasRelogio(db, afdName, idrep).maiorNsr().maximo, 1);
    // The catalog is read inside the AFD database, under its own delimited name. Exactly one table
    // must be there, stored under the plain name without delimiters, and tbrep must still hold its
    // three seeded rows.
    const auto tables =
        db.select("select name from " + db.dialect().delimited(afdName) + ".sqlite_master where type = 'table'");
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].value("name").toString(), kPrefixoAfd + idrep);
    EXPECT_EQ(db.select("select count(*) as n from tbrep")[0].value("n").toInt(), 3);
}

// The highest stored NSR is the highest row whose NSR is nine digits, found by seeks down the key: as
// text, "ABCDEFGHI", "9" or a short "12" sort above real NSRs and must not pass for the highest one.
TEST_F(SqliteStatements, HighestNsrSkipsRowsWhoseNsrIsNotANumber)
{
    struct Caso {
        QStringList nsrs;
        int maximo, invalidos;
    };
    // invalidos counts the invalid rows passed on the way down to the highest NSR, not all those
    // in the table. Beside 000000009, "12" sorts above it and is counted, while " 00000001" starts
    // with a blank, sorts below and is never reached: 9 and 1. With no valid row the highest is 0.
    std::vector<Caso> casos{{{}, 0, 0},
                            {{"000000001", "000000002"}, 2, 0},
                            {{"000000007", "ABCDEFGHI", "00000003X"}, 7, 2},
                            {{"000000009", "12", " 00000001"}, 9, 1},
                            {{"000000009", "00000001X", "9"}, 9, 2},
                            {{"XYZ"}, 0, 1}};
    // More invalid rows above the highest than one seek reads.
    Caso muitos{{"000000005"}, 5, 100};
    // Makes 100 different texts of nine characters, as the primary key refuses duplicates: i = 37
    // gives 0000001DH. All sort above 000000005, since their seventh character is 1 and not 0.
    for (int i = 0; i < 100; ++i)
        muitos.nsrs << QStringLiteral("0000001") + QChar('A' + i / 10) + QChar('A' + i % 10);
    casos.push_back(muitos);
    Database db;
    db.connect(settings(QStringLiteral("marvessa_afd")));
    const QString table = db.dialect().perClockTable("marvessa_afd", kPrefixoAfd + "1");
    for (const Caso& c : casos) {
        // One connection serves all the cases, so the table is made anew for each; "if exists"
        // covers the first, when there is none yet.
        db.exec("drop table if exists " + table);
        db.exec(sql::criaTabelaAfd(db.dialect(), table));
        for (const QString& nsr : c.nsrs)
            db.exec(sql::insereAfd(db.dialect(), table),
                    {{":pnsr", nsr.left(9)}, {":ptiporeg", "3"}, {":pconteudo", nsr + "3"}, {":pimportado", "N"}});
        const TabelasRelogio::MaiorNsr r = TabelasRelogio(db, "marvessa_afd", "1").maiorNsr();
        EXPECT_EQ(r.maximo, c.maximo) << c.nsrs.join(',').toStdString();
        EXPECT_EQ(r.invalidos, c.invalidos) << c.nsrs.join(',').toStdString();
    }
}

// The stored NSRs from a point up, in order, for the collection to skip what it holds already.
TEST_F(SqliteStatements, StoredNsrsFromAPointUp)
{
    Database db;
    db.connect(settings(QStringLiteral("marvessa_afd")));
    TabelasRelogio t(db, "marvessa_afd", "1");
    t.criaTabelaAfd();
    for (const char* nsr : {"000000003", "000000004", "000000010", "ABCDEFGHI", "000000011"})
        t.insereAfd(nsr, "3", QString(nsr) + "3");
    // The row ABCDEFGHI sorts above every digit and so lies in the range asked for, yet it is left
    // out of the numbers returned.
    EXPECT_EQ(t.nsrsAPartirDe(1, 500), (std::vector<int>{3, 4, 10, 11}));
    // The starting NSR is included and the second argument limits the count, so 11 is not reached.
    EXPECT_EQ(t.nsrsAPartirDe(4, 2), (std::vector<int>{4, 10}));
    // As text ABCDEFGHI is still above 000000012, but with no numeric NSR left the answer is
    // empty.
    EXPECT_EQ(t.nsrsAPartirDe(12, 500), std::vector<int>{});
}

// The SQL Server schema script makes the utility's own tables exactly as the utility would, so that
// a login without the right to create tables still collects.
TEST(SqlServerSchema, MakesTheUtilitysOwnTablesAsTheUtilityDoes)
{
    // TOPDATA_SOURCE_DIR must be a string literal defined by the build, as it is joined to the
    // path at compile time. The file is opened without text translation, so its line ends are
    // compared as they are on disk.
    QFile f(QStringLiteral(TOPDATA_SOURCE_DIR "/db/sqlserver/schema.sql"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString script = QString::fromUtf8(f.readAll());
    const SqlDialect& t = SqlDialect::transactSql();
    // The script's names start at dbo, without the database part that perClockTable would put in
    // front.
    const auto tabela = [&t](const char* nome) { return QStringLiteral("dbo.") + t.delimited(QLatin1String(nome)); };
    // contains() wants each statement letter for letter, line breaks included. A change to one of
    // these builders must therefore be made in the script as well, or this test fails.
    for (const QString& ddl : {sql::criaEstadoColeta(t, tabela("tbcoletaestado")),
                               sql::criaQuarentena(t, tabela("tbcoletaquarentena")),
                               sql::criaSemRegistro(t, tabela("tbcoletasemregistro")),
                               sql::criaImportacao(t, tabela("tbcoletaimportacao")),
                               sql::criaOrigem(t, tabela("tbcoletaorigem")),
                               sql::criaReserva(t, tabela("tbcoletaposse")),
                               sql::criaInstancias(t, tabela("tbcoletainstancia"))})
        EXPECT_TRUE(script.contains(ddl)) << ddl.toStdString();
}

// So does the PostgreSQL one, in the AFD schema.
TEST(PostgreSqlSchema, MakesTheUtilitysOwnTablesAsTheUtilityDoes)
{
    QFile f(QStringLiteral(TOPDATA_SOURCE_DIR "/db/postgresql/schema.sql"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString script = QString::fromUtf8(f.readAll());
    const SqlDialect& p = SqlDialect::postgreSql();
    // Here the schema is part of the name, so the script is tied to marvessa_afd.
    const auto tabela = [&p](const char* nome) { return p.perClockTable("marvessa_afd", QLatin1String(nome)); };
    for (const QString& ddl : {sql::criaEstadoColeta(p, tabela("tbcoletaestado")),
                               sql::criaQuarentena(p, tabela("tbcoletaquarentena")),
                               sql::criaSemRegistro(p, tabela("tbcoletasemregistro")),
                               sql::criaImportacao(p, tabela("tbcoletaimportacao")),
                               sql::criaOrigem(p, tabela("tbcoletaorigem")),
                               sql::criaReserva(p, tabela("tbcoletaposse")),
                               sql::criaInstancias(p, tabela("tbcoletainstancia"))})
        EXPECT_TRUE(script.contains(ddl)) << ddl.toStdString();
}

TEST_F(SqliteStatements, ErrorsCarryTheDriversText)
{
    Database db;
    db.connect(settings(QStringLiteral("marvessa_afd")));
    try {
        db.exec("select * from nao_existe");
        // FAIL() leaves the test at once if the statement is accepted.
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("nao_existe"))) << e.message().toStdString();
    }
}

// The fence of a visit's writes: true while the visit's holder and generation hold the clock, read so
// that a change of the hold waits for the writing transaction (SQL Server: a hint; PostgreSQL: a
// locking tail; SQLite: its writers take turns on the whole file).
TEST(Cerca, EachDatabaseLocksTheHoldItReads)
{
    const SqlDialect& t = SqlDialect::transactSql();
    const SqlDialect& p = SqlDialect::postgreSql();
    const SqlDialect& q = SqlDialect::sqlite();
    // The hint keeps the shared lock until the transaction ends. Under plain read committed it
    // would be let go once the row was read, and the hold could change between the check and the
    // commit.
    EXPECT_EQ(sql::cerca(t, t.perClockTable("marvessa_afd", "tbcoletaposse")),
              "exists (select 1 from [marvessa_afd].dbo.[tbcoletaposse] with (repeatableread) where idrep = :pidrep "
              "and dono = :pdono and geracao = :pgeracao)");
    // "for share" must stand inside the parentheses, as it belongs to the inner select that reads
    // the hold.
    EXPECT_EQ(sql::cerca(p, p.perClockTable("marvessa_afd", "tbcoletaposse")),
              "exists (select 1 from \"marvessa_afd\".\"tbcoletaposse\" where idrep = :pidrep and dono = :pdono and "
              "geracao = :pgeracao for share)");
    EXPECT_EQ(sql::cerca(q, q.perClockTable("marvessa_afd", "tbcoletaposse")),
              "exists (select 1 from \"marvessa_afd\".\"tbcoletaposse\" where idrep = :pidrep and dono = :pdono and "
              "geracao = :pgeracao)");
    // The fence is joined to the update's own condition, so when the hold has changed the
    // statement succeeds but touches no row. :pidrep now occurs twice, once for the clock's row
    // and once for its hold.
    EXPECT_EQ(sql::atualizaStatus(t, sql::cerca(t, "[a].dbo.[p]")),
              "update tbrep set dhultimostatus = getdate(), ultimostatus = :pstatus\nwhere idrep = :pidrep and exists "
              "(select 1 from [a].dbo.[p] with (repeatableread) where idrep = :pidrep and dono = :pdono and geracao = "
              ":pgeracao)");
    // Without a fence the text has no trailing "and": the plain update stays as it was.
    EXPECT_EQ(sql::atualizaStatus(t), "update tbrep set dhultimostatus = getdate(), ultimostatus = :pstatus\nwhere "
                                      "idrep = :pidrep");
}

// Which failures pass (the line stays pending, the visit fails, the next pass tries again) and which
// are the statement's own (for the import call: the procedure refused the line), by what each driver
// reports.
TEST(FalhaPassageira, EachDatabaseTellsAPassingFailureFromARefusal)
{
    // codigo is the driver's native error code, kept as text because PostgreSQL's hold letters, as
    // in 57P01.
    struct Caso {
        const SqlDialect* dialeto;
        const char* codigo;
        const char* texto;
        bool passageira;
    };
    const SqlDialect* t = &SqlDialect::transactSql();
    const SqlDialect* p = &SqlDialect::postgreSql();
    const SqlDialect* q = &SqlDialect::sqlite();
    // The code alone does not always decide. A PostgreSQL error with no code and a SQL Server one
    // with code 0 count as passing, with the lost connection told only by their text. SQLite's
    // 1811 is an extended code: its low byte is 1811 - 7 * 256 = 19, the plain constraint error,
    // so it is a refusal like 19. The text "PIS desconhecido" is a refusal under all three.
    const Caso casos[] = {
        {p, "08006", "server closed the connection unexpectedly", true},
        {p, "", "no connection to the server", true},
        {p, "57014", "canceling statement due to statement timeout", true},
        {p, "57P01", "terminating connection due to administrator command", true},
        {p, "40P01", "deadlock detected", true},
        {p, "55P03", "could not obtain lock", true},
        {p, "P0001", "PIS desconhecido", false},
        {p, "23505", "duplicate key value", false},
        {p, "42883", "function spimportaafd does not exist", false},
        {q, "5", "database is locked", true},
        {q, "6", "database table is locked", true},
        {q, "10", "disk I/O error", true},
        {q, "1811", "PIS desconhecido", false}, // RAISE in a trigger: SQLITE_CONSTRAINT_TRIGGER
        {q, "19", "UNIQUE constraint failed", false},
        {q, "1", "no such table: spImportaAfd", false},
        {t, "1205", "Transaction (Process ID 55) was deadlocked", true},
        {t, "1222", "Lock request time out period exceeded", true},
        {t, "0", "[FreeTDS][SQL Server]Communication link failure 08S01", true},
        {t, "50000", "PIS desconhecido", false},
        {t, "547", "The INSERT statement conflicted with the FOREIGN KEY constraint", false},
        {t, "208", "Invalid object name 'spImportaAfd'", false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.dialeto->name().toStdString() + " " + c.codigo + " " + c.texto);
        // The text goes in as the database text and the code as the native error code; the driver
        // text, the first argument, stays empty, so the decision cannot rest on it.
        EXPECT_EQ(c.dialeto->passingFailure(QSqlError(QString(), QLatin1String(c.texto), QSqlError::StatementError,
                                                      QLatin1String(c.codigo))),
                  c.passageira);
    }
}

} // namespace
