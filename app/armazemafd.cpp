// The AFD record store of one clock (ArmazemAfd): the line stored, the import call, the note of the line
// being imported, the quarantine and the collection's cursor.

#include "app/armazemafd.h"

#include "app/falhas.h"
#include "db/statements.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <limits>
#include <mutex>

namespace topdata {

namespace {

// Stored NSRs read by one seek when a pass skips what the store holds already.
constexpr int kNsrsPorBusca = 500;

// The record failing cycle after cycle is behind us.
void esqueceFalha(EstadoColeta& e)
{
    e.falhaNsr = 0;
    e.falhaMotivo.clear();
    e.falhaCiclos = 0;
}

// Import calls made whose note could not be cleared afterwards (the database locked, say), by AFD
// database and clock: the next pass of this process clears the note instead of making the call again.
// What is remembered stays true (the call was made): a new note needs no forgetting, and each
// clock keeps at most its last line. Shared by every store of the process, so guarded.
class ChamadasFeitas {
public:
    static ChamadasFeitas& doProcesso()
    {
        static ChamadasFeitas c;
        return c;
    }
    void lembra(const QString& chave, const QString& linha)
    {
        const std::scoped_lock trava(m_trava);
        m_linhas.insert(chave, linha);
    }
    void esquece(const QString& chave)
    {
        const std::scoped_lock trava(m_trava);
        m_linhas.remove(chave);
    }
    bool feita(const QString& chave, const QString& linha)
    {
        const std::scoped_lock trava(m_trava);
        return m_linhas.value(chave) == linha;
    }

private:
    std::mutex m_trava;
    QHash<QString, QString> m_linhas;
};

QString chaveDoRelogio(const QString& bancoAfd, const QString& idrep)
{
    return bancoAfd + QLatin1Char('/') + idrep;
}

} // namespace

ArmazemAfd::ArmazemAfd(Database& conexao, const Settings& settings, const ClockRow& relogio, Historico historico,
                       std::mutex* travaImportacao, const ProcedimentoImportacao* procedimento)
    : m_conexao(conexao)
    , m_settings(settings)
    , m_relogio(relogio)
    , m_historico(std::move(historico))
    , m_travaImportacao(travaImportacao)
    , m_procedimento(procedimento)
{
}

TabelasRelogio& ArmazemAfd::tabelas()
{
    // Built once per clock and connection, not once per line.
    if (!m_tabelas)
        m_tabelas.emplace(m_conexao, m_settings.databaseAfd, m_relogio.idrep);
    return *m_tabelas;
}

void ArmazemAfd::esqueceTabelas()
{
    m_tabelas.reset();
    m_controle.reset();
}

ControleColeta& ArmazemAfd::controle()
{
    if (!m_controle) {
        ControleColeta controle(m_conexao, m_settings.databaseAfd, m_relogio.idrep);
        m_estado = controle.carrega();
        m_controle.emplace(controle);
    }
    return *m_controle;
}

void ArmazemAfd::comecaPassagem()
{
    m_controle.reset(); // the clock's collection state is read afresh at every pass
    m_linhasRecebidas = 0;
    m_falhaRegistrada = false;
    m_deixouDeLado.clear();
    m_emColeta = false;
    m_livreAte = 0;
    m_semRegistroPendente = {};
}

std::optional<QString> ArmazemAfd::linhaGravada(const QString& nsr)
{
    try {
        return tabelas().conteudoNsr(nsr);
    } catch (const std::exception&) {
        // A lookup that fails counts as "not held": the worst case is asking the clock again.
    }
    return std::nullopt;
}

void ArmazemAfd::chamaImportacao(const QString& Linha)
{
    const ClockRow& rep = m_relogio;
    // The application's procedure was written for one caller at a time.
    std::unique_lock<std::mutex> trava;
    if (m_travaImportacao)
        trava = std::unique_lock(*m_travaImportacao);
    ++m_contagem.importacoes;
    try {
        if (m_procedimento && *m_procedimento) {
            (*m_procedimento)(rep, Linha);
            return;
        }
        // And across instances, through a lock the database holds for the call (none on SQLite, whose
        // writers take turns by themselves).
        m_conexao.exec(sql::importaAfd(m_conexao.dialect(), !m_settings.importacaoSimultanea),
                       {{QStringLiteral(":plinha"), Linha},
                        {QStringLiteral(":prep"), rep.idrep},
                        {QStringLiteral(":pidempresa"), rep.idempresa},
                        {QStringLiteral(":pidunidade"), rep.idunidade}});
    } catch (const std::exception& e) {
        m_historico(QStringLiteral("Falha ao executar spimportaafd: ") + mensagemDeErro(e));
    }
}

Gravacao ArmazemAfd::gravaLinha(const QString& Linha, bool importa)
{
    try {
        const QString nsr = Linha.left(kDigitosNsr);
        if (m_emColeta)
            ++m_linhasRecebidas;

        // The line is noted before its insert and forgotten once its import call has returned: a
        // process that dies between the two leaves it noted, and the next pass makes the call.
        ControleColeta& controle = this->controle();
        try {
            if (m_emColeta)
                gravaSemRegistroPendente();
            controle.marcaPendente(Linha);
        } catch (const std::exception& e) {
            m_historico(QStringLiteral("Falha ao inserir registro na tabela AFD: ") + mensagemDeErro(e));
            return Gravacao::Recusado;
        }
        // Within a collection, the cursor moves past the NSR asked for once the table holds it; the
        // companion tool's hand-back leaves the cursor to the collection.
        const auto cursorGuardado = [&]() -> std::optional<int> {
            if (!m_emColeta)
                return std::nullopt;
            if (nsr == TabelasRelogio::textoDoNsr(m_pedido) && m_estado.proximoNsr == m_pedido)
                m_estado.proximoNsr = m_pedido + 1;
            return m_estado.proximoNsr;
        };
        // A line of another NSR stored above the one asked for: the skip must see it.
        const auto guardadaAdiante = [&]() {
            bool ok = false;
            const int n = nsr.toInt(&ok);
            if (m_emColeta && ok && nsr.size() == kDigitosNsr && n > m_pedido)
                m_livreAte = std::min(m_livreAte, n);
        };

        Gravacao gravacao = Gravacao::Gravado;
        try {
            tabelas().insereAfd(nsr, Linha.mid(kDigitosNsr, 1), Linha);
            ++m_contagem.gravados;
            guardadaAdiante();
        } catch (const std::exception& e) {
            const std::optional<QString> guardada = linhaGravada(nsr);
            if (guardada == Linha) {
                // This very line was stored and imported before: once is enough.
                controle.limpaPendente(cursorGuardado());
                return Gravacao::JaGravado;
            }
            m_historico(QStringLiteral("Falha ao inserir registro na tabela AFD: ") + mensagemDeErro(e));
            if (!guardada) {
                // Not stored: not imported either, so that the line reaches the procedure once,
                // when a later collection stores it.
                controle.limpaPendente();
                return Gravacao::Recusado;
            }
            gravacao = Gravacao::Duplicado; // another line holds the NSR: imported all the same
        }

        if (importa)
            chamaImportacao(Linha);
        try {
            controle.limpaPendente(cursorGuardado());
        } catch (const std::exception& e) {
            // The call was made: this process will not make it again for the note it leaves.
            ChamadasFeitas::doProcesso().lembra(chaveDoRelogio(m_settings.databaseAfd, m_relogio.idrep), Linha);
            m_historico(
                QStringLiteral("Falha ao concluir a importação do registro %1: %2").arg(nsr, mensagemDeErro(e)));
        }
        return gravacao;
    } catch (const std::exception& e) {
        // No collection state, or a failure while logging: not kept for sure.
        m_historico(QStringLiteral("Falha ao inserir registro na tabela AFD: ") + mensagemDeErro(e));
        return Gravacao::Recusado;
    }
}

void ArmazemAfd::retomaImportacao()
{
    const QString linha = m_estado.linhaPendente;
    if (linha.isEmpty())
        return;
    // A line stored by a process that died before the import call returned gets its call now; one
    // that never reached the table is asked of the clock again; one whose call this process made
    // (but could not clear its note) is done.
    const QString chave = chaveDoRelogio(m_settings.databaseAfd, m_relogio.idrep);
    if (!ChamadasFeitas::doProcesso().feita(chave, linha) && linhaGravada(linha.left(kDigitosNsr))) {
        m_historico(QStringLiteral("Importação retomada do registro ") + linha.left(kDigitosNsr));
        chamaImportacao(linha);
    }
    controle().limpaPendente();
    ChamadasFeitas::doProcesso().esquece(chave);
    m_estado.linhaPendente.clear();
}

int ArmazemAfd::reprocessaQuarentena()
{
    ControleColeta& controle = this->controle();
    int ficaram = 0;
    for (const RegistroQuarentena& r : controle.quarentena()) {
        if (!r.conteudo.isEmpty() && r.conteudo.left(kDigitosNsr) == TabelasRelogio::textoDoNsr(r.nsr)) {
            // The store refused this line, and it reached the import procedure as it was set aside.
            if (gravaLinha(r.conteudo, false) == Gravacao::Recusado) {
                m_historico(QStringLiteral("Registro NSR %1 continua na quarentena: a gravação foi recusada de novo")
                                .arg(r.nsr));
                ++ficaram;
                continue;
            }
            controle.retiraDaQuarentena(r.nsr);
            m_historico(QStringLiteral("Registro NSR %1 gravado a partir da quarentena (a importação o recebeu quando "
                                       "foi deixado de lado)")
                            .arg(r.nsr));
        } else {
            // The collection is told first: a kill in between leaves the record set aside, not lost.
            controle.devolveAPartirDe(r.nsr);
            controle.retiraDaQuarentena(r.nsr);
            m_historico(QStringLiteral("Registro NSR %1 devolvido à coleta: o próximo ciclo o pede de novo ao relógio")
                            .arg(r.nsr));
        }
    }
    return ficaram;
}

void ArmazemAfd::devolveAPartirDe(int nsr)
{
    controle().devolveAPartirDe(std::max(nsr, 1));
    m_historico(QStringLiteral("NSRs a partir de %1 que nenhuma tabela guarda devolvidos à coleta: o próximo ciclo os "
                               "pede de novo ao relógio")
                    .arg(std::max(nsr, 1)));
}

std::optional<int> ArmazemAfd::inicioDaColeta(bool& criouTabela, const std::function<bool()>& feitaAntes,
                                              const std::function<void(const QString&)>& falhaDaVisita)
{
    EstadoColeta& estado = m_estado;
    TabelasRelogio& tabelas = this->tabelas();
    const auto criando = [&] {
        m_historico(QStringLiteral("Criando tabela ") + m_settings.databaseAfd + QStringLiteral(".dbo.tbafd_") +
                    m_relogio.idrep);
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
            falhaDaVisita(motivo);
            return std::nullopt;
        }
        criando();
        tabelas.criaTabelaAfd();
        esqueceFalha(estado);
        estado.proximoNsr = 1;
        return 1;
    }

