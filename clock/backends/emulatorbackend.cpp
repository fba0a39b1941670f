/*
 * Turns calls made by method name into member-function handlers that either change state held in
 * the object, read it back, or exchange one request and answer with the clock through the
 * transport. Control enters at invoke, which finds the handler in a table shared by all objects;
 * the handler checks its arguments and returns a number or a text. Requests fill the members that
 * later reads use, so a read is only as fresh as the request before it. The fingerprint list has
 * two roles: it holds entries being built for sending and entries brought by an answer. One
 * selection, pointing into either the employee list or the fingerprint list, decides where text
 * reads look first.
 */
#include "clock/backends/emulatorbackend.h"

#include "clock/backends/emulatorprotocol.h"

#include <algorithm>

namespace topdata {

namespace p = protocolo;

namespace {

// Both string types hold UTF-16, so text passes between them without a change of encoding.
QString qs(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}
std::u16string us(const QString& text)
{
    return text.toStdU16String();
}

// Handlers run this before they read an argument or change state, so a call with the wrong count
// raises with the lists and values as they were.
void expectArgs(std::string_view method, const std::vector<SdkArg>& args, std::size_t count)
{
    if (args.size() != count)
        throw SdkError(std::string(method) + ": esperava " + std::to_string(count) + " argumento(s), recebeu " +
                       std::to_string(args.size()));
}

// The index is 0-based but the message counts from 1: a text at i = 0 is reported as argument 1. A
// Boolean is accepted as 0 or 1; a text is never parsed as a number.
std::int32_t intArg(std::string_view method, const std::vector<SdkArg>& args, std::size_t i)
{
    if (auto* n = std::get_if<std::int32_t>(&args.at(i)))
        return *n;
    if (auto* b = std::get_if<bool>(&args.at(i)))
        return *b ? 1 : 0;
    throw SdkError(std::string(method) + ": o argumento " + std::to_string(i + 1) + " deve ser um número");
}

// Any non-zero number counts as true, so 2 gives true. A text raises with intArg's message.
bool boolArg(std::string_view method, const std::vector<SdkArg>& args, std::size_t i)
{
    return intArg(method, args, i) != 0;
}

// Numbers and Booleans are not converted to text; they raise.
QString textArg(std::string_view method, const std::vector<SdkArg>& args, std::size_t i)
{
    if (auto* t = std::get_if<std::u16string>(&args.at(i)))
        return qs(*t);
    throw SdkError(std::string(method) + ": o argumento " + std::to_string(i + 1) + " deve ser um texto");
}

// Gives one element per entry, in order. An entry without a PIS adds an empty text instead of
// being skipped, so positions in the array match positions in the list.
QJsonArray pisOf(const std::vector<QHash<QString, QString>>& entries)
{
    QJsonArray out;
    for (const auto& entry : entries)
        out.append(entry.value(p::valor::kPis));
    return out;
}

} // namespace

// Out-of-range settings are replaced, not rejected: a leitura of -5 becomes 0, which turns
// read-ahead off, and a timeoutMs of 0 or less becomes the default limit.
EmulatorBackend::EmulatorBackend(int timeoutMs, int leitura, std::shared_ptr<RelogiosDaVisita> visita,
                                 int primeiraRespostaMs)
    : m_leitura(std::max(leitura, 0))
    , m_transport(timeoutMs > 0 ? timeoutMs : kTempoLimiteRelogioPadrao, std::move(visita), primeiraRespostaMs)
{
}

EmulatorBackend::~EmulatorBackend() = default;

// Built once, on the first call, and then shared. The keys are views, so the method names they
// point to must outlive the table. If tratamentoPadrao throws while the table is being built, the
// static stays uninitialised and the next call tries again, so a single method without a handler
// makes every invoke raise.
const std::unordered_map<std::string_view, EmulatorBackend::Handler>& EmulatorBackend::handlerTable()
{
    static const std::unordered_map<std::string_view, Handler> kTable = [] {
        // Where two names share a handler, as with enviarPisBio and incluirTemplates, the handler
        // tells them apart by the method name it receives.
        const std::pair<const Metodo&, Handler> proprios[] = {
            {metodo::DefinirPortaComunicacao, &EmulatorBackend::definirPorta},
            {metodo::DefinirParametrosComunicacao, &EmulatorBackend::definirParametros},
            {metodo::SolicitarRegistroNsr, &EmulatorBackend::solicitarRegistro},
            {metodo::LerStatusColeta, &EmulatorBackend::lerStatusColeta},
            {metodo::LerResultadoColeta, &EmulatorBackend::lerResultadoColeta},
            {metodo::LerRegistroLinha, &EmulatorBackend::lerRegistroLinha},
            {metodo::InicializarListaEmpregados, &EmulatorBackend::inicializarListaEmpregados},
            {metodo::IncluirEmpregadosLista, &EmulatorBackend::incluirEmpregado},
            {metodo::EnviarListaIndividualEmpregados, &EmulatorBackend::enviarListaIndividual},
            {metodo::IncluirPisEmpregadoListaExclusao, &EmulatorBackend::incluirExclusao},
            {metodo::EnviarListaExclusaoEmpregados, &EmulatorBackend::enviarListaExclusao},
            {metodo::SolicitarListaEmpregados, &EmulatorBackend::solicitarListaEmpregados},
            {metodo::LerQtdeEmpregados, &EmulatorBackend::lerQtdeEmpregados},
            {metodo::LerPosicaoEmpregado, &EmulatorBackend::lerPosicaoEmpregado},
            {metodo::InicializarListaBio, &EmulatorBackend::inicializarListaBio},
            {metodo::SolicitarListaBioEmpregados, &EmulatorBackend::solicitarListaBio},
            {metodo::LerQtdeListaBio, &EmulatorBackend::lerQtdeListaBio},
            {metodo::LerPosicaoListaBio, &EmulatorBackend::lerPosicaoListaBio},
            {metodo::IncluirPisEmpregadoListaBio, &EmulatorBackend::incluirPisBio},
            {metodo::SolicitarTemplatesListaBio, &EmulatorBackend::enviarPisBio},
            {metodo::EnviarListaBioExclusao, &EmulatorBackend::enviarPisBio},
            {metodo::IncluirEmpregadoListaBio, &EmulatorBackend::incluirTemplates},
            {metodo::IncluirEmpregadoListaBioDuasDigitais, &EmulatorBackend::incluirTemplates},
            {metodo::EnviarListaBioEmpregados, &EmulatorBackend::enviarListaBio},
            {metodo::DefinirLocal, &EmulatorBackend::definirLocal},
            {metodo::DefinirEmpregador, &EmulatorBackend::definirEmpregador},
            {metodo::EnviarEmpregador, &EmulatorBackend::enviarEmpregador},
        };
        std::unordered_map<std::string_view, Handler> t;
        for (const auto& [m, handler] : proprios)
            t.emplace(m.nome, handler);
        // Every other method of the component has the handler its kinds give it.
        for (const Metodo& m : kMetodos) {
            // The test must come before the emplace: the arguments of emplace are evaluated even
            // when the key exists, and tratamentoPadrao throws for methods that only their own
            // handler can serve.
            if (!t.contains(m.nome))
                t.emplace(m.nome, tratamentoPadrao(m));
        }
        // emplace never overwrites, so a name already in the table keeps the handler it was given
        // above.
        for (const char* name : kLeiturasConfiguracao)
            t.emplace(name, &EmulatorBackend::lerTexto);
        return t;
    }();
    return kTable;
}

// Both accepted shapes require zero arguments because the handlers they lead to reject any
// argument.
EmulatorBackend::Handler EmulatorBackend::tratamentoPadrao(const Metodo& m)
{
    if (m.quantosArgumentos == 0 && m.via == Via::Componente && m.resultado == Tipo::Texto)
        return &EmulatorBackend::lerTexto;
    // The prefix test keeps other numeric clock calls out: solicitarValores would clear the stored
    // values and replace them with whatever "valores" the answer holds.
    if (m.quantosArgumentos == 0 && m.via == Via::Relogio && m.resultado == Tipo::Numero &&
        m.nome.starts_with("Solicitar"))
        return &EmulatorBackend::solicitarValores;
    throw SdkError("o cliente do emulador não trata o método " + std::string(m.nome) +
                   ": sem tratamento próprio, só um pedido Solicitar… sem argumentos ou uma leitura de texto sem "
                   "argumentos");
}

// The lookup comes first, so an unknown name raises without dropping the records read ahead. A
// name that is in the table but that procuraMetodo does not find counts as outside the collection
// group and drops them. The drop happens before the handler runs, so it stands even if the handler
// then fails.
SdkValue EmulatorBackend::invoke(std::string_view method, const std::vector<SdkArg>& args)
{
    const auto& table = handlerTable();
    const auto it = table.find(method);
    if (it == table.end())
        throw SdkError("método desconhecido do componente: " + std::string(method));
    // Records read ahead serve only an unbroken run of collection calls (the component's group Coleta).
    if (const Metodo* m = procuraMetodo(method); !m || m->grupo != Grupo::Coleta)
        m_held.clear();
    return (this->*(it->second))(method, args);
}

// --- answer parsing

void EmulatorBackend::broken(const QString& why)
{
    // This has to come first, because the transport's call does not return.
    m_held.clear();
    m_transport.broken(why);
}

// An absent value gives an empty set, but a JSON null or any other non-object is a broken answer.
// Numbers and Booleans inside the object are not converted: one value that is not a text rejects
// the whole answer. The parameter what only serves the message.
EmulatorBackend::Fields EmulatorBackend::fieldsOf(const QJsonValue& value, const char* what)
{
    if (value.isUndefined())
        return {};
    if (!value.isObject())
        broken(QStringLiteral("\"%1\" não é um objeto").arg(QLatin1String(what)));
    Fields fields;
    const QJsonObject obj = value.toObject();
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        if (!it.value().isString())
            broken(QStringLiteral("o valor \"%1\" não é um texto").arg(it.key()));
        fields.insert(it.key(), it.value().toString());
    }
    return fields;
}

