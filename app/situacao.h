#pragma once

// What `relogio-topdata situacao` and the utility's panel report of one clock: its last status, the
// highest stored NSR, the lines stored, the lines set aside, the last collection that ran to the
// clock's end and, from these, whether it needs a person. One definition for both, so the two
// always tell the same states.

#include "db/controlecoleta.h"
#include "db/database.h"
#include "db/relogios.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace topdata {

struct SituacaoRelogio {
    enum class Estado { Ok, Alerta, NuncaColetado };

    QString idrep;
    QString descricao;
    QVariant ultimoStatus; // null when never written
    QDateTime dhUltimoStatus;
    int maiorNsr = 0;
    int linhas = 0; // lines of the clock's AFD table
    int deixadasDeLado = 0;
    int importacoesPendentes = 0; // stored lines whose import call has not committed yet
    int importacoesRecusadas = 0; // stored lines the import procedure refused
    QDateTime ultimaColetaConcluida;
    std::optional<EstadoColeta> coleta; // the clock's collection state row; none before its first pass
    QStringList alertas;                // filled by avalia()

    // The alerts at `agora`: the one alert rule of the collection, stored lines the import procedure
    // refused, and no collection completed within `atrasoMaxMin` minutes.
    void avalia(const QDateTime& agora, int atrasoMaxMin);
    // Alerta when any alert holds but the only one is that no collection ever completed.
    Estado estado() const;
    // The clock as `situacao --json` prints it.
    QJsonObject json() const;
};

// Minutes without a completed collection that put a clock in alert unless told otherwise: three
// sync periods, at least one hour.
inline int atrasoMaxPadrao(int tempoSinc)
{
    return std::max(60, 3 * tempoSinc);
}

// The situation of one clock from its row of tbrep with its last status (Relogios::situacao) and the
// utility's tables, by index seeks; the lines stored from the count the collection keeps.
SituacaoRelogio leSituacao(Database& db, const QString& databaseAfd, const StatusRelogio& relogio);

} // namespace topdata
