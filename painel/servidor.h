#pragma once

// The panel: the status page (/), the Prometheus metrics (/metrics) and the situation in JSON
// (/situacao.json), served read-only by Qt's HTTP server on a thread of its own, so that no client,
// however slow, reaches the thread that visits the clocks. What it serves comes from the cycle's
// figures (app/figuras.h), copied under their lock at each request: no request reads the database.

#include "app/figuras.h"
#include "painel/paginas.h"

#include <QHostAddress>
#include <QString>
#include <QThread>

#include <memory>
#include <optional>

namespace topdata {

class TfmMain;

// An address and port "ADDRESS:PORT" ("[::1]:8470" for IPv6): an IP address, never a host name.
struct EnderecoPainel {
    QHostAddress endereco;
    quint16 porta = 0;
};
std::optional<EnderecoPainel> leEnderecoPainel(const QString& texto);

class Painel final {
public:
    struct Limites {
        int conexoes = 16;          // open at once; more are closed at once
        qint64 bytesPedido = 16384; // a request that does not fit is never answered
        int prazoMs = 10000;        // a connection is closed this long after it opened
        // Open at once from one client (an IPv4 address, an IPv6 /64): more are closed at once, so that no
        // one client holds every connection and starves the others (a scrape among them).
        int porCliente = 4;
        int prazoPedidoMs = 3000; // a connection whose request has not come whole by then is closed
    };

    Painel(Figuras& figuras, Identidade identidade, Limites limites);
    Painel(Figuras& figuras, Identidade identidade)
        : Painel(figuras, std::move(identidade), Limites{})
    {
    }
    ~Painel();
    Q_DISABLE_COPY_MOVE(Painel)

    // Listens on `endereco` only; false, with the reason in `erro`, when it cannot.
    bool inicia(const EnderecoPainel& endereco, QString* erro);
    quint16 porta() const { return m_porta; }

private:
    class Servidor;
    Figuras& m_figuras;
    Identidade m_identidade;
    Limites m_limites;
    QThread m_thread;
    Servidor* m_servidor = nullptr; // lives in m_thread
    quint16 m_porta = 0;
};

// The panel of the running utility, when its settings name one (`painel`, read at start): it keeps the
// figures of the core's cycles and serves them; the history says where, or why it could not.
class PainelDoUtilitario final {
public:
    explicit PainelDoUtilitario(TfmMain& core);
    ~PainelDoUtilitario();
    Q_DISABLE_COPY_MOVE(PainelDoUtilitario)

private:
    TfmMain& m_core;
    Figuras m_figuras;
    std::unique_ptr<Painel> m_painel;
};

} // namespace topdata