// Unlike the fields of fieldsOf, the list itself is mandatory; an empty array is valid and gives
// an empty list. The result is returned only once each entry has been parsed, so callers that
// assign it never store half a list.
std::vector<EmulatorBackend::Fields> EmulatorBackend::listOf(const QJsonObject& answer)
{
    const QJsonValue value = answer.value(p::kLista);
    if (!value.isArray())
        broken(QStringLiteral("resposta sem a lista \"lista\""));
    std::vector<Fields> list;
    for (const QJsonValue& entry : value.toArray())
        list.push_back(fieldsOf(entry, "lista[]"));
    return list;
}

// --- connection set-up

SdkValue EmulatorBackend::definirPorta(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 1);
    m_transport.setPort(intArg(method, args, 0));
    return kSdkOk;
}

SdkValue EmulatorBackend::definirParametros(std::string_view method, const std::vector<SdkArg>& args)
{
    // All four arguments are read before the transport opens, so a wrong type raises without a
    // connection attempt; the fourth is checked for its type and then discarded. Only the host is
    // trimmed. Note that the caller gives the CPF first, while open takes the host first.
    expectArgs(method, args, 4);
    const QString cpf = textArg(method, args, 0);
    const QString host = textArg(method, args, 1).trimmed();
    const QString chave = textArg(method, args, 2);
    intArg(method, args, 3); // desativarPing: the emulator is never pinged
    return m_transport.open(host, cpf, chave);
}

