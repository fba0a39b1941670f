// The settings file is read or the cycle does not run; the daily log is never written through a
// link, and a log that cannot be written is told on standard error once per cycle.

#include "app/activitylog.h"
#include "support/appfixture.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

using namespace topdata;
using namespace topdata::test;

namespace {

class Configuracao : public AppFixture {
protected:
    CoreUnderTest& nucleo()
    {
        CoreUnderTest& c = core();
        // A component that fails every call: a clock's passes end at once.
        c.setSdkBackendFactory([] {
            struct Desligado final : InnerRepPlusInterface {
                SdkValue invoke(std::string_view, const std::vector<SdkArg>&) override { throw SdkError("sem relógio"); }
            };
            return std::make_unique<Desligado>();
        });
        return c;
    }
};

TEST_F(Configuracao, UnreadableSettingsStopTheCycleBeforeAnyConnection)
{
    const QString ini = path(QStringLiteral("SISTEMA.INI"));
    const struct {
        const char* nome;
        std::function<void()> prepara;
        const char* motivo;
    } casos[] = {
        {"ausente", [] {}, "arquivo não encontrado"},
        {"fifo", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(ini).constData(), 0600), 0); }, "não é um arquivo comum"},
        {"utf16_sem_marca",
         [&] {
             QFile f(ini);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray("[\0c\0o\0n\0f\0i\0g\0]\0", 16));
         },
         "bytes nulos"},
    };
    for (const auto& c : casos) {
        QFile::remove(ini);
        c.prepara();
        m_view.history.clear();
        testing::internal::CaptureStderr();
        nucleo().Sincroniza();
        const QString erro = QString::fromStdString(testing::internal::GetCapturedStderr());
        const QStringList msgs = m_view.messages();
        ASSERT_EQ(msgs.size(), 1) << c.nome;
        const QString esperado = QStringLiteral("Arquivo de configuração %1 não pôde ser lido (").arg(ini);
        EXPECT_TRUE(msgs[0].contains(QStringLiteral("Falha ao conectar no banco de dados. Mensagem: ") + esperado))
            << msgs[0].toStdString();
        EXPECT_TRUE(msgs[0].contains(QString::fromUtf8(c.motivo))) << msgs[0].toStdString();
        EXPECT_TRUE(msgs[0].endsWith(QStringLiteral("ciclo não executado"))) << msgs[0].toStdString();
        // Not the driver's text of a connection tried with the defaults.
        EXPECT_FALSE(msgs[0].contains(QStringLiteral("Servername"))) << msgs[0].toStdString();
        EXPECT_TRUE(erro.contains(esperado)) << c.nome << ": " << erro.toStdString();
        EXPECT_EQ(erro.count('\n'), 1) << erro.toStdString();
        // A settings error, not a database one: no database was asked anything.
        testing::internal::CaptureStderr();
        EXPECT_THROW(nucleo().conectaBanco(), ConfiguracaoInvalida) << c.nome;
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(nucleo().conexao().isConnected()) << c.nome;
    }
    // Once it can be read, the next cycle runs.
    QFile::remove(ini);
    writeSqliteIni();
    m_view.history.clear();
    nucleo().Sincroniza();
    EXPECT_EQ(m_view.messages().last(), QStringLiteral("Tudo sincronizado"));
}

// A key that names nothing usable stops the cycle before any connection, with one line that names it:
// an unknown Protocol would be taken for SQL Server, a Password with stray characters would log in with
// another password. The password's value is never repeated.
TEST_F(Configuracao, UnusableProtocolOrPasswordStopsTheCycleBeforeAnyConnection)
{
    const QString sqlite = QStringLiteral("Database=app.db\r\ndatabaseAFD=marvessa_afd\r\n");
    const struct {
        QString ini;
        QStringList dizem; // what the one line says
        const char* segredo; // never in the line
    } casos[] = {
        {QStringLiteral("Protocol=mysql\r\n") + sqlite,
         {QStringLiteral("Configuração inválida: Protocol=\"mysql\" não é um protocolo conhecido")}, nullptr},
        {QStringLiteral("Protocol=\r\n") + sqlite, {QStringLiteral("Protocol=\"\"")}, nullptr},
        {QStringLiteral("Protocol=sqlite\r\nPassword=c2Vu*aGE=\r\n") + sqlite,
         {QStringLiteral("Configuração inválida: Password não é Base64")}, "c2Vu"},
        {QStringLiteral("Protocol=oracle\r\nPassword=segredo!\r\n") + sqlite,
         {QStringLiteral("Protocol=\"oracle\""), QStringLiteral("Password não é Base64")}, "segredo"},
    };
    for (const auto& c : casos) {
        writeIni(c.ini);
        m_view.history.clear();
        testing::internal::CaptureStderr();
        nucleo().Sincroniza();
        const QString erro = QString::fromStdString(testing::internal::GetCapturedStderr());
        const QStringList msgs = m_view.messages();
        ASSERT_EQ(msgs.size(), 1) << c.ini.toStdString() << ": " << msgs.join('|').toStdString();
        for (const QString& d : c.dizem) {
            EXPECT_TRUE(msgs[0].contains(d)) << msgs[0].toStdString();
            EXPECT_TRUE(erro.contains(d)) << erro.toStdString();
        }
        EXPECT_TRUE(msgs[0].contains(QStringLiteral("nenhuma conexão ao banco de dados tentada"))) << msgs[0].toStdString();
        EXPECT_EQ(erro.count('\n'), 1) << erro.toStdString();
        testing::internal::CaptureStderr();
        EXPECT_THROW(nucleo().conectaBanco(), ConfiguracaoInvalida) << c.ini.toStdString();
        testing::internal::GetCapturedStderr();
        if (c.segredo) {
            EXPECT_FALSE(msgs[0].contains(QString::fromLatin1(c.segredo))) << msgs[0].toStdString();
            EXPECT_FALSE(erro.contains(QString::fromLatin1(c.segredo))) << erro.toStdString();
        }
    }
    // Put right, the next cycle runs (a password is no matter to SQLite).
    writeIni(QStringLiteral("Protocol=SQLite3\r\nPassword=c2VuaGE=\r\n") + sqlite);
    m_view.history.clear();
    nucleo().Sincroniza();
    EXPECT_EQ(m_view.messages().last(), QStringLiteral("Tudo sincronizado")) << m_view.messages().join('|').toStdString();
}

