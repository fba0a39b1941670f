// The clock list (tbrep) through Relogios, on the application's schema: which clocks the cycle visits
// and how their rows read, one clock by its idrep, the status write, and what an operator reads.

#include "db/relogios.h"
#include "support/appfixture.h"

#include <QDateTime>

#include <optional>

namespace topdata::test {
namespace {

class RelogiosTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        m_db.connect(connectionSettings());
    }
    void TearDown() override
    {
        m_db.disconnect();
        AppFixture::TearDown();
    }
    // A row of tbrep; an empty `valores` text stands for the statement's own list of values.
    void linha(const QString& valores)
    {
        sql(QStringLiteral("insert into tbrep (idempresa, idunidade, idrep, descricao, ip, portaip, modeloequipamento, "
                           "ativo, comunicalocal) values (") +
            valores + QLatin1Char(')'));
    }
    Database m_db;
};

bool mesmo(const CadastroRelogio& a, const CadastroRelogio& b)
{
    return a.idempresa == b.idempresa && a.idunidade == b.idunidade && a.idrep == b.idrep &&
           a.descricao == b.descricao && a.ip == b.ip && a.portaip == b.portaip;
}

std::string texto(const CadastroRelogio& r)
{
    return QStringLiteral("{%1, %2, %3, %4, %5, %6}")
        .arg(r.idempresa)
        .arg(r.idunidade)
        .arg(r.idrep, r.descricao, r.ip)
        .arg(r.portaip)
        .toStdString();
}

// Only Topdata's active clocks not communicated with locally; every row, a repeated idrep included, in the
// order the rows were written; null texts read empty and a null port as 0.
TEST_F(RelogiosTest, TheActiveClocksAsTypedRows)
{
    linha("1, 2, 'R1', 'Portaria', '10.0.0.1', 3000, 'TOPDATA', 'S', 'N'");
    linha("3, 4, 'R2', null, null, null, 'TOPDATA', 'S', 'N'");
    linha("1, 1, 'OUTRO', 'x', 'h', 1, 'HENRY', 'S', 'N'");
    linha("1, 1, 'INATIVO', 'x', 'h', 1, 'TOPDATA', 'N', 'N'");
    linha("1, 1, 'LOCAL', 'x', 'h', 1, 'TOPDATA', 'S', 'S'");
    linha("5, 6, 'R1', 'Repetido', '10.0.0.2', 3001, 'TOPDATA', 'S', 'N'");

    const std::vector<CadastroRelogio> esperados = {
        {1, 2, "R1", "Portaria", "10.0.0.1", 3000},
        {3, 4, "R2", "", "", 0},
        {5, 6, "R1", "Repetido", "10.0.0.2", 3001},
    };
    const std::vector<CadastroRelogio> lidos = Relogios(m_db).ativos();
    ASSERT_EQ(lidos.size(), esperados.size());
    for (std::size_t i = 0; i < lidos.size(); ++i)
        EXPECT_TRUE(mesmo(lidos[i], esperados[i])) << i << ": " << texto(lidos[i]);
    EXPECT_TRUE(lidos[1].descricao.isEmpty() && lidos[1].ip.isEmpty());
}

TEST_F(RelogiosTest, NoActiveClockIsAnEmptyList)
{
    linha("1, 1, 'INATIVO', 'x', 'h', 1, 'TOPDATA', 'N', 'N'");
    EXPECT_TRUE(Relogios(m_db).ativos().empty());
}

// By idrep any clock is found, active or not, of any maker; the first row of a repeated idrep; an
// unknown idrep (or one differing only in case or blanks) finds nothing.
TEST_F(RelogiosTest, OneClockByItsIdrep)
{
    linha("1, 2, 'R1', 'Primeiro', '10.0.0.1', null, 'TOPDATA', 'S', 'N'");
    linha("7, 8, 'R1', 'Segundo', '10.0.0.2', 2, 'TOPDATA', 'S', 'N'");
    linha("1, 1, 'H1', 'Outro fabricante', 'h', 9, 'HENRY', 'N', 'S'");
    Relogios relogios(m_db);

    const std::optional<CadastroRelogio> r1 = relogios.porIdrep("R1");
    ASSERT_TRUE(r1);
    EXPECT_TRUE(mesmo(*r1, CadastroRelogio{1, 2, "R1", "Primeiro", "10.0.0.1", 0})) << texto(*r1);
    const std::optional<CadastroRelogio> h1 = relogios.porIdrep("H1");
    ASSERT_TRUE(h1);
    EXPECT_EQ(h1->portaip, 9);
    for (const char* desconhecido : {"R9", "r1", " R1", ""})
        EXPECT_FALSE(relogios.porIdrep(desconhecido)) << desconhecido;
}

