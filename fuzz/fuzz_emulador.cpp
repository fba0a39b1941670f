// The emulator's request handling: each line of the input is a request on one connection. Whatever
// it holds, the clock answers with an integer result code; nothing but DefinirParametrosComunicacao
// is served before it was accepted; a record answer reads ahead only records that follow the one
// asked for, ready, within what was asked; employees sent come back as sent, each PIS once.

#include "fuzzinput.h"

#include "emulator/clockstate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

using namespace topdata;
using namespace topdata::fuzz;

namespace {

// Plays the input, split at line breaks, as successive requests against a ClockState, calling
// handle() directly with no socket in between. Clock and session are made anew for an input and
// shared by its lines, so an early request can change what later ones meet, and a failure can be
// replayed from its input alone. The general checks on the result code come first; record answers
// and employee lists get closer ones after a code of 0. The configuration below has a missing NSR
// and one that is not ready at first, so that read-ahead has gaps to run into.
const char* const kRelogio = R"({
    "numeroSerie": "00004004330012345", "registros": 40, "nsrAusentes": [12],
    "naoProntos": [{"nsr": 20, "consultas": 1}],
    "empregados": [{"nome": "ANA", "pis": "12345678919", "senha": "1234", "digitais": ["AAAA"]}],
    "empregador": {"razaoSocial": "Empresa", "local": "Sede", "cnpj": "11222333000181"}
})";

// A JSON document holds an array or an object at its top level, so the value is wrapped in an
// array; messages show it in brackets.
QString texto(const QJsonValue& v)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
}

bool inteiro(const QJsonValue& v)
{
    return v.isDouble() && v.toDouble() == static_cast<double>(v.toInteger());
}

void confereRegistro(const QJsonObject& pedido, const QJsonObject& resposta)
{
    confere(inteiro(resposta.value(u"status")) && resposta.value(u"linha").isString(), "record answer types",
            texto(resposta));
    const QJsonValue seguintes = resposta.value(u"seguintes");
    if (seguintes.isUndefined())
        return;
    const QJsonArray lista = seguintes.toArray();
    // A "leitura" that is missing or not a whole number reads as 0, so any list in the answer then
    // fails the size check. A "seguintes" that is not an array reads as empty and fails as well.
    const qint64 leitura = pedido.value(u"leitura").toInteger();
    confere(resposta.value(u"status").toInt() == 2 && !lista.isEmpty() && lista.size() <= leitura &&
                lista.size() <= ClockState::kMaxLeitura,
            "read-ahead where none may be, or more than asked", texto(pedido) + "\n" + texto(resposta));
    // Starts at the NSR asked for and is raised before each comparison: a request for NSR 5 with
    // "leitura" 3 may bring 6, 7 and 8, in that order and without a gap. Status 3 is accepted in
    // the last place only.
    qint64 nsr = pedido.value(u"nsr").toInteger();
    for (qsizetype i = 0; i < lista.size(); ++i) {
        const QJsonObject r = lista.at(i).toObject();
        const int status = r.value(u"status").toInt();
        confere(r.value(u"nsr").toInteger() == ++nsr && (status == 2 || (status == 3 && i + 1 == lista.size())) &&
                    !r.value(u"linha").toString().isEmpty(),
                "read-ahead records are not the ready ones that follow", texto(resposta));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QString erro;
    // Parsed once and shared by all inputs; the clock made from it is new for each.
    static const QJsonObject config = QJsonDocument::fromJson(kRelogio).object();
    const std::unique_ptr<ClockState> relogio = ClockState::fromJson(config, QString(), &erro);
    confere(relogio != nullptr, "the harness's clock is refused", erro);
    Session sessao;

    const QByteArray entrada(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const QByteArray& linha : entrada.split('\n')) {
        const QJsonDocument doc = QJsonDocument::fromJson(linha);
        if (!doc.isObject())
            continue; // answered with code 1 by the connection, before the clock sees it
        const QJsonObject pedido = doc.object();
        const QString op = pedido.value(u"op").toString();
        // Taken before handle(), since the request itself may be the one that gets the session
        // accepted.
        const bool aceito = sessao.authenticated;
        const QJsonObject resposta = relogio->handle(pedido, sessao).body;
        const QJsonValue codigo = resposta.value(u"code");
        confere(inteiro(codigo), "answer without an integer code", texto(pedido) + "\n" + texto(resposta));
        if (!aceito && op != u"DefinirParametrosComunicacao")
            confere(codigo.toInt() == 1, "served before DefinirParametrosComunicacao", texto(pedido));
        if (codigo.toInt() != 0)
            continue;
        if (op == u"SolicitarRegistroNsr" || op == u"LerStatusColeta")
            confereRegistro(pedido, resposta);
        if (op == u"EnviarListaIndividualEmpregados") {
            // The last entry sent for each PIS is what the clock now lists for it, once.
            QHash<QString, QJsonObject> enviados;
            // Inserting under the same PIS replaces the earlier entry, which leaves the last one
            // sent as the expected result.
            for (const QJsonValue& e : pedido.value(u"empregados").toArray())
                enviados.insert(e.toObject().value(u"pis").toString(), e.toObject());
            // Asked on the same session, which the clock has already accepted; a new one would be
            // refused.
            const QJsonObject lista =
                relogio->handle(QJsonObject{{QStringLiteral("op"), QStringLiteral("SolicitarListaEmpregados")}}, sessao)
                    .body;
            QSet<QString> vistos;
            for (const QJsonValue& v : lista.value(u"lista").toArray()) {
                const QJsonObject e = v.toObject();
                const QString pis = e.value(u"Pis").toString();
                confere(!vistos.contains(pis), "one PIS listed twice", pis);
                vistos.insert(pis);
                // Employees from the configuration or from earlier lines may be listed too; they
                // are checked for duplicates but have nothing here to be compared with.
                if (enviados.contains(pis)) {
                    const QJsonObject& enviado = enviados[pis];
                    // A field left out of the request, or not a text, reads as an empty string,
                    // and the clock must list it as empty.
                    confere(e.value(u"Nome") == enviado.value(u"nome").toString() &&
                                e.value(u"Senha") == enviado.value(u"senha").toString() &&
                                e.value(u"CartaoProx") == enviado.value(u"cartaoProx").toString(),
                            "an employee does not come back as sent", texto(enviado) + "\n" + texto(e));
                }
            }
            // The loop above looks at listed employees alone, so one that was dropped shows up
            // only here.
            for (auto it = enviados.cbegin(); it != enviados.cend(); ++it)
                confere(vistos.contains(it.key()), "an employee sent is not listed", it.key());
        }
    }
    return 0;
}
