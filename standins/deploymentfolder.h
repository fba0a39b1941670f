#pragma once

// A deployment folder as the utility finds it beside itself: SISTEMA.INI, the SQLite application database
// `app.db` made by db/sqlite/schema.sql, and the AFD database `marvessa_afd.db` with each clock's tables made by
// db/sqlite/clock-tables.sql. The one builder of such a folder for the tests, the benchmarks and the demonstration
// (scripts/demo runs pasta-implantacao, standins/pastaimplantacao.cpp).
//
// Each step returns false and says why in *error when it fails; a test asserts on it, a benchmark throws.

#include <QSqlDatabase>
#include <QString>

namespace topdata {

// A row of tbrep.
struct ClockEntry {
    QString idrep;
    QString descricao;
    int porta = 0;
    QString modelo = QStringLiteral("TOPDATA");
    QString ativo = QStringLiteral("S");
    QString comunicalocal = QStringLiteral("N");
    int idempresa = 1;
    int idunidade = 1;
    QString ip = QStringLiteral("127.0.0.1");
};

class DeploymentFolder final {
public:
    explicit DeploymentFolder(QString dir);

    QString path(const QString& name) const;
    static inline const QString kAppDatabase = QStringLiteral("app.db");
    static inline const QString kAfdDatabase = QStringLiteral("marvessa_afd"); // its file: + ".db"

    // app.db with the application's schema.
    bool createAppDatabase(QString* error);
    // A clock row in tbrep, through a connection of its own or through `app`.
    bool addClock(const ClockEntry& clock, QString* error);
    static bool addClock(QSqlDatabase app, const ClockEntry& clock, QString* error);
    // A clock's send queue and history tables in the AFD database, through a connection of its own or through
    // `afd`.
    bool addClockTables(const QString& idrep, QString* error);
    static bool addClockTables(QSqlDatabase afd, const QString& idrep, QString* error);
    // SISTEMA.INI: section [config] with these lines (CR LF), after the lines that name this folder's databases
    // when `sqlite` is set.
    bool writeIni(const QString& lines, QString* error, bool sqlite = true);
    static QString sqliteIniLines();

    // Runs a SQL script of db/ ("sqlite/schema.sql", "postgresql/schema.sql"; triggers and function bodies
    // included) on a connection, with "IDREP" replaced when given.
    static bool runScript(QSqlDatabase db, const QString& script, const QString& idrep, QString* error);
    // The folder of the SQL scripts of the sources (db).
    static QString scriptsDir();

private:
    // Runs `work` on a connection of its own to `file` of this folder.
    template <typename Work> bool onDatabase(const QString& file, QString* error, Work work);

    QString m_dir;
};

} // namespace topdata
