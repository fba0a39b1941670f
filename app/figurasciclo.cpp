// What the cycle keeps for the panel (app/figuras.h): the clocks of each cycle, each one's situation
// as `situacao` reads it (at the start of this process's first cycle, then at the end of every visit),
// by index seeks on the cycle's or the worker's own connection. Nothing here runs without a panel.

#include "app/tfmmain.h"
#include "db/relogios.h"

namespace topdata {

SituacaoRelogio situacaoParaOPainel(Database& conexao, const QString& databaseAfd, const CadastroRelogio& rep)
{
    StatusRelogio tbrep = Relogios(conexao).situacao(rep.idrep).value_or(StatusRelogio{});
    tbrep.idrep = rep.idrep;
    tbrep.descricao = rep.descricao;
    return leSituacao(conexao, databaseAfd, tbrep);
}

void TfmMain::anunciaRelogios(const std::vector<CadastroRelogio>& relogios)
{
    if (!m_figuras)
        return;
    std::vector<std::pair<QString, QString>> lista;
    lista.reserve(relogios.size());
    for (const CadastroRelogio& r : relogios)
        lista.emplace_back(r.idrep, r.descricao);
    const QStringList novos = m_figuras->relogiosDoCiclo(lista, m_settings.tempoSinc, m_settings.particao);
    for (const CadastroRelogio& r : relogios) {
        if (!novos.contains(r.idrep))
            continue;
        try {
            m_figuras->situacaoLida(situacaoParaOPainel(ConexaoBD, m_settings.databaseAfd, r));
        } catch (const std::exception& e) {
            Gravalog(QStringLiteral("Painel: a situação do relógio %1 não pôde ser lida: %2")
                         .arg(r.idrep, mensagemDeErro(e)));
        }
    }
}

} // namespace topdata
