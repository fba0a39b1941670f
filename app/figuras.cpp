/*
 * Holds the cycle's figures behind one mutex: the cycle writes them step by step, and
 * instantaneo() hands a reader a copy taken under the same lock. MedicaoCiclo opens and closes a
 * cycle from its constructor and destructor; in between come the list of clocks, the first
 * readings and the ends of visits.
 */
#include "app/figuras.h"

namespace topdata {

void Figuras::inicioDoCiclo(const QDateTime& quando)
{
    const std::scoped_lock trava(m_trava);
    // Until fimDoCiclo, the end, duration and database flag still tell of the previous cycle.
    m_ciclo.emAndamento = true;
    m_ciclo.inicio = quando;
}

void Figuras::fimDoCiclo(const QDateTime& quando, double segundos, bool bancoAcessivel)
{
    const std::scoped_lock trava(m_trava);
    m_ciclo.emAndamento = false;
    m_ciclo.fim = quando;
    m_ciclo.duracao = segundos;
    m_ciclo.bancoAcessivel = bancoAcessivel;
    ++m_ciclo.ciclos;
}

QStringList Figuras::relogiosDoCiclo(const std::vector<std::pair<QString, QString>>& idrepDescricao, int tempoSinc,
                                     const QString& particao)
{
    QStringList novos;
    const std::scoped_lock trava(m_trava);
    m_ciclo.tempoSinc = tempoSinc;
    m_ciclo.particao = particao;
    std::map<QString, FiguraRelogio> antes;
    // The map restarts empty and takes back the listed clocks alone: one left out loses its totals
    // and counts from zero if it returns.
    antes.swap(m_relogios);
    for (const auto& [idrep, descricao] : idrepDescricao) {
        auto a = antes.find(idrep);
        FiguraRelogio& f = m_relogios[idrep];
        if (a != antes.end())
            f = std::move(a->second);
        f.situacao.idrep = idrep;
        f.situacao.descricao = descricao;
        // A clock whose reading failed in an earlier cycle is still not `lido`, so it is returned
        // again.
        if (!f.lido)
            novos << idrep;
    }
    return novos;
}

void Figuras::situacaoLida(SituacaoRelogio situacao)
{
    const std::scoped_lock trava(m_trava);
    // The key must be used before the move on the next line takes the string out of `situacao`.
    FiguraRelogio& f = m_relogios[situacao.idrep];
    f.situacao = std::move(situacao);
    f.lido = true;
}

void Figuras::fimDaVisita(SituacaoRelogio situacao, const QDateTime& quando, double segundos,
                          const ContagemVisita& contagem, const QString& falha)
{
    const std::scoped_lock trava(m_trava);
    FiguraRelogio& f = m_relogios[situacao.idrep];
    f.situacao = std::move(situacao);
    f.lido = true;
    f.visitado = true;
    f.ultimaVisita = quando;
    f.duracaoUltimaVisita = segundos;
    f.falhaDaUltimaVisita = falha;
    f.total.gravados += contagem.gravados;
    f.total.importacoes += contagem.importacoes;
    f.total.deixados += contagem.deixados;
}

Figuras::Instantaneo Figuras::instantaneo() const
{
    const std::scoped_lock trava(m_trava);
    Instantaneo i;
    i.ciclo = m_ciclo;
    i.relogios.reserve(m_relogios.size());
    for (const auto& [idrep, f] : m_relogios)
        i.relogios.push_back(f);
    return i;
}

} // namespace topdata

namespace topdata {

MedicaoCiclo::MedicaoCiclo(Figuras* figuras)
    : m_figuras(figuras)
{
    m_duracao.start();
    if (m_figuras)
        m_figuras->inicioDoCiclo(QDateTime::currentDateTime());
}

MedicaoCiclo::~MedicaoCiclo()
{
    // Without a call to bancoAcessivel(), as when an exception comes first, the cycle is recorded
    // with the database out of reach. 2 500 000 000 ns become 2.5 seconds.
    if (m_figuras)
        m_figuras->fimDoCiclo(QDateTime::currentDateTime(), double(m_duracao.nsecsElapsed()) / 1e9, m_banco);
}

} // namespace topdata
