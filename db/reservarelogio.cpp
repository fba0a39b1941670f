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
    return QSysInfo::machineHostName() + QLatin1Char(':') + QString::number(QCoreApplication::applicationPid());
}

bool ReservaRelogio::toma(int segundos, QString* outro)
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
        } catch (const DbError&) {
        }
        linhas = m_db.select(sql::donoReserva(m_tabela), p);
        if (linhas.empty())
            throw DbError(QStringLiteral("não foi possível reservar o relógio em ") + m_tabela);
    }
    const QString dono = linhas.front().value(QStringLiteral("dono")).toString();
    if (dono == m_dono)
        return true;
    if (outro)
        *outro = dono;
    return false;
}

bool ReservaRelogio::donoMorto(const QString& dono)
{
    const qsizetype doisPontos = dono.lastIndexOf(QLatin1Char(':'));
    if (doisPontos <= 0 || dono.left(doisPontos) != QSysInfo::machineHostName())
        return false;
    bool ok = false;
    const qint64 pid = dono.mid(doisPontos + 1).toLongLong(&ok);
    if (!ok || pid <= 0 || pid == QCoreApplication::applicationPid())
        return false;
#ifdef Q_OS_UNIX
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
#else
    return false; // its hold ends by itself
#endif
}

bool ReservaRelogio::assumeDe(const QString& anterior, int segundos)
{
    const SqlParams p{{QStringLiteral(":pidrep"), m_idrep},
                      {QStringLiteral(":pdono"), m_dono},
                      {QStringLiteral(":panterior"), anterior},
                      {QStringLiteral(":psegundos"), segundos}};
    m_db.exec(sql::assumeReserva(m_db.dialect(), m_tabela), p);
    const std::vector<QVariantHash> linhas = m_db.select(sql::donoReserva(m_tabela), p);
    return !linhas.empty() && linhas.front().value(QStringLiteral("dono")).toString() == m_dono;
}

void ReservaRelogio::libera(int segundos)
{
    m_db.exec(sql::liberaReserva(m_db.dialect(), m_tabela), {{QStringLiteral(":pidrep"), m_idrep},
                                                             {QStringLiteral(":pdono"), m_dono},
                                                             {QStringLiteral(":psegundos"), segundos}});
}

} // namespace topdata
