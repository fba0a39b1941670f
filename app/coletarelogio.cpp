// The clock check and collection pass: is the device at the registered address the registered
// clock, which Portaria does it follow, and where does its collection start.

#include "app/tfmmain.h"
#include "clock/taggedtext.h"
#include "clock/tftopdata.h"
#include "db/statements.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>

namespace topdata {

namespace {

// What the clock operations of this pass get as TempoEspera.
constexpr int kTempoEspera = 5000;
// Stored NSRs read by one seek when a pass skips what the store holds already.
constexpr int kNsrsPorBusca = 500;

// A firmware version whose first digit is 5 to 9 marks a Portaria 671 model.
bool ehRep671(const QString& digitosVersao)
{
    return !digitosVersao.isEmpty() && digitosVersao.front() >= QLatin1Char('5') &&
           digitosVersao.front() <= QLatin1Char('9');
}

// The record failing cycle after cycle is behind us.
void esqueceFalha(EstadoColeta& e)
{
    e.falhaNsr = 0;
    e.falhaMotivo.clear();
    e.falhaCiclos = 0;
}

} // namespace

void TfmMain::ColetaRelogio()
{
    m_controle.reset(); // the clock's collection state is read afresh at every pass
    m_linhasRecebidas = 0;
    m_falhaRegistrada = false;
    m_deixouDeLado.clear();
    m_emColeta = false;
    m_livreAte = 0;
    m_semRegistroPendente = {};

    // Declared before the window operations, so the window outlives them and goes on every way out.
    std::unique_ptr<ClockView> janela;
    try {
        janela = m_view.createClockWindow();
        TfTopData fTopData(*janela, sdkFactory(), this);

        janela->showWindow();
        janela->moveTo(posicaoDaJanelaDoRelogio(m_view.frameGeometry(), janela->frameSize()));
        m_view.processEvents();

        const ClockRow rep = relogio();
        if (!fTopData.SolicitaInformacaoRep(rep.ip, rep.portaip, m_settings.cpfPadrao, m_settings.chaveComunicacao,
                                            kTempoEspera)) {
            Gravalog(QStringLiteral("Falha ao obter número do coletor: ") + fTopData.Resultado);
            registraVisita(QStringLiteral("não responde à identificação (") + fTopData.Resultado + QLatin1Char(')'));
            return;
        }

        // Exactly as registered: no trimming, no case folding, no reduction to digits.
        const QString serie = ExtraiTag(fTopData.Resultado, QStringLiteral("NumSerieRep"));
        if (serie != rep.idrep) {
            Gravalog(QStringLiteral("Número do rep identificado é diferente do cadastrado: ") + rep.idrep +
                     QLatin1Char('/') + serie);
            registraVisita(QStringLiteral("informa outro número de série (") + serie + QLatin1Char(')'));
            return;
        }

        vlrep671 = ehRep671(SomenteNumeros(ExtraiTag(fTopData.Resultado, QStringLiteral("VersaoFirmware"))));
        Comunicando = true;
        AtualizaStatus(QStringLiteral("Coleta"));

        ControleColeta& controle = controleColeta();
        EstadoColeta& estado = m_estado;

        bool criouTabela = false;
        std::optional<int> inicio = inicioDaColeta(criouTabela);
        if (!inicio)
            return; // said why, and counted as a failed visit
        // What the tables hold from there up is not asked for again.
        m_emColeta = true;
        inicio = proximoNsrAPedir(*inicio);
        m_emColeta = false;
        if (!criouTabela)
            Gravalog(QStringLiteral("Último nsr coletado: ") + QString::number(*inicio));
        retomaImportacao();

        Gravalog(QStringLiteral("Verificando novos registros..."));
        m_emColeta = true;
        const bool coletou = fTopData.ColetaNSR(rep.ip, rep.portaip, m_settings.cpfPadrao, m_settings.chaveComunicacao,
                                                *inicio, kTempoEspera);
        m_emColeta = false;
        gravaSemRegistroPendente();
        const TfTopData::FimColeta fim = fTopData.fimColeta();
        QString falha;
        if (coletou) {
            Gravalog(QStringLiteral("Coleta realizada!"));
            AtualizaStatus(QStringLiteral("")); // an empty text, not a null one
            controle.marcaColetaConcluida();
        } else if (fim.limiteSemRegistro) {
            Gravalog(QStringLiteral("Coleta continua no próximo ciclo a partir do NSR %1: ").arg(fim.proximoNsr) +
                     fTopData.Resultado);
        } else {
            Gravalog(QStringLiteral("Falha ao coletar: ") + fTopData.Resultado);
            falha = QStringLiteral("a coleta falhou (") + fTopData.Resultado + QLatin1Char(')');
        }

        // A failing record that this pass got past no longer counts.
        if (!m_falhaRegistrada && estado.falhaNsr > 0 && estado.proximoNsr > estado.falhaNsr)
            esqueceFalha(estado);
        if (falha.isEmpty())
            falha = m_deixouDeLado;
        if (falha.isEmpty() && m_linhasRecebidas > 0 && estado.proximoNsr <= *inicio)
            falha = QStringLiteral("o relógio entrega registros, mas a coleta não passa do NSR %1").arg(*inicio);
        registraVisita(falha);
    } catch (const std::exception& e) {
        m_emColeta = false;
        Gravalog(QStringLiteral("EXCEÇÃO: ") + mensagemDeErro(e));
        registraVisita(QStringLiteral("EXCEÇÃO: ") + mensagemDeErro(e));
    } catch (...) {
        m_emColeta = false;
        Gravalog(QStringLiteral("EXCEÇÃO: erro desconhecido"));
        registraVisita(QStringLiteral("EXCEÇÃO: erro desconhecido"));
    }
}

std::optional<int> TfmMain::inicioDaColeta(bool& criouTabela)
{
    EstadoColeta& estado = m_estado;
    TabelasRelogio& tabelas = tabelasRelogio();
    const auto criando = [&] {
        Gravalog(QStringLiteral("Criando tabela ") + m_settings.databaseAfd + QStringLiteral(".dbo.tbafd_") +
                 relogio().idrep);
        criouTabela = true;
    };
    std::optional<TabelasRelogio::MaiorNsr> guardados;
    QString erro;
    try {
        guardados = tabelas.maiorNsr();
    } catch (const std::exception& e) {
        erro = mensagemDeErro(e);
    }

    if (!guardados) {
        if (estado.proximoNsr > 1 || estado.coletaConcluida.isValid()) {
            // The clock was collected into a table that is gone (or cannot be read): a new empty one
            // would hand every record to the import procedure again.
            const QString motivo =
                QStringLiteral("a tabela %1 não pode ser lida (%2), e o relógio já foi coletado até o NSR %3: a "
                               "tabela não é criada de novo; restaure-a, ou apague a linha do relógio em %4 para "
                               "coletar tudo outra vez")
                    .arg(tabelas.afd(), erro)
                    .arg(estado.proximoNsr - 1)
                    .arg(kTabelaEstadoColeta);
            alerta(motivo);
            registraVisita(motivo, false);
            return std::nullopt;
        }
        criando();
        tabelas.criaTabelaAfd();
        esqueceFalha(estado);
        estado.proximoNsr = 1;
        return 1;
    }

    {
        const std::lock_guard trava(m_tabelasFeitas->trava);
        if (m_tabelasFeitas->idreps.remove(relogio().idrep))
            criando(); // made before the workers started, for this first collection
    }
    if (guardados->invalidos > 0)
        Gravalog(QStringLiteral("A tabela %1 tem %2 registro(s) cujo NSR não é um número; o último nsr coletado "
                                "vem dos demais")
                     .arg(tabelas.afd())
                     .arg(guardados->invalidos));
    // Every NSR below the cursor is stored, set aside or confirmed empty. A store older than the
    // cursor starts above its highest stored NSR.
    int proximo = estado.proximoNsr > 0 ? estado.proximoNsr : guardados->maximo + 1;
    if (estado.falhaNsr > 0)
        proximo = std::min(proximo, estado.falhaNsr);
    // Rows deleted from the top of the tables are collected again.
    const int topo = std::max({guardados->maximo, estado.maiorPosto, estado.maiorSemRegistro});
    if (proximo > topo + 1) {
        Gravalog(QStringLiteral("Nenhuma tabela guarda os NSRs %1 a %2: a coleta volta a pedi-los")
                     .arg(topo + 1)
                     .arg(proximo - 1));
        proximo = topo + 1;
    }
    // Records the companion tool handed back.
    const int devolvido = estado.devolverDesde;
    if (devolvido > 0 && devolvido < proximo) {
        Gravalog(QStringLiteral("Registros devolvidos à coleta: ela volta ao NSR %1").arg(devolvido));
        proximo = devolvido;
    }
    estado.proximoNsr = proximo;
    if (devolvido > 0) {
        m_controle->grava(estado);
        m_controle->esqueceDevolucao(devolvido);
    }
    return proximo;
}

int TfmMain::proximoNsrAPedir(int nsr)
{
    if (m_emColeta && nsr >= m_livreAte) {
        // Past what is known to be free: skip what the tables account for, by seeks on their keys.
        gravaSemRegistroPendente();
        const int inicio = nsr;
        for (;;) {
            const std::vector<int> gravados = tabelasRelogio().nsrsAPartirDe(nsr, kNsrsPorBusca);
            const int posto = m_controle->proximoPosto(nsr);
            const std::optional<IntervaloNsr> vazio = m_controle->proximoSemRegistro(nsr);
            if (!gravados.empty() && gravados.front() == nsr) {
                std::size_t i = 0;
                while (i + 1 < gravados.size() && gravados[i + 1] == gravados[i] + 1)
                    ++i;
                nsr = gravados[i] + 1;
            } else if (posto == nsr) {
                ++nsr;
            } else if (vazio && vazio->de <= nsr) {
                nsr = vazio->ate + 1;
            } else {
                m_livreAte = std::numeric_limits<int>::max();
                if (!gravados.empty())
                    m_livreAte = gravados.front();
                if (posto > 0)
                    m_livreAte = std::min(m_livreAte, posto);
                if (vazio)
                    m_livreAte = std::min(m_livreAte, vazio->de);
                break;
            }
        }
        if (m_estado.proximoNsr == inicio)
            m_estado.proximoNsr = nsr;
    }
    m_pedido = nsr;
    return nsr;
}

void TfmMain::semRegistro(int nsr)
{
    if (!m_emColeta)
        return;
    if (m_semRegistroPendente.ate > 0 && nsr == m_semRegistroPendente.ate + 1) {
        m_semRegistroPendente.ate = nsr;
        return;
    }
    gravaSemRegistroPendente();
    m_semRegistroPendente = {nsr, nsr};
}

void TfmMain::gravaSemRegistroPendente()
{
    if (m_semRegistroPendente.ate == 0)
        return;
    m_controle->gravaSemRegistro(m_semRegistroPendente);
    if (m_estado.proximoNsr == m_semRegistroPendente.de)
        m_estado.proximoNsr = m_semRegistroPendente.ate + 1;
    m_semRegistroPendente = {};
}

bool TfmMain::registroComFalha(int nsr, FalhaRegistro motivo, const QString& linha)
{
    static constexpr std::array<const char*, 4> kCodigos{"recusado", "naopronto", "nsrdiferente", "linhavazia"};
    const QString codigo = QLatin1String(kCodigos.at(std::size_t(motivo)));
    EstadoColeta& e = m_estado;
    const int ciclos = (e.falhaNsr == nsr && e.falhaMotivo == codigo) ? e.falhaCiclos + 1 : 1;
    if (ciclos < kCiclosAteDeixarDeLado) {
        e.falhaNsr = nsr;
        e.falhaMotivo = codigo;
        e.falhaCiclos = ciclos;
        m_falhaRegistrada = true;
        return false;
    }

    QString porque;
    switch (motivo) {
    case FalhaRegistro::Recusado:
        porque = QStringLiteral("gravação recusada");
        break;
    case FalhaRegistro::NaoPronto:
        porque = QStringLiteral("o registro nunca ficou pronto");
        break;
    case FalhaRegistro::NsrDiferente:
        porque = QStringLiteral("o relógio respondeu com o registro de NSR ") + linha.left(kDigitosNsr);
        break;
    case FalhaRegistro::LinhaVazia:
        porque = QStringLiteral("o relógio não entregou a linha do registro");
        break;
    }
    bool novo = false;
    try {
        gravaSemRegistroPendente();
        novo = controleColeta().poeEmQuarentena(nsr, porque, linha);
        esqueceFalha(e);
        if (e.proximoNsr == nsr)
            e.proximoNsr = nsr + 1;
        m_controle->grava(e);
    } catch (const std::exception& erro) {
        Gravalog(QStringLiteral("Falha ao pôr em quarentena o registro NSR %1: %2").arg(nsr).arg(mensagemDeErro(erro)));
        m_falhaRegistrada = true;
        return false;
    }
    ++m_contagem.deixados;
    if (!novo) {
        // Set aside by a pass that did not live to move the cursor: once is enough.
        Gravalog(QStringLiteral("Registro NSR %1 já estava na quarentena: a coleta segue").arg(nsr));
        return true;
    }
    Gravalog(QStringLiteral("Registro NSR %1 deixado de lado após %2 ciclos seguidos (%3): guardado na quarentena, "
                            "a coleta segue")
                 .arg(nsr)
                 .arg(ciclos)
                 .arg(porque));
    // A line the store refused still reaches the import procedure, once, as it is set aside.
    if (motivo == FalhaRegistro::Recusado)
        chamaImportacao(linha);
    m_deixouDeLado = QStringLiteral("deixou de lado o registro NSR %1 (%2)").arg(nsr).arg(porque);
    return true;
}

void TfmMain::registraVisita(const QString& falha, bool alertaSeFalhou)
{
    try {
        ControleColeta& controle = controleColeta();
        if (falha.isEmpty()) {
            m_estado.ciclosFalha = 0;
            m_estado.motivoFalha.clear();
        } else {
            ++m_estado.ciclosFalha;
            m_estado.motivoFalha = falha;
        }
        controle.grava(m_estado);
        if (alertaSeFalhou && !falha.isEmpty() && m_estado.ciclosFalha >= kCiclosAteAlertar)
            alerta(m_estado.alerta());
    } catch (const std::exception& e) {
        // The database is what fails: the clock's failures cannot be counted this cycle.
        if (!falha.startsWith(QStringLiteral("EXCEÇÃO: ")))
            Gravalog(QStringLiteral("EXCEÇÃO: ") + mensagemDeErro(e));
    }
}

void TfmMain::alerta(const QString& texto)
{
    const ClockRow& rep = relogio();
    Gravalog(QStringLiteral("ALERTA: relógio %1 (%2): %3").arg(rep.idrep, rep.descricao, texto));
}

QString TfmMain::SomenteNumeros(const QString& texto)
{
    QString digitos;
    for (const QChar c : texto)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digitos += c;
    return digitos;
}

} // namespace topdata
