#pragma once

// Shared fixture of the core's tests: a temporary deployment folder (standins/deploymentfolder.h: SISTEMA.INI,
// a SQLite application database built from db/sqlite/schema.sql), with the recording main view (answering its
// error boxes) and the manual time source of standins/, and the program's cycle over it as the tests drive
// it (CoreUnderTest). When TOPDATA_POSTGRES names the connection file of a test server
// (scripts/postgres-teste), the databases are instead a new database of that server, built from
// db/postgresql/schema.sql, with the AFD database as its schema marvessa_afd; it is dropped at the end.

#include "standins/deploymentfolder.h"
#include "standins/manualtime.h"
#include "standins/recordingview.h"
#include "support/coreundertest.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace topdata::test {

// A deployment folder: SISTEMA.INI, app.db (the application schema) and the AFD file.
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString path(const QString& name) const { return m_dir.filePath(name); }
    void writeIni(const QString& configBody); // the lines of section [config]
    // The database settings of this folder (SQLite, or the test server's database) plus `extra` lines.
    void writeSqliteIni(const QString& extra = {});
    // What the settings written by writeSqliteIni connect to.
    ConnectionSettings connectionSettings();
    // Whether this run's databases are on a PostgreSQL test server (TOPDATA_POSTGRES).
    static bool onPostgres();
    // Whether the AFD database holds a table of this name (with `anyCase`, as SQLite compares names).
    bool afdTableExists(const QString& name, bool anyCase = false);
    // A clock row in tbrep.
    void addClock(const QString& idrep, const QString& descricao, int porta, const QString& modelo = "TOPDATA",
                  const QString& ativo = "S", const QString& comunicalocal = "N", int idempresa = 1, int idunidade = 1);
    // The send queue and history tables of a clock in the AFD database.
    void addClockTables(const QString& idrep);
    // Employee `n` ("Colaborador n", company 1) with this PIS, queued for inclusion on the clock `idrep`.
    void queueEmployee(const QString& idrep, int n, const QString& pis);
    // A trigger `nome` that makes every `evento` ("before insert", "before update of c") on the AFD table
    // `tabela` fail with `mensagem` while `condicao` (on new./old.) holds; and its removal. The same
    // fault on SQLite and on the test server.
    void recusa(const QString& nome, const QString& evento, const QString& tabela, const QString& condicao,
                const QString& mensagem);
    void retiraRecusa(const QString& nome, const QString& tabela);
    // Runs SQL on a connection of the fixture's own (main database with the AFD one attached).
    QSqlQuery sql(const QString& statement);
    QVariant scalar(const QString& statement);

    // A core object over this folder, created after the settings were written.
    CoreUnderTest& core();

    QTemporaryDir m_dir;
    std::optional<DeploymentFolder> m_folder;
    RecordingMainView m_view;
    ManualTime m_time;
    QString m_connection;
    QString m_serverDatabase; // on a test server: the database made for this test
    std::unique_ptr<CoreUnderTest> m_core;
};

} // namespace topdata::test
