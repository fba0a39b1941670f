#include "painel/servidor.h"

#include "app/tfmmain.h"

#include <QAbstractHttpServer>
#include <QCoreApplication>
#include <QDir>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace topdata {

std::optional<EnderecoPainel> leEnderecoPainel(const QString& texto)
{
    const QString t = texto.trimmed();
    const qsizetype dois = t.lastIndexOf(QLatin1Char(':'));
    if (dois <= 0)
        return std::nullopt;
    QString host = t.left(dois);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    else if (host.contains(QLatin1Char(':')))
        return std::nullopt; // IPv6 without brackets: the port cannot be told apart
    bool ok = false;
    const uint porta = t.mid(dois + 1).toUInt(&ok);
    EnderecoPainel e;
    if (!ok || porta == 0 || porta > 65535 || !e.endereco.setAddress(host))
        return std::nullopt;
    e.porta = quint16(porta);
    return e;
}

namespace {

// Set on a connection once its request has been answered: the request's own deadline no longer applies.
constexpr const char* kRespondida = "topdata_respondida";

// Whether two peers are one client: the same IPv4 address, or the same IPv6 /64 (one machine may hold
// any number of addresses of its network's prefix).
bool mesmoCliente(const QHostAddress& a, const QHostAddress& b)
{
    bool v4a = false, v4b = false;
    const quint32 ipv4a = a.toIPv4Address(&v4a);
    const quint32 ipv4b = b.toIPv4Address(&v4b);
    if (v4a || v4b)
        return v4a && v4b && ipv4a == ipv4b;
    return a.isInSubnet(b, 64);
}

// Accepts at most `conexoes` connections at once and `porCliente` of one client, each with a bounded read
// buffer, a deadline for its request and one for the whole connection.
class ServidorTcp final : public QTcpServer {
public:
    explicit ServidorTcp(const Painel::Limites& limites, QObject* parent)
        : QTcpServer(parent)
        , m_limites(limites)
    {
    }

protected:
    void incomingConnection(qintptr descritor) override
    {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descritor)) {
            delete socket;
            return;
        }
        // Counted by looking, not by signals: the HTTP server drops every connection of a socket whose
        // request it cannot parse, and leaves it open.
        m_abertas.removeIf(
            [](const QPointer<QTcpSocket>& s) { return !s || s->state() == QAbstractSocket::UnconnectedState; });
        const QHostAddress cliente = socket->peerAddress();
        const auto doCliente = std::count_if(m_abertas.cbegin(), m_abertas.cend(), [&](const QPointer<QTcpSocket>& s) {
            return mesmoCliente(s->peerAddress(), cliente);
        });
        if (m_abertas.size() >= m_limites.conexoes || doCliente >= m_limites.porCliente) {
            socket->abort(); // too many at once: no more memory or time spent on this one
            socket->deleteLater();
            return;
        }
        m_abertas.append(socket);
        // Bytes of a request not answered yet stay in this buffer: once it is full nothing more is read,
        // and the deadline closes the connection.
        socket->setReadBufferSize(m_limites.bytesPedido);
        // An idle or dribbling client gives its place back soon; an answer being read keeps the longer one.
        QTimer::singleShot(m_limites.prazoPedidoMs, socket, [socket] {
            if (socket->property(kRespondida).toBool())
                return;
            socket->abort();
            socket->deleteLater();
        });
        QTimer::singleShot(m_limites.prazoMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        addPendingConnection(socket);
    }

private:
    Painel::Limites m_limites;
    QList<QPointer<QTcpSocket>> m_abertas;
};

} // namespace

