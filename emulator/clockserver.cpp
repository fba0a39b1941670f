#include "emulator/clockserver.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>

#include <cstdio>

namespace topdata {

namespace {

// One client connection of a clock. Lives as a child of its socket, so it goes away with it.
class ClockConnection final : public QObject {
public:
    ClockConnection(QTcpSocket* socket, ClockState& state, bool verbose)
        : QObject(socket)
        , m_socket(socket)
        , m_state(state)
        , m_verbose(verbose)
    {
        connect(socket, &QTcpSocket::readyRead, this, &ClockConnection::processInput);
    }

private:
    void processInput()
    {
        m_input.append(m_socket->readAll());
        while (!m_busy) {
            const qsizetype end = m_input.indexOf('\n');
            if (end < 0)
                return;
            const QByteArray line = m_input.left(end);
            m_input.remove(0, end + 1);
            answer(line);
        }
    }

    void answer(const QByteArray& line)
    {
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &parseError);
        Reply reply;
        if (!doc.isObject()) {
            reply.body = QJsonObject{{QStringLiteral("code"), 1},
                                     {QStringLiteral("erro"), QStringLiteral("pedido não é um objeto JSON")}};
        } else {
            reply = m_state.handle(doc.object(), m_session);
            if (doc.object().contains(QStringLiteral("id")))
                reply.body.insert(QStringLiteral("id"), doc.object().value(QStringLiteral("id")));
        }
        if (m_verbose)
            log(line, reply);
        if (reply.delayMs <= 0) {
            send(reply);
            return;
        }
        m_busy = true;
        QTimer::singleShot(reply.delayMs, this, [this, reply] {
            m_busy = false;
            if (m_socket->state() != QAbstractSocket::ConnectedState)
                return; // the client gave up waiting
            send(reply);
            if (m_socket->state() == QAbstractSocket::ConnectedState)
                processInput();
        });
    }

    void send(const Reply& reply)
    {
        switch (reply.action) {
        case FaultAction::Derrubar:
            m_socket->abort();
            return;
        case FaultAction::Lixo:
            m_socket->write("<<resposta inválida>>\n");
            m_socket->disconnectFromHost();
            return;
        case FaultAction::Cortar: {
            const QByteArray full = QJsonDocument(reply.body).toJson(QJsonDocument::Compact);
            m_socket->write(full.left(full.size() / 2));
            m_socket->disconnectFromHost();
            return;
        }
        case FaultAction::None:
            m_socket->write(QJsonDocument(reply.body).toJson(QJsonDocument::Compact) + '\n');
            m_socket->flush(); // now, not on the next turn of the event loop: one record is one round trip
            return;
        }
    }

    void log(const QByteArray& request, const Reply& reply) const
    {
        static const char* const kActions[] = {"", " [derrubar]", " [cortar]", " [lixo]"};
        const QByteArray answer = QJsonDocument(reply.body).toJson(QJsonDocument::Compact);
        std::fprintf(stderr, "[%s] %s -> %s%s%s\n", qPrintable(m_state.numeroSerie()), request.left(300).constData(),
                     answer.left(300).constData(), kActions[static_cast<int>(reply.action)],
                     reply.delayMs > 0 ? qPrintable(QStringLiteral(" (após %1 ms)").arg(reply.delayMs)) : "");
    }

    QTcpSocket* m_socket;
    ClockState& m_state;
    Session m_session;
    QByteArray m_input;
    bool m_busy = false;
    bool m_verbose;
};

} // namespace

ClockServer::ClockServer(std::unique_ptr<ClockState> state, bool verbose, QObject* parent)
    : QObject(parent)
    , m_state(std::move(state))
    , m_verbose(verbose)
{
    connect(&m_server, &QTcpServer::newConnection, this, &ClockServer::onNewConnection);
    connect(&m_punchTimer, &QTimer::timeout, this, [this] { m_state->addPunch(QDateTime::currentDateTime()); });
}

bool ClockServer::start(QString* error)
{
    const QHostAddress address(m_state->endereco());
    if (address.isNull()) {
        *error =
            QStringLiteral("relógio %1: endereço inválido \"%2\"").arg(m_state->numeroSerie(), m_state->endereco());
        return false;
    }
    if (!m_server.listen(address, static_cast<quint16>(m_state->porta()))) {
        *error = QStringLiteral("relógio %1: não foi possível escutar em %2:%3: %4")
                     .arg(m_state->numeroSerie(), m_state->endereco())
                     .arg(m_state->porta())
                     .arg(m_server.errorString());
        return false;
    }
    m_port = m_server.serverPort();
    m_state->setListeningPort(m_port);
    if (m_state->connectionMode() == ConnectionMode::Desligado)
        m_server.close(); // the port was free a moment ago; now nothing answers on it
    if (m_state->novosRegistrosPorMinuto() > 0) {
        m_punchTimer.setInterval(qMax(1, qRound(60000.0 / m_state->novosRegistrosPorMinuto())));
        m_punchTimer.start();
    }
    return true;
}

void ClockServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (m_state->connectionMode() == ConnectionMode::Recusar) {
            if (m_verbose)
                std::fprintf(stderr, "[%s] conexão recusada\n", qPrintable(m_state->numeroSerie()));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        new ClockConnection(socket, *m_state, m_verbose);
    }
}

} // namespace topdata
