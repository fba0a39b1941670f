// Every result of a statement is read: a procedure without SET NOCOUNT ON answers with a row count
// per statement, and an error it raises after its first statement arrives only in a later result.
// Qt's ODBC driver is replaced by one that answers with a scripted list of results, the way it
// reports them: each further result through nextResult(), an error there as a false return with
// the driver's error set (SQLite's ODBC driver runs one statement per call and cannot show this).

#include "db/database.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>

#include <gtest/gtest.h>

using namespace topdata;

namespace {

// One result of a statement: a row count, rows of a select, or an error raised by the server.
struct Resultado {
    int linhas = 0;   // rows of a select (0: a row count)
    const char* erro; // the server's text, or nullptr
};

std::vector<Resultado> g_roteiro; // the results the next statement answers with
std::size_t g_lidos = 0;          // how many of them the caller reached

class ResultadoRoteirizado final : public QSqlResult {
public:
    explicit ResultadoRoteirizado(const QSqlDriver* driver)
        : QSqlResult(driver)
    {
    }

protected:
    QVariant data(int) override { return at(); }
    bool isNull(int) override { return false; }
    bool reset(const QString&) override
    {
        g_lidos = 0;
        return entra();
    }
    bool nextResult() override
    {
        setActive(false);
        setAt(QSql::BeforeFirstRow);
        return g_lidos < g_roteiro.size() && entra();
    }
    bool fetch(int i) override
    {
        if (!isSelect() || i < 0 || i >= g_roteiro[g_lidos - 1].linhas)
            return false;
        setAt(i);
        return true;
    }
    bool fetchFirst() override { return fetch(0); }
    bool fetchLast() override { return false; }
    int size() override { return -1; }
    int numRowsAffected() override { return 1; }
    QSqlRecord record() const override
    {
        QSqlRecord r;
        if (isSelect())
            r.append(QSqlField(QStringLiteral("n"), QMetaType(QMetaType::Int)));
        return r;
    }

private:
    bool entra()
    {
        const Resultado& r = g_roteiro.at(g_lidos++);
        if (r.erro) {
            setLastError(QSqlError(QStringLiteral("Unable to fetch last"), QString::fromUtf8(r.erro),
                                   QSqlError::StatementError));
            return false;
        }
        setSelect(r.linhas > 0);
        setActive(true);
        return true;
    }
};

class DriverRoteirizado final : public QSqlDriver {
public:
    bool hasFeature(DriverFeature f) const override { return f == MultipleResultSets; }
    bool open(const QString&, const QString&, const QString&, const QString&, int, const QString&) override
    {
        setOpen(true);
        setOpenError(false);
        return true;
    }
    void close() override { setOpen(false); }
    QSqlResult* createResult() const override { return new ResultadoRoteirizado(this); }
};

class TodosOsResultados : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Drivers registered by name are found before the plugins: this one stands for Qt's ODBC driver.
        QSqlDatabase::registerSqlDriver(QStringLiteral("QODBC"), new QSqlDriverCreator<DriverRoteirizado>);
    }
    void SetUp() override
    {
        ConnectionSettings s;
        s.protocol = QStringLiteral("mssql");
        s.hostName = QStringLiteral("srv");
        s.database = QStringLiteral("ponto");
        s.odbcDriver = QStringLiteral("FreeTDS");
        m_db.connect(s);
    }
    // The DbError's text, or "" when the statement succeeded.
    template <typename F> static QString erroDe(F&& f)
    {
        try {
            f();
        } catch (const DbError& e) {
            return e.message();
        }
        return {};
    }
    Database m_db;
};

const char* const kErro = "[FreeTDS][SQL Server]Linha de AFD inválida";

struct Caso {
    std::vector<Resultado> resultados;
    const char* erro; // what the DbError must hold, or nullptr for success
};

class ResultadosDoExec : public TodosOsResultados, public ::testing::WithParamInterface<Caso> {};

TEST_P(ResultadosDoExec, AnErrorInAnyResultIsReported)
{
    g_roteiro = GetParam().resultados;
    const QString erro = erroDe([&] {
        m_db.exec(QStringLiteral("exec spImportaAfd :plinha"), {{QStringLiteral(":plinha"), QStringLiteral("x")}});
    });
    if (GetParam().erro)
        EXPECT_TRUE(erro.contains(QString::fromUtf8(GetParam().erro))) << erro.toStdString();
    else
        EXPECT_EQ(erro, QString());
    EXPECT_EQ(g_lidos, g_roteiro.size()) << "results left unread";
}

INSTANTIATE_TEST_SUITE_P(
    Exec, ResultadosDoExec,
    ::testing::Values(Caso{{{0, nullptr}, {0, kErro}}, kErro},
                      Caso{{{0, nullptr}, {0, nullptr}, {0, nullptr}, {0, kErro}}, kErro},
                      Caso{{{0, nullptr}, {3, nullptr}, {0, kErro}}, kErro}, Caso{{{0, kErro}}, kErro},
                      Caso{{{0, nullptr}, {2, nullptr}, {0, nullptr}}, nullptr}, Caso{{{0, nullptr}}, nullptr}),
    [](const auto& info) {
        return "case" + std::to_string(info.param.resultados.size()) + "_" + std::to_string(info.index);
    });

TEST_F(TodosOsResultados, SelectReportsAnErrorAfterItsRows)
{
    g_roteiro = {{2, nullptr}, {0, kErro}};
    const QString erro = erroDe([&] { m_db.select(QStringLiteral("exec spConsulta")); });
    EXPECT_TRUE(erro.contains(QString::fromUtf8(kErro))) << erro.toStdString();
    EXPECT_EQ(g_lidos, 2u);
}

TEST_F(TodosOsResultados, SelectKeepsTheFirstResultsRows)
{
    g_roteiro = {{2, nullptr}, {0, nullptr}, {5, nullptr}};
    std::vector<QVariantHash> linhas;
    EXPECT_EQ(erroDe([&] { linhas = m_db.select(QStringLiteral("exec spConsulta")); }), QString());
    ASSERT_EQ(linhas.size(), 2u);
    EXPECT_EQ(linhas[0].value(QStringLiteral("n")).toInt(), 0);
    EXPECT_EQ(linhas[1].value(QStringLiteral("n")).toInt(), 1);
    EXPECT_EQ(g_lidos, 3u);
}

} // namespace
