#include "emulator/clockserver.h"

#include "clock/backends/emulatorprotocol.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>

#include <QJsonArray>

#include <cstdio>
#include <limits>

namespace topdata {

namespace p = protocolo;

namespace {

// A copy of `value` with the values of the keys that carry secrets replaced by "****": the communication key, CPF
// numbers, documents and every password ("senha", "Senha", "SenhaComunicacao", ...), at any depth.
QJsonValue masked(const QJsonValue& value)
{
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue& v : value.toArray())
            out.append(masked(v));
        return out;
    }
    if (!value.isObject())
        return value;
    QJsonObject out;
    const QJsonObject obj = value.toObject();
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        const QString key = it.key().toLower();
        const bool secret = key == p::kChave || key == p::kCpf || key == p::kDocumento || key.startsWith(p::kSenha);
        out.insert(it.key(), secret && !it.value().isNull() ? QJsonValue(QStringLiteral("****")) : masked(it.value()));
    }
    return out;
}

QByteArray maskedJson(const QJsonObject& obj)
{
    return QJsonDocument(masked(obj).toObject()).toJson(QJsonDocument::Compact);
}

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
        m_input.append(m_socket->read(ClockServer::kMaxPedido + 1 - m_input.size()));
        if (m_input.size() > ClockServer::kMaxPedido) {
            if (m_verbose)
                std::fprintf(stderr, "[%s] pedido maior que %lld bytes: conexão fechada\n",
                             qPrintable(m_state.numeroSerie()), static_cast<long long>(ClockServer::kMaxPedido));
            m_input.clear();
            m_socket->abort();
            return;
        }
        while (!m_busy) {
            // Only the bytes not searched yet: a long line arriving in pieces is not searched again and again.
            const qsizetype end = m_input.indexOf('\n', m_searched);
            if (end < 0) {
                m_searched = m_input.size();
                return;
            }
            const QByteArray line = m_input.left(end);
            m_input.remove(0, end + 1);
            m_searched = 0;
            answer(line);
        }
    }

    void answer(const QByteArray& line)
    {
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (m_state.modoDeConexao() == ModoDeConexao::Mudo) {
            // A silent clock: the request is read and left unanswered, and nothing is done.
            if (m_verbose)
                std::fprintf(stderr, "[%s] %s -> (sem resposta: relógio mudo)\n", qPrintable(m_state.numeroSerie()),
                             requestText(doc, line.size()).left(300).constData());
            return;
        }
        Reply reply;
        if (!doc.isObject()) {
            reply.body = QJsonObject{{p::kCode, kSdkErro}, {p::kErro, QStringLiteral("pedido não é um objeto JSON")}};
        } else {
            reply = m_state.handle(doc.object(), m_session);
            if (doc.object().contains(p::kId))
                reply.body.insert(p::kId, doc.object().value(p::kId));
        }
        if (m_verbose)
            log(doc, line.size(), reply);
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

    // A request for the log, with secrets masked; one that is not a JSON object is shown by its size only.
    static QByteArray requestText(const QJsonDocument& requestDoc, qsizetype requestSize)
    {
        return requestDoc.isObject()
                   ? maskedJson(requestDoc.object())
                   : QStringLiteral("(%1 bytes que não são um objeto JSON)").arg(requestSize).toUtf8();
    }

    // One line per request, with secrets masked; a request that is not a JSON object is shown by its size only.
    void log(const QJsonDocument& requestDoc, qsizetype requestSize, const Reply& reply) const
    {
        static const char* const kActions[] = {"", " [derrubar]", " [cortar]", " [lixo]"};
        const QByteArray request = requestText(requestDoc, requestSize);
        const QByteArray answer = maskedJson(reply.body);
        std::fprintf(stderr, "[%s] %s -> %s%s%s\n", qPrintable(m_state.numeroSerie()), request.left(300).constData(),
                     answer.left(300).constData(), kActions[static_cast<int>(reply.action)],
                     reply.delayMs > 0 ? qPrintable(QStringLiteral(" (após %1 ms)").arg(reply.delayMs)) : "");
    }

    QTcpSocket* m_socket;
    ClockState& m_state;
    Session m_session;
    QByteArray m_input;
    qsizetype m_searched = 0; // bytes of m_input known to hold no line end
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
    if (m_state->modoDeConexao() == ModoDeConexao::Desligado) {
        // Nothing answers on the port, but it stays taken, so a clock started later cannot get it and answer
        // in this one's place.
        m_server.close();
        if (!m_reserva.bind(address, static_cast<quint16>(m_port))) {
            *error = QStringLiteral("relógio %1: não foi possível reservar a porta %2: %3")
                         .arg(m_state->numeroSerie())
                         .arg(m_port)
                         .arg(m_reserva.errorString());
            return false;
        }
    }
    if (m_state->novosRegistrosPorMinuto() > 0) {
        const double ms = 60000.0 / m_state->novosRegistrosPorMinuto(); // compared as a double: it may exceed an int
        m_punchTimer.setInterval(ms >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                                       : qMax(1, static_cast<int>(ms)));
        m_punchTimer.start();
    }
    return true;
}

void ClockServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (m_state->modoDeConexao() == ModoDeConexao::Recusar) {
            if (m_verbose)
                std::fprintf(stderr, "[%s] conexão recusada\n", qPrintable(m_state->numeroSerie()));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (m_verbose && m_state->modoDeConexao() == ModoDeConexao::Mudo)
            std::fprintf(stderr, "[%s] conexão aceita (relógio mudo)\n", qPrintable(m_state->numeroSerie()));
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        new ClockConnection(socket, *m_state, m_verbose);
    }
}

} // namespace topdata
