/*
 * Prepares clocks for the collection tests and reads back what a collection left in the databases.
 * A clock is served either by an emulator process, which must be started before its clock rows are
 * added because they need its ports, or by a script that the test goes on editing. The import
 * procedure can be wrapped to record calls and to refuse chosen NSRs, in that order. The readers
 * return plain string lists and maps, so a test compares whole results, while emOrdem checks the
 * sequence of the history.
 */
#include "coletafixture.h"

#include "db/tablenames.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace topdata::test {

// The ASSERT macros need a void function and leave only this one, so a test carries on after a
// failed start unless it checks for it.
void ColetaFixture::startEmulator(const QJsonArray& relogios)
{
    m_emulador = std::make_unique<EmulatorProcess>(QJsonObject{{QStringLiteral("relogios"), relogios}});
    ASSERT_TRUE(m_emulador->start()) << qPrintable(m_emulador->errorString());
}

void ColetaFixture::cadastraRelogio(const QString& idrep, const QString& serie, const QString& descricao)
{
    ASSERT_TRUE(m_emulador);
    const int porta = m_emulador->port(serie);
    ASSERT_GT(porta, 0) << "no emulated clock " << serie.toStdString();
    // The row keeps `idrep` with its blanks, so a test can register a number that differs from the
    // reported serial by a blank alone.
    addClock(idrep, descricao, porta);
    // An empty send queue, so the send pass that follows has nothing to do. SQLite names are not
    // case sensitive, and the queue is named without blanks: rows may share one.
    if (!afdTableExists(QStringLiteral("tbenviorep_") + idrepSemBrancos(idrep), true))
        addClockTables(idrepSemBrancos(idrep));
}

// The script is shared with the backend factory: what a test changes in it after this returns,
// such as its lines or serial number, shows in the following cycles.
std::shared_ptr<ClockScript> ColetaFixture::relogioRoteirizado(const QString& idrep, QMap<int, QString> linhasRelogio,
                                                               int idempresa, int idunidade)
{
    auto script = std::make_shared<ClockScript>();
    script->serie = idrep;
    script->linhas = std::move(linhasRelogio);
    addClock(idrep, QStringLiteral("Portaria"), 3000, "TOPDATA", "S", "N", idempresa, idunidade);
    addClockTables(idrep.trimmed());
    writeSqliteIni();
    core().setSdkBackendFactory(scriptedClock(script));
    return script;
}

CoreUnderTest& ColetaFixture::nucleo(int tempoLimiteMs)
{
    writeSqliteIni(QStringLiteral("componente=emulador\r\ntempolimiterelogio=%1\r\n").arg(tempoLimiteMs));
    return core();
}

// Call it once per database, before the cycles to be recorded, since the creation of `chamadas`
// has no "if not exists".
void ColetaFixture::registraChamadasImportacao()
{
    if (onPostgres()) {
        sql(QStringLiteral("create table chamadas (seq serial primary key, linha text, rep text, idempresa integer, "
                           "idunidade integer)"));
        // Each call recorded, then filed by the schema's function as before.
        sql(QStringLiteral(
            "alter function spImportaAfd(varchar, varchar, integer, integer) rename to spImportaAfd_arquiva"));
        sql(QStringLiteral("create function spImportaAfd(linha varchar, rep varchar, idempresa integer, "
                           "idunidade integer) returns void language sql as $$ "
                           "insert into chamadas (linha, rep, idempresa, idunidade) values ($1, $2, $3, $4); "
                           "select spImportaAfd_arquiva($1, $2, $3, $4) $$"));
        return;
    }
    // The last two columns have no declared type, so SQLite converts nothing and typeof() later
    // shows what the call really passed.
    sql(QStringLiteral("create table chamadas (seq integer primary key autoincrement, linha text, rep text, "
                       "idempresa, idunidade)"));
    // INSTEAD OF triggers exist only on views. This one is added to those the view already has, so
    // the line is still filed.
    sql(QStringLiteral("create trigger spImportaAfd_registra instead of insert on spImportaAfd begin "
                       "insert into chamadas (linha, rep, idempresa, idunidade) "
                       "values (new.linha, new.rep, new.idempresa, new.idunidade); end"));
}

// `nsr` is compared with the first nine characters of the line, so it needs its leading zeros:
// "000000003", not "3".
void ColetaFixture::recusaImportacao(const QString& nsr)
{
    sql(QStringLiteral("create table recusa (nsr varchar(9))"));
    sql(QStringLiteral("insert into recusa values ('%1')").arg(nsr));
    if (onPostgres()) {
        // The suffix differs from the recorder's, so the wrappers stack: spImportaAfd checks,
        // _conta records, _arquiva files. A refused line raises before _conta is reached and is
        // not recorded.
        sql(QStringLiteral(
            "alter function spImportaAfd(varchar, varchar, integer, integer) rename to spImportaAfd_conta"));
        sql(QStringLiteral(
            "create function spImportaAfd(linha varchar, rep varchar, idempresa integer, idunidade integer) "
            "returns void language plpgsql as $$ begin "
            "if exists (select 1 from recusa where nsr = substr(linha, 1, 9)) then "
            "raise exception 'PIS desconhecido no registro %', substr(linha, 1, 9); end if; "
            "perform spImportaAfd_conta(linha, rep, idempresa, idunidade); end $$"));
        return;
    }
    // The abort undoes the whole insert, including a row the recording trigger may have written,
    // so a refused call leaves no trace in `chamadas` whichever trigger runs first.
    sql(QStringLiteral(
        "create trigger spImportaAfd_recusa instead of insert on spImportaAfd when exists (select 1 from "
        "recusa where nsr = substr(new.linha, 1, 9)) begin select raise(abort, 'PIS desconhecido no "
        "registro'); end"));
}