// The status goes on every row of its idrep and no other, with the server's time; until one is written
// no clock has a status, and the operator's view shows none.
TEST_F(RelogiosTest, TheStatusWriteAndWhatTheOperatorReads)
{
    linha("1, 1, 'R2', 'Recepção', 'h', 1, 'TOPDATA', 'S', 'N'");
    linha("1, 1, 'R1', 'Portaria', 'h', 1, 'TOPDATA', 'S', 'N'");
    linha("1, 1, 'R1', 'Portaria 2', 'h', 1, 'TOPDATA', 'S', 'N'");
    linha("1, 1, 'INATIVO', 'Depósito', 'h', 1, 'TOPDATA', 'N', 'N'");
    Relogios relogios(m_db);

    EXPECT_FALSE(relogios.algumComStatus());
    std::vector<StatusRelogio> antes = relogios.situacao();
    ASSERT_EQ(antes.size(), 3u);
    for (const StatusRelogio& s : antes) {
        EXPECT_TRUE(s.ultimoStatus.isNull()) << s.idrep.toStdString();
        EXPECT_FALSE(s.dhUltimoStatus.isValid()) << s.idrep.toStdString();
    }

    const QDateTime inicio = QDateTime::currentDateTime().addSecs(-2);
    relogios.gravaStatus("R1", "Coleta");
    const QDateTime fim = QDateTime::currentDateTime().addSecs(2);
    EXPECT_TRUE(relogios.algumComStatus());

    const std::vector<StatusRelogio> depois = relogios.situacao();
    ASSERT_EQ(depois.size(), 3u);
    // By idrep, the inactive clock left out.
    EXPECT_EQ(depois[0].idrep, "R1");
    EXPECT_EQ(depois[1].idrep, "R1");
    EXPECT_EQ(depois[2].idrep, "R2");
    for (int i : {0, 1}) {
        EXPECT_EQ(depois[i].ultimoStatus.toString(), "Coleta");
        EXPECT_GE(depois[i].dhUltimoStatus, inicio) << depois[i].dhUltimoStatus.toString().toStdString();
        EXPECT_LE(depois[i].dhUltimoStatus, fim) << depois[i].dhUltimoStatus.toString().toStdString();
    }
    EXPECT_EQ(depois[2].descricao, "Recepção");
    EXPECT_TRUE(depois[2].ultimoStatus.isNull());

    // One clock, active or not; an empty status is written as it is, not as "never".
    relogios.gravaStatus("INATIVO", QString());
    const std::optional<StatusRelogio> inativo = relogios.situacao("INATIVO");
    ASSERT_TRUE(inativo);
    EXPECT_EQ(inativo->descricao, "Depósito");
    EXPECT_FALSE(inativo->ultimoStatus.isNull());
    EXPECT_EQ(inativo->ultimoStatus.toString(), "");
    EXPECT_TRUE(inativo->dhUltimoStatus.isValid());
    EXPECT_FALSE(relogios.situacao("R9"));
}

// A status on a clock that is not active still tells that the database was visited before.
TEST_F(RelogiosTest, AnyRowWithAStatusCounts)
{
    linha("1, 1, 'INATIVO', 'x', 'h', 1, 'HENRY', 'N', 'S'");
    Relogios relogios(m_db);
    relogios.gravaStatus("OUTRO", "Coleta"); // no such row: nothing written
    EXPECT_FALSE(relogios.algumComStatus());
    relogios.gravaStatus("INATIVO", "Coleta");
    EXPECT_TRUE(relogios.algumComStatus());
}

struct CasoDataHora {
    QVariant valor;
    QDateTime esperado;
};

TEST(DataHoraDoBanco, EachFormADatabaseGives)
{
    const QDateTime d(QDate(2024, 5, 6), QTime(7, 8, 9));
    const CasoDataHora casos[] = {
        {QVariant(), QDateTime()},
        {QVariant(QMetaType::fromType<QString>()), QDateTime()},
        {QVariant(d), d},
        {QVariant(QStringLiteral("2024-05-06 07:08:09")), d},
        {QVariant(QStringLiteral(" 2024-05-06 07:08:09.123 ")), d},
        {QVariant(QStringLiteral("2024-05-06T07:08:09")), d},
        {QVariant(QStringLiteral("ontem")), QDateTime()},
    };
    for (const CasoDataHora& c : casos)
        EXPECT_EQ(dataHoraDoBanco(c.valor), c.esperado) << c.valor.toString().toStdString();
}

} // namespace
} // namespace topdata::test