// --- requests whose answer is a set of named values, and their reads

SdkValue EmulatorBackend::solicitarValores(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 0);
    // Cleared before the call so that a failed or broken request cannot leave the previous
    // answer's values for lerTexto to return.
    m_valores.clear();
    QJsonObject answer;
    const std::int32_t code = m_transport.call(QString::fromLatin1(method), {}, &answer);
    // Needs no test of the code: if the answer has no "valores", fieldsOf gives an empty set.
    m_valores = fieldsOf(answer.value(p::kValores), "valores");
    return code;
}

SdkValue EmulatorBackend::lerTexto(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 0);
    const QString key = QString::fromLatin1(method.substr(3)); // the value's name: the method's without "Ler"
    const Fields* entry = nullptr;
    // The selected entry takes precedence over m_valores. With an employee selected, LerNome looks
    // for "Nome" in that employee and falls back to m_valores only if the entry lacks the key. The
    // bounds test leaves entry null when the position does not exist in the list.
    if (m_selection == Selection::Employee && m_selected < m_empregados.size())
        entry = &m_empregados[m_selected];
    else if (m_selection == Selection::Bio && m_selected < m_bio.size())
        entry = &m_bio[m_selected];
    if (entry && entry->contains(key))
        return us(entry->value(key));
    // A name found nowhere gives an empty text, not an error.
    return us(m_valores.value(key));
}

