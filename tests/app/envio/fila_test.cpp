// Which queued rows the send pass takes, and with which operation.

#include "enviofixture.h"

#include "clock/tftopdata.h"
#include "db/statements.h"

using namespace topdata;
using namespace topdata::test;

namespace {

struct CasoFila {
    const char* pis;
    QVariant enviar, estanorep, repcolaborador, filtrorep, gruporep;
    const char* operacao; // nullptr: the row is not taken
};

const QVariant N; // null

class Fila : public EnvioFixture {};

TEST_F(Fila, DerivesTheOperationOfEveryQueuedRow)
{
    // The application's queue table as loose as SQL allows: any column may be null.
    sql(QStringLiteral("create table marvessa_afd.\"tbenviorep_FILA\" (pis varchar(20), enviar char(1), "
                       "estanorep char(1), repcolaborador char(1), filtrorep char(1), gruporep char(1))"));
    const std::vector<CasoFila> casos = {
        {"n-rep", "S", "N", "S", N, N, "INSERIR"},        {"n-filtro", "S", "N", N, "S", N, "INSERIR"},
        {"n-grupo", "S", "N", "N", "N", "S", "INSERIR"},  {"n-nenhum", "S", "N", N, N, N, nullptr},
        {"n-outros", "S", "N", "N", "X", "", nullptr},    {"s-rep", "S", "S", "S", N, N, "ALTERAR"},
        {"s-grupo", "S", "S", N, N, "S", "ALTERAR"},      {"s-nenhum", "S", "S", N, N, N, "EXCLUIR"},
        {"s-outros", "S", "S", "N", "X", "", "EXCLUIR"},  {"nulo-rep", "S", N, "S", N, N, "ALTERAR"},
        {"nulo-nenhum", "S", N, N, N, N, "EXCLUIR"},      {"x-filtro", "S", "X", N, "S", N, "ALTERAR"},
        {"x-nenhum", "S", "X", "N", "N", "N", "EXCLUIR"}, {"vazio-nenhum", "S", "", N, N, N, "EXCLUIR"},
        {"enviar-n", "N", "N", "S", "S", "S", nullptr},   {"enviar-n-excluir", "N", "S", N, N, N, nullptr},
        {"enviar-nulo", N, "S", "S", N, N, nullptr},      {"enviar-x", "X", "N", "S", N, N, nullptr},
        {"enviar-vazio", "", "S", N, N, N, nullptr},
    };
    for (const CasoFila& c : casos)
        exec(QStringLiteral("insert into marvessa_afd.\"tbenviorep_FILA\" values (?, ?, ?, ?, ?, ?)"),
             {QString::fromLatin1(c.pis), c.enviar, c.estanorep, c.repcolaborador, c.filtrorep, c.gruporep});

    CoreUnderTest& c = passCore();
    const SqlDialect& d = c.conexao().dialect();
    QMap<QString, QVariantHash> lidas;
    for (const QVariantHash& row : c.conexao().select(
             sql::filaEnvio(d.perClockTable(QStringLiteral("marvessa_afd"), QStringLiteral("tbenviorep_FILA")))))
        lidas.insert(row.value(QStringLiteral("pis")).toString(), row);

    for (const CasoFila& caso : casos) {
        SCOPED_TRACE(caso.pis);
        const QString pis = QString::fromLatin1(caso.pis);
        if (!caso.operacao) {
            EXPECT_FALSE(lidas.contains(pis));
            continue;
        }
        ASSERT_TRUE(lidas.contains(pis));
        const QString operacao = lidas[pis].value(QStringLiteral("operacao")).toString();
        EXPECT_EQ(operacao, QString::fromLatin1(caso.operacao));
        // The word the queue writes for an exclusion is one the clock and the send pass take as one.
        EXPECT_EQ(ehOperacaoDeExclusao(operacao), std::string_view(caso.operacao) == "EXCLUIR");
        const QVariant estanorep = lidas[pis].value(QStringLiteral("estanorep")); // passed on as stored, null too
        EXPECT_EQ(estanorep.isNull(), caso.estanorep.isNull());
        // (A server pads char(1): an empty one reads as a blank there.)
        EXPECT_EQ(onPostgres() ? estanorep.toString().trimmed() : estanorep.toString(), caso.estanorep.toString());
    }
    EXPECT_EQ(lidas.size(), std::count_if(casos.begin(), casos.end(), [](const CasoFila& c) { return c.operacao; }));
}

} // namespace
