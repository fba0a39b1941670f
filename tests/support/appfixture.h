#pragma once

// Shared fixture of the core's tests: a temporary deployment folder (standins/deploymentfolder.h: SISTEMA.INI,
// a SQLite application database built from db/sqlite/schema.sql), with the headless windows and the manual
// time source of standins/ (a main view that answers its error boxes).

#include "app/mainview.h"
#include "app/tfmmain.h"
#include "standins/deploymentfolder.h"
#include "standins/headlessviews.h"
#include "standins/manualtime.h"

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
    // The SQLite settings of this folder plus `extra` lines.
    void writeSqliteIni(const QString& extra = {});
    // A clock row in tbrep.
    void addClock(const QString& idrep, const QString& descricao, int porta, const QString& modelo = "TOPDATA",
                  const QString& ativo = "S", const QString& comunicalocal = "N", int idempresa = 1, int idunidade = 1);
    // The send queue and history tables of a clock in the AFD database.
    void addClockTables(const QString& idrep);
    // Employee `n` ("Colaborador n", company 1) with this PIS, queued for inclusion on the clock `idrep`.
    void queueEmployee(const QString& idrep, int n, const QString& pis);
    // Runs SQL on a connection of the fixture's own (main database with the AFD one attached).
    QSqlQuery sql(const QString& statement);
    QVariant scalar(const QString& statement);

    // A core object over this folder, created after the settings were written.
    TfmMain& core();

    QTemporaryDir m_dir;
    std::optional<DeploymentFolder> m_folder;
    HeadlessMainView m_view;
    ManualTime m_time;
    QString m_connection;
    std::unique_ptr<TfmMain> m_core;
};

} // namespace topdata::test
