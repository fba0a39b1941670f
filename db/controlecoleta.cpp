/*
 * Keeps the state of one clock's collection in the database: where to go on, failures, imports
 * still open, records set aside and NSR ranges without a record. A visit starts with carrega,
 * which makes missing tables and the clock's state row that later updates rely on. Once setCerca
 * has given a hold, writes sent through escreve carry its owner and generation, and one that
 * changes nothing leads to a check of the reservation table. Instants read from the database pass
 * through instanteUtc, since their stored form varies.
 */
#include "db/controlecoleta.h"

#include "db/statements.h"
#include "db/tablenames.h"

#include <QTimeZone>

#include <tuple>

namespace topdata {

namespace {

const QString kIdrep = QStringLiteral(":pidrep");
const QString kNsr = QStringLiteral(":pnsr");

} // namespace

// Brings a stored instant to UTC from a QDateTime, a count of seconds since 1970 or an ISO text.
// Null gives an invalid QDateTime, and so does a text that cannot be parsed.
QDateTime instanteUtc(const QVariant& valor)
{
    if (valor.isNull() || !valor.isValid())
        return {};
    if (valor.typeId() == QMetaType::QDateTime) {
        const QDateTime d = valor.toDateTime();
        // A value without a zone (SQL Server's datetime2) is UTC as it was written.
        if (d.timeSpec() == Qt::LocalTime)
            return QDateTime(d.date(), d.time(), Qt::UTC);
        // A value that knows its offset is converted, not relabelled: 10:00 at -03:00 becomes
        // 13:00 UTC.
        return d.toUTC();
    }
    // The number is tried before the text. "86400" converts whole and gives 1970-01-02 00:00 UTC,
    // while "2024-01-02T03:04:05" is refused by toLongLong and goes on to the ISO parse.
    bool numero = false;
    const qint64 segundos = valor.toLongLong(&numero);
    if (numero)
        return QDateTime::fromSecsSinceEpoch(segundos, Qt::UTC);
    QDateTime d = QDateTime::fromString(valor.toString(), Qt::ISODate);
    // An ISO text without an offset parses as local time, so its date and time are kept and only
    // the zone is replaced: 03:04 stays 03:04, now in UTC.
    if (d.isValid() && d.timeSpec() == Qt::LocalTime)
        d = QDateTime(d.date(), d.time(), Qt::UTC);
    return d.toUTC();
}

namespace {

// Builds the state from a row of leEstadoColeta. A null number reads as 0 and a null text as
// empty.
EstadoColeta estadoDaLinha(const QVariantHash& r)
{
    EstadoColeta e;
    e.proximoNsr = r.value(QStringLiteral("proximonsr")).toInt();
    e.nsrEmFalha = r.value(QStringLiteral("falhansr")).toInt();
    e.motivoDoNsrEmFalha = r.value(QStringLiteral("falhamotivo")).toString();
    e.ciclosNoNsrEmFalha = r.value(QStringLiteral("falhaciclos")).toInt();
    e.visitasComFalha = r.value(QStringLiteral("ciclosfalha")).toInt();
    e.motivoDaUltimaFalha = r.value(QStringLiteral("motivofalha")).toString();
    e.devolverDesde = r.value(QStringLiteral("devolverdesde")).toInt();
    e.linhaPendente = r.value(QStringLiteral("linhapendente")).toString();
    // A null completion time stays an invalid QDateTime through both conversions.
    e.coletaConcluida = instanteUtc(r.value(QStringLiteral("coletaconcluida"))).toLocalTime();
    // The count is assigned only when the column holds one, so that "not counted" is not turned
    // into a count of 0.
    if (const QVariant linhas = r.value(QStringLiteral("linhas")); !linhas.isNull())
        e.linhas = linhas.toInt();
    e.linhasAte = r.value(QStringLiteral("linhasate")).toString();
    e.maiorPosto = r.value(QStringLiteral("maiorposto")).toInt();
    e.maiorSemRegistro = r.value(QStringLiteral("maiorvazio")).toInt();
    e.importacoesPendentes = r.value(QStringLiteral("importacoespendentes")).toInt();
    e.importacoesRecusadas = r.value(QStringLiteral("importacoesrecusadas")).toInt();
    return e;
}

} // namespace

// Gives an empty text until the run of failed visits reaches kCiclosAteAlertar, so a caller can
// test the text alone to know whether to alert.
QString EstadoColeta::alerta() const
{
    if (visitasComFalha < kCiclosAteAlertar)
        return {};
    // The reason is put in by the last arg, so a percent sign inside it is not taken for a place
    // marker.
    return QStringLiteral("%1 ciclos seguidos com falha; no último: %2").arg(visitasComFalha).arg(motivoDaUltimaFalha);
}

// Works out the table names once, for the statements built later. An empty importCallMarks means
// that this database keeps no call marks, and the methods that deal with them then run no
// statement. Since m_anotaChamada is built from m_chamadas, the class has to declare m_chamadas
// first.
ControleColeta::ControleColeta(Database& db, const QString& databaseAfd, const QString& idrep)
    : m_db(db)
    , m_databaseAfd(databaseAfd)
    , m_idrep(idrep)
    , m_importacao(db.dialect().perClockTable(databaseAfd, kTabelaImportacao))
    , m_origem(db.dialect().perClockTable(databaseAfd, kTabelaOrigem))
    , m_estado(db.dialect().perClockTable(databaseAfd, kTabelaEstadoColeta))
    , m_quarentena(db.dialect().perClockTable(databaseAfd, kTabelaQuarentena))
    , m_semRegistro(db.dialect().perClockTable(databaseAfd, kTabelaSemRegistro))
    , m_reserva(db.dialect().perClockTable(databaseAfd, kTabelaReserva))
    , m_chamadas(db.dialect().importCallMarks())
    , m_anotaChamada(m_chamadas.isEmpty() ? QString() : sql::anotaChamada(m_chamadas))
{
}

bool ControleColeta::tabelaExiste(const QString& tabela)
{
    const auto vez = m_db.vezDeEscrever(); // see preparaTabelas
    const SqlParams p{{QStringLiteral(":pbanco"), m_databaseAfd}, {QStringLiteral(":ptabela"), tabela}};
    // The names that come back are compared again without regard to case, so the answer does not
    // depend on the case the catalog keeps.
    for (const QVariantHash& r : m_db.select(m_db.dialect().catalogTables(m_databaseAfd), p))
        if (r.value(QStringLiteral("name")).toString().compare(tabela, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The names are returned in lower case, and QSet looks them up exactly, so a caller has to ask in
// lower case too.
QSet<QString> ControleColeta::tabelasDoBancoAfd()
{
    const auto vez = m_db.vezDeEscrever(); // see preparaTabelas
    QSet<QString> nomes;
    for (const QVariantHash& r :
         m_db.select(m_db.dialect().catalogTables(m_databaseAfd), {{QStringLiteral(":pbanco"), m_databaseAfd}}))
        nomes.insert(r.value(QStringLiteral("name")).toString().toLower());
    return nomes;
}

QSet<QString> ControleColeta::relogiosJaColetados()
{
    QSet<QString> idreps;
    try {
        for (const QVariantHash& r : m_db.select(sql::relogiosJaColetados(m_estado)))
            idreps.insert(r.value(QStringLiteral("idrep")).toString());
    } catch (const DbError& e) {
        // A passing failure is raised again, because an empty set would tell the caller that no
        // clock was ever collected.
        if (e.passageira())
            throw;
        // No tables yet: no collection ever ran.
    }
    return idreps;
}

// Returns an empty text when everything is in place, otherwise the first failure to report.
// Passing failures are raised instead, since they say nothing about what the tables lack.
QString ControleColeta::preparaTabelas()
{
    // What is there is read from the catalog, so that a database that has everything (every cycle but
    // the first) gets no statement that fails or that waits for a lock on a table in use. Each table is
    // still made only when missing, so that instances starting together on a new database do not fail
    // one another.
    // With SQLite, another connection of this process making a table holds the schema until it is done.
    const auto vez = m_db.vezDeEscrever();
    QStringList existentes;
    for (const QVariantHash& r :
         m_db.select(m_db.dialect().catalogTables(m_databaseAfd), {{QStringLiteral(":pbanco"), m_databaseAfd}}))
        existentes << r.value(QStringLiteral("name")).toString().toLower();
    // The list is not refreshed after this step, so the column step skips tables created just now
    // and looks only at those that were there before.
    QString falha = criaTabelasQueFaltam(existentes);
    const QString semColuna = acrescentaColunasQueFaltam(existentes);
    // Both steps have run by now. A table that could not be made takes precedence over a missing
    // column.
    return falha.isEmpty() ? semColuna : falha;
}

// Creates each table absent from the list and goes on after a refusal, so one table that fails
// does not hold back the others.
QString ControleColeta::criaTabelasQueFaltam(const QStringList& existentes)
{
    const SqlDialect& d = m_db.dialect();
    const QString instancias = d.perClockTable(m_databaseAfd, kTabelaInstancias);
    // Each entry has the bare name to look for in the catalog, the full name for the message and
    // the statement that creates the table.
    const std::tuple<QString, QString, QString> tabelas[] = {
        {kTabelaEstadoColeta, m_estado, sql::criaEstadoColeta(d, m_estado)},
        {kTabelaQuarentena, m_quarentena, sql::criaQuarentena(d, m_quarentena)},
        {kTabelaSemRegistro, m_semRegistro, sql::criaSemRegistro(d, m_semRegistro)},
        {kTabelaImportacao, m_importacao, sql::criaImportacao(d, m_importacao)},
        {kTabelaOrigem, m_origem, sql::criaOrigem(d, m_origem)},
        {kTabelaReserva, m_reserva, sql::criaReserva(d, m_reserva)},
        {kTabelaInstancias, instancias, sql::criaInstancias(d, instancias)}};
    QString falha;
    for (const auto& [nome, tabela, passo] : tabelas) {
        // The list is in lower case and this search is case-sensitive, so the kTabela names have
        // to be in lower case; otherwise an existing table would be created again on every call.
        if (existentes.contains(nome))
            continue;
        try {
            m_db.exec(passo);
        } catch (const DbError& e) {
            // A passing failure is the database's, not a right.
            if (e.passageira())
                throw;
            // Only the first refusal is kept, as the text returned has room for one.
            if (falha.isEmpty())
                falha =
                    QStringLiteral("não foi possível criar a tabela %1 (%2); o login do banco precisa do direito de "
                                   "criar tabelas no banco AFD, ou crie as tabelas com o script do banco (schema.sql)")
                        .arg(tabela, e.message());
        }
    }
    return falha;
}

QString ControleColeta::acrescentaColunasQueFaltam(const QStringList& existentes)
{
    // Another instance may add a column between the catalog's read and the step: a step that fails is
    // judged by the catalog read again.
    const SqlDialect& d = m_db.dialect();
    // Reads the catalog anew at each call. The first call for a table decides which steps to run,
    // and a later one shows whether a failed step's column has arrived by other means.
    const auto colunasDe = [&](const QString& nome) {
        QStringList colunas;
        for (const QVariantHash& r :
             m_db.select(d.catalogColumns(m_databaseAfd),
                         {{QStringLiteral(":pbanco"), m_databaseAfd}, {QStringLiteral(":ptabela"), nome}}))
            colunas << r.value(QStringLiteral("name")).toString().toLower();
        return colunas;
    };
    const std::tuple<QString, QString, std::vector<std::pair<QString, QString>>> colunasNovas[] = {
        {kTabelaEstadoColeta, m_estado, sql::colunasNovasDoEstado(d, m_estado)},
        {kTabelaQuarentena, m_quarentena, sql::colunasNovasDaQuarentena(d, m_quarentena)}};
    QString falha;
    for (const auto& [nome, tabela, novas] : colunasNovas) {
        // A table outside the list was either created by the previous step or could not be
        // created, so there is nothing to alter.
        if (!existentes.contains(nome))
            continue;
        const QStringList colunas = colunasDe(nome);
        for (const auto& [coluna, passo] : novas) {
            if (colunas.contains(coluna))
                continue;
            try {
                m_db.exec(passo);
            } catch (const DbError& e) {
                if (e.passageira())
                    throw;
                // The catalog is asked again only while no failure is held. A column that is there
                // by now counts as added, whoever added it.
                if (falha.isEmpty() && !colunasDe(nome).contains(coluna))
                    falha = QStringLiteral("não foi possível acrescentar a coluna %1 à tabela %2 (%3)")
                                .arg(coluna, tabela, e.message());
            }
        }
    }
    return falha;
}

// Sets the hold under which this visit writes. The text goes into the statements and
// parametrosCerca supplies the values bound to it, so the two have to be set together.
void ControleColeta::setCerca(const Cerca& cerca)
{
    m_cerca = cerca;
    m_textoCerca = sql::cerca(m_db.dialect(), m_reserva);
}

// Gives no parameters when there is no hold, so callers can append the result without a test of
// their own.
SqlParams ControleColeta::parametrosCerca() const
{
    if (!m_cerca)
        return {};
    return {{QStringLiteral(":pdono"), m_cerca->dono}, {QStringLiteral(":pgeracao"), m_cerca->geracao}};
}

// Raises PossePerdida unless the reservation row still has this clock, owner and generation. The
// owner alone is not enough: if the visit holds generation 3 and the row now says 4, the count is
// 0 and the hold is lost, even with the same owner. Without a hold it returns without a query.
void ControleColeta::confirmaPosse()
{
    if (!m_cerca)
        return;
    SqlParams p = parametrosCerca();
    p.emplace_back(kIdrep, m_idrep);
    const std::vector<QVariantHash> ainda =
        m_db.select(QStringLiteral("select count(*) as qtde from ") + m_reserva +
                        QStringLiteral(" where idrep = :pidrep and dono = :pdono and geracao = :pgeracao"),
                    p);
    if (ainda.empty() || ainda.front().value(QStringLiteral("qtde")).toInt() == 0)
        throw PossePerdida(m_idrep);
}

// Runs a write with the hold's parameters added and returns the number of rows changed. With a
// hold, zero rows first leads to confirmaPosse; if the hold still stands, umaLinha decides between
// DbError (a row had to change) and a plain 0. Without a hold, 0 is returned whatever umaLinha
// says.
int ControleColeta::escreve(const QString& sql, SqlParams params, bool umaLinha)
{
    const SqlParams cerca = parametrosCerca();
    params.insert(params.end(), cerca.begin(), cerca.end());
    const int linhas = m_db.exec(sql, params);
    if (linhas > 0 || !m_cerca)
        return linhas;
    // Nothing changed: either there was nothing to change, or the hold is no longer this visit's.
    confirmaPosse();
    if (umaLinha)
        throw DbError(
            QStringLiteral("nenhuma linha de %1 para o relógio %2").arg(sql.section(QLatin1Char(' '), 1, 1), m_idrep));
    return 0;
}

// Looks at the state without changing the database: unlike carrega it makes no table and no row.
// Nothing is returned when the clock has no row or when the read raises DbError.
std::optional<EstadoColeta> ControleColeta::consulta()
{
    try {
        const std::vector<QVariantHash> linhas =
            m_db.select(sql::leEstadoColeta(m_db.dialect(), m_estado, m_quarentena, m_semRegistro, m_importacao),
                        {{kIdrep, m_idrep}});
        if (!linhas.empty())
            return estadoDaLinha(linhas.front());
    } catch (const DbError&) {
        // No tables yet: no collection ever ran.
    }
    return std::nullopt;
}

// Loads the state, making whatever the database lacks. A failed read is tried once more after
// preparaTabelas, and a clock without a row gets one. The statement that creates the call marks
// runs at every load, so it has to accept a table that already exists.
EstadoColeta ControleColeta::carrega()
{
    const SqlParams chave{{kIdrep, m_idrep}};
    const QString le = sql::leEstadoColeta(m_db.dialect(), m_estado, m_quarentena, m_semRegistro, m_importacao);
    std::vector<QVariantHash> linhas;
    try {
        linhas = m_db.select(le, chave);
    } catch (const DbError& leitura) {
        // As a rule, the first collection on a new database when no cycle prepared the tables (the
        // companion tool): tables or columns are missing. When everything is there, the read failed for
        // another reason (a locked database, a lost connection), and that is the reason to report.
        if (leitura.passageira())
            throw;
        // A failure to create is held rather than raised at once, because the missing table may
        // not be one this read needs. The second read decides.
        const QString falhaAoCriar = preparaTabelas();
        try {
            linhas = m_db.select(le, chave);
        } catch (const DbError&) {
            // When the second read fails too, a refused creation explains it best; with none, the
            // error of the first read is the one raised.
            if (!falhaAoCriar.isEmpty())
                throw DbError(falhaAoCriar);
            throw leitura;
        }
    }
    // Made here rather than with the tables of the AFD database: it lives beside the procedure's tables,
    // and the companion tool's stores reach this point without a cycle.
    if (!m_chamadas.isEmpty())
        m_db.exec(sql::criaChamadas(m_db.dialect(), m_chamadas));
    if (linhas.empty()) {
        // The row has to exist before the visit goes on: grava and the other updates of the state
        // demand a changed row when there is a hold.
        m_db.exec(sql::insereEstadoColeta(m_estado), chave);
        // The new row is not read back; the defaults of EstadoColeta stand for it, so the two have
        // to agree.
        return {};
    }
    return estadoDaLinha(linhas.front());
}

// Saves the next NSR and the failure fields only. Changes made in the struct to the pending line,
// the return mark, the completion time or the line count are not written here, as other methods
// deal with those columns. The last visit's reason is cut to 500 characters.
void ControleColeta::grava(const EstadoColeta& e)
{
    escreve(sql::gravaEstadoColeta(m_estado, m_textoCerca),
            {{QStringLiteral(":pproximonsr"), e.proximoNsr},
             {QStringLiteral(":pfalhansr"), e.nsrEmFalha},
             {QStringLiteral(":pfalhamotivo"), e.motivoDoNsrEmFalha},
             {QStringLiteral(":pfalhaciclos"), e.ciclosNoNsrEmFalha},
             {QStringLiteral(":pciclosfalha"), e.visitasComFalha},
             {QStringLiteral(":pmotivofalha"), e.motivoDaUltimaFalha.left(500)},
             {kIdrep, m_idrep}},
            true);
}

void ControleColeta::marcaColetaConcluida()
{
    escreve(sql::marcaColetaConcluida(m_db.dialect(), m_estado, m_textoCerca), {{kIdrep, m_idrep}}, true);
}

// The statement stores its result in the state row and nothing is returned, so the new count is
// seen at the next carrega or consulta.
void ControleColeta::contaLinhasGuardadas(const QString& tabelaAfd)
{
    escreve(sql::contaLinhasGuardadas(m_estado, tabelaAfd, m_textoCerca), {{kIdrep, m_idrep}}, true);
}

// Goes straight to the database, outside the fence, so it needs no hold and accepts that no row
// changes.
void ControleColeta::esqueceContaDeLinhas()
{
    m_db.exec(sql::esqueceContaDeLinhas(m_estado), {{kIdrep, m_idrep}});
}

void ControleColeta::esqueceLinhaPendente()
{
    m_db.exec(sql::esqueceLinhaPendente(m_estado), {{kIdrep, m_idrep}});
}

// The clock's line is stored with the mark, and importacoes gives it back, so the import can be
// taken up again without asking the clock.
void ControleColeta::marcaImportacaoPendente(int nsr, const QString& linha)
{
    escreve(sql::marcaImportacaoPendente(m_db.dialect(), m_importacao, m_textoCerca),
            {{kIdrep, m_idrep}, {kNsr, nsr}, {QStringLiteral(":plinha"), linha}}, true);
}

// False means that no mark changed although the hold, if there is one, still stands. A lost hold
// raises PossePerdida instead.
bool ControleColeta::marcaImportada(int nsr)
{
    return escreve(sql::marcaImportada(m_importacao, m_textoCerca), {{kIdrep, m_idrep}, {kNsr, nsr}}, false) > 0;
}

void ControleColeta::marcaImportacaoRecusada(int nsr, const QString& motivo)
{
    escreve(sql::marcaImportacaoRecusada(m_db.dialect(), m_importacao, m_textoCerca),
            {{kIdrep, m_idrep}, {kNsr, nsr}, {QStringLiteral(":pmotivo"), motivo.left(500)}}, true);
}

// As in marcaImportada, a mark that did not change is an ordinary answer and not an error.
bool ControleColeta::reabreImportacao(int nsr)
{
    return escreve(sql::reabreImportacao(m_db.dialect(), m_importacao, m_textoCerca), {{kIdrep, m_idrep}, {kNsr, nsr}},
                   false) > 0;
}

// Returns true when the mark changed a row, and also when this database keeps no marks, so false
// is possible only where marks are kept. The statement was built in the constructor, before any
// hold, and is run without one.
bool ControleColeta::anotaChamada(const QString& nsr, const QString& linha)
{
    if (m_chamadas.isEmpty())
        return true;
    return m_db.exec(m_anotaChamada, {{kIdrep, m_idrep}, {kNsr, nsr}, {QStringLiteral(":pconteudo"), linha}}) > 0;
}

void ControleColeta::esqueceChamadasGuardadas(const QString& tabelaAfd)
{
    if (m_chamadas.isEmpty())
        return;
    // Fenced like every write of a visit, though what it forgets is no longer needed by anyone.
    SqlParams p = parametrosCerca();
    p.emplace_back(kIdrep, m_idrep);
    // Run directly and not through escreve: having no marks to forget is usual, and does not call
    // for a check of the hold.
    m_db.exec(sql::esqueceChamadasGuardadas(m_chamadas, tabelaAfd, m_importacao, m_textoCerca), p);
}

// Lists this clock's imports in one situation, "P" for pending or "R" for refused as the two
// callers below pass it. The times stay in UTC, whereas quarentena returns local time.
std::vector<ImportacaoAberta> ControleColeta::importacoes(const QString& situacao)
{
    std::vector<ImportacaoAberta> abertas;
    for (const QVariantHash& r : m_db.select(sql::listaImportacoes(m_db.dialect(), m_importacao),
                                             {{kIdrep, m_idrep}, {QStringLiteral(":psituacao"), situacao}})) {
        abertas.push_back({r.value(QStringLiteral("nsr")).toInt(), r.value(QStringLiteral("linha")).toString(),
                           r.value(QStringLiteral("motivo")).toString(),
                           instanteUtc(r.value(QStringLiteral("datahora")))});
    }
    return abertas;
}

// The end of the text is kept, because that is where a path has its file name: from 600 characters
// the first 100 are dropped.
void ControleColeta::anotaOrigem(int nsr, const QString& arquivo)
{
    escreve(sql::anotaOrigem(m_db.dialect(), m_origem, m_textoCerca),
            {{kIdrep, m_idrep}, {kNsr, nsr}, {QStringLiteral(":parquivo"), arquivo.right(500)}}, true);
}

std::vector<std::pair<int, QString>> ControleColeta::origens()
{
    std::vector<std::pair<int, QString>> lista;
    for (const QVariantHash& r : m_db.select(sql::listaOrigem(m_origem), {{kIdrep, m_idrep}}))
        lista.emplace_back(r.value(QStringLiteral("nsr")).toInt(), r.value(QStringLiteral("arquivo")).toString());
    return lista;
}

std::vector<ImportacaoAberta> ControleColeta::importacoesPendentes()
{
    return importacoes(QStringLiteral("P"));
}

std::vector<ImportacaoAberta> ControleColeta::importacoesRecusadas()
{
    return importacoes(QStringLiteral("R"));
}

// Returns true only when this call set the record aside. For an NSR already in quarantine it
// returns false and leaves the stored reason and line as they were.
bool ControleColeta::poeEmQuarentena(int nsr, const QString& motivo, const QString& linha)
{
    const SqlParams chave{{kIdrep, m_idrep}, {kNsr, nsr}};
    const std::vector<QVariantHash> ja = m_db.select(sql::postoNaQuarentena(m_quarentena), chave);
    if (!ja.empty() && ja.front().value(QStringLiteral("qtde")).toInt() > 0)
        return false;
    escreve(
        sql::insereQuarentena(m_db.dialect(), m_quarentena, m_textoCerca),
        {{kIdrep, m_idrep}, {kNsr, nsr}, {QStringLiteral(":pmotivo"), motivo}, {QStringLiteral(":pconteudo"), linha}},
        true);
    return true;
}

std::vector<RegistroQuarentena> ControleColeta::quarentena()
{
    std::vector<RegistroQuarentena> registros;
    for (const QVariantHash& r : m_db.select(sql::listaQuarentena(m_db.dialect(), m_quarentena), {{kIdrep, m_idrep}}))
        registros.push_back({r.value(QStringLiteral("nsr")).toInt(), r.value(QStringLiteral("motivo")).toString(),
                             r.value(QStringLiteral("conteudo")).toString(),
                             instanteUtc(r.value(QStringLiteral("datahora"))).toLocalTime()});
    return registros;
}

// Runs outside the fence, and an NSR that is not in quarantine is simply left alone.
void ControleColeta::retiraDaQuarentena(int nsr)
{
    m_db.exec(sql::excluiQuarentena(m_quarentena), {{kIdrep, m_idrep}, {kNsr, nsr}});
}

int ControleColeta::contaQuarentena()
{
    try {
        const std::vector<QVariantHash> linhas = m_db.select(sql::contaQuarentena(m_quarentena), {{kIdrep, m_idrep}});
        return linhas.empty() ? 0 : linhas.front().value(QStringLiteral("qtde")).toInt();
    } catch (const DbError&) {
        return 0; // no table yet: nothing was ever set aside
    }
}

// A missing row and a null value both read as 0, which therefore stands for "none" and cannot be
// taken as an NSR.
int ControleColeta::proximoPosto(int nsr)
{
    const std::vector<QVariantHash> linhas =
        m_db.select(sql::proximoPosto(m_quarentena), {{kIdrep, m_idrep}, {kNsr, nsr}});
    return linhas.empty() ? 0 : linhas.front().value(QStringLiteral("nsr")).toInt();
}

// One row covers a whole range, so a gap from 10 to 500 costs one insert and not one for each NSR.
void ControleColeta::gravaSemRegistro(IntervaloNsr intervalo)
{
    escreve(sql::insereSemRegistro(m_semRegistro, m_textoCerca),
            {{kIdrep, m_idrep}, {QStringLiteral(":pnsrde"), intervalo.de}, {QStringLiteral(":pnsrate"), intervalo.ate}},
            true);
}

// Having no further range is told by an empty optional, not by 0 as in proximoPosto.
std::optional<IntervaloNsr> ControleColeta::proximoSemRegistro(int nsr)
{
    const std::vector<QVariantHash> linhas =
        m_db.select(sql::proximoSemRegistro(m_db.dialect(), m_semRegistro), {{kIdrep, m_idrep}, {kNsr, nsr}});
    if (linhas.empty())
        return std::nullopt;
    return IntervaloNsr{linhas.front().value(QStringLiteral("nsrde")).toInt(),
                        linhas.front().value(QStringLiteral("nsrate")).toInt()};
}

std::vector<IntervaloNsr> ControleColeta::semRegistro()
{
    std::vector<IntervaloNsr> intervalos;
    for (const QVariantHash& r : m_db.select(sql::listaSemRegistro(m_semRegistro), {{kIdrep, m_idrep}}))
        intervalos.push_back({r.value(QStringLiteral("nsrde")).toInt(), r.value(QStringLiteral("nsrate")).toInt()});
    return intervalos;
}

// Records the NSR that the next load gives as devolverDesde. If this first statement raises, the
// stored line count is left untouched.
void ControleColeta::devolveAPartirDe(int nsr)
{
    m_db.exec(sql::devolveAPartirDe(m_estado), {{kIdrep, m_idrep}, {kNsr, nsr}});
    esqueceContaDeLinhas(); // what comes back is stored below the last NSR counted
}

// Finding nothing to clear is accepted, but under a hold that case still goes through
// confirmaPosse and raises PossePerdida when the hold is gone.
void ControleColeta::esqueceDevolucao(int nsr)
{
    escreve(sql::esqueceDevolucao(m_estado, m_textoCerca), {{kIdrep, m_idrep}, {kNsr, nsr}}, false);
}

} // namespace topdata
