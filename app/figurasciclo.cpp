// What the cycle keeps for the panel (app/figuras.h): the clocks of each cycle, each one's situation
// as `situacao` reads it (at the start of this process's first cycle, then at the end of every visit),
// by index seeks on the cycle's or the worker's own connection. The lines of a clock's AFD table are
// counted once, when this process first reads its situation, and kept up from then on with the lines
// it stores. Nothing here runs without a panel.

#include "app/tfmmain.h"
#include "db/relogios.h"

namespace topdata {

SituacaoRelogio situacaoParaOPainel(Database& conexao, const QString& databaseAfd, Figuras& figuras,
                                    const ClockRow& rep, qint64 gravados)
{
    StatusRelogio tbrep = Relogios(conexao).situacao(rep.idrep).value_or(StatusRelogio{});
    tbrep.idrep = rep.idrep;
    tbrep.descricao = rep.descricao;
    SituacaoRelogio s = leSituacao(conexao, databaseAfd, tbrep);
    if (const std::optional<int> antes = figuras.linhas(rep.idrep)) {
        s.linhas = *antes + int(gravados);
    } else {
        try {
            s.linhas = TabelasRelogio(conexao, databaseAfd, rep.idrep).contaLinhasAfd();
        } catch (const DbError&) {
            // No AFD table: nothing stored.
        }
    }
    return s;
}

void TfmMain::anunciaRelogios(const std::vector<ClockRow>& relogios)
{
    if (!m_figuras)
        return;
    std::vector<std::pair<QString, QString>> lista;
    lista.reserve(relogios.size());
    for (const ClockRow& r : relogios)
        lista.emplace_back(r.idrep, r.descricao);
    const QStringList novos = m_figuras->relogiosDoCiclo(lista, m_settings.tempoSinc, m_settings.particao);
    for (const ClockRow& r : relogios) {
        if (!novos.contains(r.idrep))
            continue;
        try {
            m_figuras->situacaoLida(situacaoParaOPainel(ConexaoBD, m_settings.databaseAfd, *m_figuras, r, 0));
        } catch (const std::exception& e) {
            Gravalog(QStringLiteral("Painel: a situação do relógio %1 não pôde ser lida: %2")
                         .arg(r.idrep, mensagemDeErro(e)));
        }
    }
}

} // namespace topdata