class Painel::Servidor final : public QAbstractHttpServer {
public:
    Servidor(Figuras& figuras, const Identidade& identidade)
        : m_figuras(figuras)
        , m_identidade(identidade)
    {
    }

protected:
    bool handleRequest(const QHttpServerRequest& pedido, QTcpSocket* socket) override
    {
        socket->setProperty(kRespondida, true);
        QHttpServerResponder resposta = makeResponder(pedido, socket);
        const QString caminho = pedido.url().path();
        if (pedido.method() != QHttpServerRequest::Method::Get) {
            resposta.write(QByteArrayLiteral("Só GET.\n"),
                           {{"Content-Type", "text/plain; charset=utf-8"}, {"Allow", "GET"}, {"Connection", "close"}},
                           QHttpServerResponder::StatusCode::MethodNotAllowed);
        } else if (caminho == QLatin1String("/metrics")) {
            resposta.write(metricas(atual(), m_identidade),
                           {{"Content-Type", "text/plain; version=0.0.4; charset=utf-8"},
                            {"Cache-Control", "no-store"},
                            {"X-Content-Type-Options", "nosniff"},
                            {"Connection", "close"}},
                           QHttpServerResponder::StatusCode::Ok);
        } else if (caminho == QLatin1String("/situacao.json")) {
            resposta.write(situacaoJson(atual()),
                           {{"Content-Type", "application/json"},
                            {"Cache-Control", "no-store"},
                            {"X-Content-Type-Options", "nosniff"},
                            {"Connection", "close"}},
                           QHttpServerResponder::StatusCode::Ok);
        } else if (caminho == QLatin1String("/")) {
            resposta.write(paginaSituacao(atual(), m_identidade, QDateTime::currentDateTime()),
                           {{"Content-Type", "text/html; charset=utf-8"},
                            {"Cache-Control", "no-store"},
                            {"X-Content-Type-Options", "nosniff"},
                            {"X-Frame-Options", "DENY"},
                            {"Referrer-Policy", "no-referrer"},
                            {"Content-Security-Policy",
                             "default-src 'none'; style-src 'unsafe-inline'; img-src data:; frame-ancestors 'none'"},
                            {"Connection", "close"}},
                           QHttpServerResponder::StatusCode::Ok);
        } else {
            return false;
        }
        socket->disconnectFromHost(); // one request per connection: its deadline bounds it all
        return true;
    }

    void missingHandler(const QHttpServerRequest& pedido, QTcpSocket* socket) override
    {
        socket->setProperty(kRespondida, true);
        makeResponder(pedido, socket)
            .write(QByteArrayLiteral("Não encontrado: /, /metrics ou /situacao.json.\n"),
                   {{"Content-Type", "text/plain; charset=utf-8"}, {"Connection", "close"}},
                   QHttpServerResponder::StatusCode::NotFound);
        socket->disconnectFromHost();
    }

private:
    Figuras::Instantaneo atual() const { return avaliado(m_figuras.instantaneo(), QDateTime::currentDateTime()); }

    Figuras& m_figuras;
    Identidade m_identidade;
};

Painel::Painel(Figuras& figuras, Identidade identidade, Limites limites)
    : m_figuras(figuras)
    , m_identidade(std::move(identidade))
    , m_limites(limites)
{
    m_thread.setObjectName(QStringLiteral("painel"));
    m_thread.start();
}

Painel::~Painel()
{
    if (m_servidor)
        m_servidor->deleteLater(); // in its thread, as the thread ends
    m_thread.quit();
    m_thread.wait();
}

bool Painel::inicia(const EnderecoPainel& endereco, QString* erro)
{
    auto* servidor = new Servidor(m_figuras, m_identidade);
    servidor->moveToThread(&m_thread);
    bool ok = false;
    QString motivo;
    QMetaObject::invokeMethod(
        servidor,
        [&] {
            auto* tcp = new ServidorTcp(m_limites, servidor);
            if (!tcp->listen(endereco.endereco, endereco.porta)) {
                motivo = tcp->errorString();
                return;
            }
            m_porta = tcp->serverPort();
            servidor->bind(tcp);
            ok = true;
        },
        Qt::BlockingQueuedConnection);
    if (!ok) {
        servidor->deleteLater();
        if (erro)
            *erro = motivo;
        return false;
    }
    m_servidor = servidor;
    return true;
}

PainelDoUtilitario::PainelDoUtilitario(TfmMain& core)
    : m_core(core)
{
    const QString texto = core.settings().painel;
    if (texto.isEmpty())
        return;
    const std::optional<EnderecoPainel> endereco = leEnderecoPainel(texto);
    if (!endereco) {
        core.Gravalog(mensagem::configuracaoInvalida(
            QStringLiteral("painel=\"%1\" (use ENDEREÇO:PORTA, como 127.0.0.1:8470); o painel não é servido").arg(texto)));
        return;
    }
    Identidade id{QSysInfo::machineHostName(), QDir::toNativeSeparators(core.vlCaminho), texto,
                  QCoreApplication::applicationPid(), QCoreApplication::applicationVersion()};
    if (id.versao.isEmpty())
        id.versao = QStringLiteral(TOPDATA_VERSAO);
    auto painel = std::make_unique<Painel>(m_figuras, id);
    QString erro;
    if (!painel->inicia(*endereco, &erro)) {
        core.Gravalog(mensagem::falha(QStringLiteral("Painel não servido em %1: %2").arg(texto, erro)));
        return;
    }
    m_painel = std::move(painel);
    core.setFiguras(&m_figuras);
    core.Gravalog(QStringLiteral("Painel em http://%1/ (métricas em /metrics)").arg(texto));
}

PainelDoUtilitario::~PainelDoUtilitario()
{
    m_core.setFiguras(nullptr);
}

} // namespace topdata
