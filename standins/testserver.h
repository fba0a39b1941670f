#pragma once

// A PostgreSQL server to run against, as scripts/postgres-teste leaves it: a connection file of
// `key=value` lines (host, port, user, password). The one reader of that file for the tests and the
// benchmarks; each makes databases of its own on the server and drops them.

#include "db/database.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace topdata {

class TestServer final {
public:
    // The server the file describes; none, with the reason in *error, when the file cannot be read or
    // lacks a key.
    static std::optional<TestServer> fromFile(const QString& path, QString* error);

    // A connection to `database` of the server, added under `name` and not opened yet.
    QSqlDatabase connection(const QString& name, const QString& database) const;
    // Runs one statement on the server's maintenance database (create database, drop database).
    bool onServer(const QString& statement, QString* error) const;
    // A new database with a name of its own made from `prefix`, and its removal (its sessions ended).
    std::optional<QString> createDatabase(const QString& prefix, QString* error) const;
    bool dropDatabase(const QString& database, QString* error) const;

    // How the utility reaches `database` with its AFD schema `databaseAfd`: its settings, and the
    // lines of SISTEMA.INI that say the same (the password encoded as the file keeps it).
    ConnectionSettings settings(const QString& database, const QString& databaseAfd) const;
    QString iniLines(const QString& database, const QString& databaseAfd) const;

private:
    QString m_host;
    int m_port = 0;
    QString m_user;
    QString m_password;
};

} // namespace topdata