// --- punch records

SdkValue EmulatorBackend::solicitarRegistro(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 1);
    m_nsr = intArg(method, args, 0);
    // Reset before anything can fail, so that after a failed request the reads give 0 and an empty
    // line instead of the previous record.
    m_status = 0;
    m_resultado = 0;
    m_linha.clear();
    m_statusRead = false;
    // Only the front can match, because the held records are consecutive and are consumed in
    // order. With 11 and 12 held, a request for 11 is served here and leaves 12; a request for 13
    // then drops 12 and goes to the clock.
    if (!m_held.empty() && m_held.front().nsr == m_nsr) {
        HeldRecord& held = m_held.front();
        m_status = held.status;
        m_resultado = held.resultado;
        m_linha = std::move(held.linha);
        // Must follow the copies above: it destroys the record that held refers to.
        m_held.pop_front();
        m_registroCode = kSdkOk;
        return m_registroCode;
    }
    m_held.clear();

    QJsonObject request{{p::kNsr, m_nsr}};
    if (m_leitura > 0)
        request.insert(p::kLeitura, m_leitura);
    QJsonObject answer;
    // The code is kept as well as returned, since lerStatusColeta polls only after a request that
    // succeeded.
    m_registroCode = m_transport.call(p::op(metodo::SolicitarRegistroNsr), std::move(request), &answer);
    if (m_registroCode == kSdkOk) {
        const QJsonValue status = answer.value(p::kStatus);
        const QJsonValue resultado = answer.value(p::kResultado);
        const QJsonValue linha = answer.value(p::kLinha);
        // The status is mandatory; resultado and linha may be absent and then read as 0 and an
        // empty text. A JSON null is not absent, so it is rejected.
        if (!status.isDouble() || (!resultado.isUndefined() && !resultado.isDouble()) ||
            (!linha.isUndefined() && !linha.isString()))
            broken(QStringLiteral("resposta de registro com tipos errados"));
        // Parsed and checked before any member is assigned, so a broken list raises without half a
        // record being stored.
        std::deque<HeldRecord> following = followingOf(answer, m_nsr);
        // Following records are accepted only behind a ready record. One that is not ready yet, or
        // that is the last, cannot have any.
        if (!following.empty() && status.toInt() != kColetaPronto)
            broken(QStringLiteral("registros seguintes numa resposta que não é de registro pronto"));
        m_status = status.toInt();
        m_resultado = resultado.toInt();
        m_linha = linha.toString();
        m_held = std::move(following);
    }
    return m_registroCode;
}

