#include "emulator/clockstate.h"

#include "emulator/checkdigits.h"
#include "emulator/jsonnumber.h"

#include <QJsonArray>

#include <algorithm>
#include <limits>

namespace topdata {

namespace {

QJsonObject codeOnly(int code)
{
    return QJsonObject{{QStringLiteral("code"), code}};
}

QJsonObject refused(const QString& why)
{
    return QJsonObject{{QStringLiteral("code"), 1}, {QStringLiteral("erro"), why}};
}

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

std::optional<int> requestNsr(const QJsonObject& request)
{
    return wholeNumber(request.value(QStringLiteral("nsr")), std::numeric_limits<int>::min(),
                       std::numeric_limits<int>::max());
}

} // namespace

const QHash<QString, ClockState::Handler>& ClockState::handlers()
{
    static const QHash<QString, Handler> kHandlers = {
        {QStringLiteral("DefinirParametrosComunicacao"), &ClockState::definirParametrosComunicacao},
        {QStringLiteral("SolicitarInformacoesRep"), &ClockState::solicitarInformacoesRep},
        {QStringLiteral("SolicitarConfiguracoesRep"), &ClockState::solicitarConfiguracoesRep},
        {QStringLiteral("SolicitarRegistroNsr"), &ClockState::solicitarRegistroNsr},
        {QStringLiteral("LerStatusColeta"), &ClockState::lerStatusColeta},
        {QStringLiteral("EnviarListaIndividualEmpregados"), &ClockState::enviarListaIndividualEmpregados},
        {QStringLiteral("EnviarListaExclusaoEmpregados"), &ClockState::enviarListaExclusaoEmpregados},
        {QStringLiteral("SolicitarListaEmpregados"), &ClockState::solicitarListaEmpregados},
        {QStringLiteral("SolicitarListaBioEmpregados"), &ClockState::solicitarListaBioEmpregados},
        {QStringLiteral("SolicitarTemplatesListaBio"), &ClockState::solicitarTemplatesListaBio},
        {QStringLiteral("EnviarListaBioExclusao"), &ClockState::enviarListaBioExclusao},
        {QStringLiteral("EnviarListaBioEmpregados"), &ClockState::enviarListaBioEmpregados},
        {QStringLiteral("SolicitarDadosEmpregador"), &ClockState::solicitarDadosEmpregador},
        {QStringLiteral("EnviarEmpregador"), &ClockState::enviarEmpregador},
    };
    return kHandlers;
}

Reply ClockState::handle(const QJsonObject& request, Session& session)
{
    const QString op = request.value(QStringLiteral("op")).toString();
    const Handler handler = handlers().value(op);
    if (!handler)
        return {refused(QStringLiteral("operação desconhecida: \"%1\"").arg(op))};
    const bool recordRequest = handler == &ClockState::solicitarRegistroNsr || handler == &ClockState::lerStatusColeta;

    const FaultDecision fault = m_falhas.decide(op, requestNsr(request));
    Reply reply;
    reply.delayMs = fault.delayMs;
    reply.action = fault.action;
    if (fault.code) {
        reply.body = codeOnly(*fault.code);
        return reply;
    }
    if (fault.action == FaultAction::Derrubar || fault.action == FaultAction::Lixo)
        return reply; // nothing is answered, so nothing is done

    if (handler != &ClockState::definirParametrosComunicacao && !session.authenticated)
        reply.body = refused(QStringLiteral("conexão sem DefinirParametrosComunicacao aceito"));
    else
        reply.body = (this->*handler)(request, session);
    const int status = reply.body.value(QStringLiteral("status")).toInt();
    if (fault.linhaDoNsr && recordRequest && (status == 2 || status == 3))
        reply.body.insert(QStringLiteral("linha"), m_registros.lookup(*fault.linhaDoNsr).linha);
    return reply;
}

void ClockState::addPunch(const QDateTime& when)
{
    const int nsr = m_registros.highestNsr() + 1;
    const QString& id = m_identificadores.at(m_proximoIdentificador++ % m_identificadores.size());
    m_registros.add(nsr, m_portaria671 ? afdLinha671(nsr, when, id) : afdLinha1510(nsr, when, id));
}

AfdEmpregador ClockState::afdEmpregador() const
{
    AfdEmpregador e;
    const QString cnpj = digitsOf(m_empregador.cnpj);
    const QString cpf = digitsOf(m_empregador.cpf);
    e.tipo = cnpj.isEmpty() && !cpf.isEmpty() ? 2 : 1;
    e.identificador = e.tipo == 2 ? cpf : (cnpj.isEmpty() ? m_cnpjPadrao : cnpj);
    e.cei = digitsOf(m_empregador.cei);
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
    session.authenticated = false;
    const QString cpf = digitsOf(request.value(QStringLiteral("cpf")).toString());
    if (m_cpfsRecusados.contains(cpf) || (m_exigirCpfValido && !isValidCpf(cpf)))
        return codeOnly(6);
    if (!m_chaveComunicacao.isEmpty() && request.value(QStringLiteral("chave")).toString() != m_chaveComunicacao)
        return refused(QStringLiteral("chave de comunicação incorreta"));
    session.authenticated = true;
    return codeOnly(0);
}

// --- identity and settings

QJsonObject ClockState::solicitarInformacoesRep(const QJsonObject&, Session&)
{
    QJsonObject valores{{QStringLiteral("VersaoFirmware"), m_versaoFirmware},
                        {QStringLiteral("ModeloBiometrico"), m_modeloBiometrico},
                        {QStringLiteral("StatusRep"), m_statusRep},
                        {QStringLiteral("NumSerieRep"), m_numeroSerie}};
    return QJsonObject{{QStringLiteral("code"), 0}, {QStringLiteral("valores"), valores}};
}

QJsonObject ClockState::solicitarConfiguracoesRep(const QJsonObject&, Session&)
{
    QJsonObject valores;
    for (auto it = m_configuracoes.begin(); it != m_configuracoes.end(); ++it)
        valores.insert(it.key(), it.value());
    if (!m_portaConfigurada)
        valores.insert(QStringLiteral("Porta"), QString::number(m_listeningPort));
    return QJsonObject{{QStringLiteral("code"), 0}, {QStringLiteral("valores"), valores}};
}

// --- punch records

QJsonObject ClockState::recordAnswer(int nsr)
{
    AfdLookup found = m_registros.lookup(nsr);
    if (found.status <= 3) {
        auto pending = m_naoProntos.find(nsr);
        if (pending != m_naoProntos.end() && pending.value() != 0) {
            if (pending.value() > 0)
                --pending.value();
            found = {1, {}};
        }
    }
    return QJsonObject{{QStringLiteral("code"), 0},
                       {QStringLiteral("status"), found.status},
                       {QStringLiteral("resultado"), 0},
                       {QStringLiteral("linha"), found.linha}};
}

QJsonObject ClockState::solicitarRegistroNsr(const QJsonObject& request, Session&)
{
    const std::optional<int> nsr = requestNsr(request);
    if (!nsr)
        return refused(QStringLiteral("\"nsr\" ausente"));
    const QJsonValue leitura = request.value(QStringLiteral("leitura"));
    if (!leitura.isUndefined() &&
        (!leitura.isDouble() || leitura.toDouble() != static_cast<double>(leitura.toInteger()) ||
         leitura.toInteger() < 0))
        return refused(QStringLiteral("\"leitura\" deve ser um número inteiro >= 0"));

    QJsonObject answer = recordAnswer(*nsr);
    // Read-ahead only where no fault rule can touch a record request: with one, every record is asked for on its
    // own, so rules by NSR and by count see the same requests as ever.
    const int limit = static_cast<int>(std::min<qint64>(leitura.toInteger(0), kMaxLeitura));
    if (m_leituraAntecipada && limit > 0 && answer.value(QStringLiteral("status")).toInt() == 2 &&
        !m_falhas.mayApplyTo(QStringLiteral("SolicitarRegistroNsr")) &&
        !m_falhas.mayApplyTo(QStringLiteral("LerStatusColeta"))) {
        const QJsonArray seguintes = recordsAfter(*nsr, limit);
        if (!seguintes.isEmpty())
            answer.insert(QStringLiteral("seguintes"), seguintes);
    }
    return answer;
}

// The records after `nsr` that the clock would hand out plainly if asked right now: consecutive NSRs, each ready
// at once (status 2, or 3 for the last one held now). Stops before a gap, the end, or a record not ready yet.
QJsonArray ClockState::recordsAfter(int nsr, int limit) const
{
    QJsonArray out;
    for (qint64 n = qint64(nsr) + 1; out.size() < limit && n <= std::numeric_limits<int>::max(); ++n) {
        const int next = static_cast<int>(n);
        if (m_naoProntos.value(next) != 0)
            break;
        const AfdLookup found = m_registros.lookup(next);
        if (found.status != 2 && found.status != 3)
            break;
        out.append(QJsonObject{{QStringLiteral("nsr"), next},
                               {QStringLiteral("status"), found.status},
                               {QStringLiteral("resultado"), 0},
                               {QStringLiteral("linha"), found.linha}});
        if (found.status == 3)
            break;
    }
    return out;
}

QJsonObject ClockState::lerStatusColeta(const QJsonObject& request, Session&)
{
    const std::optional<int> nsr = requestNsr(request);
    if (!nsr)
        return refused(QStringLiteral("\"nsr\" ausente"));
    return recordAnswer(*nsr);
}

// --- employees

EmulatedEmployee* ClockState::findEmployee(const QString& pis)
{
    for (EmulatedEmployee& e : m_empregados) {
        if (e.pis == pis)
            return &e;
    }
    return nullptr;
}

QJsonObject ClockState::enviarListaIndividualEmpregados(const QJsonObject& request, Session&)
{
    const QJsonArray list = request.value(QStringLiteral("empregados")).toArray();
    std::vector<EmulatedEmployee> incoming;
    for (const QJsonValue& v : list) {
        const QJsonObject o = v.toObject();
        EmulatedEmployee e;
        e.nome = o.value(QStringLiteral("nome")).toString();
        e.pis = o.value(QStringLiteral("pis")).toString();
        e.cartaoBarras = o.value(QStringLiteral("cartao")).toString();
        e.cartaoProx = o.value(QStringLiteral("cartaoProx")).toString();
        e.teclado = o.value(QStringLiteral("teclado")).toString();
        e.nomeExibicao = o.value(QStringLiteral("nomeExibicao")).toString();
        e.senha = o.value(QStringLiteral("senha")).toString();
        e.verificarBiometria = o.value(QStringLiteral("verificaBiometria")).toBool();
        e.duplaVerificacao = o.value(QStringLiteral("duplaVerificacao")).toBool();
        if (e.pis.isEmpty())
            return refused(QStringLiteral("empregado sem PIS na lista"));
        incoming.push_back(e);
    }
    for (EmulatedEmployee& e : incoming) {
        if (EmulatedEmployee* existing = findEmployee(e.pis)) {
            e.digitais = existing->digitais; // an alteration keeps the fingerprints
            *existing = e;
        } else {
            m_empregados.push_back(e);
        }
    }
    return codeOnly(0);
}

QJsonObject ClockState::enviarListaExclusaoEmpregados(const QJsonObject& request, Session&)
{
    for (const QJsonValue& v : request.value(QStringLiteral("pis")).toArray()) {
        const QString pis = v.toString();
        std::erase_if(m_empregados, [&](const EmulatedEmployee& e) { return e.pis == pis; });
    }
    return codeOnly(0);
}

QJsonObject ClockState::solicitarListaEmpregados(const QJsonObject&, Session&)
{
    QJsonArray lista;
    for (const EmulatedEmployee& e : m_empregados) {
        lista.append(QJsonObject{{QStringLiteral("Nome"), e.nome},
                                 {QStringLiteral("NomeExibicao"), e.nomeExibicao},
                                 {QStringLiteral("Pis"), e.pis},
                                 {QStringLiteral("Senha"), e.senha},
                                 {QStringLiteral("VerificarBiometria"), flag(e.verificarBiometria)},
                                 {QStringLiteral("CartaoBarras"), e.cartaoBarras},
                                 {QStringLiteral("CartaoProx"), e.cartaoProx},
                                 {QStringLiteral("Teclado"), e.teclado}});
    }
    return QJsonObject{{QStringLiteral("code"), 0}, {QStringLiteral("lista"), lista}};
}

// --- fingerprint templates

namespace {

QJsonObject templateEntry(const QString& pis, const QStringList& digitais)
{
    return QJsonObject{{QStringLiteral("Pis"), pis},
                       {QStringLiteral("Template"), digitais.value(0)},
                       {QStringLiteral("Template2"), digitais.value(1)}};
}

} // namespace

QJsonObject ClockState::solicitarListaBioEmpregados(const QJsonObject&, Session&)
{
    QJsonArray lista;
    for (const EmulatedEmployee& e : m_empregados) {
        if (!e.digitais.isEmpty())
            lista.append(QJsonObject{{QStringLiteral("Pis"), e.pis}});
    }
    return QJsonObject{{QStringLiteral("code"), 0}, {QStringLiteral("lista"), lista}};
}

QJsonObject ClockState::solicitarTemplatesListaBio(const QJsonObject& request, Session&)
{
    QJsonArray lista;
    for (const QJsonValue& v : request.value(QStringLiteral("pis")).toArray()) {
        const EmulatedEmployee* e = findEmployee(v.toString());
        lista.append(templateEntry(v.toString(), e ? e->digitais : QStringList()));
    }
    return QJsonObject{{QStringLiteral("code"), 0}, {QStringLiteral("lista"), lista}};
}

QJsonObject ClockState::enviarListaBioExclusao(const QJsonObject& request, Session&)
{
    QJsonArray lista; // the templates removed, in the order asked
    for (const QJsonValue& v : request.value(QStringLiteral("pis")).toArray()) {
        EmulatedEmployee* e = findEmployee(v.toString());
        lista.append(templateEntry(v.toString(), e ? e->digitais : QStringList()));
        if (e)
            e->digitais.clear();
    }
    return QJsonObject{{QStringLiteral("code"), 0}, {QStringLiteral("lista"), lista}};
}

QJsonObject ClockState::enviarListaBioEmpregados(const QJsonObject& request, Session&)
{
    const QJsonArray list = request.value(QStringLiteral("digitais")).toArray();
    // All or nothing: every entry must name an employee of this clock and carry a template.
    for (const QJsonValue& v : list) {
        const QJsonObject o = v.toObject();
        const QString pis = o.value(QStringLiteral("pis")).toString();
        if (!findEmployee(pis))
            return refused(QStringLiteral("PIS %1 não cadastrado no relógio").arg(pis));
        if (o.value(QStringLiteral("template")).toString().isEmpty() &&
            o.value(QStringLiteral("template2")).toString().isEmpty())
            return refused(QStringLiteral("PIS %1 sem template").arg(pis));
    }
    for (const QJsonValue& v : list) {
        const QJsonObject o = v.toObject();
        QStringList digitais;
        for (const QString& key : {QStringLiteral("template"), QStringLiteral("template2")}) {
            const QString t = o.value(key).toString();
            if (!t.isEmpty())
                digitais.append(t);
        }
        findEmployee(o.value(QStringLiteral("pis")).toString())->digitais = digitais;
    }
    return codeOnly(0);
}

// --- employer

QJsonObject ClockState::solicitarDadosEmpregador(const QJsonObject&, Session&)
{
    QJsonObject valores{{QStringLiteral("RazaoSocial"), m_empregador.razaoSocial},
                        {QStringLiteral("Local"), m_empregador.local},
                        {QStringLiteral("CNPJ"), m_empregador.cnpj},
                        {QStringLiteral("CPF"), m_empregador.cpf},
                        {QStringLiteral("CEI"), m_empregador.cei}};
    return QJsonObject{{QStringLiteral("code"), 0}, {QStringLiteral("valores"), valores}};
}

QJsonObject ClockState::enviarEmpregador(const QJsonObject& request, Session&)
{
    // Document type numbering of the clock: 1 CNPJ, 2 CPF.
    const int tipo = request.value(QStringLiteral("tipo")).toInt(-1);
    if (tipo != 1 && tipo != 2)
        return refused(QStringLiteral("tipo de identificador %1 inválido (1 CNPJ, 2 CPF)").arg(tipo));
    EmulatedEmployer e;
    e.razaoSocial = request.value(QStringLiteral("razaoSocial")).toString();
    e.local = request.value(QStringLiteral("local")).toString();
    (tipo == 1 ? e.cnpj : e.cpf) = request.value(QStringLiteral("documento")).toString();
    e.cei = request.value(QStringLiteral("cei")).toString();
    m_empregador = e;
    return codeOnly(0);
}

} // namespace topdata
