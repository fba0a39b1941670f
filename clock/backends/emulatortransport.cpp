/*
 * Sends JSON requests over a blocking TCP socket and turns each answer line into a result code. A
 * request goes through call, which connects first if the socket is not up; connect introduces
 * itself with its own exchange, so both paths share the writing, waiting and checking done there.
 * Transport failures come back as codes, while malformed answers go through broken, which closes
 * the connection and throws. The address sets in m_visita steer every wait: they pick the time
 * limit and short-circuit clocks already found silent.
 */
#include "clock/backends/emulatortransport.h"

#include "clock/backends/emulatorprotocol.h"
#include "component/innerrepplus.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTcpSocket>

#include <algorithm>

namespace topdata {

// A null `visita` is replaced by a private one, so the other methods use m_visita unchecked. With
// a timeout of 15000, a first limit of 3000 stays 3000, while 0 or 20000 becomes 15000.
EmulatorTransport::EmulatorTransport(int timeoutMs, std::shared_ptr<RelogiosDaVisita> visita, int primeiraRespostaMs)
    : m_timeoutMs(timeoutMs)
    , m_primeiraRespostaMs(primeiraRespostaMs > 0 ? std::min(primeiraRespostaMs, timeoutMs) : timeoutMs)
    , m_visita(visita ? std::move(visita) : std::make_shared<RelogiosDaVisita>())
{
}

int EmulatorTransport::limite() const
{
    return m_visita->responderam.contains(endereco()) ? m_timeoutMs : m_primeiraRespostaMs;
}

EmulatorTransport::~EmulatorTransport() = default;

void EmulatorTransport::setPort(int port)
{
    if (port != m_port)
        drop();
    m_port = port;
}

std::int32_t EmulatorTransport::open(const QString& host, const QString& cpf, const QString& chave)
{
    m_host = host;
    m_cpf = cpf;
    m_chave = chave;
    return connect();
}

void EmulatorTransport::drop()
{
    // The socket object is kept after the abort, and connect uses it again.
    if (m_socket)
        m_socket->abort();
    m_input.clear();
}

void EmulatorTransport::broken(const QString& why)
{
    drop();
    throw SdkError(QStringLiteral("relógio %1:%2: %3").arg(m_host).arg(m_port).arg(why).toStdString());
}

std::int32_t EmulatorTransport::connect()
{
    drop();
    if (silencioso())
        return kSdkTimeout; // it did not answer within the limit before: it is not waited for again
    if (m_host.isEmpty())
        return kSdkErro; // no address given yet
    if (!m_socket)
        m_socket = std::make_unique<QTcpSocket>();
    m_socket->connectToHost(m_host, static_cast<quint16>(m_port));
    if (!m_socket->waitForConnected(limite())) {
        const bool timedOut = m_socket->error() == QAbstractSocket::SocketTimeoutError;
        drop();
        if (timedOut)
            m_visita->silenciosos.insert(endereco());
        return timedOut ? kSdkTimeout : kSdkErro;
    }
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QJsonObject answer;
    const std::int32_t code =
        exchange(QJsonObject{{protocolo::kOp, protocolo::op(metodo::DefinirParametrosComunicacao)},
                             {protocolo::kCpf, m_cpf},
                             {protocolo::kChave, m_chave}},
                 &answer);
    return code != kSdkOk ? code : answerCode(answer);
}

std::int32_t EmulatorTransport::call(const QString& op, QJsonObject request, QJsonObject* answer)
{
    if (silencioso())
        return kSdkTimeout;
    // A connection the clock closed while we were idle (or never opened) is opened again.
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
        // The zero wait also lets the socket notice a close by the other end, since no event loop
        // is relied on here; the state test below then sees it and reconnects.
        if (m_socket->bytesAvailable() > 0 || m_socket->waitForReadyRead(0))
            m_socket->readAll(); // bytes nobody asked for: not an answer to what follows
    }
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        const std::int32_t code = connect();
        if (code != kSdkOk)
            return code;
    }
    request.insert(protocolo::kOp, op);
    const std::int32_t code = exchange(std::move(request), answer);
    return code != kSdkOk ? code : answerCode(*answer);
}

std::int32_t EmulatorTransport::exchange(QJsonObject request, QJsonObject* answer)
{
    // The counter runs on across reconnections, so an id is not used twice by one transport.
    const qint64 id = ++m_nextId;
    request.insert(protocolo::kId, id);
    const QByteArray line = QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
    m_input.clear();
    if (m_socket->write(line) != line.size()) {
        drop();
        return kSdkErro;
    }
    m_socket->flush();

    // Read once, before this answer can mark the clock as having responded, so the first exchange
    // keeps the short limit throughout.
    const int limiteMs = limite();
    QElapsedTimer clock;
    clock.start();
    qsizetype end = -1;
    qsizetype searched = 0; // bytes of m_input known to hold no line end
    while ((end = m_input.indexOf('\n', searched)) < 0) {
        searched = m_input.size();
        if (searched > kMaxResposta)
            broken(QStringLiteral("resposta maior que %1 bytes").arg(kMaxResposta));
        // The limit covers the whole answer, not each read: with 3000 ms and 1200 gone, the next
        // wait is at most 1800, so a trickle of bytes cannot extend it.
        const qint64 remaining = limiteMs - clock.elapsed();
        const bool ready = remaining > 0 && m_socket->waitForReadyRead(static_cast<int>(remaining));
        // Reads at most one byte past kMaxResposta, enough for the size test above to fire. That
        // test also keeps the count here at 1 or more.
        m_input.append(m_socket->read(kMaxResposta + 1 - m_input.size()));
        // Bytes that arrived even though the wait failed still get searched for a line end before
        // giving up.
        if (ready || m_input.size() > searched)
            continue;
        const bool closed = m_socket->state() != QAbstractSocket::ConnectedState ||
                            m_socket->error() == QAbstractSocket::RemoteHostClosedError;
        if (!m_input.isEmpty())
            broken(closed ? QStringLiteral("a conexão caiu no meio da resposta")
                          : QStringLiteral("resposta incompleta no tempo limite"));
        drop();
        // Only a timeout marks the clock silent; after a close, a later call tries to connect
        // again.
        if (!closed)
            m_visita->silenciosos.insert(endereco());
        return closed ? kSdkErro : kSdkTimeout;
    }
    // Any complete line counts as a response, even one rejected below.
    m_visita->responderam.insert(endereco());

    const QByteArray text = m_input.left(end);
    m_input.remove(0, end + 1);
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
    if (!doc.isObject())
        broken(QStringLiteral("resposta não é um objeto JSON: %1").arg(QString::fromUtf8(text.left(80))));
    *answer = doc.object();
    // A missing or non-integer id reads as -1, which never matches because ids start at 1.
    if (answer->value(protocolo::kId).toInteger(-1) != id)
        broken(QStringLiteral("resposta a outro pedido (id %1, esperado %2)")
                   .arg(answer->value(protocolo::kId).toInteger(-1))
                   .arg(id));
    return kSdkOk;
}

std::int32_t EmulatorTransport::answerCode(const QJsonObject& answer)
{
    const QJsonValue code = answer.value(protocolo::kCode);
    // The first comparison rejects fractions such as 1.5; the last rejects values beyond 32 bits,
    // such as 4294967296, which the cast would turn into 0.
    if (!code.isDouble() || code.toDouble() != static_cast<double>(code.toInteger()) ||
        code.toInteger() != static_cast<std::int32_t>(code.toInteger()))
        broken(QStringLiteral("resposta sem código de resultado inteiro"));
    return static_cast<std::int32_t>(code.toInteger());
}

} // namespace topdata
