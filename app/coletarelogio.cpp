// The clock check and collection pass of a visit: is the device at the registered address the
// registered clock, which Portaria does it follow, and where does its collection start (the store,
// ArmazemAfd, keeps the cursor and takes every line).

#include "app/falhas.h"
#include "app/visita.h"
#include "clock/taggedtext.h"
#include "clock/tftopdata.h"
#include "component/innerrepplus.h"

#include <QHash>

#include <memory>
#include <mutex>
#include <string_view>

namespace topdata {

namespace {

// What the clock operations of this pass get as TempoEspera.
constexpr int kTempoEspera = 5000;

// A firmware version whose first digit is 5 to 9 marks a Portaria 671 model (the component's rule).
bool ehRep671(const QString& versaoFirmware)
{
    return ehFirmwarePortaria671(std::u16string_view(reinterpret_cast<const char16_t*>(versaoFirmware.utf16()),
                                                     std::size_t(versaoFirmware.size())));
}

} // namespace

void Visita::ColetaRelogio()
{
    ArmazemAfd& armazem = m_armazem;
    armazem.comecaPassagem(); // the clock's collection state is read afresh at every pass

    // Declared before the window operations, so the window outlives them and goes on every way out.
    std::unique_ptr<ClockView> janela;
    try {
        janela = m_contexto.view.createClockWindow();
        TfTopData fTopData(*janela, sdkFactory(), this);

        janela->showWindow();
        janela->moveTo(m_contexto.view.clockWindowPosition(janela->frameSize()));
        m_contexto.view.processEvents();

        if (!confereIdentidade(fTopData))
            return;
        Comunicando = true;
        AtualizaStatus(QStringLiteral("Coleta"));

        coletaAPartirDoCursor(fTopData);
    } catch (const PossePerdida&) {
        armazem.setEmColeta(false);
        paraPorReservaPerdida();
    } catch (const DbError& e) {
        armazem.setEmColeta(false);
        const Mensagem m = e.passageira() ? mensagem::falhaAoColetar(motivoDoBanco(e)) : mensagem::excecao(e);
        Gravalog(m);
        falhou(e.passageira() ? motivoDoBanco(e) : m.texto);
    } catch (const std::exception& e) {
        armazem.setEmColeta(false);
        Gravalog(mensagem::excecao(e));
        falhou(mensagem::excecao(e).texto);
    } catch (...) {
        armazem.setEmColeta(false);
        Gravalog(mensagem::excecao());
        falhou(mensagem::excecao().texto);
    }
}

void Visita::coletaAPartirDoCursor(TfTopData& fTopData)
{
    ArmazemAfd& armazem = m_armazem;
    const CadastroRelogio rep = m_relogio;

    bool criouTabela = false;
    TabelasFeitas* feitas = m_contexto.tabelasFeitas;
    std::optional<int> inicio = armazem.inicioDaColeta(
        criouTabela, [&] { return feitas && feitas->retira(rep.idrep); },
        [this](const QString& motivo) {
            alerta(motivo);
            falhou(motivo);
            m_desfecho.alertado = true;
        });
    if (!inicio)
        return; // said why: a failed visit
    // What the tables hold from there up is not asked for again.
    armazem.setEmColeta(true);
    inicio = armazem.proximoNsrAPedir(*inicio);
    armazem.setEmColeta(false);
    if (!criouTabela)
        Gravalog(QStringLiteral("Último nsr coletado: ") + QString::number(*inicio));
    // Lines stored whose import call did not commit (a passing failure, a kill, a lost hold) are
    // called first, in NSR order.
    armazem.importaPendentes();

    Gravalog(QStringLiteral("Verificando novos registros..."));
    armazem.setEmColeta(true);
    const bool coletou = fTopData.ColetaNSR(rep.ip, rep.portaip, m_contexto.settings.cpfPadrao,
                                            m_contexto.settings.chaveComunicacao, *inicio, kTempoEspera);
    armazem.setEmColeta(false);
    if (m_possePerdida)
        throw PossePerdida(rep.idrep);
    if (!m_falhaDoBanco.isEmpty()) {
        // The database failed under the collection: what was stored stays, pending where its import
        // did not commit, for the next pass.
        Gravalog(mensagem::falhaAoColetar(m_falhaDoBanco));
        falhou(m_falhaDoBanco);
        return;
    }
    armazem.gravaSemRegistroPendente();
    concluiColeta(fTopData, coletou, *inicio);
}

bool Visita::confereIdentidade(TfTopData& fTopData)
{
    const CadastroRelogio& rep = m_relogio;
    if (!fTopData.SolicitaInformacaoRep(rep.ip, rep.portaip, m_contexto.settings.cpfPadrao,
                                        m_contexto.settings.chaveComunicacao, kTempoEspera)) {
        Gravalog(mensagem::semNumeroDoColetor(fTopData.Resultado));
        falhou(QStringLiteral("não responde à identificação (") + fTopData.Resultado + QLatin1Char(')'));
        return false;
    }
    // Exactly as registered: no trimming, no case folding, no reduction to digits.
    const QString serie = ExtraiTag(fTopData.Resultado, QStringLiteral("NumSerieRep"));
    if (serie != rep.idrep) {
        Gravalog(mensagem::outroNumeroDeSerie(rep.idrep, serie));
        falhou(QStringLiteral("informa outro número de série (") + serie + QLatin1Char(')'));
        return false;
    }
    vlrep671 = ehRep671(ExtraiTag(fTopData.Resultado, QStringLiteral("VersaoFirmware")));
    return true;
}

void Visita::concluiColeta(TfTopData& fTopData, bool coletou, int inicio)
{
    ArmazemAfd& armazem = m_armazem;
    ControleColeta& controle = armazem.controle();
    EstadoColeta& estado = armazem.estado();
    const TfTopData::FimColeta fim = fTopData.fimColeta();
    if (coletou) {
        Gravalog(QStringLiteral("Coleta realizada!"));
        AtualizaStatus(QStringLiteral("")); // an empty text, not a null one
        controle.marcaColetaConcluida();
        controle.contaLinhasGuardadas(armazem.tabelas().afd());
    } else if (fim.limiteSemRegistro) {
        Gravalog(QStringLiteral("Coleta continua no próximo ciclo a partir do NSR %1: ").arg(fim.proximoNsr) +
                 fTopData.Resultado);
    } else {
        Gravalog(mensagem::falhaAoColetar(fTopData.Resultado));
        falhou(QStringLiteral("a coleta falhou (") + fTopData.Resultado + QLatin1Char(')'));
    }

    // A failing record that this pass got past no longer counts.
    if (!armazem.falhaRegistrada() && estado.nsrEmFalha > 0 && estado.proximoNsr > estado.nsrEmFalha)
        estado.esqueceNsrEmFalha();
    if (!armazem.deixouDeLado().isEmpty())
        falhou(armazem.deixouDeLado());
    // Stored lines the procedure refused in an earlier pass keep the clock failing until handed back.
    if (estado.importacoesRecusadas > 0)
        falhou(QStringLiteral("a importação recusou %1 registro(s) guardado(s), à espera de \"relogio-topdata "
                              "quarentena --reprocessa\"")
                   .arg(estado.importacoesRecusadas));
    if (armazem.linhasRecebidas() > 0 && estado.proximoNsr <= inicio)
        falhou(QStringLiteral("o relógio entrega registros, mas a coleta não passa do NSR %1").arg(inicio));

    // The pass's lines are held: the marks of their calls are no longer needed. One that cannot be
    // forgotten now (the table gone, the database failing: said above) waits for a later pass's end.
    try {
        armazem.esqueceChamadasGuardadas();
    } catch (const DbError&) {
    }
}

namespace {

// Failed visits whose count could not be written (the database failed too), by AFD database and clock:
// added to the count at the clock's next write, so that no failed visit goes uncounted.
class FalhasNaoGravadas {
public:
    static FalhasNaoGravadas& doProcesso()
    {
        static FalhasNaoGravadas f;
        return f;
    }
    int tira(const QString& chave)
    {
        const std::scoped_lock trava(m_trava);
        return m_falhas.take(chave);
    }
    void devolve(const QString& chave, int falhas)
    {
        const std::scoped_lock trava(m_trava);
        m_falhas[chave] += falhas;
    }

private:
    std::mutex m_trava;
    QHash<QString, int> m_falhas;
};

} // namespace

void Visita::falhou(const QString& descricao)
{
    if (m_desfecho.descricao.isEmpty())
        m_desfecho.descricao = descricao;
}

void Visita::registraVisita()
{
    if (m_possePerdida)
        return; // the clock is another instance's: nothing of this visit is written
    // A failure a check found that no line told of yet is told now, so the history shows every failed visit.
    if (m_desfecho.motivo.isEmpty() && !m_desfecho.descricao.isEmpty() && !m_desfecho.alertado)
        Gravalog(mensagem::falha(QStringLiteral("Falha na visita: ") + m_desfecho.descricao, m_desfecho.descricao));
    const QString falha = m_desfecho.falhou() ? m_desfecho.motivoLongo() : QString();
    const QString chave = m_contexto.settings.databaseAfd + QLatin1Char('/') + m_relogio.idrep;
    const int naoGravadas = FalhasNaoGravadas::doProcesso().tira(chave);
    EstadoColeta& estado = m_armazem.estado();
    bool contado = false;
    const auto conta = [&] {
        contado = true;
        if (falha.isEmpty()) {
            estado.visitasComFalha = 0;
            estado.motivoDaUltimaFalha.clear();
        } else {
            estado.visitasComFalha += 1 + naoGravadas;
            estado.motivoDaUltimaFalha = falha;
        }
    };
    try {
        ControleColeta& controle = m_armazem.controle(); // the clock's row, read when the pass did not
        conta();
        controle.grava(estado);
    } catch (const PossePerdida&) {
        paraPorReservaPerdida();
        return;
    } catch (const std::exception& e) {
        // The database fails too: the failures are kept for the clock's next write, and the alert is
        // judged now on what is known.
        if (!falha.isEmpty()) {
            if (!contado)
                conta();
            FalhasNaoGravadas::doProcesso().devolve(chave, 1 + naoGravadas);
        }
        // Told unless the visit failed by this very error.
        if (const Mensagem m = mensagem::excecao(e); m.texto != falha)
            Gravalog(m);
    }
    if (!m_desfecho.alertado && !falha.isEmpty() && estado.visitasComFalha >= kCiclosAteAlertar)
        alerta(estado.alerta());
}

void Visita::alerta(const QString& texto)
{
    const CadastroRelogio& rep = m_relogio;
    Gravalog(mensagem::alerta(QStringLiteral("relógio %1 (%2): %3").arg(rep.idrep, rep.descricao, texto)));
}

QString Visita::SomenteNumeros(const QString& texto)
{
    QString digitos;
    for (const QChar c : texto)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digitos += c;
    return digitos;
}

} // namespace topdata
