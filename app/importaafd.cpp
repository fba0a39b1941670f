// The AFD record store: every collected line goes into the clock's AFD table and then to the
// application's import procedure, each statement committed by itself, outside any transaction of
// ours (the procedure may open and roll back its own).

#include "app/tfmmain.h"
#include "db/statements.h"

#include <algorithm>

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
    try {
        ConexaoBD.exec(sql::importaAfd(ConexaoBD.dialect()), {{QStringLiteral(":plinha"), Linha},
                                                              {QStringLiteral(":prep"), rep.idrep},
                                                              {QStringLiteral(":pidempresa"), rep.idempresa},
                                                              {QStringLiteral(":pidunidade"), rep.idunidade}});
    } catch (const std::exception& e) {
        Gravalog(QStringLiteral("Falha ao executar spimportaafd: ") + mensagemDeErro(e));
    }
}

Gravacao TfmMain::ImportaAfd(const QString& Linha)
{
    try {
        const QString nsr = Linha.left(kDigitosNsr);
        ++m_linhasRecebidas;

        // The line is noted before its insert and forgotten once its import call has returned: a
        // process that dies between the two leaves it noted, and the next pass makes the call.
        ControleColeta& controle = controleColeta();
        try {
            controle.marcaPendente(Linha);
        } catch (const std::exception& e) {
            Gravalog(QStringLiteral("Falha ao inserir registro na tabela AFD: ") + mensagemDeErro(e));
            return Gravacao::Recusado;
        }

        Gravacao gravacao = Gravacao::Gravado;
        try {
            tabelasRelogio().insereAfd(nsr, Linha.mid(kDigitosNsr, 1), Linha);
        } catch (const std::exception& e) {
            const std::optional<QString> guardada = linhaGravada(nsr);
            if (guardada == Linha) {
                // This very line was stored and imported before: once is enough.
                controle.limpaPendente();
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

        chamaImportacao(Linha);
        try {
            controle.limpaPendente();
        } catch (const std::exception& e) {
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
    // that never reached the table is asked of the clock again.
    if (linhaGravada(linha.left(kDigitosNsr))) {
        Gravalog(QStringLiteral("Importação retomada do registro ") + linha.left(kDigitosNsr));
        chamaImportacao(linha);
    }
    m_controle->limpaPendente();
    m_estado.linhaPendente.clear();
}

int TfmMain::ReprocessaQuarentena()
{
    ControleColeta& controle = controleColeta();
    int ficaram = 0;
    int devolvidoDesde = 0; // the lowest NSR handed back to the collection
    for (const RegistroQuarentena& r : controle.quarentena()) {
        const QString nsr = QStringLiteral("%1").arg(r.nsr, int(kDigitosNsr), 10, QLatin1Char('0'));
        if (!r.conteudo.isEmpty() && r.conteudo.left(kDigitosNsr) == nsr) {
            if (ImportaAfd(r.conteudo) == Gravacao::Recusado) {
                Gravalog(QStringLiteral("Registro NSR %1 continua na quarentena: a gravação foi recusada de novo")
                             .arg(r.nsr));
                ++ficaram;
                continue;
            }
            controle.retiraDaQuarentena(r.nsr);
            Gravalog(QStringLiteral("Registro NSR %1 gravado e importado a partir da quarentena").arg(r.nsr));
        } else {
            controle.retiraDaQuarentena(r.nsr);
            devolvidoDesde = devolvidoDesde == 0 ? r.nsr : std::min(devolvidoDesde, r.nsr);
            Gravalog(QStringLiteral("Registro NSR %1 devolvido à coleta: o próximo ciclo o pede de novo ao relógio")
                         .arg(r.nsr));
        }
    }
    if (devolvidoDesde > 0) {
        // The next pass starts there; what lies above and is stored already is not handed over again.
        if (m_estado.falhaNsr == 0 || devolvidoDesde < m_estado.falhaNsr) {
            m_estado.falhaNsr = devolvidoDesde;
            m_estado.falhaMotivo.clear();
            m_estado.falhaCiclos = 0;
        }
        controle.grava(m_estado);
    }
    return ficaram;
}

} // namespace topdata
