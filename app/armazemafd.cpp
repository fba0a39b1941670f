// The AFD record store of one clock (ArmazemAfd): the line stored, the import call, the note of the line
// being imported, the quarantine and the collection's cursor.

#include "app/armazemafd.h"

#include "app/falhas.h"
#include "db/statements.h"
#include "db/tablenames.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <limits>
#include <mutex>

namespace topdata {

namespace {

// Stored NSRs read by one seek when a pass skips what the store holds already.
constexpr int kNsrsPorBusca = 500;

} // namespace

ArmazemAfd::ArmazemAfd(Database& conexao, const Settings& settings, const CadastroRelogio& relogio, Historico historico,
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
        if (m_cerca)
            controle.setCerca(*m_cerca);
        m_estado = controle.carrega();
        m_controle.emplace(controle);
    }
    return *m_controle;
}

void ArmazemAfd::setCerca(const Cerca& cerca)
{
    m_cerca = cerca;
    if (m_controle)
        m_controle->setCerca(cerca);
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

void ArmazemAfd::chamaProcedimento(const QString& linha)
{
    const CadastroRelogio& rep = m_relogio;
    if (m_procedimento && *m_procedimento) {
        (*m_procedimento)(rep, linha);
        return;
    }
    // In turn across instances too, through a lock the database holds for the call (none on SQLite,
    // whose writers take turns by themselves).
    if (m_chamada.isEmpty())
        m_chamada = sql::importaAfd(m_conexao.dialect(), !m_settings.importacaoSimultanea);
    m_conexao.exec(m_chamada, {{QStringLiteral(":plinha"), linha},
                               {QStringLiteral(":prep"), rep.idrep},
                               {QStringLiteral(":pidempresa"), rep.idempresa},
                               {QStringLiteral(":pidunidade"), rep.idunidade}});
}

ArmazemAfd::Importacao ArmazemAfd::importa(int nsr, const QString& linha)
{
    // The application's procedure was written for one caller at a time.
    std::unique_lock<std::mutex> trava;
    if (m_travaImportacao)
        trava = std::unique_lock(*m_travaImportacao);
    ControleColeta& controle = this->controle();
    ++m_contagem.importacoes;
    // A failure of the note's own statements is not the procedure's refusal: the line stays pending.
    const auto nota = [](auto&& passo) {
        try {
            return passo();
        } catch (const DbError& e) {
            if (e.passageira())
                throw;
            throw DbError(e.message(), true);
        }
    };
    try {
        if (gravaEImportaJuntos()) {
            // The note goes first: its row stays locked to the end, so no other session calls the
            // procedure for this line meanwhile, and the call and the note's end commit together.
            Database::Transacao t(m_conexao);
            if (!nota([&] { return controle.marcaImportada(nsr); }))
                return Importacao::JaFeita;
            const bool chama = nota([&] { return controle.anotaChamada(TabelasRelogio::textoDoNsr(nsr), linha); });
            if (chama)
                chamaProcedimento(linha);
            nota([&] {
                t.commit();
                return true;
            });
            if (!chama) {
                jaChamada(nsr);
                return Importacao::JaFeita;
            }
        } else {
            // The procedure may open and roll back transactions of its own: its call stays outside
            // ours, and a kill between the call and the note's end leaves this one line to be called again.
            nota([&] {
                controle.confirmaPosse();
                return true;
            });
            chamaProcedimento(linha);
            nota([&] { return controle.marcaImportada(nsr); });
        }
        return Importacao::Feita;
    } catch (const DbError& e) {
        if (e.passageira()) {
            m_historico(QStringLiteral("Importação do registro NSR %1 adiada: %2; a próxima passagem a faz")
                            .arg(nsr)
                            .arg(e.message()));
            throw;
        }
        return recusada(nsr, e.message());
    } catch (const PossePerdida&) {
        throw;
    } catch (const std::exception& e) {
        return recusada(nsr, mensagemDeErro(e)); // what stands in for the procedure refused it
    }
}

ArmazemAfd::Importacao ArmazemAfd::recusada(int nsr, const QString& motivo)
{
    // Kept refused, loudly, until the quarantine is handed back.
    m_historico(mensagem::falha(QStringLiteral("Falha ao executar spimportaafd: ") + motivo));
    controle().marcaImportacaoRecusada(nsr, motivo);
    ++m_contagem.importacoesRecusadas;
    m_deixouDeLado = QStringLiteral("a importação recusou o registro NSR %1 (%2)").arg(nsr).arg(motivo);
    m_historico(QStringLiteral("Registro NSR %1 guardado, mas recusado por spImportaAfd: fica à parte até "
                               "\"relogio-topdata quarentena --reprocessa\"")
                    .arg(nsr));
    return Importacao::Recusada;
}

void ArmazemAfd::jaChamada(int nsr)
{
    m_historico(QStringLiteral("Registro NSR %1 já entregue a spImportaAfd por uma passagem interrompida: não é "
                               "entregue de novo")
                    .arg(nsr));
}

bool ArmazemAfd::gravaEImportaJuntos() const
{
    return m_conexao.dialect().importCallInOurTransaction() && !(m_procedimento && *m_procedimento);
}

std::optional<QString> ArmazemAfd::gravaEImporta(const QString& nsr, int numero, const QString& linha)
{
    // The application's procedure was written for one caller at a time.
    std::unique_lock<std::mutex> trava;
    if (m_travaImportacao)
        trava = std::unique_lock(*m_travaImportacao);
    ControleColeta& controle = this->controle();
    Database::Transacao t(m_conexao);
    // Fenced by the hold: a visit whose hold passed on stores nothing.
    if (tabelas().insereAfd(nsr, linha.mid(kDigitosNsr, 1), linha, controle.textoCerca(), controle.parametrosCerca()) ==
        0)
        throw PossePerdida(m_relogio.idrep);
    bool chama = true;
    try {
        chama = controle.anotaChamada(nsr, linha);
    } catch (const DbError& e) {
        // The mark's own failure is not the line's refusal: nothing is stored, and the next pass tries again.
        if (e.passageira())
            throw;
        throw DbError(e.message(), true);
    }
    if (!chama) {
        t.commit();
        jaChamada(numero);
        return std::nullopt;
    }
    ++m_contagem.importacoes;
    try {
        chamaProcedimento(linha);
    } catch (const DbError& e) {
        if (!e.passageira())
            return e.message(); // rolled back with the line
        m_historico(QStringLiteral("Importação do registro NSR %1 adiada: %2; a próxima passagem a faz")
                        .arg(numero)
                        .arg(e.message()));
        throw ImportacaoAdiada(e);
    }
    t.commit();
    return std::nullopt;
}

Gravacao ArmazemAfd::gravaLinha(const QString& Linha, bool importa)
{
    const QString nsr = Linha.left(kDigitosNsr);
    bool nsrOk = false;
    const int lido = nsr.toInt(&nsrOk);
    const std::optional<int> numero =
        nsrOk && nsr.size() == kDigitosNsr && lido > 0 ? std::optional(lido) : std::nullopt;
    if (m_emColeta)
        ++m_linhasRecebidas;

    // Stored and handed to the procedure in one transaction; the procedure's refusal, if it refused.
    const bool juntos = importa && numero && gravaEImportaJuntos();
    std::optional<QString> recusa;
    Gravacao gravacao = Gravacao::Gravado;
    try {
        recusa = guarda(nsr, numero, Linha, importa, juntos);
    } catch (const ImportacaoAdiada&) {
        throw;
    } catch (const DbError& e) {
        gravacao = insercaoRecusada(e, nsr, numero, Linha, importa);
        if (gravacao == Gravacao::JaGravado)
            cursorGuardado(nsr);
        if (gravacao != Gravacao::Duplicado)
            return gravacao;
    }
    cursorGuardado(nsr);
    if (juntos && gravacao == Gravacao::Gravado) {
        if (recusa) // stored apart with its note, now refused
            recusada(*numero, *recusa);
    } else if (importa && numero) {
        this->importa(*numero, Linha);
    } else if (importa) {
        // A line whose NSR is not a number has no place in the import state, whose key is the NSR.
        importaSemEstado(Linha);
    }
    return gravacao;
}

std::optional<QString> ArmazemAfd::guarda(const QString& nsr, std::optional<int> numero, const QString& linha,
                                          bool importa, bool juntos)
{
    if (m_emColeta)
        gravaSemRegistroPendente();
    std::optional<QString> recusa;
    if (juntos)
        recusa = gravaEImporta(nsr, *numero, linha);
    if (!juntos || recusa) {
        // The line and its "import pending" note commit together.
        Database::Transacao t(m_conexao);
        tabelas().insereAfd(nsr, linha.mid(kDigitosNsr, 1), linha);
        if (importa && numero)
            controle().marcaImportacaoPendente(*numero, linha);
        t.commit();
    }
    ++m_contagem.gravados;
    // A line of another NSR stored above the one asked for: the skip must see it.
    if (m_emColeta && numero && *numero > m_pedido)
        m_livreAte = std::min(m_livreAte, *numero);
    return recusa;
}

Gravacao ArmazemAfd::insercaoRecusada(const DbError& e, const QString& nsr, std::optional<int> numero,
                                      const QString& linha, bool importa)
{
    const QString falha = QStringLiteral("Falha ao inserir registro na tabela AFD: ") + e.message();
    if (e.passageira()) {
        m_historico(mensagem::falha(falha));
        throw; // the error being handled, as it came
    }
    const std::optional<QString> guardada = linhaGravada(nsr);
    if (guardada == linha)
        return Gravacao::JaGravado; // this very line is stored: its import is done, or pending for the next pass
    m_historico(mensagem::falha(falha));
    if (!guardada || !importa)
        // Not stored: not imported either, so that the line reaches the procedure once, when a later
        // collection stores it.
        return Gravacao::Recusado;
    // Another line holds the NSR: this one is imported all the same, through its own note.
    try {
        if (numero)
            controle().marcaImportacaoPendente(*numero, linha);
    } catch (const DbError& nota) {
        if (nota.passageira())
            throw;
        m_historico(mensagem::falha(
            QStringLiteral("Falha ao anotar a importação do registro %1: %2").arg(nsr, nota.message())));
        return Gravacao::Recusado;
    }
    return Gravacao::Duplicado;
}

void ArmazemAfd::cursorGuardado(const QString& nsr)
{
    // Within a collection, the cursor moves past the NSR asked for once the table holds it; the
    // companion tool's hand-back leaves the cursor to the collection.
    if (m_emColeta && nsr == TabelasRelogio::textoDoNsr(m_pedido) && m_estado.proximoNsr == m_pedido)
        m_estado.proximoNsr = m_pedido + 1;
}

void ArmazemAfd::importaSemEstado(const QString& linha)
{
    try {
        std::unique_lock<std::mutex> trava;
        if (m_travaImportacao)
            trava = std::unique_lock(*m_travaImportacao);
        ++m_contagem.importacoes;
        chamaProcedimento(linha);
    } catch (const std::exception& e) {
        m_historico(mensagem::falha(QStringLiteral("Falha ao executar spimportaafd: ") + mensagemDeErro(e)));
    }
}

void ArmazemAfd::importaPendentes()
{
    ControleColeta& controle = this->controle();
    // The note an earlier version kept of its line in hand: a stored line whose call may not have
    // happened is called once more, as that version would have.
    const QString legado = m_estado.linhaPendente;
    if (!legado.isEmpty()) {
        bool ok = false;
        const int nsr = legado.left(kDigitosNsr).toInt(&ok);
        if (ok && linhaGravada(legado.left(kDigitosNsr)) == legado) {
            try {
                controle.marcaImportacaoPendente(nsr, legado);
            } catch (const DbError& e) {
                if (e.passageira())
                    throw;
                // Noted already.
            }
        }
        controle.esqueceLinhaPendente();
        m_estado.linhaPendente.clear();
    }
    for (const ImportacaoAberta& p : controle.importacoesPendentes()) {
        m_historico(QStringLiteral("Importação retomada do registro ") + TabelasRelogio::textoDoNsr(p.nsr));
        importa(p.nsr, p.linha);
    }
}

void ArmazemAfd::esqueceChamadasGuardadas()
{
    controle().esqueceChamadasGuardadas(tabelas().afd());
}

int ArmazemAfd::reprocessaQuarentena()
{
    ControleColeta& controle = this->controle();
    int ficaram = 0;
    // Lines stored whose import the procedure refused: handed to it again.
    for (const ImportacaoAberta& r : controle.importacoesRecusadas()) {
        if (!controle.reabreImportacao(r.nsr))
            continue;
        if (importa(r.nsr, r.linha) == Importacao::Recusada) {
            ++ficaram;
            continue;
        }
        m_historico(QStringLiteral("Registro NSR %1 entregue de novo a spImportaAfd, que o aceitou").arg(r.nsr));
    }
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
    const auto criando = [&] {
        m_historico(QStringLiteral("Criando tabela ") +
                    tabelaAfdNoHistorico(m_conexao.dialect(), m_settings.databaseAfd, m_relogio.idrep));
        criouTabela = true;
    };
    std::optional<TabelasRelogio::MaiorNsr> guardados;
    QString erro;
    try {
        guardados = tabelas().maiorNsr();
    } catch (const DbError& e) {
        if (e.passageira())
            throw; // the database, not the table: said as such by the visit
        erro = e.message();
    }
    if (!guardados)
        return semTabelaLegivel(erro, criando, falhaDaVisita);

    if (feitaAntes && feitaAntes())
        criando(); // made before the workers started, for this first collection
    if (guardados->invalidos > 0)
        m_historico(QStringLiteral("A tabela %1 tem %2 registro(s) cujo NSR não é um número; o último nsr coletado "
                                   "vem dos demais")
                        .arg(tabelas().afd())
                        .arg(guardados->invalidos));
    return inicioAcimaDoGuardado(*guardados);
}

std::optional<int> ArmazemAfd::semTabelaLegivel(const QString& erro, const std::function<void()>& criando,
                                                const std::function<void(const QString&)>& falhaDaVisita)
{
    EstadoColeta& estado = m_estado;
    TabelasRelogio& tabelas = this->tabelas();
    if (estado.proximoNsr > 1 || estado.coletaConcluida.isValid()) {
        // The clock was collected into a table that is gone (or cannot be read): a new empty one
        // would hand every record to the import procedure again. Only a table the catalog no longer
        // lists is gone; one it lists is in the way of something else (a lock, a right).
        const bool existe = controle().tabelaExiste(kPrefixoAfd + m_relogio.idrep);
        const QString motivo =
            existe ? QStringLiteral("a tabela %1 não pode ser lida (%2); a coleta segue quando ela puder ser lida")
                         .arg(tabelas.afd(), erro)
                   : QStringLiteral("a tabela %1 não existe mais (%2), e o relógio já foi coletado até o NSR %3: a "
                                    "tabela não é criada de novo; restaure-a, ou apague a linha do relógio em %4 "
                                    "para coletar tudo outra vez")
                         .arg(tabelas.afd(), erro)
                         .arg(estado.proximoNsr - 1)
                         .arg(kTabelaEstadoColeta);
        falhaDaVisita(motivo);
        return std::nullopt;
    }
    criando();
    tabelas.criaTabelaAfd();
    estado.esqueceNsrEmFalha();
    estado.proximoNsr = 1;
    return 1;
}

int ArmazemAfd::inicioAcimaDoGuardado(const TabelasRelogio::MaiorNsr& guardados)
{
    EstadoColeta& estado = m_estado;
    // Every NSR below the cursor is stored, set aside or confirmed empty. A store older than the
    // cursor starts above its highest stored NSR.
    int proximo = estado.proximoNsr > 0 ? estado.proximoNsr : guardados.maximo + 1;
    if (estado.nsrEmFalha > 0)
        proximo = std::min(proximo, estado.nsrEmFalha);
    // Rows deleted from the top of the tables are collected again.
    const int topo = std::max({guardados.maximo, estado.maiorPosto, estado.maiorSemRegistro});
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
    const int ciclos = (e.nsrEmFalha == nsr && e.motivoDoNsrEmFalha == codigo) ? e.ciclosNoNsrEmFalha + 1 : 1;
    if (ciclos < kCiclosAteDeixarDeLado) {
        e.nsrEmFalha = nsr;
        e.motivoDoNsrEmFalha = codigo;
        e.ciclosNoNsrEmFalha = ciclos;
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
        e.esqueceNsrEmFalha();
        if (e.proximoNsr == nsr)
            e.proximoNsr = nsr + 1;
        m_controle->grava(e);
    } catch (const std::exception& erro) {
        m_historico(mensagem::falha(
            QStringLiteral("Falha ao pôr em quarentena o registro NSR %1: %2").arg(nsr).arg(mensagemDeErro(erro))));
        m_falhaRegistrada = true;
        return false;
    }
    ++m_contagem.deixados;
    if (!novo) {
        // Set aside by a pass that did not live to move the cursor: once is enough.
        m_historico(QStringLiteral("Registro NSR %1 já estava na quarentena: a coleta segue").arg(nsr));
        return true;
    }
    m_deixouDeLado = QStringLiteral("deixou de lado o registro NSR %1 (%2)").arg(nsr).arg(porque);
    m_historico(mensagem::falha(QStringLiteral("Registro NSR %1 deixado de lado após %2 ciclos seguidos (%3): "
                                               "guardado na quarentena, a coleta segue")
                                    .arg(nsr)
                                    .arg(ciclos)
                                    .arg(porque),
                                m_deixouDeLado));
    // A line the store refused still reaches the import procedure, once, as it is set aside.
    if (motivo == FalhaRegistro::Recusado)
        importaSemEstado(linha);
    return true;
}

} // namespace topdata
