/*
 * Builds the status of one clock from database reads, then derives its alerts, overall state and
 * JSON form from that snapshot. leSituacao fills the fields but raises no alerts; avalia must run
 * next, because estado and json read the alert list as it stands, and an unevaluated clock would
 * pass for Ok.
 */
#include "app/situacao.h"

#include "db/tabelasrelogio.h"

#include <QJsonArray>

namespace topdata {

void SituacaoRelogio::avalia(const QDateTime& agora, int atrasoMaxMin)
{
    // Starting from an empty list lets the same object be evaluated again at a later time without
    // repeating alerts.
    alertas.clear();
    if (coleta && !coleta->alerta().isEmpty())
        alertas << coleta->alerta();
    if (importacoesRecusadas > 0)
        alertas << QStringLiteral("%1 registro(s) guardado(s) e recusado(s) por spImportaAfd").arg(importacoesRecusadas);
    // The limit itself is still on time: with 60 minutes, 3600 seconds raise nothing and 3601 do.
    // The product is taken in 64 bits so a large limit cannot overflow.
    if (!ultimaColetaConcluida.isValid())
        alertas << QStringLiteral("nenhuma coleta concluída");
    else if (ultimaColetaConcluida.secsTo(agora) > qint64(atrasoMaxMin) * 60)
        alertas << QStringLiteral("nenhuma coleta concluída há mais de %1 minutos").arg(atrasoMaxMin);
}

SituacaoRelogio::Estado SituacaoRelogio::estado() const
{
    if (alertas.isEmpty())
        return Estado::Ok;
    // Without a valid date avalia always adds its own alert, so a count of one means no other
    // problem exists.
    if (!ultimaColetaConcluida.isValid() && alertas.size() == 1)
        return Estado::NuncaColetado;
    return Estado::Alerta;
}

QJsonObject SituacaoRelogio::json() const
{
    // In local time with its offset from UTC (ISO 8601), so that a reader elsewhere knows the instant.
    const auto quando = [](const QDateTime& d) {
        // A missing date becomes JSON null, not an empty string.
        if (!d.isValid())
            return QJsonValue();
        const QDateTime local = d.toLocalTime();
        return QJsonValue(local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate));
    };
    return QJsonObject{{"idrep", idrep},
                       {"descricao", descricao},
                       {"ultimostatus", ultimoStatus.isNull() ? QJsonValue() : QJsonValue(ultimoStatus.toString())},
                       {"dhultimostatus", quando(dhUltimoStatus)},
                       {"maiorNsr", maiorNsr},
                       {"linhas", linhas},
                       {"deixadasDeLado", deixadasDeLado},
                       {"importacoesPendentes", importacoesPendentes},
                       {"importacoesRecusadas", importacoesRecusadas},
                       {"ultimaColetaConcluida", quando(ultimaColetaConcluida)},
                       {"alertas", QJsonArray::fromStringList(alertas)}};
}

SituacaoRelogio leSituacao(Database& db, const QString& databaseAfd, const StatusRelogio& relogio)
{
    SituacaoRelogio s;
    s.idrep = relogio.idrep;
    s.descricao = relogio.descricao;
    s.ultimoStatus = relogio.ultimoStatus;
    s.dhUltimoStatus = relogio.dhUltimoStatus;
    ControleColeta controle(db, databaseAfd, s.idrep);
    s.coleta = controle.consulta();
    // Without a state row these fields keep their defaults: no date and zero counts.
    if (s.coleta) {
        s.ultimaColetaConcluida = s.coleta->coletaConcluida;
        s.importacoesPendentes = s.coleta->importacoesPendentes;
        s.importacoesRecusadas = s.coleta->importacoesRecusadas;
    }
    // Only these reads tolerate a DbError; one from the state row or the quarantine count reaches
    // the caller. If counting fails after the NSR was read, that NSR is kept and the line count
    // stays 0.
    try {
        TabelasRelogio tabelas(db, databaseAfd, s.idrep);
        s.maiorNsr = tabelas.maiorNsr().maximo;
        // The count kept at the end of the last collection, and what was stored above it since (an index
        // range); the whole table only where no count is kept yet.
        if (s.coleta && s.coleta->linhas && !s.coleta->linhasAte.isEmpty())
            s.linhas = *s.coleta->linhas + tabelas.contaLinhasAcima(s.coleta->linhasAte);
        else
            s.linhas = tabelas.contaLinhasAfd();
    } catch (const DbError&) {
        // No AFD table yet: nothing collected.
    }
    s.deixadasDeLado = controle.contaQuarentena();
    return s;
}

} // namespace topdata