// The records a record answer carries after the one asked for: they must follow it NSR by NSR, each ready
// (status 2, or 3 for the last record, after which nothing can follow), within what was asked for.
std::deque<EmulatorBackend::HeldRecord> EmulatorBackend::followingOf(const QJsonObject& answer, std::int32_t nsr)
{
    const QJsonValue value = answer.value(p::kSeguintes);
    std::deque<HeldRecord> out;
    if (value.isUndefined())
        return out;
    // The limit is the number asked for, so with a leitura of 0 only an empty list passes.
    if (!value.isArray() || value.toArray().size() > m_leitura)
        broken(QStringLiteral("\"seguintes\" não é uma lista do tamanho pedido"));
    // toInteger gives 0 for a number that is not whole, so 2.5 is compared with 0 and fails, while
    // 7.0 passes.
    const auto isInt = [](const QJsonValue& v) {
        return v.isDouble() && v.toDouble() == static_cast<double>(v.toInteger());
    };
    // Held in 64 bits because adding 1 to an NSR of 2147483647 would overflow 32 bits.
    std::int64_t expected = std::int64_t(nsr) + 1;
    for (const QJsonValue& entry : value.toArray()) {
        const QJsonObject record = entry.toObject();
        const QJsonValue n = record.value(p::kNsr);
        const QJsonValue status = record.value(p::kStatus);
        const QJsonValue resultado = record.value(p::kResultado);
        const QJsonValue linha = record.value(p::kLinha);
        // toObject gives an empty object for an entry that is not one, so the reads above yield
        // undefined values and the error is raised here. All four fields are mandatory, unlike in
        // the record asked for.
        if (!entry.isObject() || !isInt(n) || !isInt(status) || !isInt(resultado) || !linha.isString())
            broken(QStringLiteral("registro seguinte com tipos errados"));
        // After a request for NSR 10 the list must run 11, 12, 13; a gap, a repeat or a swap is a
        // broken answer. This order is what lets solicitarRegistro look only at the front.
        if (n.toInteger() != expected)
            broken(QStringLiteral("registro seguinte fora de ordem (NSR %1, esperado %2)")
                       .arg(n.toInteger())
                       .arg(expected));
        // Statuses 2, 3 are accepted; with 2, 3, 2 the third record is refused, because it comes
        // after the last one.
        const bool afterLast = !out.empty() && out.back().status == kColetaUltimo;
        if ((status.toInt() != kColetaPronto && status.toInt() != kColetaUltimo) || afterLast)
            broken(QStringLiteral("registro seguinte %1 não está pronto (status %2)")
                       .arg(n.toInteger())
                       .arg(status.toInteger()));
        out.push_back(
            HeldRecord{static_cast<std::int32_t>(expected), status.toInt(), resultado.toInt(), linha.toString()});
        ++expected;
    }
    return out;
}

SdkValue EmulatorBackend::lerStatusColeta(std::string_view method, const std::vector<SdkArg>& args)
{
    // Records served from read-ahead never lead to a poll, since followingOf admits only ready
    // ones.
    expectArgs(method, args, 0);
    // The first read gives the status that came with the request; while the record is not ready, every
    // further read asks the clock again, as polling the real component does.
    if (m_statusRead && m_registroCode == kSdkOk && m_status < kColetaPronto) {
        QJsonObject answer;
        const std::int32_t code =
            m_transport.call(p::op(metodo::LerStatusColeta), QJsonObject{{p::kNsr, m_nsr}}, &answer);
        // Raised instead of returned because the caller takes the result for a status: a code 2,
        // no answer in time, would read as status 2, record ready.
        if (code != kSdkOk)
            throw SdkError("LerStatusColeta: o relógio não respondeu à consulta de status (código " +
                           std::to_string(code) + ")");
        const QJsonValue status = answer.value(p::kStatus);
        const QJsonValue linha = answer.value(p::kLinha);
        if (!status.isDouble() || (!linha.isUndefined() && !linha.isString()))
            broken(QStringLiteral("resposta de status com tipos errados"));
        // Status, result and line are replaced together, so the two reads that follow describe the
        // same answer as the status returned.
        m_status = status.toInt();
        m_resultado = answer.value(p::kResultado).toInt();
        m_linha = linha.toString();
    }
    // Set by the first read, which makes no request itself; from the second read on, a record that
    // is not ready is polled.
    m_statusRead = true;
    return m_status;
}

// Gives 0 after a failed request, as solicitarRegistro resets it.
SdkValue EmulatorBackend::lerResultadoColeta(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 0);
    return m_resultado;
}

// The line is empty after a failed request, and also when the clock sent none with the status.
SdkValue EmulatorBackend::lerRegistroLinha(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 0);
    return us(m_linha);
}

// --- employees

SdkValue EmulatorBackend::inicializarListaEmpregados(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 0);
    // The employees to send and the PIS to exclude start afresh together. The list read from the
    // clock, m_empregados, is separate and stays.
    m_envioEmpregados = QJsonArray();
    m_exclusao = QJsonArray();
    return kSdkOk;
}

