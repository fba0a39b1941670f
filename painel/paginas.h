#pragma once

// What the panel serves, written from a copy of the cycle's figures (app/figuras.h): the Prometheus
// metrics, the situation as `situacao --json` prints it, and the status page. Plain functions of
// their input, run on the panel's thread.

#include "app/figuras.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace topdata {

// Which instance serves the panel: several may share one database, each with its own share.
struct Identidade {
    QString maquina;  // host name
    QString pasta;    // the executable's folder
    QString endereco; // where the panel is served
    qint64 pid = 0;
    QString versao;
};

// The alerts of every clock judged at `agora`, as `situacao` judges them.
Figuras::Instantaneo avaliado(Figuras::Instantaneo figuras, const QDateTime& agora);

// The text exposition format of Prometheus, version 0.0.4.
QByteArray metricas(const Figuras::Instantaneo& figuras, const Identidade& identidade);
// What `relogio-topdata situacao --json` prints for the clocks of this instance.
QByteArray situacaoJson(const Figuras::Instantaneo& figuras);
// One HTML page with no outside asset and no script, that reloads itself.
QByteArray paginaSituacao(const Figuras::Instantaneo& figuras, const Identidade& identidade, const QDateTime& agora);

// Seconds between two reloads of the page.
inline constexpr int kRecargaSegundos = 30;

} // namespace topdata
