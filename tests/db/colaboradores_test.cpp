// The employees (tbcolaborador, tbcolaboradorbiometria) and their places on the clocks (tbcolabrep)
// through Colaboradores, on the application's schema.

#include "db/colaboradores.h"
#include "support/appfixture.h"

#include <optional>

namespace topdata::test {
namespace {

class ColaboradoresTest : public AppFixture {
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
    void colaborador(const QString& valores)
    {
        sql(QStringLiteral("insert into tbcolaborador (idempresa, idunidade, idcolaborador, cpf, pis, nome) values (") +
            valores + QLatin1Char(')'));
    }
    void biometria(const QString& valores)
    {
        sql(QStringLiteral("insert into tbcolaboradorbiometria (idempresa, pis, codigobiometria, usadigital, idcracha, "
                           "senharep) values (") +
            valores + QLatin1Char(')'));
    }
    // The rows of tbcolabrep as "empresa/rep/pis/autorizado", in key order.
    QStringList colocacoes()
    {
        QStringList out;
        QSqlQuery q = sql(QStringLiteral("select idempresa, idrep, pis, autorizado, datahora from tbcolabrep "
                                         "order by idempresa, idrep, pis"));
        while (q.next()) {
            EXPECT_FALSE(q.value(4).isNull()) << "placed without its time";
            out << QStringLiteral("%1/%2/%3/%4").arg(q.value(0).toString(), q.value(1).toString(),
                                                     q.value(2).toString(), q.value(3).toString());
        }
        return out;
    }
    Database m_db;
};

std::string texto(const DadosColaborador& d)
{
    return QStringList{d.cpf, d.pis, d.nome, d.codigobiometria, d.usabiometria, d.idcracha, d.senharep}
        .join(QLatin1Char('|'))
        .toStdString();
}

// The employee of the company with the PIS, with its biometrics; without a biometrics row, or with null
// columns, those fields read empty. Another company's employee of the same PIS is not it.
TEST_F(ColaboradoresTest, OneEmployeeByCompanyAndPis)
{
    colaborador("1, 1, 10, '111.222.333-44', '12345678901', 'Ana'");
    biometria("1, '12345678901', 'B7', '1', '77', '1234'");
    colaborador("1, 1, 11, null, '22222222222', 'Bruno'");
    colaborador("2, 1, 10, '999', '33333333333', 'Outra empresa'");
    biometria("2, '33333333333', null, null, null, null");
    Colaboradores colaboradores(m_db);

    struct Caso {
        int idempresa;
        const char* pis;
        std::optional<QString> esperado; // the fields, joined by '|'
    };
    const Caso casos[] = {
        {1, "12345678901", QStringLiteral("111.222.333-44|12345678901|Ana|B7|1|77|1234")},
        {1, "22222222222", QStringLiteral("|22222222222|Bruno||||")},
        {2, "33333333333", QStringLiteral("999|33333333333|Outra empresa||||")},
        {1, "33333333333", std::nullopt},
        {2, "12345678901", std::nullopt},
        {1, "1234567890", std::nullopt},
        {1, "", std::nullopt},
    };
    for (const Caso& c : casos) {
        const std::optional<DadosColaborador> d = colaboradores.dados(c.idempresa, QString::fromUtf8(c.pis));
        if (!c.esperado) {
            EXPECT_FALSE(d) << c.idempresa << '/' << c.pis << ": " << texto(*d);
            continue;
        }
        ASSERT_TRUE(d) << c.idempresa << '/' << c.pis;
        EXPECT_EQ(texto(*d), c.esperado->toStdString()) << c.idempresa << '/' << c.pis;
    }
}

// Several rows for one PIS (two employees, or two biometrics rows): the first the database returns,
// whole, never fields of one with fields of another.
TEST_F(ColaboradoresTest, TheFirstOfSeveralMatchesWhole)
{
    colaborador("1, 1, 1, '1', '55555555555', 'Primeiro'");
    colaborador("1, 1, 2, '2', '55555555555', 'Segundo'");
    biometria("1, '55555555555', 'B1', '1', '100', 'a'");
    biometria("1, '55555555555', 'B2', '0', '200', 'b'");
    const std::optional<DadosColaborador> d = Colaboradores(m_db).dados(1, QStringLiteral("55555555555"));
    ASSERT_TRUE(d);
    EXPECT_EQ(texto(*d), "1|55555555555|Primeiro|B1|1|100|a");
}

// Placed once, authorised, with its time; placed again it is refused and the row stays one; the same
// employee goes on another clock; removal takes off that placement alone, and of one never placed
// removes nothing.
TEST_F(ColaboradoresTest, PlacingTwiceAndRemoving)
{
    Colaboradores colaboradores(m_db);
    EXPECT_TRUE(colaboradores.coloca(1, QStringLiteral("R1"), QStringLiteral("12345678901")));
    EXPECT_EQ(colocacoes(), QStringList{"1/R1/12345678901/S"});

    EXPECT_FALSE(colaboradores.coloca(1, QStringLiteral("R1"), QStringLiteral("12345678901")));
    EXPECT_EQ(colocacoes(), QStringList{"1/R1/12345678901/S"});

    EXPECT_TRUE(colaboradores.coloca(1, QStringLiteral("R2"), QStringLiteral("12345678901")));
    EXPECT_TRUE(colaboradores.coloca(2, QStringLiteral("R1"), QStringLiteral("12345678901")));
    EXPECT_TRUE(colaboradores.coloca(1, QStringLiteral("R1"), QStringLiteral("22222222222")));
    EXPECT_EQ(colocacoes(), (QStringList{"1/R1/12345678901/S", "1/R1/22222222222/S", "1/R2/12345678901/S",
                                         "2/R1/12345678901/S"}));

    colaboradores.retira(1, QStringLiteral("R1"), QStringLiteral("12345678901"));
    EXPECT_EQ(colocacoes(), (QStringList{"1/R1/22222222222/S", "1/R2/12345678901/S", "2/R1/12345678901/S"}));
    colaboradores.retira(1, QStringLiteral("R1"), QStringLiteral("12345678901"));
    colaboradores.retira(3, QStringLiteral("R9"), QStringLiteral("0"));
    EXPECT_EQ(colocacoes(), (QStringList{"1/R1/22222222222/S", "1/R2/12345678901/S", "2/R1/12345678901/S"}));

    // Taken off, it can be placed again.
    EXPECT_TRUE(colaboradores.coloca(1, QStringLiteral("R1"), QStringLiteral("12345678901")));
    EXPECT_EQ(colocacoes().size(), 4);
}

} // namespace
} // namespace topdata::test
