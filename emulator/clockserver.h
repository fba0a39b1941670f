#pragma once

#include "emulator/clockstate.h"

#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace topdata {

// Serves one emulated clock on its own TCP port: JSON lines in, JSON lines out (see PROTOCOL.md).
// Requests of one connection are answered in order; a delayed answer holds back the next one,
// while other connections and other clocks go on.
class ClockServer final : public QObject {
public:
    ClockServer(std::unique_ptr<ClockState> state, bool verbose, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ClockServer)

    // Starts listening as the clock's connection mode says. A clock in mode "desligado" does not listen,
    // but still gets a port (a free one when it asked for 0) that refuses connections.
    bool start(QString* error);

    int port() const { return m_port; }

    // Most bytes a connection may hold without a line end: far above any request; past it the connection is closed.
    static constexpr qsizetype kMaxPedido = 16 * 1024 * 1024;
    ClockState& state() { return *m_state; }

private:
    void onNewConnection();

    std::unique_ptr<ClockState> m_state;
    QTcpServer m_server;
    QTcpSocket m_reserva; // a switched-off clock's port, bound without listening: refused, and no other clock's
    QTimer m_punchTimer;
    int m_port = 0;
    bool m_verbose = false;
};

} // namespace topdata
