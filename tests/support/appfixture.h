#pragma once

// Shared fixtures of the core's tests: a main window and clock windows that record what
// they are asked to show, a time source that never sleeps, and a temporary deployment
// folder with SISTEMA.INI and a SQLite application database built from db/sqlite/schema.sql.

#include "app/mainview.h"
#include "app/tfmmain.h"
#include "clock/timesource.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace topdata::test {

// Runs a script of SQL statements (triggers included) on a connection; fails the test on error.
void applySqlScript(QSqlDatabase db, const QString& path, const QString& idrep = {});

struct FakeClockView final : ClockView {
    explicit FakeClockView(int* alive)
        : m_alive(alive)
    {
        ++*m_alive;
    }
    ~FakeClockView() override { --*m_alive; }
    void setStatusCaption(const QString& text) override { caption = text; }
    void repaintNow() override { ++repaints; }
    void showWindow() override { visible = true; }
    void closeWindow() override { visible = false; }
    bool isWindowVisible() const override { return visible; }
    QSize frameSize() const override { return {234, 33}; }
    void moveTo(const QPoint& p) override { position = p; }

    QString caption = QStringLiteral("Comunicando...");
    int repaints = 0;
    bool visible = false;
    QPoint position;
    int* m_alive;
};

struct FakeMainView final : MainView {
    void appendHistory(const QString& line) override { history << line; }
    void clearHistory() override
    {
        history.clear();
        ++clears;
    }
    void setStatusText(const QString& text) override { status = text; }
    QRect frameGeometry() const override { return frame; }
    void processEvents() override { ++pumps; }
    std::unique_ptr<ClockView> createClockWindow() override
    {
        ++clockWindowsCreated;
        return std::make_unique<FakeClockView>(&clockWindowsAlive);
    }
    bool showErrorBox(const QString& text) override
    {
        errorBoxes << text;
        return answerErrorBoxes;
    }

    // History lines without their time stamp ("hh:mm:ss,zzz - ").
    QStringList messages() const;

    QStringList history;
    QStringList errorBoxes;
    QString status;
    QRect frame{100, 100, 346, 339};
    int clears = 0;
    int pumps = 0;
    int clockWindowsCreated = 0;
    int clockWindowsAlive = 0;
    bool answerErrorBoxes = true;
};

struct FakeTime final : TimeSource {
    QDateTime now() const override { return current; }
    void sleepMs(int ms) override { slept += ms; }
    QDateTime current{QDate(2026, 12, 15), QTime(9, 31, 7, 250)};
    std::atomic<qint64> slept{0}; // clocks worked on side by side sleep from their own threads
};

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
    // Runs SQL on a connection of the fixture's own (main database with the AFD one attached).
    QSqlQuery sql(const QString& statement);
    QVariant scalar(const QString& statement);

    // A core object over this folder, created after the settings were written.
    TfmMain& core();

    QTemporaryDir m_dir;
    FakeMainView m_view;
    FakeTime m_time;
    QString m_connection;
    std::unique_ptr<TfmMain> m_core;
};

} // namespace topdata::test
