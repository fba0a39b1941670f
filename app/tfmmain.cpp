#include "app/tfmmain.h"

#include "app/activitylog.h"
#include "app/settings.h"
#include "clock/backends/backends.h"
#include "clock/defaults.h"

#include <QFileInfo>

#include <cstdio>

#include <algorithm>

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
    m_settings = leSettings(*IniSistema);
    m_tick = m_settings.tempoSinc;
}

void TfmMain::start()
{
    Timer1.start();
}

void TfmMain::CarregaConfiguracao()
{
    const QString cpf = m_settings.cpfPadrao; // read once, at start
    m_settings = leSettings(*IniSistema);
    m_settings.cpfPadrao = cpf;
}

SdkBackendFactory TfmMain::sdkFactory() const
{
    if (m_sdkOverride)
        return m_sdkOverride;
    return makeSdkBackendFactory(
        SdkBackendOptions{m_settings.componente, m_settings.tempoLimiteRelogio, m_visita,
                          std::min(m_settings.tempoLimiteIdentificacao, m_settings.tempoLimiteRelogio)});
}

void TfmMain::Gravalog(const QString& Entrada)
{
    if (m_falhaDaVisita.isEmpty())
        m_falhaDaVisita = motivoDeFalha(Entrada);
    const QDateTime agora = m_time.now();
    const LinhaHistorico l{agora, historyLine(agora, Entrada)};
    if (m_bloco)
        m_bloco->push_back(l);
    else
        publica(l);
}

void TfmMain::linhaEmBranco()
{
    if (m_bloco)
        m_bloco->push_back({});
    else
        m_view.appendHistory(QString());
}

void TfmMain::publica(const LinhaHistorico& l)
{
    m_view.appendHistory(l.linha);
    if (l.quando.isNull())
        return;
    // Run as a service (TOPDATA_HISTORICO_STDOUT=1), each history line also goes to standard
    // output in UTF-8, where the service manager's journal picks it up.
    static const bool naSaidaPadrao = qEnvironmentVariableIntValue("TOPDATA_HISTORICO_STDOUT") != 0;
    if (naSaidaPadrao) {
        std::fputs((l.linha.toUtf8() + '\n').constData(), stdout);
        std::fflush(stdout);
    }
    if (m_settings.debug)
        appendToDailyLog(vlCaminho, l.quando, l.linha);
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
