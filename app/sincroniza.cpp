#include "app/falhas.h"
#include "app/settings.h"
#include "app/tfmmain.h"
#include "db/controlecoleta.h"
#include "db/relogios.h"
#include "db/reservarelogio.h"

#include <QHash>

#include <functional>
#include <optional>
#include <vector>

namespace topdata {

namespace {

// The clocks of a cycle: the active clocks of tbrep this instance visits, each idrep once; `livre` when
// the instances take whatever clock is free (particao=livre).
struct RelogiosDoCiclo {
    std::vector<CadastroRelogio> relogios;
    bool livre = false;
};

// Reads them by the settings' filters, saying which idrep tbrep repeats; none, said why, when a filter is
// not valid.
std::optional<RelogiosDoCiclo> relogiosDoCiclo(Database& db, const Settings& settings,
                                               const std::function<void(const Mensagem&)>& registra)
{
    const std::optional<Particao> particao = leParticao(settings.particao);
    if (!particao) {
        registra(mensagem::configuracaoInvalida(
            QStringLiteral("particao=\"%1\" (use k/n, com 1 <= k <= n); nenhum relógio visitado neste ciclo")
                .arg(settings.particao)));
        return std::nullopt;
    }
    const std::optional<QSet<int>> empresas = leListaDeIds(settings.empresas);
    const std::optional<QSet<int>> unidades = leListaDeIds(settings.unidades);
    if (!empresas || !unidades) {
        registra(mensagem::configuracaoInvalida(
            QStringLiteral("%1=\"%2\" (use números separados por vírgula); nenhum relógio visitado neste ciclo")
                .arg(empresas ? QStringLiteral("unidades") : QStringLiteral("empresas"),
                     empresas ? settings.unidades : settings.empresas)));
        return std::nullopt;
    }
    // The whole list is read first: SQL Server allows no other statement on the connection
    // while a result set is still open.
    // A clock is visited once a cycle, by its first row: two visits of one idrep would share its
    // collection state (and, side by side, run at once).
    RelogiosDoCiclo doCiclo;
    doCiclo.livre = particao->livre;
    QHash<QString, int> vistos;
    for (CadastroRelogio& r : Relogios(db).ativos()) {
        if ((!empresas->isEmpty() && !empresas->contains(r.idempresa)) ||
            (!unidades->isEmpty() && !unidades->contains(r.idunidade)))
            continue; // another site's
        if ((!particao->livre && !particao->inclui(r.idrep)) || vistos[r.idrep]++ > 0)
            continue;
        doCiclo.relogios.push_back(std::move(r));
    }
    for (auto v = vistos.cbegin(); v != vistos.cend(); ++v)
        if (v.value() > 1)
            registra(QStringLiteral("O relógio %1 aparece %2 vezes em tbrep: visitado uma vez neste ciclo")
                         .arg(v.key())
                         .arg(v.value()));
    return doCiclo;
}

// The utility's own tables, made or altered only where the catalog says they lack something.
void preparaTabelasDoUtilitario(Database& db, const QString& databaseAfd,
                                const std::function<void(const Mensagem&)>& registra)
{
    try {
        const QString falha = ControleColeta(db, databaseAfd, QString()).preparaTabelas();
        if (!falha.isEmpty())
            registra(mensagem::alerta(falha));
    } catch (const DbError& e) {
        registra(mensagem::alerta(QStringLiteral("as tabelas do utilitário no banco AFD não puderam ser conferidas: ") +
                                  motivoDoBanco(e)));
    }
}

} // namespace

void TfmMain::Timer1Timer()
{
    if (Timer1.interval() != 60000)
        Timer1.setInterval(60000);
    ++m_tick;
    if (leTempoSinc(*IniSistema) > m_tick)
        return;
    // Disabled for the whole cycle: the only guard against a second cycle while this one
    // lets window messages run.
    Timer1.stop();
    m_view.cicloEmAndamento(true);
    try {
        Sincroniza();
    } catch (const std::exception& e) {
        Gravalog(mensagem::excecao(e));
    } catch (...) {
        Gravalog(mensagem::excecao());
    }
    Timer1.start();
    m_tick = 0;
    m_view.cicloEmAndamento(false); // a window closed meanwhile closes now
}

void TfmMain::Sincroniza()
{
    MedicaoCiclo medicao(m_figuras);
    try {
        conectaBanco();
    } catch (const ConfiguracaoInvalida& e) { // said as the cycle has always said it
        Gravalog(mensagem::falhaAoConectar(e.message()));
        return;
    } catch (const DbError& e) {
        Gravalog(mensagem::falhaAoConectar(e.message()));
        return;
    }
    medicao.bancoAcessivel();
    m_view.clearHistory();
    const auto registra = [this](const Mensagem& m) { Gravalog(m); };

    std::optional<RelogiosDoCiclo> doCiclo = relogiosDoCiclo(ConexaoBD, m_settings, registra);
    if (!doCiclo) {
        ConexaoBD.disconnect();
        return;
    }
    std::vector<CadastroRelogio>& relogios = doCiclo->relogios;
    anunciaRelogios(relogios);
    preparaTabelasDoUtilitario(ConexaoBD, m_settings.databaseAfd, registra);
    if (doCiclo->livre)
        relogios = parteJusta(std::move(relogios));

    std::vector<VisitaRelogio> visitas;
    const int naoVisitados = m_settings.paralelismo > 1 && relogios.size() > 1 ? sincronizaEmParalelo(relogios, visitas)
                                                                               : sincronizaUmAUm(relogios, visitas);

    ConexaoBD.disconnect();
    if (naoVisitados > 0 && m_view.encerramentoPedido())
        Gravalog(QStringLiteral("Encerramento pedido pelo operador: %1 relógio(s) não visitado(s) neste ciclo")
                     .arg(naoVisitados));
    // Just before the cycle's last line, which stays "Tudo sincronizado" for whoever waits for it.
    if (!visitas.empty() || naoVisitados > 0)
        Gravalog(linhaDeResumo(visitas, naoVisitados));
    Gravalog(QStringLiteral("Tudo sincronizado"));
    m_view.setStatusText(QString());
}

int TfmMain::sincronizaUmAUm(const std::vector<CadastroRelogio>& relogios, std::vector<VisitaRelogio>& visitas)
{
    int comOutraInstancia = 0;
    for (const CadastroRelogio& r : relogios) {
        // A close that came while the last clock blocked the thread is taken now: the clock at
        // hand was finished, and no further one is begun.
        m_view.processEvents();
        if (m_view.encerramentoPedido())
            break;
        // A connection lost under the last clock is opened again before the next one.
        try {
            ConexaoBD.ensureConnected();
        } catch (const DbError& e) {
            Gravalog(mensagem::falhaAoConectar(e.message()));
            break;
        }
        m_visita.reset();
        m_visita = std::make_unique<Visita>(ConexaoBD, r, contexto(), [this](const LinhaHistorico& l) { publica(l); });
        if (m_visita->visitaRelogio())
            visitas.push_back({r.idrep, m_visita->desfecho().motivoCurto()});
        else
            ++comOutraInstancia;
    }
    return int(relogios.size() - visitas.size()) - comOutraInstancia;
}

std::vector<CadastroRelogio> TfmMain::parteJusta(std::vector<CadastroRelogio> relogios)
{
    // Instances taking whatever is free share the fleet. Each says it is alive (until one cycle and one
    // hold after now) and takes: the clocks it visited last, up to its fair share of the fleet among the
    // instances alive; every clock no instance alive visited last (a new clock, a stopped instance's:
    // nothing waits for a share to be computed); and of the clocks another instance alive visited last,
    // those beyond that instance's own share, which it leaves. A clock whose hold is in force with
    // another instance is not tried; the hold of each visit keeps two instances off one clock anyway.
    const QString eu = ReservaRelogio::donoDestaInstancia();
    const QString& afd = m_settings.databaseAfd;
    QStringList vivas;
    std::vector<ReservaRelogio::Posse> posses;
    try {
        ReservaRelogio::anunciaInstancia(ConexaoBD, afd, eu, m_settings.tempoSinc * 60 + segundosDeReserva(m_settings));
        for (const QString& dono : ReservaRelogio::instanciasVivas(ConexaoBD, afd))
            if (!ReservaRelogio::donoMorto(dono))
                vivas << dono;
        posses = ReservaRelogio::posses(ConexaoBD, afd);
    } catch (const DbError& e) {
        Gravalog(QStringLiteral("As instâncias vivas não puderam ser lidas (%1): todos os relógios livres são tentados")
                     .arg(motivoDoBanco(e)));
        return relogios;
    }
    if (!vivas.contains(eu))
        vivas << eu;
    const std::size_t parte = (relogios.size() + std::size_t(vivas.size()) - 1) / std::size_t(vivas.size());
    QHash<QString, const ReservaRelogio::Posse*> porRelogio;
    for (const ReservaRelogio::Posse& p : posses)
        porRelogio.insert(p.idrep, &p);
    QHash<QString, std::size_t> daInstancia; // clocks seen so far of each instance alive, in list order
    std::size_t meus = 0;
    std::vector<CadastroRelogio> escolhidos;
    for (CadastroRelogio& r : relogios) {
        const ReservaRelogio::Posse* p = porRelogio.value(r.idrep);
        const bool semDonoVivo = !p || !vivas.contains(p->dono);
        if (!semDonoVivo && p->dono == eu) {
            if (meus++ < parte)
                escolhidos.push_back(std::move(r));
        } else if (semDonoVivo) {
            escolhidos.push_back(std::move(r));
        } else if (!p->vigente && daInstancia[p->dono]++ >= parte) {
            escolhidos.push_back(std::move(r));
        }
    }
    return escolhidos;
}

void TfmMain::conectaBanco()
{
    ConexaoBD.disconnect();
    if (m_visita)
        m_visita->armazem().esqueceTabelas(); // the names depend on the settings and the dialect
    CarregaConfiguracao();
    ConexaoBD.connect(m_settings.conexao(vlCaminho));
}

} // namespace topdata
