#include "app/tfmmain.h"

#include "app/activitylog.h"
#include "app/settings.h"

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

namespace {
// Run as a service, the windows are drawn offscreen and seen by no one: the offscreen platform's
// notices that it does not do a window operation (size hints, raising a window), printed every time
// a clock window is shown, would fill the journal. Every other message goes on as before.
QtMessageHandler g_avisosAnteriores = nullptr;
void filtraAvisosDeJanela(QtMsgType tipo, const QMessageLogContext& contexto, const QString& texto)
{
    if (tipo == QtWarningMsg && texto.startsWith(QLatin1String("This plugin does not support ")))
        return;
    if (g_avisosAnteriores)
        g_avisosAnteriores(tipo, contexto, texto);
    else
        std::fputs((qFormatLogMessage(tipo, contexto, texto) + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
}
} // namespace

void TfmMain::FormCreate()
{
    static std::once_flag filtro;
    if (qEnvironmentVariableIntValue("TOPDATA_HISTORICO_STDOUT") != 0)
        std::call_once(filtro, [] { g_avisosAnteriores = qInstallMessageHandler(filtraAvisosDeJanela); });
    m_view.clearHistory();
    m_view.setStatusText(QString());
    vlCaminho = QFileInfo(m_executablePath).absolutePath();
    if (!vlCaminho.endsWith(QLatin1Char('/')))
        vlCaminho += QLatin1Char('/');
    m_pastas = m_pastasDadas ? *m_pastasDadas : pastasDoPrograma(vlCaminho);
    IniSistema.emplace(m_pastas.configuracao + config::kArquivo);
    m_settings = leSettings(*IniSistema);
    m_settings.pastaDados = m_pastas.dados;
    m_tick = m_settings.tempoSinc;
}

void TfmMain::start()
{
    Timer1.start();
}

void TfmMain::CarregaConfiguracao()
{
    m_falhaDoLogRelatada = false;
    // The file is read once for the whole cycle. One that cannot be read stops the cycle before any
    // connection: its defaults would point at no database, or at the wrong one.
    QString motivo;
    const std::optional<IniFile> arquivo = IniSistema->fotografia(&motivo);
    if (!arquivo) {
        const QString texto = QStringLiteral("Arquivo de configuração %1 não pôde ser lido (%2): ciclo não executado")
                                  .arg(IniSistema->path(), motivo);
        std::fputs(("comunicacao-topdata: " + texto.toUtf8() + '\n').constData(), stderr);
        std::fflush(stderr);
        throw ConfiguracaoInvalida(texto);
    }
    const QString cpf = m_settings.cpfPadrao; // read once, at start
    QStringList ajustes;
    m_settings = leSettings(*arquivo, &ajustes);
    m_settings.cpfPadrao = cpf;
    m_settings.pastaDados = m_pastas.dados;
    for (const QString& a : std::as_const(ajustes))
        Gravalog(a);
    // A key that names nothing usable (an unknown Protocol, a Password that is not Base64) stops the cycle
    // before any connection, as an unreadable file does: it would reach the wrong server, or log in with
    // another password than the one meant.
    if (!m_settings.invalidas.isEmpty()) {
        const QString texto = m_settings.invalidas.join(QStringLiteral("; "));
        std::fputs(("comunicacao-topdata: " + texto.toUtf8() + '\n').constData(), stderr);
        std::fflush(stderr);
        throw ConfiguracaoInvalida(texto);
    }
}

ContextoDaVisita TfmMain::contexto(std::mutex* travaImportacao)
{
    return ContextoDaVisita{m_settings,
                            m_sdkOverride,
                            m_procedimentoImportacao,
                            m_figuras,
                            m_view,
                            m_time,
                            QFileInfo(m_executablePath).fileName(),
                            travaImportacao,
                            &m_tabelasFeitas};
}

void TfmMain::Gravalog(const Mensagem& Entrada)
{
    const QDateTime agora = m_time.now();
    publica({agora, linhaDoHistorico(agora, Entrada.texto), Entrada.tipo});
}

void TfmMain::publica(const LinhaHistorico& l)
{
    m_view.appendHistory(l.linha, l.tipo);
    if (l.quando.isNull())
        return;
    // Run as a service (TOPDATA_HISTORICO_STDOUT=1), each history line also goes to standard
    // output in UTF-8, where the service manager's journal picks it up.
    static const bool naSaidaPadrao = qEnvironmentVariableIntValue("TOPDATA_HISTORICO_STDOUT") != 0;
    if (naSaidaPadrao) {
        std::fputs((l.linha.toUtf8() + '\n').constData(), stdout);
        std::fflush(stdout);
    }
    if (!m_settings.debug)
        return;
    const QString erro = appendToDailyLog(m_pastas.logs, l.quando, l.linha);
    // Told on standard error (the journal, for the service), once per cycle: the history goes on.
    if (!erro.isEmpty() && !m_falhaDoLogRelatada) {
        m_falhaDoLogRelatada = true;
        std::fputs(("comunicacao-topdata: o log do dia não pôde ser gravado: " + erro.toUtf8() + '\n').constData(),
                   stderr);
        std::fflush(stderr);
    }
}

} // namespace topdata