SdkValue EmulatorBackend::incluirEmpregado(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 9);
    // An argument of the wrong type raises before the append, so no partial employee enters the
    // list. Duplicates are not checked.
    m_envioEmpregados.append(QJsonObject{{p::kNome, textArg(method, args, 0)},
                                         {p::kPis, textArg(method, args, 1)},
                                         {p::kCartao, textArg(method, args, 2)},
                                         {p::kCartaoProx, textArg(method, args, 3)},
                                         {p::kTeclado, textArg(method, args, 4)},
                                         {p::kNomeExibicao, textArg(method, args, 5)},
                                         {p::kSenha, textArg(method, args, 6)},
                                         {p::kVerificaBiometria, boolArg(method, args, 7)},
                                         {p::kDuplaVerificacao, boolArg(method, args, 8)}});
    return kSdkOk;
}

SdkValue EmulatorBackend::enviarListaIndividual(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 0);
    QJsonObject answer;
    // Only the code matters here; the answer's content is not read. The list is kept after
    // sending, so a second call sends the same employees until InicializarListaEmpregados empties
    // it.
    return m_transport.call(p::op(metodo::EnviarListaIndividualEmpregados),
                            QJsonObject{{p::kEmpregados, m_envioEmpregados}}, &answer);
}

SdkValue EmulatorBackend::incluirExclusao(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 1);
    m_exclusao.append(textArg(method, args, 0));
    return kSdkOk;
}

SdkValue EmulatorBackend::enviarListaExclusao(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 0);
    QJsonObject answer;
    // As with the employees to send, the exclusion list survives the call and is emptied only by
    // InicializarListaEmpregados.
    return m_transport.call(p::op(metodo::EnviarListaExclusaoEmpregados), QJsonObject{{p::kPis, m_exclusao}}, &answer);
}

SdkValue EmulatorBackend::solicitarListaEmpregados(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 0);
    // Emptied before the request, so after a failure LerQtdeEmpregados gives 0 and not the size of
    // the old list. A selection in the fingerprint list is left alone.
    m_empregados.clear();
    if (m_selection == Selection::Employee)
        m_selection = Selection::None;
    QJsonObject answer;
    const std::int32_t code = m_transport.call(p::op(metodo::SolicitarListaEmpregados), {}, &answer);
    if (code == kSdkOk)
        m_empregados = listOf(answer);
    return code;
}

SdkValue EmulatorBackend::lerQtdeEmpregados(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 0);
    return static_cast<std::int32_t>(m_empregados.size());
}

SdkValue EmulatorBackend::lerPosicaoEmpregado(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 1);
    const std::int32_t index = intArg(method, args, 0);
    // Positions are 0-based: with 3 employees, 0 to 2 are valid and 3 gives kSdkErro. A bad
    // position also clears the selection, even one in the fingerprint list, so text reads stop
    // returning the entry selected before.
    if (index < 0 || static_cast<std::size_t>(index) >= m_empregados.size()) {
        m_selection = Selection::None;
        return kSdkErro;
    }
    m_selection = Selection::Employee;
    m_selected = static_cast<std::size_t>(index);
    return kSdkOk;
}

// --- fingerprint templates

SdkValue EmulatorBackend::inicializarListaBio(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 0);
    // The list may hold entries from an answer. Without this call, the Incluir calls would append
    // to them and they would be sent along.
    m_bio.clear();
    if (m_selection == Selection::Bio)
        m_selection = Selection::None;
    return kSdkOk;
}

SdkValue EmulatorBackend::solicitarListaBio(std::string_view method, const std::vector<SdkArg>& args)
{
    // Also checks the argument count and resets a fingerprint selection, so a failed request
    // leaves an empty list with nothing selected in it.
    inicializarListaBio(method, args);
    QJsonObject answer;
    const std::int32_t code = m_transport.call(p::op(metodo::SolicitarListaBioEmpregados), {}, &answer);
    if (code == kSdkOk)
        m_bio = listOf(answer);
    return code;
}