TEST_F(Configuracao, ClampedNumbersAreLoggedEveryCycle)
{
    writeSqliteIni(QStringLiteral("debug=1\r\ntemposinc=2147483647\r\n"));
    nucleo().Sincroniza();
    nucleo().Sincroniza();
    QFile log(path(QStringLiteral("log_2026-12-15.txt")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString texto = QString::fromLatin1(log.readAll());
    EXPECT_EQ(texto.count(QStringLiteral("Configuração ajustada: temposinc=2147483647 fora da faixa de 1 a 1440; "
                                         "usado 1440")),
              2)
        << texto.toStdString();
    EXPECT_EQ(core().settings().tempoSinc, 1440);
}

TEST_F(Configuracao, DailyLogIsNeverWrittenThroughALink)
{
    const QString alvo = path(QStringLiteral("alvo.txt"));
    {
        QFile f(alvo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("intacto\n");
    }
    const QString diario = path(QStringLiteral("log_2026-12-15.txt"));
    ASSERT_TRUE(QFile::link(alvo, diario));
    const QString erro = appendToDailyLog(path(QString()) + '/', m_time.now(), QStringLiteral("linha"));
    EXPECT_TRUE(erro.startsWith(diario)) << erro.toStdString();
    QFile f(alvo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("intacto\n"));
}

TEST_F(Configuracao, DailyLogFailureIsToldOncePerCycleOnStandardError)
{
    writeSqliteIni(QStringLiteral("debug=1\r\n"));
    // A directory in the file's place cannot be written, whoever runs the test.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("log_2026-12-15.txt"))));
    testing::internal::CaptureStderr();
    nucleo().Sincroniza();
    nucleo().Sincroniza();
    const QString erro = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_EQ(erro.count(QStringLiteral("o log do dia não pôde ser gravado: ") + path(QStringLiteral("log_2026-12-15.txt"))),
              2)
        << erro.toStdString();
    EXPECT_EQ(m_view.messages().last(), QStringLiteral("Tudo sincronizado")); // the cycle went on
}

TEST_F(Configuracao, StateAndLogsGoToTheirOwnFolders)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("dados"))));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("logs"))));
    for (const char* f : {"app.db", "marvessa_afd.db"})
        ASSERT_TRUE(QFile::rename(path(QString::fromLatin1(f)), path(QStringLiteral("dados/") + QString::fromLatin1(f))));
    writeSqliteIni(QStringLiteral("debug=1\r\n"));
    CoreUnderTest& c = nucleo();
    c.definePastas(Pastas{path(QString()) + '/', path(QStringLiteral("dados/")), path(QStringLiteral("logs/"))});
    c.Sincroniza();
    EXPECT_EQ(m_view.messages().last(), QStringLiteral("Tudo sincronizado"));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("logs/log_2026-12-15.txt"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("log_2026-12-15.txt"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("app.db"))));
}

// A mistyped or changed databaseAFD must not start a new, empty store: every record would be
// collected and imported again. A store is created only on first use.
TEST_F(Configuracao, MissingAfdStoreIsCreatedOnlyOnFirstUse)
{
    addClock(QStringLiteral("111"), QStringLiteral("Portaria"), 1);
    writeIni(QStringLiteral("Protocol=sqlite\r\nDatabase=app.db\r\ndatabaseAFD=novo_afd\r\n"));
    nucleo().Sincroniza(); // first use: no clock has a status yet
    EXPECT_EQ(m_view.messages().last(), QStringLiteral("Tudo sincronizado")) << m_view.messages().join('|').toStdString();
    EXPECT_TRUE(m_view.messages().filter(QStringLiteral("ALERTA")).isEmpty());

    sql(QStringLiteral("update tbrep set dhultimostatus = '2026-12-01 10:00:00'")); // the clock was visited
    writeIni(QStringLiteral("Protocol=sqlite\r\nDatabase=app.db\r\ndatabaseAFD=marvesa_afd\r\n"));
    m_view.history.clear();
    nucleo().Sincroniza();
    const QStringList msgs = m_view.messages();
    ASSERT_EQ(msgs.size(), 1) << msgs.join('|').toStdString();
    EXPECT_TRUE(msgs[0].contains(QStringLiteral("ALERTA: o banco AFD %1 (databaseAFD=marvesa_afd) não existe")
                                     .arg(path(QStringLiteral("marvesa_afd.db")))))
        << msgs[0].toStdString();
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("marvesa_afd.db"))));
}

} // namespace