QStringList ColetaFixture::chamadasImportacao()
{
    QStringList out;
    // The type goes next to each value because 1 and '1' read the same as text; an integer shows
    // as "1:integer".
    const QString tipo = onPostgres() ? QStringLiteral("pg_typeof(%1)::text") : QStringLiteral("typeof(%1)");
    QSqlQuery q = sql(QStringLiteral("select linha, rep, idempresa, %1, idunidade, %2 from chamadas order by seq")
                          .arg(tipo.arg(QLatin1String("idempresa")), tipo.arg(QLatin1String("idunidade"))));
    while (q.next())
        out << QStringLiteral("%1|%2|%3:%4|%5:%6")
                   .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                        q.value(4).toString(), q.value(5).toString());
    return out;
}

QMap<QString, int> ColetaFixture::chamadasPorNsr(const QString& rep)
{
    QMap<QString, int> out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // A null `rep` makes the first condition true and counts every clock; an empty but non-null
    // one matches only an empty `rep`. The cast gives PostgreSQL a type for the parameter. NSRs
    // without calls are absent from the map, not 0.
    q.prepare(QStringLiteral(
        "select substr(linha, 1, 9), count(*) from chamadas where cast(? as text) is null or rep = ? group by 1"));
    q.addBindValue(rep.isNull() ? QVariant() : QVariant(rep));
    q.addBindValue(rep);
    EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
    while (q.next())
        out.insert(q.value(0).toString(), q.value(1).toInt());
    return out;
}

QStringList ColetaFixture::quarentena(const QString& idrep)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // NSRs come out here without leading zeros ("3|..."), unlike those of the AFD table
    // ("000000003").
    q.prepare(QStringLiteral("select nsr, motivo from marvessa_afd.tbcoletaquarentena where idrep = ? order by nsr"));
    q.addBindValue(idrep);
    QStringList out;
    if (!q.exec()) // no table: nothing was ever set aside
        return out;
    while (q.next())
        out << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString();
    return out;
}

QString ColetaFixture::tabelaAfd(const QString& idrep)
{
    // Quoting keeps case and blanks in the name, and an inner quote is doubled: a"b gives
    // marvessa_afd."tbafd_a""b". The copy is needed because replace() changes the string in place.
    return QStringLiteral("marvessa_afd.\"tbafd_%1\"")
        .arg(QString(idrep).replace(QLatin1Char('"'), QLatin1String("\"\"")));
}

bool ColetaFixture::existeTabelaAfd(const QString& idrep)
{
    return afdTableExists(QStringLiteral("tbafd_") + idrep);
}

QStringList ColetaFixture::nsrsGravados(const QString& idrep)
{
    QStringList out;
    // Text order is number order here because the NSRs are padded to nine digits.
    QSqlQuery q = sql(QStringLiteral("select nsr from %1 order by nsr").arg(tabelaAfd(idrep)));
    while (q.next())
        out << q.value(0).toString();
    return out;
}

QStringList ColetaFixture::nsrsMarcacao(const QString& idrep)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("select nsr from tbmarcacao where idrep = ? order by nsr"));
    q.addBindValue(idrep);
    EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

QString ColetaFixture::ultimoStatus(const QString& idrep)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("select ultimostatus from tbrep where idrep = ?"));
    q.addBindValue(idrep);
    EXPECT_TRUE(q.exec() && q.next()) << q.lastError().text().toStdString();
    // toString() gives an empty string for null too, so null is named apart: a status cleared to
    // "" must differ from one never written.
    return q.value(0).isNull() ? QStringLiteral("<null>") : q.value(0).toString();
}

QStringList ColetaFixture::linhas(const QString& prefixo) const
{
    // The prefix is escaped, so dots or parentheses in it match literally.
    return m_view.messages().filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(prefixo)));
}

QStringList ColetaFixture::sequencia(int primeiro, int ultimo)
{
    QStringList out;
    // Padded to nine digits, 7 becomes "000000007"; a `primeiro` above `ultimo` gives an empty
    // list.
    for (int n = primeiro; n <= ultimo; ++n)
        out << QStringLiteral("%1").arg(n, 9, 10, QLatin1Char('0'));
    return out;
}

::testing::AssertionResult emOrdem(const QStringList& texto, const QStringList& itens)
{
    // First line still open to a match. Taking the earliest match for each item leaves the most
    // lines for the rest, so no backtracking is needed.
    qsizetype de = 0;
    for (const QString& item : itens) {
        const bool prefixo = item.endsWith(QLatin1Char('*'));
        const QString procurado = prefixo ? item.chopped(1) : item;
        qsizetype achou = -1;
        for (qsizetype i = de; i < texto.size() && achou < 0; ++i) {
            if (prefixo ? texto[i].startsWith(procurado) : texto[i] == procurado)
                achou = i;
        }
        if (achou < 0)
            return ::testing::AssertionFailure() << "\"" << item.toStdString() << "\" not found (in order) in:\n"
                                                 << texto.join(QLatin1Char('\n')).toStdString();
        de = achou + 1;
    }
    return ::testing::AssertionSuccess();
}

} // namespace topdata::test
