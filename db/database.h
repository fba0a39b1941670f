#pragma once

#include "db/dialect.h"

#include <QHash>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace topdata {

// A database error, with the driver's text as its message. `passageira`: the statement may well succeed
// later as it is (the connection lost, the server restarting, a timeout, a lock, a deadlock); otherwise
// the statement itself was refused.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message, bool passageira = false)
        : std::runtime_error(message.toStdString())
        , m_message(message)
        , m_passageira(passageira)
    {
    }
    const QString& message() const { return m_message; }
    bool passageira() const { return m_passageira; }

private:
    QString m_message;
    bool m_passageira;
};

// The message of any error, for the log: a database error's driver text, else what() as UTF-8.
inline QString mensagemDeErro(const std::exception& e)
{
    if (const auto* db = dynamic_cast<const DbError*>(&e))
        return db->message();
    return QString::fromUtf8(e.what());
}

// Named parameters of a statement, e.g. {{":pnsr", "000000001"}, {":pidempresa", 1}}.
using SqlParams = std::vector<std::pair<QString, QVariant>>;

// Where to connect, as read from the settings file before every cycle.
// How long a login may take, in seconds, when the settings give no limit.
inline constexpr int kTempoLimiteConexaoPadrao = 15;

struct ConnectionSettings {
    QString hostName;
    QString database; // a database name, a SQLite file, or a whole OLE DB / ODBC connection string
    QString user;
    QString password; // already decoded
    QString protocol; // chooses the dialect (SqlDialect::forProtocol), which sets the connection up
    QString databaseAfd;
    QString baseDir;    // the executable's folder: relative SQLite paths start here
    QString odbcDriver; // the ODBC driver that reaches SQL Server
    int loginTimeoutSeconds = kTempoLimiteConexaoPadrao;
    int statementTimeoutSeconds = 0; // how long a statement may run where the dialect can bound it; 0: no bound
    // For the tools that only look (monitoring): a SQLite store is opened read-only and nothing is
    // created beside it (no journal or shared-memory file of the reader's own); an ODBC connection
    // asks the driver for read-only access (SQL_MODE_READ_ONLY; give monitoring a read-only login too).
    bool somenteLeitura = false;
};

// The one connection of the system and the way every statement is run: prepared once per
// text, values bound as parameters, the driver's error text raised as DbError.
class Database final {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens the connection; throws DbError with the driver's text when it cannot. A SQLite AFD store
    // (databaseAFD) that does not exist is created only on first use, while no clock of tbrep has a
    // status yet; otherwise the connection is refused with an "ALERTA: " naming the file.
    void connect(const ConnectionSettings& settings);
    void disconnect(); // does nothing when not connected
    bool isConnected() const;
    const SqlDialect& dialect() const { return *m_dialect; }

    // Runs a statement without result (one without parameters as it is, not prepared); returns the rows
    // it changed.
    int exec(const QString& sql, const SqlParams& params = {});
    // Runs a query and returns every row (column name → value). The whole result is read
    // before returning, so another statement may run while the caller walks the rows.
    std::vector<QVariantHash> select(const QString& sql, const SqlParams& params = {});
    // Runs a query and hands each row to `porLinha` as it comes (column values by position), holding no
    // more than one row: for a walk over a whole table. `porLinha` must run no statement on this
    // connection.
    void percorre(const QString& sql, const SqlParams& params, const std::function<void(const QSqlRecord&)>& porLinha);

    // Whether a statement failed since the connection was opened for a cause that may have lost it: the
    // next user asks ensureConnected() first.
    bool suspeita() const { return m_suspeita; }
    // Checks a connection under suspicion with a trivial query and opens it again when that fails;
    // throws DbError (passing) when it cannot.
    void ensureConnected();

    // This process's writers' turn where the dialect makes them take turns (SQLite), else nothing: held
    // around a read that must not meet another connection's schema change half done (the catalog).
    std::unique_lock<std::recursive_mutex> vezDeEscrever() const;

    // A transaction of ours on this connection: committed by commit(), rolled back when destroyed
    // without it (an exception on its way). With SQLite it keeps this process's writers' turn to the
    // end. Not nested.
    class Transacao {
    public:
        explicit Transacao(Database& db);
        ~Transacao();
        Transacao(const Transacao&) = delete;
        Transacao& operator=(const Transacao&) = delete;
        void commit();

    private:
        Database& m_db;
        std::unique_lock<std::recursive_mutex> m_vez;
        bool m_aberta = false;
    };

    // The ODBC connection string for these settings (exposed for tests; holds the password).
    static QString odbcConnectionString(const ConnectionSettings& settings);
    // Rewrites :name placeholders as positional ones, skipping quoted text and [identifiers];
    // returns the names in order of appearance.
    static QString toPositional(const QString& sql, QStringList* names);

private:
    struct Prepared; // a statement prepared once, with the names of its parameters in order
    Prepared& prepared(const QString& sql);
    void bindAndRun(Prepared& p, const SqlParams& params);

    [[noreturn]] void falha(const QSqlError& error);

    QString m_name;
    ConnectionSettings m_settings; // what the connection was opened with, to open it again
    bool m_suspeita = false;
    const SqlDialect* m_dialect = &SqlDialect::transactSql();
    QHash<QString, std::shared_ptr<Prepared>> m_cache;
};

} // namespace topdata
