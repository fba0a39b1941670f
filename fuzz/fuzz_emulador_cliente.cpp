// The emulator client's reading of answers: a stand-in clock on a local port answers the handshake,
// then answers the request under test with the input's bytes. Whatever they are, the client raises
// nothing but SdkError, and an answer it accepts was a JSON object for that request, with an integer
// code equal to what the call returned and the values the Ler... reads then return.
//
// Input: a byte choosing the request, a byte of flags (1: the stand-in puts the request's id in the
// answer; 2: it closes the connection after the answer instead of ending the line), then the answer.

#include "fuzzinput.h"

#include "clock/backends/emulatorbackend.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <thread>

using namespace topdata;
using namespace topdata::fuzz;

namespace {

std::mutex g_mutex;
QByteArray g_resposta; // what the stand-in answers the request under test with
bool g_poeId = false;  // it puts the request's id in the answer
bool g_semFim = false; // it closes instead of ending the line
QByteArray g_enviado;  // the bytes it sent for the request under test
int g_porta = 0;

void escreve(int fd, const QByteArray& bytes)
{
    qsizetype feito = 0;
    while (feito < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + feito, size_t(bytes.size() - feito), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        feito += n;
    }
}

// Serves one connection: the handshake, then one request; then it closes its side first.
void atende(int fd)
{
    QByteArray entrada;
    char buf[4096];
    for (;;) {
        const qsizetype fim = entrada.indexOf('\n');
        if (fim < 0) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return;
            entrada.append(buf, n);
            continue;
        }
        const QJsonObject pedido = QJsonDocument::fromJson(entrada.left(fim)).object();
        entrada.remove(0, fim + 1);
        const QJsonValue id = pedido.value(u"id");
        if (pedido.value(u"op").toString() == u"DefinirParametrosComunicacao") {
            escreve(fd, QJsonDocument(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("code"), 0}})
                                .toJson(QJsonDocument::Compact) +
                            '\n');
            continue;
        }
        std::lock_guard lock(g_mutex);
        QByteArray resposta = g_resposta;
        const QJsonDocument doc = QJsonDocument::fromJson(resposta);
        if (g_poeId && doc.isObject()) {
            QJsonObject o = doc.object();
            o.insert(QStringLiteral("id"), id);
            resposta = QJsonDocument(o).toJson(QJsonDocument::Compact);
        }
        if (!g_semFim)
            resposta += '\n';
        g_enviado = resposta;
        escreve(fd, resposta);
        return;
    }
}

void servidor(int escuta)
{
    for (;;) {
        const int fd = ::accept(escuta, nullptr, nullptr);
        if (fd < 0)
            continue;
        atende(fd);
        ::shutdown(fd, SHUT_WR);
        char buf[256];
        while (::recv(fd, buf, sizeof buf, 0) > 0) {
        }
        ::close(fd);
    }
}

int inteiro(const SdkValue& v)
{
    return std::get<std::int32_t>(v);
}

QString texto(const SdkValue& v)
{
    return QString::fromStdU16String(std::get<std::u16string>(v));
}

SdkArg t(const char* s)
{
    return QString::fromUtf8(s).toStdU16String();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    const int escuta = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof endereco;
    if (::bind(escuta, reinterpret_cast<sockaddr*>(&endereco), tamanho) != 0 || ::listen(escuta, 16) != 0 ||
        ::getsockname(escuta, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0)
        falha("no local port for the stand-in clock", {});
    g_porta = ntohs(endereco.sin_port);
    std::thread(servidor, escuta).detach();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Entrada in(data, size);
    const int pedido = in.byte() % 6;
    const std::uint8_t flags = in.byte();
    {
        std::lock_guard lock(g_mutex);
        g_resposta = in.rest();
        g_poeId = flags & 1;
        g_semFim = flags & 2;
        g_enviado.clear();
    }

    EmulatorBackend cliente(2000, 4);
    cliente.invoke("DefinirPortaComunicacao", {g_porta});
    if (inteiro(cliente.invoke("DefinirParametrosComunicacao",
                               {t("00000000191"), t("127.0.0.1"), t("**PALAVRACHAVE**"), 0})) != 0)
        falha("the stand-in's handshake was not accepted", {});

    static const char* const kPedidos[] = {"SolicitarInformacoesRep",         "SolicitarRegistroNsr",
                                           "SolicitarListaEmpregados",        "SolicitarTemplatesListaBio",
                                           "EnviarListaIndividualEmpregados", "SolicitarDadosEmpregador"};
    if (pedido == 3)
        cliente.invoke("IncluirPisEmpregadoListaBio", {t("12345678919")});
    if (pedido == 4) {
        cliente.invoke("InicializarListaEmpregados", {});
        cliente.invoke("IncluirEmpregadosLista",
                       {t("ANA"), t("12345678919"), t(""), t(""), t(""), t("ANA"), t("1234"), false, false});
    }
    int codigo = -1;
    try {
        codigo =
            inteiro(pedido == 1 ? cliente.invoke("SolicitarRegistroNsr", {5}) : cliente.invoke(kPedidos[pedido], {}));
    } catch (const SdkError&) {
        return 0; // a broken answer, reported as such
    }

    std::lock_guard lock(g_mutex);
    const qsizetype fim = g_enviado.indexOf('\n');
    if (fim < 0) {
        // No line: the clock closed the connection before answering.
        confere(codigo == kSdkErro, "an answer cut short was taken", QString::number(codigo));
        return 0;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(g_enviado.left(fim));
    const QJsonObject resposta = doc.object();
    const QString visto = QString::fromUtf8(g_enviado.left(fim));
    confere(doc.isObject() && resposta.value(u"code").isDouble() && resposta.value(u"code").toInteger() == codigo &&
                resposta.value(u"id").toInteger() == 2,
            "an answer that is not this request's was taken", visto);
    if (codigo != kSdkOk)
        return 0;

    switch (pedido) {
    case 0:
        confere(texto(cliente.invoke("LerVersaoFirmware", {})) ==
                    resposta.value(u"valores").toObject().value(u"VersaoFirmware").toString(),
                "LerVersaoFirmware is not the answer's", visto);
        break;
    case 1:
        confere(inteiro(cliente.invoke("LerStatusColeta", {})) == resposta.value(u"status").toInt() &&
                    texto(cliente.invoke("LerRegistroLinha", {})) == resposta.value(u"linha").toString(),
                "the record read is not the answer's", visto);
        break;
    case 2: {
        const QJsonArray lista = resposta.value(u"lista").toArray();
        confere(inteiro(cliente.invoke("LerQtdeEmpregados", {})) == lista.size(), "employee count", visto);
        for (int i = 0; i < std::min<qsizetype>(lista.size(), 4); ++i) {
            confere(inteiro(cliente.invoke("LerPosicaoEmpregado", {i})) == kSdkOk &&
                        texto(cliente.invoke("LerPis", {})) == lista.at(i).toObject().value(u"Pis").toString(),
                    "employee read is not the answer's", visto);
        }
        break;
    }
    default:
        break;
    }
    return 0;
}
