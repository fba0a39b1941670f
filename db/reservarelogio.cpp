/*
 * Keeps each clock's hold as a database row that names its owner, so that several instances can
 * share the clocks. Taking a hold or taking one over writes first and then reads the row back: the
 * owner found there, not the count of rows written, decides who has the clock. A hold won yields
 * its generation number, which the caller hands back to renew it. A second table lists the running
 * instances, and an owner's name carries host and process id, so that a dead owner on this machine
 * can be recognised.
 */
#include "db/reservarelogio.h"

#include "db/statements.h"

#include <QCoreApplication>
#include <QSysInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#endif

namespace topdata {

ReservaRelogio::ReservaRelogio(Database& db, const QString& databaseAfd, const QString& idrep, const QString& dono)
    : m_db(db)
    , m_tabela(db.dialect().perClockTable(databaseAfd, kTabelaReserva))
    , m_idrep(idrep)
    , m_dono(dono)
{
}

QString ReservaRelogio::donoDestaInstancia()
{
    // Gives, say, "srv1:4242"; donoMorto takes this form apart again, so the two must change
    // together.
    return QSysInfo::machineHostName() + QLatin1Char(':') + QString::number(QCoreApplication::applicationPid());
}

// Returns the generation of the hold, or 0 when another owner has the clock; only in that case is
// *outro written. The update comes first and serves a clock that already has a row; the insert is
// reached only when the read finds none.
qint64 ReservaRelogio::toma(int segundos, QString* outro)
{
    const SqlParams p{{QStringLiteral(":pidrep"), m_idrep},
                      {QStringLiteral(":pdono"), m_dono},
                      {QStringLiteral(":psegundos"), segundos}};
    m_db.exec(sql::tomaReserva(m_db.dialect(), m_tabela), p);
    std::vector<QVariantHash> linhas = m_db.select(sql::donoReserva(m_tabela), p);
    if (linhas.empty()) {
        // The clock's first hold. Of instances inserting at once, the key lets one in; the others
        // fail here and read who got it.
        try {
            m_db.exec(sql::insereReserva(m_db.dialect(), m_tabela), p);
        } catch (const DbError& e) {
            // A passing failure, such as a busy file or a lost connection, tells nothing about who
            // holds the clock, so it goes to the caller. Any other error is taken for a duplicate
            // key, and the read below settles it: if there is still no row, the insert failed for
            // some other reason and toma throws.
            if (e.passageira())
                throw;
        }
        linhas = m_db.select(sql::donoReserva(m_tabela), p);
        if (linhas.empty())
            throw DbError(QStringLiteral("não foi possível reservar o relógio em ") + m_tabela);
    }
    const QString dono = linhas.front().value(QStringLiteral("dono")).toString();
    if (dono == m_dono)
        return linhas.front().value(QStringLiteral("geracao")).toLongLong();
    if (outro)
        *outro = dono;
    return 0;
}

QString ReservaRelogio::dono()
{
    const std::vector<QVariantHash> linhas = m_db.select(sql::donoReserva(m_tabela), {{QStringLiteral(":pidrep"), m_idrep}});
    return linhas.empty() ? QString() : linhas.front().value(QStringLiteral("dono")).toString();
}

// True only if a row was written. Owner and generation both go into the statement, so false tells
// the caller not to count on the hold any longer.
bool ReservaRelogio::renova(qint64 geracao, int segundos)
{
    return m_db.exec(sql::renovaReserva(m_db.dialect(), m_tabela), {{QStringLiteral(":pidrep"), m_idrep},
                                                                    {QStringLiteral(":pdono"), m_dono},
                                                                    {QStringLiteral(":pgeracao"), geracao},
                                                                    {QStringLiteral(":psegundos"), segundos}}) > 0;
}

// Updates the instance's row, and inserts it only when the update touched none. If a twin inserts
// between the two steps, the insert fails on a lasting error and the update is run again, now with
// a row to find.
void ReservaRelogio::anunciaInstancia(Database& db, const QString& databaseAfd, const QString& dono, int segundos)
{
    const QString tabela = db.dialect().perClockTable(databaseAfd, kTabelaInstancias);
    const SqlParams p{{QStringLiteral(":pdono"), dono}, {QStringLiteral(":psegundos"), segundos}};
    if (db.exec(sql::anunciaInstancia(db.dialect(), tabela), p) > 0)
        return;
    try {
        db.exec(sql::insereInstancia(db.dialect(), tabela), p);
    } catch (const DbError& e) {
        if (e.passageira())
            throw;
        db.exec(sql::anunciaInstancia(db.dialect(), tabela), p); // inserted meanwhile by a twin start
    }
}

QStringList ReservaRelogio::instanciasVivas(Database& db, const QString& databaseAfd)
{
    QStringList vivas;
    for (const QVariantHash& r :
         db.select(sql::instanciasVivas(db.dialect(), db.dialect().perClockTable(databaseAfd, kTabelaInstancias))))
        vivas << r.value(QStringLiteral("dono")).toString();
    return vivas;
}

std::vector<ReservaRelogio::Posse> ReservaRelogio::posses(Database& db, const QString& databaseAfd)
{
    std::vector<Posse> lista;
    for (const QVariantHash& r :
         db.select(sql::reservas(db.dialect(), db.dialect().perClockTable(databaseAfd, kTabelaReserva))))
        lista.push_back({r.value(QStringLiteral("idrep")).toString(), r.value(QStringLiteral("dono")).toString(),
                         r.value(QStringLiteral("vigente")).toInt() != 0});
    return lista;
}

bool ReservaRelogio::donoMorto(const QString& dono)
{
    // The last colon splits the name, so a host name that itself holds colons stays whole:
    // "srv1:4242" gives "srv1" and 4242. No colon, an empty host or another machine's name answers
    // false, since a process id means something only on its own machine.
    const qsizetype doisPontos = dono.lastIndexOf(QLatin1Char(':'));
    if (doisPontos <= 0 || dono.left(doisPontos) != QSysInfo::machineHostName())
        return false;
    bool ok = false;
    const qint64 pid = dono.mid(doisPontos + 1).toLongLong(&ok);
    // kill() reads 0 and negative ids as process groups, so they must not get that far.
    if (!ok || pid <= 0 || pid == QCoreApplication::applicationPid())
        return false;
#ifdef Q_OS_UNIX
    // Signal 0 delivers nothing and only tests that the process exists. Only ESRCH means dead:
    // EPERM comes from a live process of another user. An id the system has since given to a new
    // process also counts as alive.
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
#else
    return false; // its hold ends by itself
#endif
}

// Unlike toma it never inserts, so a clock without a row gives 0. The expected previous owner goes
// into the update, and the read back shows whether this instance is now the one named.
qint64 ReservaRelogio::assumeDe(const QString& anterior, int segundos)
{
    const SqlParams p{{QStringLiteral(":pidrep"), m_idrep},
                      {QStringLiteral(":pdono"), m_dono},
                      {QStringLiteral(":panterior"), anterior},
                      {QStringLiteral(":psegundos"), segundos}};
    m_db.exec(sql::assumeReserva(m_db.dialect(), m_tabela), p);
    const std::vector<QVariantHash> linhas = m_db.select(sql::donoReserva(m_tabela), p);
    if (linhas.empty() || linhas.front().value(QStringLiteral("dono")).toString() != m_dono)
        return 0;
    return linhas.front().value(QStringLiteral("geracao")).toLongLong();
}

void ReservaRelogio::libera(int segundos)
{
    m_db.exec(sql::liberaReserva(m_db.dialect(), m_tabela), {{QStringLiteral(":pidrep"), m_idrep},
                                                             {QStringLiteral(":pdono"), m_dono},
                                                             {QStringLiteral(":psegundos"), segundos}});
}

} // namespace topdata
