// Root and the service's folders: the utility refuses where its files would be root's and stop the
// service; a writing command takes on the folder's owner, for good.

#include "app/donodapasta.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace topdata;

namespace {

constexpr uint kNinguem = 65534;

// A folder that belongs to a user other than root: root gives a new one away, anyone else owns theirs.
QString pastaAlheia(QTemporaryDir& dir)
{
    const QString p = dir.filePath(QStringLiteral("dados"));
    EXPECT_TRUE(QDir().mkpath(p));
    if (::geteuid() == 0) {
        EXPECT_EQ(::chown(QFile::encodeName(p).constData(), kNinguem, kNinguem), 0);
        // Reachable by its owner, as /var/lib is.
        EXPECT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    }
    return p + QLatin1Char('/');
}

TEST(DonoDaPasta, RootIsRefusedWhereTheFoldersAreAnotherUsersOrInstalled)
{
    QTemporaryDir dir;
    const QString alheia = pastaAlheia(dir);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(alheia).constData(), &st), 0);
    const QString raiz = QStringLiteral("/"); // root's own
    const struct {
        const char* nome;
        uint euid;
        Pastas pastas;
        QString executavel;
        const char* diz; // nullptr: runs
    } casos[] = {
        {"not_root_installed", 1000, {raiz, alheia, alheia}, QStringLiteral("/usr/bin"), nullptr},
        {"root_plain_build_own_folders", 0, {raiz, raiz, raiz}, QStringLiteral("/opt/build/bin"), nullptr},
        {"root_installed", 0, {raiz, raiz, raiz}, QStringLiteral("/usr/bin/"), "sudo -u comunicacao-topdata"},
        {"root_state_folder_of_another", 0, {raiz, alheia, raiz}, QStringLiteral("/opt/build/bin"), "sudo -u "},
        {"root_log_folder_of_another", 0, {raiz, raiz, alheia}, QStringLiteral("/opt/build/bin"), "sudo -u "},
    };
    for (const auto& c : casos) {
        const std::optional<QString> recusa = recusaDoUtilitarioComoRoot(c.pastas, c.executavel, c.euid);
        if (!c.diz) {
            EXPECT_FALSE(recusa) << c.nome << ": " << recusa->toStdString();
            continue;
        }
        ASSERT_TRUE(recusa) << c.nome;
        EXPECT_TRUE(recusa->startsWith(QStringLiteral("comunicacao-topdata: não rode o utilitário como root"))) << c.nome;
        EXPECT_TRUE(recusa->contains(QString::fromUtf8(c.diz))) << recusa->toStdString();
        EXPECT_TRUE(recusa->contains(QStringLiteral("sudo systemctl start comunicacao-topdata"))) << c.nome;
        EXPECT_FALSE(recusa->contains(QLatin1Char('\n'))) << c.nome;
    }
    // The folder's owner is named as its account, or its number.
    const std::optional<DonoDaPasta> dono = donoAlheio(alheia, 0);
    ASSERT_TRUE(dono);
    EXPECT_EQ(dono->uid, uint(st.st_uid));
    EXPECT_FALSE(dono->nome.isEmpty());
    EXPECT_FALSE(donoAlheio(alheia, 1000)); // not root: nothing to take on
    EXPECT_FALSE(donoAlheio(raiz, 0));
    EXPECT_FALSE(donoAlheio(dir.filePath(QStringLiteral("nao-existe")), 0));
}

// In a child process, since root is given up for good: the owner's user and group, no way back to
// root, the service's umask, and a file made afterwards is the owner's.
TEST(DonoDaPasta, TakingOnTheOwnerGivesRootUpForGood)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can take on another user";
    QTemporaryDir dir;
    const QString alheia = pastaAlheia(dir);
    const std::optional<DonoDaPasta> dono = donoAlheio(alheia);
    ASSERT_TRUE(dono);
    const QByteArray arquivo = QFile::encodeName(alheia + QStringLiteral("novo.db"));
    const pid_t filho = ::fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
        int falhas = 0;
        falhas += assumeDono(*dono).isEmpty() ? 0 : 1;
        falhas += ::getuid() == kNinguem && ::geteuid() == kNinguem && ::getgid() == dono->gid ? 0 : 2;
        falhas += ::setuid(0) != 0 ? 0 : 4;
        const mode_t mascara = ::umask(0);
        falhas += mascara == 0027 ? 0 : 8;
        ::umask(mascara);
        const int fd = ::open(arquivo.constData(), O_CREAT | O_WRONLY, 0666);
        falhas += fd >= 0 ? 0 : 16;
        ::_exit(falhas);
    }
    int estado = 0;
    ASSERT_EQ(::waitpid(filho, &estado, 0), filho);
    ASSERT_TRUE(WIFEXITED(estado));
    EXPECT_EQ(WEXITSTATUS(estado), 0);
    struct stat st {};
    ASSERT_EQ(::stat(arquivo.constData(), &st), 0);
    EXPECT_EQ(uint(st.st_uid), kNinguem);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

} // namespace
