// The utility's own times (the last completed collection, a record's time set aside) across time
// zones: written by one zone (the database session's TimeZone on PostgreSQL, the process's on SQLite)
// and read by another (the process's), a clock's age, its alert and the time `situacao --json` prints
// tell the instant that was written. On SQLite and, as <case>_postgres, on the test server.

#include "app/situacao.h"
#include "db/controlecoleta.h"
#include "db/dialect.h"
#include "support/appfixture.h"
#include "support/processtimezone.h"

#include <QJsonObject>
#include <QTimeZone>

#include <cstdlib>
#include <memory>

namespace topdata::test {
namespace {

const QString kAfd = QStringLiteral("marvessa_afd");
const QString kAtraso = QStringLiteral("nenhuma coleta concluída há mais de 60 minutos");

class FusoHorario : public AppFixture {
protected:
    // A connection whose session is in `zone` (PostgreSQL; on SQLite the process's zone is the writer's).
    std::unique_ptr<Database> conecta(const char* zone)
    {
        auto db = std::make_unique<Database>();
        db->connect(connectionSettings());
        if (onPostgres())
            db->exec(QStringLiteral("set time zone '%1'").arg(QLatin1String(zone)));
        return db;
    }
    static SituacaoRelogio situacao(Database& db, const QString& idrep)
    {
        return leSituacao(db, kAfd, StatusRelogio{idrep, QStringLiteral("Portaria"), {}, {}});
    }
    // The alerts of `s` at `agora`, judged with an hour's limit.
    static QStringList alertasEm(SituacaoRelogio s, const QDateTime& agora)
    {
        s.avalia(agora, 60);
        return s.alertas;
    }
};

struct ParDeFusos {
    const char* escritor; // the session's (PostgreSQL) or the process's (SQLite) zone when it was written
    const char* leitor;   // the process's zone when `situacao` reads it
};

// A collection completed now, written by one zone and read by another: it is minutes old, not hours,
// and the JSON gives it in the reader's local time with that zone's offset.
TEST_F(FusoHorario, ALastCollectionIsAsOldAsItIsWhateverTheZones)
{
    const ParDeFusos pares[] = {
        {"America/Sao_Paulo", "Asia/Tokyo"},
        {"Asia/Tokyo", "America/Sao_Paulo"},
        {"UTC", "America/New_York"},
        {"Asia/Kolkata", "UTC"},
        {"Europe/Berlin", "Europe/Berlin"},
    };
    int n = 0;
    for (const ParDeFusos& par : pares) {
        SCOPED_TRACE(std::string(par.escritor) + " -> " + par.leitor);
        const QString idrep = QStringLiteral("R%1").arg(++n);
        {
            ProcessTimeZone escritor(par.escritor);
            auto db = conecta(par.escritor);
            ControleColeta controle(*db, kAfd, idrep);
            controle.carrega();
            controle.marcaColetaConcluida();
        }
        ProcessTimeZone leitor(par.leitor);
        // On PostgreSQL the reading session keeps the writer's zone: only the process's differs.
        auto db = conecta(par.escritor);
        const SituacaoRelogio s = situacao(*db, idrep);
        const QDateTime agora = QDateTime::currentDateTime();
        ASSERT_TRUE(s.ultimaColetaConcluida.isValid());
        EXPECT_LE(std::abs(s.ultimaColetaConcluida.secsTo(agora)), 5) << s.ultimaColetaConcluida.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(alertasEm(s, agora.addSecs(59 * 60)), QStringList());
        EXPECT_EQ(alertasEm(s, agora.addSecs(61 * 60)), QStringList{kAtraso});

        const QString texto = s.json().value(QStringLiteral("ultimaColetaConcluida")).toString();
        const QDateTime lido = QDateTime::fromString(texto, Qt::ISODate);
        ASSERT_TRUE(lido.isValid()) << texto.toStdString();
        EXPECT_LE(std::abs(lido.secsTo(agora)), 5) << texto.toStdString();
        EXPECT_EQ(lido.offsetFromUtc(), QTimeZone(par.leitor).offsetFromUtc(agora)) << texto.toStdString();
    }
}

// The state and quarantine tables of an earlier version, without the UTC columns, with the server's local
// time it wrote: the table preparation adds the columns, and those rows read as the instant they were
// written in the zone the server is in, across a daylight saving change too.
TEST_F(FusoHorario, ARowOfAnEarlierVersionReadsAsTheInstantItWasWritten)
{
    struct Caso {
        const char* fuso;   // the server's (session's) zone, and on SQLite the process's
        const char* local;  // what the earlier version wrote
        const char* utc;    // the instant it stands for
    };
    const Caso casos[] = {
        {"America/New_York", "2026-03-08 01:30:00", "2026-03-08T06:30:00Z"}, // standard time, before the change
        {"America/New_York", "2026-03-08 03:30:00", "2026-03-08T07:30:00Z"}, // daylight saving time, after it
        {"Europe/Berlin", "2026-10-25 03:30:00", "2026-10-25T02:30:00Z"},    // after the change back
        {"America/Sao_Paulo", "2026-12-17 22:00:00", "2026-12-18T01:00:00Z"},
        {"Asia/Tokyo", "2026-12-18 09:00:00", "2026-12-18T00:00:00Z"},
    };
    const SqlDialect& d = onPostgres() ? SqlDialect::postgreSql() : SqlDialect::sqlite();
    const QString estado = d.perClockTable(kAfd, kTabelaEstadoColeta);
    const QString quarentena = d.perClockTable(kAfd, kTabelaQuarentena);
    {
        auto db = conecta("UTC");
        db->exec(QStringLiteral("drop table if exists ") + estado);
        db->exec(QStringLiteral("drop table if exists ") + quarentena);
        db->exec(QStringLiteral("create table ") + estado +
                 QStringLiteral(" (idrep varchar(17) NOT NULL, proximonsr integer NOT NULL default 0, falhansr integer "
                                "NOT NULL default 0, falhamotivo varchar(20) NOT NULL default '', falhaciclos integer "
                                "NOT NULL default 0, ciclosfalha integer NOT NULL default 0, motivofalha varchar(500) "
                                "NULL, devolverdesde integer NOT NULL default 0, linhapendente text NULL, "
                                "coletaconcluida ") +
                 d.dateTimeType() + QStringLiteral(" NULL, primary key (idrep))"));
        db->exec(QStringLiteral("create table ") + quarentena +
                 QStringLiteral(" (idrep varchar(17) NOT NULL, nsr integer NOT NULL, motivo varchar(200) NOT NULL, "
                                "conteudo text NOT NULL, datahora ") +
                 d.dateTimeType() + QStringLiteral(" NOT NULL, primary key (idrep, nsr))"));
        int n = 0;
        for (const Caso& c : casos) {
            const QString idrep = QStringLiteral("R%1").arg(++n);
            db->exec(QStringLiteral("insert into ") + estado + QStringLiteral(" (idrep, coletaconcluida) values (:pidrep, :pquando)"),
                     {{QStringLiteral(":pidrep"), idrep}, {QStringLiteral(":pquando"), QString::fromLatin1(c.local)}});
            db->exec(QStringLiteral("insert into ") + quarentena +
                         QStringLiteral(" (idrep, nsr, motivo, conteudo, datahora) values (:pidrep, 7, 'crc', 'linha', :pquando)"),
                     {{QStringLiteral(":pidrep"), idrep}, {QStringLiteral(":pquando"), QString::fromLatin1(c.local)}});
        }
        ASSERT_EQ(ControleColeta(*db, kAfd, QString()).preparaTabelas(), QString());
        ASSERT_EQ(ControleColeta(*db, kAfd, QString()).preparaTabelas(), QString()); // nothing left to add
    }
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.fuso) + " " + c.local);
        const QString idrep = QStringLiteral("R%1").arg(++n);
        const QDateTime instante = QDateTime::fromString(QString::fromLatin1(c.utc), Qt::ISODate);
        // On PostgreSQL the session is in the server's zone and the process elsewhere; SQLite's local
        // time was the process's own.
        ProcessTimeZone processo(onPostgres() ? "Asia/Kolkata" : c.fuso);
        auto db = conecta(c.fuso);
        const SituacaoRelogio s = situacao(*db, idrep);
        EXPECT_EQ(s.ultimaColetaConcluida.toUTC(), instante);
        EXPECT_EQ(alertasEm(s, instante.addSecs(59 * 60)), QStringList());
        EXPECT_EQ(alertasEm(s, instante.addSecs(61 * 60)), QStringList{kAtraso});
        const std::vector<RegistroQuarentena> postos = ControleColeta(*db, kAfd, idrep).quarentena();
        ASSERT_EQ(postos.size(), 1u);
        EXPECT_EQ(postos.front().datahora.toUTC(), instante);
        EXPECT_EQ(postos.front().datahora.timeSpec(), Qt::LocalTime);
    }
    // Once the collection completes again, the UTC column is written and read in preference.
    ProcessTimeZone processo("America/Sao_Paulo");
    auto db = conecta("Asia/Tokyo");
    ControleColeta controle(*db, kAfd, QStringLiteral("R1"));
    controle.marcaColetaConcluida();
    EXPECT_LE(std::abs(controle.consulta()->coletaConcluida.secsTo(QDateTime::currentDateTime())), 5);
}

// A record set aside now keeps its instant too.
TEST_F(FusoHorario, ARecordSetAsideKeepsItsInstant)
{
    {
        ProcessTimeZone escritor("Asia/Tokyo");
        auto db = conecta("Asia/Tokyo");
        ControleColeta controle(*db, kAfd, QStringLiteral("R1"));
        controle.carrega();
        ASSERT_TRUE(controle.poeEmQuarentena(12, QStringLiteral("crc"), QStringLiteral("linha")));
    }
    ProcessTimeZone leitor("America/New_York");
    auto db = conecta("Asia/Tokyo");
    const std::vector<RegistroQuarentena> postos = ControleColeta(*db, kAfd, QStringLiteral("R1")).quarentena();
    ASSERT_EQ(postos.size(), 1u);
    EXPECT_LE(std::abs(postos.front().datahora.secsTo(QDateTime::currentDateTime())), 5)
        << postos.front().datahora.toString(Qt::ISODate).toStdString();
}

} // namespace
} // namespace topdata::test