    if (feitaAntes && feitaAntes())
        criando(); // made before the workers started, for this first collection
    if (guardados->invalidos > 0)
        m_historico(QStringLiteral("A tabela %1 tem %2 registro(s) cujo NSR não é um número; o último nsr coletado "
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
        m_historico(QStringLiteral("Nenhuma tabela guarda os NSRs %1 a %2: a coleta volta a pedi-los")
                        .arg(topo + 1)
                        .arg(proximo - 1));
        proximo = topo + 1;
    }
    // Records the companion tool handed back.
    const int devolvido = estado.devolverDesde;
    if (devolvido > 0 && devolvido < proximo) {
        m_historico(QStringLiteral("Registros devolvidos à coleta: ela volta ao NSR %1").arg(devolvido));
        proximo = devolvido;
    }
    estado.proximoNsr = proximo;
    if (devolvido > 0) {
        m_controle->grava(estado);
        m_controle->esqueceDevolucao(devolvido);
    }
    return proximo;
}

int ArmazemAfd::proximoNsrAPedir(int nsr)
{
    if (m_emColeta && nsr >= m_livreAte) {
        // Past what is known to be free: skip what the tables account for, by seeks on their keys.
        gravaSemRegistroPendente();
        const int inicio = nsr;
        for (;;) {
            const std::vector<int> gravados = tabelas().nsrsAPartirDe(nsr, kNsrsPorBusca);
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

void ArmazemAfd::semRegistro(int nsr)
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

void ArmazemAfd::gravaSemRegistroPendente()
{
    if (m_semRegistroPendente.ate == 0)
        return;
    m_controle->gravaSemRegistro(m_semRegistroPendente);
    if (m_estado.proximoNsr == m_semRegistroPendente.de)
        m_estado.proximoNsr = m_semRegistroPendente.ate + 1;
    m_semRegistroPendente = {};
}

bool ArmazemAfd::registroComFalha(int nsr, FalhaRegistro motivo, const QString& linha)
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
        novo = controle().poeEmQuarentena(nsr, porque, linha);
        esqueceFalha(e);
        if (e.proximoNsr == nsr)
            e.proximoNsr = nsr + 1;
        m_controle->grava(e);
    } catch (const std::exception& erro) {
        m_historico(
            QStringLiteral("Falha ao pôr em quarentena o registro NSR %1: %2").arg(nsr).arg(mensagemDeErro(erro)));
        m_falhaRegistrada = true;
        return false;
    }
    ++m_contagem.deixados;
    if (!novo) {
        // Set aside by a pass that did not live to move the cursor: once is enough.
        m_historico(QStringLiteral("Registro NSR %1 já estava na quarentena: a coleta segue").arg(nsr));
        return true;
    }
    m_historico(QStringLiteral("Registro NSR %1 deixado de lado após %2 ciclos seguidos (%3): guardado na quarentena, "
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

} // namespace topdata
