#include "app/settings.h"
#include "app/tfmmain.h"
#include "db/statements.h"

namespace topdata {

namespace {
int inteiro(const QVariant& v)
{
    return v.isNull() ? 0 : v.toInt();
}

ClockRow relogioDaLinha(const QVariantHash& row)
{
    return ClockRow{inteiro(row.value(QStringLiteral("idempresa"))), inteiro(row.value(QStringLiteral("idunidade"))),
                    row.value(QStringLiteral("idrep")).toString(),   row.value(QStringLiteral("descricao")).toString(),
                    row.value(QStringLiteral("ip")).toString(),      inteiro(row.value(QStringLiteral("portaip")))};
}
} // namespace

void TfmMain::Timer1Timer()
{
    if (Timer1.interval() != 60000)
        Timer1.setInterval(60000);
    ++m_tick;
    if (IniSistema->readInteger(config::kSecao, config::kTempoSinc, config::kTempoSincPadrao) > m_tick)
        return;
    // Disabled for the whole cycle: the only guard against a second cycle while this one
    // lets window messages run.
    Timer1.stop();
    try {
        Sincroniza();
    } catch (const std::exception& e) {
        Gravalog(QStringLiteral("EXCEÇÃO: ") + mensagemDeErro(e));
    } catch (...) {
        Gravalog(QStringLiteral("EXCEÇÃO: erro desconhecido"));
    }
    Timer1.start();
    m_tick = 0;
}

void TfmMain::Sincroniza()
{
    try {
        conectaBanco();
    } catch (const DbError& e) {
        Gravalog(QStringLiteral("Falha ao conectar no banco de dados. Mensagem: ") + e.message());
        return;
    }
    m_view.clearHistory();

    // The whole list is read first: SQL Server allows no other statement on the connection
    // while a result set is still open.
    m_relogios.clear();
    for (const QVariantHash& row : ConexaoBD.select(sql::listaRelogios()))
        m_relogios.push_back(relogioDaLinha(row));

    for (m_atual = 0; m_atual < m_relogios.size(); ++m_atual) {
        const ClockRow& r = m_relogios[m_atual];
        Comunicando = false;
        const QString verificando = QStringLiteral("Verificando: ") + r.idrep + QStringLiteral(" - ") + r.descricao;
        m_view.setStatusText(verificando);
        Gravalog(verificando);
        vlidrep = r.idrep;
        m_view.processEvents();
        ColetaRelogio();
        if (Comunicando)
            EnviaColaboradores();
        m_view.appendHistory(QString());
        m_view.appendHistory(QString());
    }
    m_relogios.clear();
    m_atual = 0;

    ConexaoBD.disconnect();
    Gravalog(QStringLiteral("Tudo sincronizado"));
    m_view.setStatusText(QString());
}

void TfmMain::conectaBanco()
{
    ConexaoBD.disconnect();
    m_controle.reset();
    CarregaConfiguracao();
    ConexaoBD.connect(m_conexao);
}

bool TfmMain::carregaRelogio(const QString& idrep, ClockRow& row)
{
    const std::vector<QVariantHash> linhas =
        ConexaoBD.select(sql::relogioPorIdrep(), {{QStringLiteral(":pidrep"), idrep}});
    if (linhas.empty())
        return false;
    row = relogioDaLinha(linhas.front());
    return true;
}

void TfmMain::AtualizaStatus(const QString& Status)
{
    ConexaoBD.exec(sql::atualizaStatus(ConexaoBD.dialect()),
                   {{QStringLiteral(":pstatus"), Status}, {QStringLiteral(":pidrep"), relogio().idrep}});
}

} // namespace topdata
