/*
 * Detects root working in folders that belong to another user, and either words a refusal or gives
 * root up for that user. donoAlheio is the shared test: the refusal asks it about both folders,
 * and the owner it returns has the form assumeDono takes on. Off Unix the first two return nothing
 * and assumeDono returns an error text.
 */
#include "app/donodapasta.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace topdata {

namespace {
constexpr const char* kUsuarioDoServico = "comunicacao-topdata";
}

std::optional<DonoDaPasta> donoAlheio(const QString& pasta, std::optional<uint> euid)
{
#ifdef Q_OS_UNIX
    if (euid.value_or(uint(::geteuid())) != 0)
        return std::nullopt;
    struct stat st {};
    // A folder that cannot be examined counts like one root owns: no other owner is reported.
    if (::stat(QFile::encodeName(pasta).constData(), &st) != 0 || st.st_uid == 0)
        return std::nullopt;
    // Starts with the folder's group and the numeric id as name; an account entry, if found,
    // replaces both.
    DonoDaPasta dono{uint(st.st_uid), uint(st.st_gid), QString::number(st.st_uid)};
    if (const passwd* pw = ::getpwuid(st.st_uid)) {
        dono.gid = uint(pw->pw_gid);
        dono.nome = QString::fromLocal8Bit(pw->pw_name);
    }
    return dono;
#else
    Q_UNUSED(pasta);
    Q_UNUSED(euid);
    return std::nullopt;
#endif
}

std::optional<QString> recusaDoUtilitarioComoRoot(const Pastas& pastas, const QString& pastaExecutavel,
                                                  std::optional<uint> euid)
{
#ifdef Q_OS_UNIX
    if (euid.value_or(uint(::geteuid())) != 0)
        return std::nullopt;
    // Root is already established here, so 0 is passed on; the state folder's owner wins over the
    // log folder's.
    std::optional<DonoDaPasta> dono = donoAlheio(pastas.dados, 0);
    if (!dono)
        dono = donoAlheio(pastas.logs, 0);
    // Compared after cleaning, so a trailing slash does not hide an installed copy.
    const bool instalado = QDir::cleanPath(pastaExecutavel) == QLatin1String(kPastaProgramasInstalados);
    if (!dono && !instalado)
        return std::nullopt;
    // An installed copy whose folders are missing or root's own has no owner to name, so the
    // service's user is suggested.
    const QString usuario = dono ? dono->nome : QString::fromLatin1(kUsuarioDoServico);
    return QStringLiteral("comunicacao-topdata: não rode o utilitário como root: o que ele criasse em %1 e %2 "
                          "ficaria de root e pararia o serviço. Use o serviço (sudo systemctl start %3) ou o "
                          "usuário do serviço (sudo -u %4 comunicacao-topdata)")
        .arg(pastas.dados, pastas.logs, QString::fromLatin1(kUsuarioDoServico), usuario);
#else
    Q_UNUSED(pastas);
    Q_UNUSED(pastaExecutavel);
    Q_UNUSED(euid);
    return std::nullopt;
#endif
}

QString assumeDono(const DonoDaPasta& dono)
{
#ifdef Q_OS_UNIX
    // Reads errno, so a failed step must return through it before another call changes the value.
    const auto erro = [](const char* passo) {
        return QStringLiteral("%1: %2").arg(QString::fromLatin1(passo), QString::fromLocal8Bit(std::strerror(errno)));
    };
    // Groups first, then the group, then the user: once the user is taken, the rest can no longer be.
    const QByteArray nome = dono.nome.toLocal8Bit();
    // Without an account entry there is no group list to look up by name, so root's supplementary
    // groups are simply dropped.
    const bool temConta = ::getpwuid(dono.uid) != nullptr;
    if (temConta ? ::initgroups(nome.constData(), gid_t(dono.gid)) != 0 : ::setgroups(0, nullptr) != 0)
        return erro(temConta ? "initgroups" : "setgroups");
    if (::setgid(gid_t(dono.gid)) != 0)
        return erro("setgid");
    if (::setuid(uid_t(dono.uid)) != 0)
        return erro("setuid");
    if (::setuid(0) == 0) // root must be gone for good
        return QStringLiteral("setuid: root ainda recuperável");
    ::umask(0027);
    return QString();
#else
    Q_UNUSED(dono);
    return QStringLiteral("não suportado nesta plataforma");
#endif
}

} // namespace topdata