SdkValue EmulatorBackend::lerQtdeListaBio(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 0);
    return static_cast<std::int32_t>(m_bio.size());
}

SdkValue EmulatorBackend::lerPosicaoListaBio(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 1);
    const std::int32_t index = intArg(method, args, 0);
    // Same rules as lerPosicaoEmpregado. As the two share one selection, a valid position here
    // replaces a selected employee.
    if (index < 0 || static_cast<std::size_t>(index) >= m_bio.size()) {
        m_selection = Selection::None;
        return kSdkErro;
    }
    m_selection = Selection::Bio;
    m_selected = static_cast<std::size_t>(index);
    return kSdkOk;
}

SdkValue EmulatorBackend::incluirPisBio(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 1);
    // The entry carries a PIS and no template, which is all enviarPisBio sends.
    m_bio.push_back(Fields{{p::valor::kPis, textArg(method, args, 0)}});
    return kSdkOk;
}

SdkValue EmulatorBackend::incluirTemplates(std::string_view method, const std::vector<SdkArg>& args)
{
    // The two-finger method takes a second template as its third argument; with the other method
    // the entry has no second template at all.
    const bool two = method == "IncluirEmpregadoListaBioDuasDigitais";
    expectArgs(method, args, two ? 3 : 2);
    Fields entry{{p::valor::kPis, textArg(method, args, 0)}, {p::valor::kTemplate, textArg(method, args, 1)}};
    if (two)
        entry.insert(p::valor::kTemplate2, textArg(method, args, 2));
    m_bio.push_back(entry);
    return kSdkOk;
}

// SolicitarTemplatesListaBio and EnviarListaBioExclusao: send the listed PIS; the answer replaces the list with
// the templates read (or removed), in the same order. On any other code the list stays, ready for a retry.
SdkValue EmulatorBackend::enviarPisBio(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 0);
    QJsonObject answer;
    const std::int32_t code =
        m_transport.call(QString::fromLatin1(method), QJsonObject{{p::kPis, pisOf(m_bio)}}, &answer);
    if (code == kSdkOk) {
        // listOf finishes before the assignment, so a broken answer raises with the sent list
        // still in place. The selection is reset only after a success, since its position referred
        // to the entries now replaced.
        m_bio = listOf(answer);
        if (m_selection == Selection::Bio)
            m_selection = Selection::None;
    }
    return code;
}

SdkValue EmulatorBackend::enviarListaBio(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 0);
    QJsonArray digitais;
    // Takes only these three values from each entry; a template that was never set is sent as an
    // empty text. The list itself is not changed, so the call can be repeated.
    for (const Fields& entry : m_bio) {
        digitais.append(QJsonObject{{p::kPis, entry.value(p::valor::kPis)},
                                    {p::kTemplate, entry.value(p::valor::kTemplate)},
                                    {p::kTemplate2, entry.value(p::valor::kTemplate2)}});
    }
    QJsonObject answer;
    return m_transport.call(p::op(metodo::EnviarListaBioEmpregados), QJsonObject{{p::kDigitais, digitais}}, &answer);
}

// --- employer

SdkValue EmulatorBackend::definirLocal(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 1);
    // Kept apart from the employer's data, so the two can be set in either order and setting one
    // does not erase the other.
    m_local = textArg(method, args, 0);
    return kSdkOk;
}

SdkValue EmulatorBackend::definirEmpregador(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 4);
    // Replaces the whole employer. A wrong argument type raises before the assignment and leaves
    // the previous one in place.
    m_empregador = QJsonObject{{p::kRazaoSocial, textArg(method, args, 0)},
                               {p::kDocumento, textArg(method, args, 1)},
                               {p::kCei, textArg(method, args, 2)},
                               {p::kTipo, intArg(method, args, 3)}};
    return kSdkOk;
}

SdkValue EmulatorBackend::enviarEmpregador(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 0);
    // Works on a copy, so the stored employer never contains the place and each send adds the
    // current one.
    QJsonObject request = m_empregador;
    request.insert(p::kLocal, m_local);
    QJsonObject answer;
    return m_transport.call(p::op(metodo::EnviarEmpregador), request, &answer);
}

} // namespace topdata
