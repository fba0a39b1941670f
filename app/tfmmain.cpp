#include "app/tfmmain.h"

#include "app/activitylog.h"
#include "app/settings.h"
#include "clock/backends/backends.h"
#include "clock/defaults.h"

#include <QFileInfo>

#include <cstdio>

namespace topdata {

TfmMain::TfmMain(MainView& view, const QString& executablePath, TimeSource& time, QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_time(time)
    , m_executablePath(executablePath)
{
    Timer1.setInterval(5000);
    connect(&Timer1, &QTimer::timeout, this, &TfmMain::Timer1Timer);
}

TfmMain::~TfmMain() = default;

void TfmMain::FormCreate()
{
    m_view.clearHistory();
    m_view.setStatusText(QString());
    vlCaminho = QFileInfo(m_executablePath).absolutePath();
    if (!vlCaminho.endsWith(QLatin1Char('/')))
        vlCaminho += QLatin1Char('/');
    IniSistema.emplace(vlCaminho + config::kArquivo);
    m_tick = IniSistema->readInteger(config::kSecao, config::kTempoSinc, config::kTempoSincPadrao);
    vlCPF = IniSistema->readString(config::kSecao, config::kCpfPadrao, QString::fromLatin1(kCpfPadrao));
}

void TfmMain::start()
{
    Timer1.start();
}

void TfmMain::CarregaConfiguracao()
{
    const IniFile& ini = *IniSistema;
    const QString& s = config::kSecao;
    vlDebug = ini.readBool(s, config::kDebug, false);
    m_conexao.hostName = ini.readString(s, config::kHostName, QString());
    m_conexao.database = ini.readString(s, config::kDatabase, QString());
    m_conexao.user = ini.readString(s, config::kUser, QString());
    m_conexao.password = config::decodificaSenha(ini.readString(s, config::kPassword, QString()));
    m_conexao.protocol = ini.readString(s, config::kProtocol, config::kProtocolPadrao);
    vlDatabaseAFD = ini.readString(s, config::kDatabaseAfd, config::kDatabaseAfdPadrao);
    m_conexao.databaseAfd = vlDatabaseAFD;
    m_conexao.baseDir = vlCaminho;
    m_conexao.odbcDriver = ini.readString(s, config::kDriverOdbc, config::kDriverOdbcPadrao);
    m_conexao.loginTimeoutSeconds = ini.readInteger(s, config::kTempoLimiteConexao, kTempoLimiteConexaoPadrao);
    vlChave = ini.readString(s, config::kChaveComunicacao, QString::fromLatin1(kChaveComunicacaoPadrao));
    m_componente = ini.readString(s, config::kComponente, defaultSdkBackend());
    m_tempoLimiteRelogio = ini.readInteger(s, config::kTempoLimiteRelogio, kTempoLimiteRelogioPadrao);
}

SdkBackendFactory TfmMain::sdkFactory() const
{
    if (m_sdkOverride)
        return m_sdkOverride;
    return makeSdkBackendFactory(SdkBackendOptions{m_componente, m_tempoLimiteRelogio});
}

void TfmMain::Gravalog(const QString& Entrada)
{
    m_view.appendHistory(historyLine(m_time.now(), Entrada));
    // Run as a service (TOPDATA_HISTORICO_STDOUT=1), each history line also goes to standard
    // output in UTF-8, where the service manager's journal picks it up.
    static const bool naSaidaPadrao = qEnvironmentVariableIntValue("TOPDATA_HISTORICO_STDOUT") != 0;
    if (naSaidaPadrao) {
        std::fputs((historyLine(m_time.now(), Entrada).toUtf8() + '\n').constData(), stdout);
        std::fflush(stdout);
    }
    if (!vlDebug)
        return;
    const QDateTime agora = m_time.now();
    appendToDailyLog(vlCaminho, agora, historyLine(agora, Entrada));
}

void TfmMain::setStatusText(const QString& text)
{
    m_view.setStatusText(text);
}

void TfmMain::processEvents()
{
    m_view.processEvents();
}

void TfmMain::sleepMs(int ms)
{
    m_time.sleepMs(ms);
}

} // namespace topdata
