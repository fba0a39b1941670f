/*
 * Builds the text of SQL statements and runs none of them: each function returns a string, or a
 * list of column names and strings, for its caller to bind and execute. Differences between
 * databases come in as fragments of SqlDialect, joined with table names and fixed text. Many
 * writes take an optional fence, the text made by cerca(); updates and deletes append it through
 * comCerca, inserts use it as the where of a select. A fenced statement also needs :pidrep, :pdono
 * and :pgeracao bound, and one that changes no row may mean that the hold was lost.
 */
#include "db/statements.h"

#include <QStringList>

namespace topdata::sql {

namespace {
// An empty element still adds its line break, which is why callers whose last piece may be empty
// trim the result.
QString lines(std::initializer_list<QString> l)
{
    return QStringList(l).join(QLatin1Char('\n'));
}
} // namespace

// The result starts with "and", so it fits only behind an existing where condition. Inserts have
// none and write "where " + cerca themselves.
QString comCerca(const QString& cerca)
{
    return cerca.isEmpty() ? QString() : QStringLiteral(" and ") + cerca;
}

// The clocks the utility visits: Topdata's, active, and not communicated with locally.
const QString kRelogiosAtivos =
    QStringLiteral("modeloequipamento = 'TOPDATA' and\nativo = 'S' and\ncomunicalocal = 'N'");

QString listaRelogios()
{
    return lines(
        {"select idempresa, idunidade, idrep, descricao, ip, portaip", "from tbrep", "where", kRelogiosAtivos});
}

QString relogioPorIdrep()
{
    return lines({"select idempresa, idunidade, idrep, descricao, ip, portaip", "from tbrep", "where idrep = :pidrep"});
}

QString relogiosComStatus()
{
    return lines({"select idrep", "from tbrep", "where dhultimostatus is not null"});
}

// No row changes both when the clock is unknown and when the fence no longer holds; the count
// alone does not tell them apart.
QString atualizaStatus(const SqlDialect& d, const QString& cerca)
{
    return lines({"update tbrep set dhultimostatus = " + d.now() + ", ultimostatus = :pstatus",
                  "where idrep = :pidrep" + comCerca(cerca)});
}

// The row limit goes at the head or at the tail of the statement, as the dialect has it, so both
// fragments are always written and the trim drops the line an empty tail leaves. The bound is
// exclusive, while nsrsAPartirDe includes it: with the same :pnsr the two split the table with no
// overlap.
QString nsrsAbaixoDe(const SqlDialect& d, const QString& tabelaAfd, int linhas)
{
    return lines({d.selectFirst(linhas) + " nsr", "from " + tabelaAfd, "where nsr < :pnsr", "order by nsr desc",
                  d.firstRowTail(linhas)})
        .trimmed();
}

QString nsrsAPartirDe(const SqlDialect& d, const QString& tabelaAfd, int linhas)
{
    return lines({d.selectFirst(linhas) + " nsr", "from " + tabelaAfd, "where nsr >= :pnsr", "order by nsr",
                  d.firstRowTail(linhas)})
        .trimmed();
}

// The comparison is between texts, so this finds keys that are not nine digits, such as one
// starting with a letter where the collation sorts letters after digits. Such a key would come
// first in a descending seek.
QString contaNsrsAcimaDosNumeros(const QString& tabelaAfd)
{
    return lines({"select count(*) as qtde", "from " + tabelaAfd, "where nsr > '999999999'"});
}

QString conteudoNsr(const QString& tabelaAfd)
{
    return lines({"select conteudo", "from " + tabelaAfd, "where nsr = :pnsr"});
}

// The key on nsr makes the database refuse a second line under the same NSR.
QString criaTabelaAfd(const SqlDialect& d, const QString& tabelaAfd)
{
    // Each length stands in the column type and again in the dialect's check, so both have to
    // change together.
    auto limite = [&d](const char* coluna, int n) { return d.lengthCheck(QLatin1String(coluna), n); };
    return lines({"create table " + tabelaAfd + " (", "nsr varchar(9) NOT NULL" + limite("nsr", 9) + ",",
                  "tiporeg varchar(1) NOT NULL" + limite("tiporeg", 1) + ",",
                  "conteudo varchar(500) NOT NULL" + limite("conteudo", 500) + ",",
                  "importado char(1) NOT NULL" + limite("importado", 1) + ",",
                  "datahorainclusao " + d.dateTimeType() + " NULL,", "primary key (nsr))"});
}

QString insereAfd(const SqlDialect& d, const QString& tabelaAfd, const QString& cerca)
{
    // An insert with values takes no condition, so the fenced form selects its parameters instead.
    // When the fence is false the select yields no row and the insert ends without an error,
    // having stored nothing: the caller has to look at the number of rows changed.
    if (!cerca.isEmpty())
        return lines({"insert into " + tabelaAfd + " (nsr, tiporeg, conteudo, importado, datahorainclusao)",
                      "select :pnsr, :ptiporeg, :pconteudo, :pimportado, " + d.now(), "where " + cerca});
    return lines({"insert into " + tabelaAfd + " (nsr, tiporeg, conteudo, importado, datahorainclusao)",
                  "values (:pnsr, :ptiporeg, :pconteudo, :pimportado, " + d.now() + ")"});
}

QString importaAfd(const SqlDialect& d, bool emTurnos)
{
    return emTurnos ? d.importCallInTurn() : d.importCall();
}

// Every NOT NULL column but the key has a default, because insereEstadoColeta gives idrep alone. A
// table that exists is left as it is, so a column added here must be added to colunasNovasDoEstado
// too.
QString criaEstadoColeta(const SqlDialect& d, const QString& tabela)
{
    return lines({d.createTableIfMissing(tabela) + " (", "idrep varchar(17) NOT NULL,",
                  "proximonsr integer NOT NULL default 0,", "falhansr integer NOT NULL default 0,",
                  "falhamotivo varchar(20) NOT NULL default '',", "falhaciclos integer NOT NULL default 0,",
                  "ciclosfalha integer NOT NULL default 0,", "motivofalha varchar(500) NULL,",
                  "devolverdesde integer NOT NULL default 0,", "linhapendente " + d.unboundedText() + " NULL,",
                  "coletaconcluida " + d.dateTimeType() + " NULL,", "coletaconcluidautc " + d.utcTimeType() + " NULL,",
                  "linhas integer NULL,", "linhasate varchar(9) NULL,", "primary key (idrep))"});
}

QString criaQuarentena(const SqlDialect& d, const QString& tabela)
{
    return lines({d.createTableIfMissing(tabela) + " (", "idrep varchar(17) NOT NULL,", "nsr integer NOT NULL,",
                  "motivo varchar(200) NOT NULL,", "conteudo " + d.unboundedText() + " NOT NULL,",
                  "datahora " + d.dateTimeType() + " NOT NULL,", "datahorautc " + d.utcTimeType() + " NULL,",
                  "primary key (idrep, nsr))"});
}

// The key ends in nsrate, the end of the range, which is what proximoSemRegistro searches and
// sorts by.
QString criaSemRegistro(const SqlDialect& d, const QString& tabela)
{
    return lines({d.createTableIfMissing(tabela) + " (", "idrep varchar(17) NOT NULL,", "nsrde integer NOT NULL,",
                  "nsrate integer NOT NULL,", "primary key (idrep, nsrate))"});
}

// Rows may already exist when these run, so each new column either accepts NULL or brings a
// default. Types and defaults repeat those of criaEstadoColeta and must stay equal to them.
std::vector<std::pair<QString, QString>> colunasNovasDoEstado(const SqlDialect& d, const QString& tabela)
{
    return {{"motivofalha", "alter table " + tabela + " add motivofalha varchar(500) NULL"},
            {"devolverdesde", "alter table " + tabela + " add devolverdesde integer NOT NULL default 0"},
            {"linhas", "alter table " + tabela + " add linhas integer NULL"},
            {"linhasate", "alter table " + tabela + " add linhasate varchar(9) NULL"},
            {"coletaconcluidautc", "alter table " + tabela + " add coletaconcluidautc " + d.utcTimeType() + " NULL"}};
}

// A row fresh from insereEstadoColeta has proximonsr 0 and no end of collection, so it does not
// count as collected.
QString relogiosJaColetados(const QString& tabelaEstado)
{
    return lines({"select idrep from " + tabelaEstado, "where proximonsr > 1 or coletaconcluida is not null"});
}

std::vector<std::pair<QString, QString>> colunasNovasDaQuarentena(const SqlDialect& d, const QString& tabela)
{
    return {{"datahorautc", "alter table " + tabela + " add datahorautc " + d.utcTimeType() + " NULL"}};
}

// The result hangs on the state row: without one, no row comes back even if the other tables have
// entries for the clock. With one, the two maxima are NULL when there is nothing to take them
// from, while the two counts are 0. The end of collection is the UTC column when filled, else the
// local one converted.
QString leEstadoColeta(const SqlDialect& d, const QString& tabelaEstado, const QString& tabelaQuarentena,
                       const QString& tabelaVazios, const QString& tabelaImportacao)
{
    return lines(
        {"select proximonsr, falhansr, falhamotivo, falhaciclos, ciclosfalha, motivofalha,",
         "devolverdesde, linhapendente, linhas, linhasate,",
         d.utcRead("coalesce(coletaconcluidautc, " + d.utcOfLocal("coletaconcluida") + ")") + " as coletaconcluida,",
         "(select max(nsr) from " + tabelaQuarentena + " where idrep = :pidrep) as maiorposto,",
         "(select max(nsrate) from " + tabelaVazios + " where idrep = :pidrep) as maiorvazio,",
         "(select count(*) from " + tabelaImportacao +
             " where idrep = :pidrep and situacao = 'P') as importacoespendentes,",
         "(select count(*) from " + tabelaImportacao +
             " where idrep = :pidrep and situacao = 'R') as importacoesrecusadas",
         "from " + tabelaEstado, "where idrep = :pidrep"});
}

QString insereEstadoColeta(const QString& tabela)
{
    return lines({"insert into " + tabela + " (idrep)", "values (:pidrep)"});
}

// Leaves devolverdesde, linhapendente and the line count alone, as they have statements of their
// own. Saving the cursor therefore cannot overwrite a hand-back that was asked for while the visit
// was running.
QString gravaEstadoColeta(const QString& tabela, const QString& cerca)
{
    return lines({"update " + tabela + " set proximonsr = :pproximonsr, falhansr = :pfalhansr,",
                  "falhamotivo = :pfalhamotivo, falhaciclos = :pfalhaciclos, ciclosfalha = :pciclosfalha,",
                  "motivofalha = :pmotivofalha", "where idrep = :pidrep" + comCerca(cerca)});
}

QString esqueceLinhaPendente(const QString& tabela)
{
    return lines({"update " + tabela + " set linhapendente = NULL", "where idrep = :pidrep"});
}

// The key is clock and NSR, so setting aside an NSR that is already there fails instead of
// replacing its reason or content.
QString insereQuarentena(const SqlDialect& d, const QString& tabela, const QString& cerca)
{
    return lines({"insert into " + tabela + " (idrep, nsr, motivo, conteudo, datahora, datahorautc)",
                  "select :pidrep, :pnsr, :pmotivo, :pconteudo, " + d.now() + ", " + d.utcNow(),
                  cerca.isEmpty() ? QString() : "where " + cerca})
        .trimmed();
}

QString listaQuarentena(const SqlDialect& d, const QString& tabela)
{
    return lines({"select nsr, motivo, conteudo, " +
                      d.utcRead("coalesce(datahorautc, " + d.utcOfLocal("datahora") + ")") + " as datahora",
                  "from " + tabela, "where idrep = :pidrep", "order by nsr"});
}

QString excluiQuarentena(const QString& tabela)
{
    return lines({"delete from " + tabela, "where idrep = :pidrep and nsr = :pnsr"});
}

QString contaQuarentena(const QString& tabela)
{
    return lines({"select count(*) as qtde", "from " + tabela, "where idrep = :pidrep"});
}

// The key allows one row per clock and NSR, so the count is 0 or 1.
QString postoNaQuarentena(const QString& tabela)
{
    return lines({"select count(*) as qtde", "from " + tabela, "where idrep = :pidrep and nsr = :pnsr"});
}

// An aggregate returns a row even when nothing matches: "none further on" comes back as one row
// with a NULL nsr, not as an empty result.
QString proximoPosto(const QString& tabela)
{
    return lines({"select min(nsr) as nsr", "from " + tabela, "where idrep = :pidrep and nsr >= :pnsr"});
}

// Zero means that no hand-back is waiting, and otherwise the lowest NSR wins. With 500 noted, a
// request for 300 replaces it; a later one for 400 changes no row, since collecting from 300
// covers it.
QString devolveAPartirDe(const QString& tabela)
{
    return lines({"update " + tabela + " set devolverdesde = :pnsr",
                  "where idrep = :pidrep and (devolverdesde = 0 or devolverdesde > :pnsr)"});
}

// Clears the request only if it is still the one that was picked up. If a pass took 500 and
// someone lowered it to 300 meanwhile, nothing matches and 300 stays for the next pass.
QString esqueceDevolucao(const QString& tabela, const QString& cerca)
{
    return lines({"update " + tabela + " set devolverdesde = 0",
                  "where idrep = :pidrep and devolverdesde = :pnsr" + comCerca(cerca)});
}

QString insereSemRegistro(const QString& tabela, const QString& cerca)
{
    return lines({"insert into " + tabela + " (idrep, nsrde, nsrate)", "select :pidrep, :pnsrde, :pnsrate",
                  cerca.isEmpty() ? QString() : "where " + cerca})
        .trimmed();
}

// Finds the range with the lowest end at or above :pnsr, which may hold :pnsr or begin after it,
// so the caller must compare nsrde. With ranges 10 to 20 and 40 to 50, asking for 15 gives the
// first, which contains it; asking for 25 gives the second, which starts later.
QString proximoSemRegistro(const SqlDialect& d, const QString& tabela)
{
    return lines({d.selectFirst() + " nsrde, nsrate", "from " + tabela, "where idrep = :pidrep and nsrate >= :pnsr",
                  "order by nsrate", d.firstRowTail()})
        .trimmed();
}

QString listaSemRegistro(const QString& tabela)
{
    return lines({"select nsrde, nsrate", "from " + tabela, "where idrep = :pidrep", "order by nsrate"});
}

QString marcaColetaConcluida(const SqlDialect& d, const QString& tabela, const QString& cerca)
{
    return lines({"update " + tabela + " set coletaconcluida = " + d.now() + ", coletaconcluidautc = " + d.utcNow(),
                  "where idrep = :pidrep" + comCerca(cerca)});
}

// The right-hand sides read the row as it was before the update, so the count uses the old
// linhasate though the same statement replaces it. With linhas 1000 up to '000001000' and three
// lines stored above, it becomes 1003. Lines stored below linhasate are not noticed, which is why
// esqueceContaDeLinhas must run after such a store. An empty AFD table leaves linhasate NULL, so
// the next call counts whole again.
QString contaLinhasGuardadas(const QString& tabelaEstado, const QString& tabelaAfd, const QString& cerca)
{
    // Only the lines above the last NSR counted are read (an index range); with no count kept yet, all.
    return lines({"update " + tabelaEstado + " set linhas = case when linhas is null or linhasate is null",
                  "then (select count(*) from " + tabelaAfd + ")",
                  "else linhas + (select count(*) from " + tabelaAfd + " where nsr > linhasate) end,",
                  "linhasate = (select max(nsr) from " + tabelaAfd + ")", "where idrep = :pidrep" + comCerca(cerca)});
}

// The NULLs send the next contaLinhasGuardadas down its full-count branch.
QString esqueceContaDeLinhas(const QString& tabelaEstado)
{
    return lines({"update " + tabelaEstado + " set linhas = NULL, linhasate = NULL", "where idrep = :pidrep"});
}

QString contaLinhasAcima(const QString& tabelaAfd)
{
    return lines({"select count(*) as qtde", "from " + tabelaAfd, "where nsr > :pnsr"});
}

// A line whose import went through has no row here, because marcaImportada deletes it; the rows
// left are 'P' or 'R'.
QString criaImportacao(const SqlDialect& d, const QString& tabela)
{
    return lines({d.createTableIfMissing(tabela) + " (", "idrep varchar(17) NOT NULL,", "nsr integer NOT NULL,",
                  "linha " + d.unboundedText() + " NOT NULL,", "situacao char(1) NOT NULL,",
                  "motivo varchar(500) NULL,", "datahora " + d.utcTimeType() + " NOT NULL,",
                  "primary key (idrep, nsr))"});
}

QString criaChamadas(const SqlDialect& d, const QString& tabela)
{
    // SQLite's alone: its rows kept in the key's own tree, so that a mark writes one page, not two.
    return lines({d.createTableIfMissing(tabela) + " (", "idrep varchar(17) NOT NULL,", "nsr varchar(9) NOT NULL,",
                  "conteudo varchar(500) NOT NULL,", "primary key (idrep, nsr)) without rowid"});
}

// With no row under the key it inserts. On a conflict, excluded is the row that could not be
// inserted, and the where lets the update run only if the content differs. The number of rows
// changed is thus the answer: 1 for a new or changed mark, 0 for a repeat.
QString anotaChamada(const QString& tabela)
{
    return lines({"insert into " + tabela + " (idrep, nsr, conteudo)", "values (:pidrep, :pnsr, :pconteudo)",
                  "on conflict (idrep, nsr) do update set conteudo = excluded.conteudo",
                  "where conteudo <> excluded.conteudo"});
}

// A mark goes only if the AFD table holds the same content under its NSR; a differing line keeps
// its mark.
QString esqueceChamadasGuardadas(const QString& tabela, const QString& tabelaAfd, const QString& tabelaImportacao,
                                 const QString& cerca)
{
    // The subqueries must name the marks table in front of its columns, or a bare nsr would mean
    // their own table's column. Columns are qualified by the table name without its schema, so
    // only the part after the last dot is kept.
    const QString marca = tabela.section(QLatin1Char('.'), -1);
    // The NSR is text in the marks and an integer in the import notes, hence the cast: '000000042'
    // has to match 42.
    return lines({"delete from " + tabela, "where idrep = :pidrep",
                  "and exists (select 1 from " + tabelaAfd + " a where a.nsr = " + marca +
                      ".nsr and a.conteudo = " + marca + ".conteudo)",
                  "and not exists (select 1 from " + tabelaImportacao + " i where i.idrep = " + marca +
                      ".idrep and i.nsr = cast(" + marca + ".nsr as integer) and i.situacao = 'P')" + comCerca(cerca)});
}

// One note per clock and NSR: inserting over an existing note fails on the key, so a refused line
// goes back to pending through reabreImportacao.
QString marcaImportacaoPendente(const SqlDialect& d, const QString& tabela, const QString& cerca)
{
    return lines({"insert into " + tabela + " (idrep, nsr, linha, situacao, datahora)",
                  "select :pidrep, :pnsr, :plinha, 'P', " + d.utcNow(), cerca.isEmpty() ? QString() : "where " + cerca})
        .trimmed();
}

// Only a pending note is removed. A line marked 'R' keeps its note and message until it is
// reopened.
QString marcaImportada(const QString& tabela, const QString& cerca)
{
    return lines(
        {"delete from " + tabela, "where idrep = :pidrep and nsr = :pnsr and situacao = 'P'" + comCerca(cerca)});
}

// Does not ask for the current state, so a note that is already 'R' takes the newer message and
// time.
QString marcaImportacaoRecusada(const SqlDialect& d, const QString& tabela, const QString& cerca)
{
    return lines({"update " + tabela + " set situacao = 'R', motivo = :pmotivo, datahora = " + d.utcNow(),
                  "where idrep = :pidrep and nsr = :pnsr" + comCerca(cerca)});
}

// The stored linha is kept, so the line can be handed over again from the note itself. No row
// changes if the note is pending already or absent.
QString reabreImportacao(const SqlDialect& d, const QString& tabela, const QString& cerca)
{
    return lines({"update " + tabela + " set situacao = 'P', motivo = NULL, datahora = " + d.utcNow(),
                  "where idrep = :pidrep and nsr = :pnsr and situacao = 'R'" + comCerca(cerca)});
}

QString listaImportacoes(const SqlDialect& d, const QString& tabela)
{
    return lines({"select nsr, linha, situacao, motivo, " + d.utcRead("datahora") + " as datahora", "from " + tabela,
                  "where idrep = :pidrep and situacao = :psituacao", "order by nsr"});
}

QString criaOrigem(const SqlDialect& d, const QString& tabela)
{
    return lines({d.createTableIfMissing(tabela) + " (", "idrep varchar(17) NOT NULL,", "nsr integer NOT NULL,",
                  "arquivo varchar(500) NOT NULL,", "datahora " + d.utcTimeType() + " NOT NULL,",
                  "primary key (idrep, nsr))"});
}

// Without a fence the select has no condition and stores its one row; a second origin for the same
// NSR fails on the key.
QString anotaOrigem(const SqlDialect& d, const QString& tabela, const QString& cerca)
{
    return lines({"insert into " + tabela + " (idrep, nsr, arquivo, datahora)",
                  "select :pidrep, :pnsr, :parquivo, " + d.utcNow(), cerca.isEmpty() ? QString() : "where " + cerca})
        .trimmed();
}

QString listaOrigem(const QString& tabela)
{
    return lines({"select nsr, arquivo", "from " + tabela, "where idrep = :pidrep", "order by nsr"});
}

// Checks holder and generation but not validade: a hold past its end still lets writes through
// until another instance takes the clock. The generation matters even for the same holder. If A
// holds 7, B takes the clock with 8 and A takes it back with 9, what A still sends under 7 writes
// nothing. The dialect puts its lock after the table name or at the end of the subquery, so both
// places are filled.
QString cerca(const SqlDialect& d, const QString& tabelaReserva)
{
    return "exists (select 1 from " + tabelaReserva + d.shareLockHint() +
           " where idrep = :pidrep and dono = :pdono and geracao = :pgeracao" + d.shareLockTail() + ")";
}

QString criaReserva(const SqlDialect& d, const QString& tabela)
{
    return lines({d.createTableIfMissing(tabela) + " (", "idrep varchar(17) NOT NULL,", "dono varchar(300) NOT NULL,",
                  "geracao integer NOT NULL,", "validade " + d.utcTimeType() + " NOT NULL,", "primary key (idrep))"});
}

// The case compares :pdono with the holder before the update, though dono is set in the same
// statement. If A's hold of generation 4 has ended, B takes the clock with 5, while A itself would
// keep 4. No row changed means that another hold is in force or that the clock has no row yet,
// which insereReserva then creates.
QString tomaReserva(const SqlDialect& d, const QString& tabela)
{
    return lines({"update " + tabela + " set geracao = case when dono = :pdono then geracao else geracao + 1 end,",
                  "dono = :pdono, validade = " + d.utcNowPlusSeconds(":psegundos"),
                  "where idrep = :pidrep and (dono = :pdono or validade <= " + d.utcNow() + ")"});
}

// Ignores validade, but requires the holder to be :panterior still: if a third instance took the
// clock in between, nothing changes. The generation moves on in every case, which shuts out late
// writes of the former holder.
QString assumeReserva(const SqlDialect& d, const QString& tabela)
{
    return lines({"update " + tabela +
                      " set dono = :pdono, geracao = geracao + 1, validade = " + d.utcNowPlusSeconds(":psegundos"),
                  "where idrep = :pidrep and dono = :panterior"});
}

// The row outlives its hold, so the name may be that of an instance whose time has ended.
QString donoReserva(const QString& tabela)
{
    return lines({"select dono, geracao", "from " + tabela, "where idrep = :pidrep"});
}

// The first generation is 1, which leaves 0 free to mean that the clock is not held. If two
// instances insert at once, the key lets one through and the other fails.
QString insereReserva(const SqlDialect& d, const QString& tabela)
{
    return lines({"insert into " + tabela + " (idrep, dono, geracao, validade)",
                  "values (:pidrep, :pdono, 1, " + d.utcNowPlusSeconds(":psegundos") + ")"});
}

// A hold that has ended can still be renewed as long as nobody took the clock, since only holder
// and generation are compared.
QString renovaReserva(const SqlDialect& d, const QString& tabela)
{
    return lines({"update " + tabela + " set validade = " + d.utcNowPlusSeconds(":psegundos"),
                  "where idrep = :pidrep and dono = :pdono and geracao = :pgeracao"});
}

// The row stays, with its holder and generation, and only the end moves. With 0 seconds validade
// becomes the present moment, and the "<=" in tomaReserva lets another instance take the clock at
// once. Deleting the row instead would restart the generation at 1 and could make an old token
// valid again.
QString liberaReserva(const SqlDialect& d, const QString& tabela)
{
    return lines({"update " + tabela + " set validade = " + d.utcNowPlusSeconds(":psegundos"),
                  "where idrep = :pidrep and dono = :pdono"});
}

// The ">" here is the exact opposite of the "<=" in tomaReserva, so a hold is either in force or
// free to take at a given moment.
QString reservas(const SqlDialect& d, const QString& tabela)
{
    return lines(
        {"select idrep, dono, case when validade > " + d.utcNow() + " then 1 else 0 end as vigente", "from " + tabela});
}

QString criaInstancias(const SqlDialect& d, const QString& tabela)
{
    return lines({d.createTableIfMissing(tabela) + " (", "dono varchar(300) NOT NULL,",
                  "validade " + d.utcTimeType() + " NOT NULL,", "primary key (dono))"});
}

// Changes no row the first time an instance shows up; insereInstancia must then create it.
QString anunciaInstancia(const SqlDialect& d, const QString& tabela)
{
    return lines({"update " + tabela + " set validade = " + d.utcNowPlusSeconds(":psegundos"), "where dono = :pdono"});
}

QString insereInstancia(const SqlDialect& d, const QString& tabela)
{
    return lines(
        {"insert into " + tabela + " (dono, validade)", "values (:pdono, " + d.utcNowPlusSeconds(":psegundos") + ")"});
}

// Rows of instances that stopped renewing remain in the table and are left out here by their end
// time.
QString instanciasVivas(const SqlDialect& d, const QString& tabela)
{
    return lines({"select dono", "from " + tabela, "where validade > " + d.utcNow()});
}

// Shares its filter with listaRelogios, so both lists show the same clocks; situacaoRelogio has no
// such filter and also finds an inactive one.
QString situacaoRelogios()
{
    return lines({"select idrep, descricao, ultimostatus, dhultimostatus", "from tbrep", "where", kRelogiosAtivos,
                  "order by idrep"});
}

QString situacaoRelogio()
{
    return lines({"select idrep, descricao, ultimostatus, dhultimostatus", "from tbrep", "where idrep = :pidrep"});
}

QString linhasAfd(const QString& tabelaAfd)
{
    return lines({"select nsr, conteudo", "from " + tabelaAfd, "order by nsr"});
}

// The rows come in no defined order; a caller that needs one must sort, or use linhasAfd.
QString nsrsGuardados(const QString& tabelaAfd)
{
    return lines({"select nsr", "from " + tabelaAfd});
}

QString contaLinhasAfd(const QString& tabelaAfd)
{
    return lines({"select count(*) as qtde", "from " + tabelaAfd});
}

// The operation follows from whether the employee is on the clock and whether any of three flags
// is 'S'. Not there but wanted gives INSERIR, there and wanted ALTERAR, there and unwanted
// EXCLUIR. Not there and unwanted gives NADA, which is dropped. The outer select is needed because
// a where cannot use an alias of its own select list. A NULL estanorep is not 'N', so it counts as
// being there.
QString filaEnvio(const QString& tabelaEnvio)
{
    return lines({"select operacao, pis, estanorep from (", "select case",
                  "when estanorep = 'N' and (repcolaborador = 'S' or filtrorep = 'S' or gruporep = 'S') then 'INSERIR'",
                  "when estanorep = 'N' then 'NADA'",
                  "when repcolaborador = 'S' or filtrorep = 'S' or gruporep = 'S' then 'ALTERAR'",
                  "else 'EXCLUIR' end as operacao, pis, estanorep", "from " + tabelaEnvio, "where enviar = 'S') envios",
                  "where operacao <> 'NADA'"});
}

// The left joins keep an employee who has no biometric or control row; the biometric columns are
// then NULL.
QString dadosColaborador(const SqlDialect& d)
{
    QString sql = lines(
        {d.selectFirst() + " tbcolaborador.cpf, tbcolaborador.pis, tbcolaborador.nome,",
         "tbcolaboradorbiometria.codigobiometria, tbcolaboradorbiometria.usadigital as usabiometria,",
         "tbcolaboradorbiometria.idcracha, tbcolaboradorbiometria.senharep", "from tbcolaborador",
         "left join tbcolaboradorbiometria on tbcolaboradorbiometria.idempresa = tbcolaborador.idempresa and "
         "tbcolaboradorbiometria.pis = tbcolaborador.pis",
         "left join tbcontrole on tbcontrole.idempresa = tbcolaborador.idempresa and "
         "tbcontrole.idunidade = tbcolaborador.idunidade and tbcontrole.idcolaborador = tbcolaborador.idcolaborador",
         "where tbcolaborador.idempresa = :pidempresa and tbcolaborador.pis = :ppis"});
    // The tail is added only when the dialect has one, so no empty line is left behind.
    if (!d.firstRowTail().isEmpty())
        sql += QLatin1Char('\n') + d.firstRowTail();
    return sql;
}

QString insereColabRep(const SqlDialect& d)
{
    return lines({"insert into tbcolabrep (idempresa, idrep, pis, autorizado, datahora) values ",
                  "(:pidempresa, :pidrep, :ppis, :pautorizado, " + d.now() + ")"});
}

QString excluiColabRep()
{
    return lines({"delete from tbcolabrep", "where idempresa = :pidempresa and idrep = :pidrep and pis = :ppis"});
}

// Takes the row out of filaEnvio, which reads only enviar 'S'. The estanorep stored here decides
// the next operation: after 'S' a new request becomes ALTERAR or EXCLUIR, after 'N' it becomes
// INSERIR or nothing.
QString marcaEnviado(const QString& tabelaEnvio)
{
    return lines({"update " + tabelaEnvio + " set enviar = 'N', estanorep = :pestanorep", "where pis = :ppis"});
}

QString insereHistorico(const SqlDialect& d, const QString& tabelaHistorico)
{
    return lines({"insert into " + tabelaHistorico + " (idempresa, pis, operacao, datahora, retorno, origem)",
                  "values (:pidempresa, :ppis, :poperacao, " + d.now() + ", :pretorno, :porigem)"});
}

} // namespace topdata::sql
