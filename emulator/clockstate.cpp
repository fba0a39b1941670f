/*
 * Answers the requests made to one emulated clock, turning each JSON object into a JSON body plus
 * a delay and an action for the connection to carry out. Control goes through a table from method
 * name to handler; the fault plan is asked first, then the session's sign-on is checked, and then
 * the handler reads or changes the state in memory. A connection has to sign on before its other
 * requests are served, and that flag lives in the caller's Session, not in the clock. Record
 * requests share one countdown of "not ready" reads, while employee and fingerprint requests share
 * one list searched by PIS. Handlers that take lists and can refuse them check everything before
 * changing anything.
 */
#include "emulator/clockstate.h"

#include "clock/backends/emulatorprotocol.h"
#include "emulator/checkdigits.h"
#include "emulator/jsonnumber.h"

#include <QJsonArray>

#include <algorithm>
#include <limits>

namespace topdata {

namespace p = protocolo;

namespace {

QJsonObject codeOnly(int code)
{
    return QJsonObject{{p::kCode, code}};
}

// Used where the clock has no specific code for the problem: the general error code goes out with
// a readable reason beside it.
QJsonObject refused(const QString& why)
{
    return QJsonObject{{p::kCode, kSdkErro}, {p::kErro, why}};
}

// Keeps ASCII digits only, so "12.345-6" becomes "123456" and a text of punctuation alone becomes
// empty. Callers rely on that to treat such a document as not given.
QString digitsOf(const QString& text)
{
    QString digits;
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    return digits;
}

QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// The range passed is the whole of int, so zero and negative NSRs are not turned away here;
// AfdStore::lookup decides what they mean.
std::optional<int> requestNsr(const QJsonObject& request)
{
    return wholeNumber(request.value(p::kNsr), std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

} // namespace

const QHash<QString, ClockState::Handler>& ClockState::handlers()
{
    // Built once, on the first call. answers() consults the same table, so one new entry here
    // makes a method both announced and served.
    static const QHash<QString, Handler> kHandlers = {
        {p::op(metodo::DefinirParametrosComunicacao), &ClockState::definirParametrosComunicacao},
        {p::op(metodo::SolicitarInformacoesRep), &ClockState::solicitarInformacoesRep},
        {p::op(metodo::SolicitarConfiguracoesRep), &ClockState::solicitarConfiguracoesRep},
        {p::op(metodo::SolicitarRegistroNsr), &ClockState::solicitarRegistroNsr},
        {p::op(metodo::LerStatusColeta), &ClockState::lerStatusColeta},
        {p::op(metodo::EnviarListaIndividualEmpregados), &ClockState::enviarListaIndividualEmpregados},
        {p::op(metodo::EnviarListaExclusaoEmpregados), &ClockState::enviarListaExclusaoEmpregados},
        {p::op(metodo::SolicitarListaEmpregados), &ClockState::solicitarListaEmpregados},
        {p::op(metodo::SolicitarListaBioEmpregados), &ClockState::solicitarListaBioEmpregados},
        {p::op(metodo::SolicitarTemplatesListaBio), &ClockState::solicitarTemplatesListaBio},
        {p::op(metodo::EnviarListaBioExclusao), &ClockState::enviarListaBioExclusao},
        {p::op(metodo::EnviarListaBioEmpregados), &ClockState::enviarListaBioEmpregados},
        {p::op(metodo::SolicitarDadosEmpregador), &ClockState::solicitarDadosEmpregador},
        {p::op(metodo::EnviarEmpregador), &ClockState::enviarEmpregador},
    };
    return kHandlers;
}

Reply ClockState::handle(const QJsonObject& request, Session& session)
{
    const QString op = request.value(p::kOp).toString();
    const Handler handler = handlers().value(op);
    // value() yields a null member pointer for a name not in the table. Returning here keeps
    // unknown methods away from the fault plan, and they get no delay.
    if (!handler)
        return {refused(QStringLiteral("operação desconhecida: \"%1\"").arg(op))};
    const bool recordRequest = handler == &ClockState::solicitarRegistroNsr || handler == &ClockState::lerStatusColeta;

    // Asked before the sign-on check, so a rule can also strike a request from a connection that
    // has not signed on. Requests without an NSR pass an empty optional.
    const FaultDecision fault = m_falhas.decide(op, requestNsr(request));
    Reply reply;
    reply.delayMs = fault.delayMs;
    reply.action = fault.action;
    // A forced code replaces the handler's work altogether: no state changes, not even the
    // session's, but the delay and action set above still go with the reply.
    if (fault.code) {
        reply.body = codeOnly(*fault.code);
        return reply;
    }
    if (fault.action == FaultAction::Derrubar || fault.action == FaultAction::Lixo)
        return reply; // nothing is answered, so nothing is done

    // The sign-on request itself is exempt, otherwise no session could ever become authenticated.
    if (handler != &ClockState::definirParametrosComunicacao && !session.authenticated)
        reply.body = refused(QStringLiteral("conexão sem DefinirParametrosComunicacao aceito"));
    else
        reply.body = (this->*handler)(request, session);
    // A body without a status, such as a refusal, reads as 0 here. The line is swapped only in an
    // answer that delivers a record: with linhaDoNsr 7, a request for NSR 5 keeps the status of 5
    // but carries the line of 7.
    const int status = reply.body.value(p::kStatus).toInt();
    if (fault.linhaDoNsr && recordRequest && (status == kColetaPronto || status == kColetaUltimo))
        reply.body.insert(p::kLinha, m_registros.lookup(*fault.linhaDoNsr).linha);
    return reply;
}

void ClockState::addPunch(const QDateTime& when)
{
    const int nsr = m_registros.highestNsr() + 1;
    // Takes the identifiers in turn: with three of them, successive punches use 0, 1, 2, 0. The
    // list must not be empty, since its size is the divisor.
    const QString& id = m_identificadores.at(m_proximoIdentificador++ % m_identificadores.size());
    m_registros.add(nsr, m_portaria671 ? afdLinha671(nsr, when, id) : afdLinha1510(nsr, when, id));
}

AfdEmpregador ClockState::afdEmpregador() const
{
    AfdEmpregador e;
    const QString cnpj = digitsOf(m_empregador.cnpj);
    const QString cpf = digitsOf(m_empregador.cpf);
    // The CPF is used only when there is no CNPJ. With both given the type stays 1 and the CNPJ
    // wins; with neither it is also 1, and m_cnpjPadrao fills in.
    e.tipo = cnpj.isEmpty() && !cpf.isEmpty() ? 2 : 1;
    e.identificador = e.tipo == 2 ? cpf : (cnpj.isEmpty() ? m_cnpjPadrao : cnpj);
    e.cei = digitsOf(m_empregador.cei);
    // The substitute names go only into the AFD. m_empregador is left alone, so
    // solicitarDadosEmpregador still reports these fields as empty.
    e.razaoSocial =
        m_empregador.razaoSocial.isEmpty() ? QStringLiteral("EMPRESA DE DEMONSTRACAO LTDA") : m_empregador.razaoSocial;
    e.local = m_empregador.local.isEmpty() ? QStringLiteral("MATRIZ") : m_empregador.local;
    return e;
}

QStringList ClockState::afdCompleto(const QDateTime& geracao) const
{
    if (!m_portaria671)
        return afd1510(m_registros.lines(), afdEmpregador(), m_numeroSerie, geracao);
    // The maker's CNPJ is made up, the same in every run.
    const AfdRep671 rep{m_numeroSerie, generateCnpj(671), QStringLiteral("REP EMULADO")};
    return afd671(m_registros.lines(), afdEmpregador(), rep, geracao);
}

// --- connection

QJsonObject ClockState::definirParametrosComunicacao(const QJsonObject& request, Session& session)
{
    // Cleared before any check, so a failed second sign-on also ends the access that an earlier
    // one had granted on the same connection.
    session.authenticated = false;
    const QString cpf = digitsOf(request.value(p::kCpf).toString());
    // Compared by digits because m_cpfsRecusados holds digits only. The list applies even when
    // valid check digits are not demanded.
    if (m_cpfsRecusados.contains(cpf) || (m_exigirCpfValido && !isValidCpf(cpf)))
        return codeOnly(kSdkCpfInvalido);
    // Unlike the CPF, the key is compared exactly as sent. A missing key counts as empty text and
    // so fails once the clock has one configured.
    if (!m_chaveComunicacao.isEmpty() && request.value(p::kChave).toString() != m_chaveComunicacao)
        return refused(QStringLiteral("chave de comunicação incorreta"));
    session.authenticated = true;
    return codeOnly(kSdkOk);
}

// --- identity and settings

QJsonObject ClockState::solicitarInformacoesRep(const QJsonObject&, Session&)
{
    QJsonObject valores{{p::valor::kVersaoFirmware, m_versaoFirmware},
                        {p::valor::kModeloBiometrico, m_modeloBiometrico},
                        {p::valor::kStatusRep, m_statusRep},
                        {p::valor::kNumSerieRep, m_numeroSerie}};
    return QJsonObject{{p::kCode, kSdkOk}, {p::kValores, valores}};
}

QJsonObject ClockState::solicitarConfiguracoesRep(const QJsonObject&, Session&)
{
    QJsonObject valores;
    for (auto it = m_configuracoes.begin(); it != m_configuracoes.end(); ++it)
        valores.insert(it.key(), it.value());
    // A configured port is reported as written in the settings, even if the clock listens on
    // another. Otherwise the value comes from setListeningPort and is "0" until that has been
    // called.
    if (!m_portaConfigurada)
        valores.insert(p::valor::kPorta, QString::number(m_listeningPort));
    return QJsonObject{{p::kCode, kSdkOk}, {p::kValores, valores}};
}

// --- punch records

QJsonObject ClockState::recordAnswer(int nsr)
{
    // Both record requests come through here, so they use up the same countdown. An entry of 2
    // answers "not ready" twice, going 2, 1, 0, and the third read gets the record; -1 is never
    // decremented and so never ends. A status above kColetaUltimo passes through without using up
    // a read.
    AfdLookup found = m_registros.lookup(nsr);
    if (found.status <= kColetaUltimo) {
        auto pending = m_naoProntos.find(nsr);
        if (pending != m_naoProntos.end() && pending.value() != 0) {
            if (pending.value() > 0)
                --pending.value();
            found = {kColetaNaoPronto, {}};
        }
    }
    // The code is kSdkOk whatever became of the record; callers must look at the status to learn
    // whether a line was delivered.
    return QJsonObject{{p::kCode, kSdkOk}, {p::kStatus, found.status}, {p::kResultado, 0}, {p::kLinha, found.linha}};
}

QJsonObject ClockState::solicitarRegistroNsr(const QJsonObject& request, Session&)
{
    const std::optional<int> nsr = requestNsr(request);
    if (!nsr)
        return refused(QStringLiteral("\"nsr\" ausente"));
    const QJsonValue leitura = request.value(p::kLeitura);
    // Absent means 0, no read-ahead. toInteger() gives 0 for a fraction, so 1.5 fails the
    // comparison and is refused, as are text and negative numbers. This comes before recordAnswer
    // so that a refused request does not use up a "not ready" read.
    if (!leitura.isUndefined() &&
        (!leitura.isDouble() || leitura.toDouble() != static_cast<double>(leitura.toInteger()) ||
         leitura.toInteger() < 0))
        return refused(QStringLiteral("\"leitura\" deve ser um número inteiro >= 0"));

    QJsonObject answer = recordAnswer(*nsr);
    // Read-ahead only where no fault rule can touch a record request: with one, every record is asked for on its
    // own, so rules by NSR and by count see the same requests as ever.
    const int limit = static_cast<int>(std::min<qint64>(leitura.toInteger(0), kMaxLeitura));
    // The limit was cut while still 64 bits wide, so a huge "leitura" cannot wrap when narrowed:
    // 1000 becomes 256. Only kColetaPronto qualifies, because after kColetaUltimo there is nothing
    // to add.
    if (m_leituraAntecipada && limit > 0 && answer.value(p::kStatus).toInt() == kColetaPronto &&
        !m_falhas.mayApplyTo(p::op(metodo::SolicitarRegistroNsr)) &&
        !m_falhas.mayApplyTo(p::op(metodo::LerStatusColeta))) {
        const QJsonArray seguintes = recordsAfter(*nsr, limit);
        if (!seguintes.isEmpty())
            answer.insert(p::kSeguintes, seguintes);
    }
    return answer;
}

// The records after `nsr` that the clock would hand out plainly if asked right now: consecutive NSRs, each ready
// at once (status 2, or 3 for the last one held now). Stops before a gap, the end, or a record not ready yet.
QJsonArray ClockState::recordsAfter(int nsr, int limit) const
{
    QJsonArray out;
    // Counting in 64 bits lets the loop pass the largest int and stop; in int, the increment would
    // overflow. Asking after the largest NSR gives an empty array.
    for (qint64 n = qint64(nsr) + 1; out.size() < limit && n <= std::numeric_limits<int>::max(); ++n) {
        const int next = static_cast<int>(n);
        // An NSR without an entry reads as 0, meaning ready. The countdown is only looked at, not
        // lowered, so a later direct request for this record still meets all its "not ready"
        // answers.
        if (m_naoProntos.value(next) != 0)
            break;
        const AfdLookup found = m_registros.lookup(next);
        if (found.status != kColetaPronto && found.status != kColetaUltimo)
            break;
        out.append(
            QJsonObject{{p::kNsr, next}, {p::kStatus, found.status}, {p::kResultado, 0}, {p::kLinha, found.linha}});
        // With NSRs 1 to 5 held, asking after 2 with limit 10 gives 3 and 4 as ready and 5 as
        // last, then ends here.
        if (found.status == kColetaUltimo)
            break;
    }
    return out;
}

QJsonObject ClockState::lerStatusColeta(const QJsonObject& request, Session&)
{
    const std::optional<int> nsr = requestNsr(request);
    if (!nsr)
        return refused(QStringLiteral("\"nsr\" ausente"));
    // Same answer as solicitarRegistroNsr gives, but without read-ahead. Despite being a status
    // query it counts as a read and lowers the countdown.
    return recordAnswer(*nsr);
}

// --- employees

EmulatedEmployee* ClockState::findEmployee(const QString& pis)
{
    // PIS texts must match exactly, punctuation included. The pointer refers into m_empregados and
    // must not be kept across an insertion or removal there.
    for (EmulatedEmployee& e : m_empregados) {
        if (e.pis == pis)
            return &e;
    }
    return nullptr;
}

QJsonObject ClockState::enviarListaIndividualEmpregados(const QJsonObject& request, Session&)
{
    const QJsonArray list = request.value(p::kEmpregados).toArray();
    // Entries are gathered here first, so a refusal halfway through the list leaves the stored
    // employees untouched.
    std::vector<EmulatedEmployee> incoming;
    for (const QJsonValue& v : list) {
        const QJsonObject o = v.toObject();
        EmulatedEmployee e;
        e.nome = o.value(p::kNome).toString();
        e.pis = o.value(p::kPis).toString();
        e.cartaoBarras = o.value(p::kCartao).toString();
        e.cartaoProx = o.value(p::kCartaoProx).toString();
        e.teclado = o.value(p::kTeclado).toString();
        e.nomeExibicao = o.value(p::kNomeExibicao).toString();
        e.senha = o.value(p::kSenha).toString();
        e.verificarBiometria = o.value(p::kVerificaBiometria).toBool();
        e.duplaVerificacao = o.value(p::kDuplaVerificacao).toBool();
        // An entry that is not an object reads as an empty one and is caught here too.
        if (e.pis.isEmpty())
            return refused(QStringLiteral("empregado sem PIS na lista"));
        incoming.push_back(e);
    }
    // Looked up afresh for each entry, since push_back may move the vector. A PIS that comes twice
    // in one list finds its own first entry and replaces it, so PIS values stay unique and the
    // later entry wins.
    for (EmulatedEmployee& e : incoming) {
        if (EmulatedEmployee* existing = findEmployee(e.pis)) {
            e.digitais = existing->digitais; // an alteration keeps the fingerprints
            *existing = e;
        } else {
            m_empregados.push_back(e);
        }
    }
    return codeOnly(kSdkOk);
}

QJsonObject ClockState::enviarListaExclusaoEmpregados(const QJsonObject& request, Session&)
{
    for (const QJsonValue& v : request.value(p::kPis).toArray()) {
        const QString pis = v.toString();
        // A PIS that is not registered removes nothing and is no error. The employee's
        // fingerprints go with the entry.
        std::erase_if(m_empregados, [&](const EmulatedEmployee& e) { return e.pis == pis; });
    }
    return codeOnly(kSdkOk);
}

QJsonObject ClockState::solicitarListaEmpregados(const QJsonObject&, Session&)
{
    QJsonArray lista;
    for (const EmulatedEmployee& e : m_empregados) {
        // Flags leave as the texts "1" and "0", although enviarListaIndividualEmpregados takes
        // them as JSON booleans.
        lista.append(QJsonObject{{p::valor::kNome, e.nome},
                                 {p::valor::kNomeExibicao, e.nomeExibicao},
                                 {p::valor::kPis, e.pis},
                                 {p::valor::kSenha, e.senha},
                                 {p::valor::kVerificarBiometria, flag(e.verificarBiometria)},
                                 {p::valor::kCartaoBarras, e.cartaoBarras},
                                 {p::valor::kCartaoProx, e.cartaoProx},
                                 {p::valor::kTeclado, e.teclado}});
    }
    return QJsonObject{{p::kCode, kSdkOk}, {p::kLista, lista}};
}

// --- fingerprint templates

namespace {

QJsonObject templateEntry(const QString& pis, const QStringList& digitais)
{
    // value() returns empty text past the end of the list, so both keys are present even for an
    // employee with one fingerprint or none.
    return QJsonObject{
        {p::valor::kPis, pis}, {p::valor::kTemplate, digitais.value(0)}, {p::valor::kTemplate2, digitais.value(1)}};
}

} // namespace

QJsonObject ClockState::solicitarListaBioEmpregados(const QJsonObject&, Session&)
{
    QJsonArray lista;
    for (const EmulatedEmployee& e : m_empregados) {
        if (!e.digitais.isEmpty())
            lista.append(QJsonObject{{p::valor::kPis, e.pis}});
    }
    return QJsonObject{{p::kCode, kSdkOk}, {p::kLista, lista}};
}

QJsonObject ClockState::solicitarTemplatesListaBio(const QJsonObject& request, Session&)
{
    QJsonArray lista;
    for (const QJsonValue& v : request.value(p::kPis).toArray()) {
        // An unknown PIS gets an entry with empty templates instead of an error, so the answer has
        // one entry per PIS asked, in the same order.
        const EmulatedEmployee* e = findEmployee(v.toString());
        lista.append(templateEntry(v.toString(), e ? e->digitais : QStringList()));
    }
    return QJsonObject{{p::kCode, kSdkOk}, {p::kLista, lista}};
}

QJsonObject ClockState::enviarListaBioExclusao(const QJsonObject& request, Session&)
{
    QJsonArray lista; // the templates removed, in the order asked
    for (const QJsonValue& v : request.value(p::kPis).toArray()) {
        EmulatedEmployee* e = findEmployee(v.toString());
        // Must be built before the clear below, or the answer would lose the templates. A PIS
        // asked twice comes back empty the second time; the employee stays registered.
        lista.append(templateEntry(v.toString(), e ? e->digitais : QStringList()));
        if (e)
            e->digitais.clear();
    }
    return QJsonObject{{p::kCode, kSdkOk}, {p::kLista, lista}};
}

QJsonObject ClockState::enviarListaBioEmpregados(const QJsonObject& request, Session&)
{
    const QJsonArray list = request.value(p::kDigitais).toArray();
    // All or nothing: every entry must name an employee of this clock and carry a template.
    for (const QJsonValue& v : list) {
        const QJsonObject o = v.toObject();
        const QString pis = o.value(p::kPis).toString();
        if (!findEmployee(pis))
            return refused(QStringLiteral("PIS %1 não cadastrado no relógio").arg(pis));
        if (o.value(p::kTemplate).toString().isEmpty() && o.value(p::kTemplate2).toString().isEmpty())
            return refused(QStringLiteral("PIS %1 sem template").arg(pis));
    }
    for (const QJsonValue& v : list) {
        const QJsonObject o = v.toObject();
        QStringList digitais;
        // Empty templates are skipped, so one sent only as the second is stored first and comes
        // back as the first.
        for (const QString& key : {p::kTemplate, p::kTemplate2}) {
            const QString t = o.value(key).toString();
            if (!t.isEmpty())
                digitais.append(t);
        }
        // The pointer cannot be null: the loop above found each PIS and nothing has changed the
        // list since. The new templates replace the old ones instead of joining them.
        findEmployee(o.value(p::kPis).toString())->digitais = digitais;
    }
    return codeOnly(kSdkOk);
}

// --- employer

QJsonObject ClockState::solicitarDadosEmpregador(const QJsonObject&, Session&)
{
    QJsonObject valores{{p::valor::kRazaoSocial, m_empregador.razaoSocial},
                        {p::valor::kLocal, m_empregador.local},
                        {p::valor::kCnpj, m_empregador.cnpj},
                        {p::valor::kCpf, m_empregador.cpf},
                        {p::valor::kCei, m_empregador.cei}};
    return QJsonObject{{p::kCode, kSdkOk}, {p::kValores, valores}};
}

QJsonObject ClockState::enviarEmpregador(const QJsonObject& request, Session&)
{
    // Document type numbering of the clock: 1 CNPJ, 2 CPF.
    const int tipo = request.value(p::kTipo).toInt(-1);
    // A missing, non-numeric or fractional type reads as -1 and is refused here.
    if (tipo != 1 && tipo != 2)
        return refused(QStringLiteral("tipo de identificador %1 inválido (1 CNPJ, 2 CPF)").arg(tipo));
    // Starts from an empty employer, so fields left out of the request are erased. Going from CNPJ
    // to CPF thus drops the old CNPJ, without which afdEmpregador would go on choosing it.
    EmulatedEmployer e;
    e.razaoSocial = request.value(p::kRazaoSocial).toString();
    e.local = request.value(p::kLocal).toString();
    (tipo == 1 ? e.cnpj : e.cpf) = request.value(p::kDocumento).toString();
    e.cei = request.value(p::kCei).toString();
    m_empregador = e;
    return codeOnly(kSdkOk);
}

} // namespace topdata
