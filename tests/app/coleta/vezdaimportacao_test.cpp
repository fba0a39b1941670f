// The import procedure's turn across the workers of a side-by-side cycle (paralelismo above 1): the
// application's spImportaAfd was written for one caller at a time, so by default the calls take turns;
// `importacaosimultanea=1` lets them run at once. The procedure counts the calls it gets and notes a
// call that begins while another is inside it, and takes its time, so that calls that overlap in time
// are seen. On the PostgreSQL test server it is a function of the database (it notes an overlap when a
// lock of its transaction is taken); on SQLite, which would hide a missing turn (the connections of one
// process write one at a time), a stand-in takes its place in every store of the cycle. Everything else
// (the clocks, the AFD tables, the collection state) is real.

#include "coletafixture.h"

#include <QMutex>
#include <QThread>

#include <atomic>

using namespace topdata;
using namespace topdata::test;

namespace {

// How long the procedure takes over each call: long enough for calls made at once to meet.
constexpr int kDuracaoMs = 15;

class VezDaImportacao : public ColetaFixture {
protected:
    // Six clocks of 25 records, four workers; `extra`: more settings.
    void ciclo(const QString& extra)
    {
        QJsonArray relogios;
        for (int i = 1; i <= kRelogios; ++i)
            relogios.append(QJsonObject{{"numeroSerie", serie(i)}, {"registros", kRegistros}});
        startEmulator(relogios);
        for (int i = 1; i <= kRelogios; ++i)
            cadastraRelogio(serie(i), serie(i), QStringLiteral("Relógio %1").arg(i));
        writeSqliteIni(QStringLiteral("componente=emulador\r\ntempolimiterelogio=3000\r\nparalelismo=4\r\n") + extra);
        if (onPostgres()) {
            sql("create table chamadas (rep varchar(20), nsr varchar(9))");
            sql("create table sobreposicoes (n integer)");
            sql(QStringLiteral(
                    "create or replace function spImportaAfd(linha varchar, rep varchar, idempresa integer, "
                    "idunidade integer) returns void language plpgsql as $$ declare sozinha boolean; begin "
                    "sozinha := pg_try_advisory_lock(4242); "
                    "if not sozinha then insert into sobreposicoes values (1); end if; "
                    "insert into chamadas values (rep, substr(linha, 1, 9)); perform pg_sleep(%1); "
                    "if sozinha then perform pg_advisory_unlock(4242); end if; end $$")
                    .arg(kDuracaoMs / 1000.0));
        } else {
            core().setProcedimentoImportacao([this](const CadastroRelogio& relogio, const QString& linha) {
                if (++m_dentro > 1)
                    ++m_sobreposicoes;
                {
                    const QMutexLocker trava(&m_trava);
                    ++m_chamadas[relogio.idrep + QLatin1Char('|') + linha.left(9)];
                }
                QThread::msleep(kDuracaoMs);
                --m_dentro;
            });
        }
        core().Sincroniza();
        EXPECT_EQ(m_view.messages().back(), QStringLiteral("Tudo sincronizado"));
        if (onPostgres()) {
            QSqlQuery q = sql("select rep, nsr, count(*) from chamadas group by rep, nsr");
            while (q.next())
                m_chamadas[q.value(0).toString() + QLatin1Char('|') + q.value(1).toString()] = q.value(2).toInt();
            m_sobreposicoes = scalar("select count(*) from sobreposicoes").toInt();
        }

        // Every record stored once and handed to the procedure once, whatever the turn.
        const QMutexLocker trava(&m_trava);
        for (int i = 1; i <= kRelogios; ++i) {
            EXPECT_EQ(nsrsGravados(serie(i)), sequencia(1, kRegistros)) << serie(i).toStdString();
            for (const QString& nsr : sequencia(1, kRegistros))
                EXPECT_EQ(m_chamadas.value(serie(i) + QLatin1Char('|') + nsr), 1)
                    << serie(i).toStdString() << " " << nsr.toStdString();
        }
        EXPECT_EQ(m_chamadas.size(), kRelogios * kRegistros);
    }

    static QString serie(int i) { return QStringLiteral("40043310%1").arg(i, 5, 10, QLatin1Char('0')); }

    static constexpr int kRelogios = 6;
    static constexpr int kRegistros = 25;
    QMutex m_trava;
    QMap<QString, int> m_chamadas; // "idrep|nsr" -> calls
    std::atomic<int> m_dentro{0};       // calls inside the procedure now
    std::atomic<int> m_sobreposicoes{0}; // calls that began while another was inside
};

// By default the calls take turns: never two inside the procedure at once.
TEST_F(VezDaImportacao, CallsTakeTurnsAcrossWorkers)
{
    ciclo({});
    EXPECT_EQ(m_sobreposicoes.load(), 0) << "spImportaAfd calls overlapped in time";
}

// importacaosimultanea=1: the workers call it at once, and still every record reaches it once.
TEST_F(VezDaImportacao, ImportacaoSimultaneaLetsThemOverlap)
{
    ciclo(QStringLiteral("importacaosimultanea=1\r\n"));
    EXPECT_GT(m_sobreposicoes.load(), 0) << "no two calls overlapped: the setting did not let them run at once";
}

} // namespace
