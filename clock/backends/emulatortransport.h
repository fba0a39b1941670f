#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <cstdint>
#include <memory>

class QTcpSocket;

namespace topdata {

// What the transports of one visit to a clock share, by "host:port": the clocks that let the time limit pass, and
// those that answered at least once.
struct RelogiosDaVisita {
    QSet<QString> silenciosos;
    QSet<QString> responderam;
};

// The line transport of the emulator protocol (emulator/PROTOCOL.md): one TCP connection to one clock, on which
// each request is one JSON line and its answer the next line the clock sends. Runs on the calling thread with
// blocking socket calls.
//
// A connection starts with DefinirParametrosComunicacao (the responsible person's CPF and the communication key);
// one the clock closed while idle is opened again, with it, before the next request.
//
// Failures as the component reports them: a clock that refuses the connection, or closes it without answering,
// gives code 1; one that does not connect or answer within `timeoutMs` gives code 2; a broken answer (not a JSON
// object, another request's id, no integer code, cut short, longer than kMaxResposta) raises SdkError.
//
// A silent clock costs one short wait: until a clock has answered once in a visit, connecting and waiting for an
// answer take at most `primeiraRespostaMs` (the identity request, which a healthy clock answers in milliseconds);
// after that, `timeoutMs`. Once the clock has not answered within the limit, every later request for it gives code 2
// at once, without touching the network. What was found is kept in a RelogiosDaVisita that the transports of one
// visit to a clock share (see SdkBackendOptions); by default each transport has its own.
class EmulatorTransport final {
public:
    // Longest answer line read, far above any real one (256 records read ahead are about 40 KB): a clock that sends
    // more without a line end gives a broken answer (SdkError) instead of filling the memory.
    static constexpr qsizetype kMaxResposta = 16 * 1024 * 1024;

    // `primeiraRespostaMs` 0 or above `timeoutMs`: `timeoutMs` from the first answer on.
    explicit EmulatorTransport(int timeoutMs, std::shared_ptr<RelogiosDaVisita> visita = {},
                               int primeiraRespostaMs = 0);
    ~EmulatorTransport();
    EmulatorTransport(const EmulatorTransport&) = delete;
    EmulatorTransport& operator=(const EmulatorTransport&) = delete;

    // Where the clock listens. Another port closes the connection.
    void setPort(int port);
    // Where the clock is and how a connection introduces itself, then a new connection: the code of the clock's
    // answer to DefinirParametrosComunicacao, or of the transport's failure.
    std::int32_t open(const QString& host, const QString& cpf, const QString& chave);

    // Sends one request of method `op` (opening the connection again when the clock had closed it) and reads its
    // answer. Returns the answer's code, with the answer; or the code of a transport failure (1, 2), with `answer`
    // untouched.
    std::int32_t call(const QString& op, QJsonObject request, QJsonObject* answer);

    // Closes the connection; drops whatever was read of it.
    void drop();
    // Closes the connection and raises SdkError, naming the clock, for an answer that is broken.
    [[noreturn]] void broken(const QString& why);

private:
    std::int32_t connect();
    std::int32_t exchange(QJsonObject request, QJsonObject* answer);
    std::int32_t answerCode(const QJsonObject& answer);
    QString endereco() const { return m_host + QLatin1Char(':') + QString::number(m_port); }
    bool silencioso() const { return m_visita->silenciosos.contains(endereco()); }
    // The limit of the next wait: short until the clock has answered once in this visit.
    int limite() const;

    int m_timeoutMs;
    int m_primeiraRespostaMs;
    QString m_host;
    int m_port = 0;
    QString m_cpf;
    QString m_chave;
    std::unique_ptr<QTcpSocket> m_socket;
    QByteArray m_input;
    qint64 m_nextId = 0;
    std::shared_ptr<RelogiosDaVisita> m_visita;
};

} // namespace topdata
