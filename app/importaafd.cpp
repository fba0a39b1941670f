// The AFD record store: every collected line goes into the clock's AFD table and then to the
// application's import procedure, each statement committed by itself, outside any transaction of
// ours (the procedure may open and roll back its own).

#include "app/tfmmain.h"
#include "db/statements.h"

#include <QHash>

#include <algorithm>
#include <mutex>

namespace topdata {

TabelasRelogio& TfmMain::tabelasRelogio()
{
    // Built once per clock and connection, not once per line.
    const QString& idrep = relogio().idrep;
    if (!m_tabelas || m_tabelasIdrep != idrep) {
        m_tabelas.emplace(ConexaoBD, m_settings.databaseAfd, idrep);
        m_tabelasIdrep = idrep;
    }
    return *m_tabelas;
}

ControleColeta& TfmMain::controleColeta()
{
    const QString& idrep = relogio().idrep;
    if (!m_controle || m_controleIdrep != idrep) {
        m_controle.reset();
        ControleColeta controle(ConexaoBD, m_settings.databaseAfd, idrep);
        m_estado = controle.carrega();
        m_controle.emplace(controle);
        m_controleIdrep = idrep;
    }
    return *m_controle;
}

std::optional<QString> TfmMain::linhaGravada(const QString& nsr)
{
    try {
        return tabelasRelogio().conteudoNsr(nsr);
    } catch (const std::exception&) {
        // A lookup that fails counts as "not held": the worst case is asking the clock again.
    }
    return std::nullopt;
}

void TfmMain::chamaImportacao(const QString& Linha)
{
    const ClockRow& rep = relogio();
    // The application's procedure was written for one caller at a time.
    std::unique_lock<std::mutex> trava;
    if (m_travaImportacao)
        trava = std::unique_lock(*m_travaImportacao);
    ++m_contagem.importacoes;
    try {
        ConexaoBD.exec(sql::importaAfd(ConexaoBD.dialect()), {{QStringLiteral(":plinha"), Linha},
                                                              {QStringLiteral(":prep"), rep.idrep},
                                                              {QStringLiteral(":pidempresa"), rep.idempresa},
                                                              {QStringLiteral(":pidunidade"), rep.idunidade}});
    } catch (const std::exception& e) {
        Gravalog(QStringLiteral("Falha ao executar spimportaafd: ") + mensagemDeErro(e));
    }
}

namespace {

// Import calls made whose note could not be cleared afterwards (the database locked, say), by AFD
// database and clock: the next pass of this process clears the note instead of making the call again.
// What is remembered stays true (the call was made): a new note needs no forgetting, and each
// clock keeps at most its last line.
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

Gravacao TfmMain::ImportaAfd(const QString& Linha)
{
    return gravaLinha(Linha, true);
}

Gravacao TfmMain::gravaLinha(const QString& Linha, bool importa)
{
    try {
        const QString nsr = Linha.left(kDigitosNsr);
        if (m_emColeta)
            ++m_linhasRecebidas;

        // The line is noted before its insert and forgotten once its import call has returned: a
        // process that dies between the two leaves it noted, and the next pass makes the call.
        ControleColeta& controle = controleColeta();
        try {
            if (m_emColeta)
                gravaSemRegistroPendente();
            controle.marcaPendente(Linha);
        } catch (const std::exception& e) {
            Gravalog(QStringLiteral("Falha ao inserir registro na tabela AFD: ") + mensagemDeErro(e));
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
            tabelasRelogio().insereAfd(nsr, Linha.mid(kDigitosNsr, 1), Linha);
            ++m_contagem.gravados;
            guardadaAdiante();
        } catch (const std::exception& e) {
            const std::optional<QString> guardada = linhaGravada(nsr);
            if (guardada == Linha) {
                // This very line was stored and imported before: once is enough.
                controle.limpaPendente(cursorGuardado());
                return Gravacao::JaGravado;
            }
            Gravalog(QStringLiteral("Falha ao inserir registro na tabela AFD: ") + mensagemDeErro(e));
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
            ChamadasFeitas::doProcesso().lembra(chaveDoRelogio(m_settings.databaseAfd, relogio().idrep), Linha);
            Gravalog(QStringLiteral("Falha ao concluir a importação do registro %1: %2").arg(nsr, mensagemDeErro(e)));
        }
        return gravacao;
    } catch (const std::exception& e) {
        // No current clock row, no collection state, or a failure while logging: not kept for sure.
        Gravalog(QStringLiteral("Falha ao inserir registro na tabela AFD: ") + mensagemDeErro(e));
        return Gravacao::Recusado;
    }
}

void TfmMain::retomaImportacao()
{
    const QString linha = m_estado.linhaPendente;
    if (linha.isEmpty())
        return;
    // A line stored by a process that died before the import call returned gets its call now; one
    // that never reached the table is asked of the clock again; one whose call this process made
    // (but could not clear its note) is done.
    const QString chave = chaveDoRelogio(m_settings.databaseAfd, relogio().idrep);
    if (!ChamadasFeitas::doProcesso().feita(chave, linha) && linhaGravada(linha.left(kDigitosNsr))) {
        Gravalog(QStringLiteral("Importação retomada do registro ") + linha.left(kDigitosNsr));
        chamaImportacao(linha);
    }
    m_controle->limpaPendente();
    ChamadasFeitas::doProcesso().esquece(chave);
    m_estado.linhaPendente.clear();
}

int TfmMain::ReprocessaQuarentena()
{
    ControleColeta& controle = controleColeta();
    int ficaram = 0;
    for (const RegistroQuarentena& r : controle.quarentena()) {
        if (!r.conteudo.isEmpty() && r.conteudo.left(kDigitosNsr) == TabelasRelogio::textoDoNsr(r.nsr)) {
            // The store refused this line, and it reached the import procedure as it was set aside.
            if (gravaLinha(r.conteudo, false) == Gravacao::Recusado) {
                Gravalog(QStringLiteral("Registro NSR %1 continua na quarentena: a gravação foi recusada de novo")
                             .arg(r.nsr));
                ++ficaram;
                continue;
            }
            controle.retiraDaQuarentena(r.nsr);
            Gravalog(QStringLiteral("Registro NSR %1 gravado a partir da quarentena (a importação o recebeu quando "
                                    "foi deixado de lado)")
                         .arg(r.nsr));
        } else {
            // The collection is told first: a kill in between leaves the record set aside, not lost.
            controle.devolveAPartirDe(r.nsr);
            controle.retiraDaQuarentena(r.nsr);
            Gravalog(QStringLiteral("Registro NSR %1 devolvido à coleta: o próximo ciclo o pede de novo ao relógio")
                         .arg(r.nsr));
        }
    }
    return ficaram;
}

void TfmMain::DevolveAPartirDe(int nsr)
{
    controleColeta().devolveAPartirDe(std::max(nsr, 1));
    Gravalog(QStringLiteral("NSRs a partir de %1 que nenhuma tabela guarda devolvidos à coleta: o próximo ciclo os "
                            "pede de novo ao relógio")
                 .arg(std::max(nsr, 1)));
}

} // namespace topdata
