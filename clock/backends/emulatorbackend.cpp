#include "clock/backends/emulatorbackend.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTcpSocket>

#include <algorithm>

namespace topdata {

namespace {

QString qs(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}
std::u16string us(const QString& text)
{
    return text.toStdU16String();
}

void expectArgs(std::string_view method, const std::vector<SdkArg>& args, std::size_t count)
{
    if (args.size() != count)
        throw SdkError(std::string(method) + ": esperava " + std::to_string(count) + " argumento(s), recebeu " +
                       std::to_string(args.size()));
}

std::int32_t intArg(std::string_view method, const std::vector<SdkArg>& args, std::size_t i)
{
    if (auto* n = std::get_if<std::int32_t>(&args.at(i)))
        return *n;
    if (auto* b = std::get_if<bool>(&args.at(i)))
        return *b ? 1 : 0;
    throw SdkError(std::string(method) + ": o argumento " + std::to_string(i + 1) + " deve ser um número");
}

bool boolArg(std::string_view method, const std::vector<SdkArg>& args, std::size_t i)
{
    return intArg(method, args, i) != 0;
}

QString textArg(std::string_view method, const std::vector<SdkArg>& args, std::size_t i)
{
    if (auto* t = std::get_if<std::u16string>(&args.at(i)))
        return qs(*t);
    throw SdkError(std::string(method) + ": o argumento " + std::to_string(i + 1) + " deve ser um texto");
}

QJsonArray pisOf(const std::vector<QHash<QString, QString>>& entries)
{
    QJsonArray out;
    for (const auto& entry : entries)
        out.append(entry.value(QStringLiteral("Pis")));
    return out;
}

} // namespace

EmulatorBackend::EmulatorBackend(int timeoutMs, int leitura)
    : m_timeoutMs(timeoutMs > 0 ? timeoutMs : kTempoLimiteRelogioPadrao)
    , m_leitura(std::max(leitura, 0))
{
}

EmulatorBackend::~EmulatorBackend() = default;

const std::unordered_map<std::string_view, EmulatorBackend::Handler>& EmulatorBackend::handlerTable()
{
    static const std::unordered_map<std::string_view, Handler> kTable = [] {
        std::unordered_map<std::string_view, Handler> t = {
            {"DefinirPortaComunicacao", &EmulatorBackend::definirPorta},
            {"DefinirParametrosComunicacao", &EmulatorBackend::definirParametros},
            {"SolicitarInformacoesRep", &EmulatorBackend::solicitarValores},
            {"SolicitarConfiguracoesRep", &EmulatorBackend::solicitarValores},
            {"SolicitarDadosEmpregador", &EmulatorBackend::solicitarValores},
            {"SolicitarRegistroNsr", &EmulatorBackend::solicitarRegistro},
            {"LerStatusColeta", &EmulatorBackend::lerStatusColeta},
            {"LerResultadoColeta", &EmulatorBackend::lerResultadoColeta},
            {"LerRegistroLinha", &EmulatorBackend::lerRegistroLinha},
            {"InicializarListaEmpregados", &EmulatorBackend::inicializarListaEmpregados},
            {"IncluirEmpregadosLista", &EmulatorBackend::incluirEmpregado},
            {"EnviarListaIndividualEmpregados", &EmulatorBackend::enviarListaIndividual},
            {"IncluirPisEmpregadoListaExclusao", &EmulatorBackend::incluirExclusao},
            {"EnviarListaExclusaoEmpregados", &EmulatorBackend::enviarListaExclusao},
            {"SolicitarListaEmpregados", &EmulatorBackend::solicitarListaEmpregados},
            {"LerQtdeEmpregados", &EmulatorBackend::lerQtdeEmpregados},
            {"LerPosicaoEmpregado", &EmulatorBackend::lerPosicaoEmpregado},
            {"InicializarListaBio", &EmulatorBackend::inicializarListaBio},
            {"SolicitarListaBioEmpregados", &EmulatorBackend::solicitarListaBio},
            {"LerQtdeListaBio", &EmulatorBackend::lerQtdeListaBio},
            {"LerPosicaoListaBio", &EmulatorBackend::lerPosicaoListaBio},
            {"IncluirPisEmpregadoListaBio", &EmulatorBackend::incluirPisBio},
            {"SolicitarTemplatesListaBio", &EmulatorBackend::enviarPisBio},
            {"EnviarListaBioExclusao", &EmulatorBackend::enviarPisBio},
            {"IncluirEmpregadoListaBio", &EmulatorBackend::incluirTemplates},
            {"IncluirEmpregadoListaBioDuasDigitais", &EmulatorBackend::incluirTemplates},
            {"EnviarListaBioEmpregados", &EmulatorBackend::enviarListaBio},
            {"DefinirLocal", &EmulatorBackend::definirLocal},
            {"DefinirEmpregador", &EmulatorBackend::definirEmpregador},
            {"EnviarEmpregador", &EmulatorBackend::enviarEmpregador},
        };
        // Reads of one text value of the last answer.
        for (const char* name :
             {"LerVersaoFirmware", "LerModeloBiometrico", "LerStatusRep", "LerNumSerieRep", "LerNome",
              "LerNomeExibicao", "LerPis", "LerSenha", "LerVerificarBiometria", "LerCartaoBarras", "LerCartaoProx",
              "LerTeclado", "LerTemplate", "LerTemplate2", "LerRazaoSocial", "LerLocal", "LerCNPJ", "LerCPF", "LerCEI"})
            t.emplace(name, &EmulatorBackend::lerTexto);
        for (const char* name : kLeiturasConfiguracao)
            t.emplace(name, &EmulatorBackend::lerTexto);
        return t;
    }();
    return kTable;
}

SdkValue EmulatorBackend::invoke(std::string_view method, const std::vector<SdkArg>& args)
{
    const auto& table = handlerTable();
    const auto it = table.find(method);
    if (it == table.end())
        throw SdkError("método desconhecido do componente: " + std::string(method));
    // Records read ahead serve only an unbroken run of collection calls.
    if (method != "SolicitarRegistroNsr" && method != "LerStatusColeta" && method != "LerResultadoColeta" &&
        method != "LerRegistroLinha")
        m_held.clear();
    return (this->*(it->second))(method, args);
}

// --- transport

void EmulatorBackend::dropConnection()
{
    m_held.clear();
    if (m_socket)
        m_socket->abort();
    m_input.clear();
}

void EmulatorBackend::broken(const QString& why)
{
    dropConnection();
    throw SdkError(QStringLiteral("relógio %1:%2: %3").arg(m_host).arg(m_port).arg(why).toStdString());
}

std::int32_t EmulatorBackend::openConnection()
{
    dropConnection();
    if (m_host.isEmpty())
        return kSdkErro; // no address given yet
    if (!m_socket)
        m_socket = std::make_unique<QTcpSocket>();
    m_socket->connectToHost(m_host, static_cast<quint16>(m_port));
    if (!m_socket->waitForConnected(m_timeoutMs)) {
        const bool timedOut = m_socket->error() == QAbstractSocket::SocketTimeoutError;
        dropConnection();
        return timedOut ? kSdkTimeout : kSdkErro;
    }
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QJsonObject answer;
    const std::int32_t code =
        exchange(QJsonObject{{QStringLiteral("op"), QStringLiteral("DefinirParametrosComunicacao")},
                             {QStringLiteral("cpf"), m_cpf},
                             {QStringLiteral("chave"), m_chave}},
                 &answer);
    return code != kSdkOk ? code : answerCode(answer);
}

std::int32_t EmulatorBackend::call(std::string_view op, QJsonObject request, QJsonObject* answer)
{
    // A connection the clock closed while we were idle (or never opened) is opened again.
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
        if (m_socket->bytesAvailable() > 0 || m_socket->waitForReadyRead(0))
            m_socket->readAll(); // bytes nobody asked for: not an answer to what follows
    }
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        const std::int32_t code = openConnection();
        if (code != kSdkOk)
            return code;
    }
    request.insert(QStringLiteral("op"), QString::fromLatin1(op.data(), static_cast<qsizetype>(op.size())));
    const std::int32_t code = exchange(std::move(request), answer);
    return code != kSdkOk ? code : answerCode(*answer);
}

std::int32_t EmulatorBackend::exchange(QJsonObject request, QJsonObject* answer)
{
    const qint64 id = ++m_nextId;
    request.insert(QStringLiteral("id"), id);
    const QByteArray line = QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
    m_input.clear();
    if (m_socket->write(line) != line.size()) {
        dropConnection();
        return kSdkErro;
    }
    m_socket->flush();

    QElapsedTimer clock;
    clock.start();
    qsizetype end = -1;
    qsizetype searched = 0; // bytes of m_input known to hold no line end
    while ((end = m_input.indexOf('\n', searched)) < 0) {
        searched = m_input.size();
        if (searched > kMaxResposta)
            broken(QStringLiteral("resposta maior que %1 bytes").arg(kMaxResposta));
        const qint64 remaining = m_timeoutMs - clock.elapsed();
        const bool ready = remaining > 0 && m_socket->waitForReadyRead(static_cast<int>(remaining));
        m_input.append(m_socket->read(kMaxResposta + 1 - m_input.size()));
        if (ready || m_input.size() > searched)
            continue;
        const bool closed = m_socket->state() != QAbstractSocket::ConnectedState ||
                            m_socket->error() == QAbstractSocket::RemoteHostClosedError;
        if (!m_input.isEmpty())
            broken(closed ? QStringLiteral("a conexão caiu no meio da resposta")
                          : QStringLiteral("resposta incompleta no tempo limite"));
        dropConnection();
        return closed ? kSdkErro : kSdkTimeout;
    }

    const QByteArray text = m_input.left(end);
    m_input.remove(0, end + 1);
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
    if (!doc.isObject())
        broken(QStringLiteral("resposta não é um objeto JSON: %1").arg(QString::fromUtf8(text.left(80))));
    *answer = doc.object();
    if (answer->value(QStringLiteral("id")).toInteger(-1) != id)
        broken(QStringLiteral("resposta a outro pedido (id %1, esperado %2)")
                   .arg(answer->value(QStringLiteral("id")).toInteger(-1))
                   .arg(id));
    return kSdkOk;
}

// --- answer parsing

std::int32_t EmulatorBackend::answerCode(const QJsonObject& answer)
{
    const QJsonValue code = answer.value(QStringLiteral("code"));
    if (!code.isDouble() || code.toDouble() != static_cast<double>(code.toInteger()) ||
        code.toInteger() != static_cast<std::int32_t>(code.toInteger()))
        broken(QStringLiteral("resposta sem código de resultado inteiro"));
    return static_cast<std::int32_t>(code.toInteger());
}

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

std::vector<EmulatorBackend::Fields> EmulatorBackend::listOf(const QJsonObject& answer)
{
    const QJsonValue value = answer.value(QStringLiteral("lista"));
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
    const int porta = intArg(method, args, 0);
    if (porta != m_port)
        dropConnection();
    m_port = porta;
    return kSdkOk;
}

SdkValue EmulatorBackend::definirParametros(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 4);
    m_cpf = textArg(method, args, 0);
    m_host = textArg(method, args, 1).trimmed();
    m_chave = textArg(method, args, 2);
    intArg(method, args, 3); // desativarPing: the emulator is never pinged
    return openConnection();
}

// --- requests whose answer is a set of named values, and their reads

SdkValue EmulatorBackend::solicitarValores(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 0);
    m_valores.clear();
    QJsonObject answer;
    const std::int32_t code = call(method, {}, &answer);
    m_valores = fieldsOf(answer.value(QStringLiteral("valores")), "valores");
    return code;
}

SdkValue EmulatorBackend::lerTexto(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 0);
    const QString key = QString::fromLatin1(method.substr(3)); // the value's name: the method's without "Ler"
    const Fields* entry = nullptr;
    if (m_selection == Selection::Employee && m_selected < m_empregados.size())
        entry = &m_empregados[m_selected];
    else if (m_selection == Selection::Bio && m_selected < m_bio.size())
        entry = &m_bio[m_selected];
    if (entry && entry->contains(key))
        return us(entry->value(key));
    return us(m_valores.value(key));
}

// --- punch records

SdkValue EmulatorBackend::solicitarRegistro(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 1);
    m_nsr = intArg(method, args, 0);
    m_status = 0;
    m_resultado = 0;
    m_linha.clear();
    m_statusRead = false;
    if (!m_held.empty() && m_held.front().nsr == m_nsr) {
        HeldRecord& held = m_held.front();
        m_status = held.status;
        m_resultado = held.resultado;
        m_linha = std::move(held.linha);
        m_held.pop_front();
        m_registroCode = kSdkOk;
        return m_registroCode;
    }
    m_held.clear();

    QJsonObject request{{QStringLiteral("nsr"), m_nsr}};
    if (m_leitura > 0)
        request.insert(QStringLiteral("leitura"), m_leitura);
    QJsonObject answer;
    m_registroCode = call("SolicitarRegistroNsr", std::move(request), &answer);
    if (m_registroCode == kSdkOk) {
        const QJsonValue status = answer.value(QStringLiteral("status"));
        const QJsonValue resultado = answer.value(QStringLiteral("resultado"));
        const QJsonValue linha = answer.value(QStringLiteral("linha"));
        if (!status.isDouble() || (!resultado.isUndefined() && !resultado.isDouble()) ||
            (!linha.isUndefined() && !linha.isString()))
            broken(QStringLiteral("resposta de registro com tipos errados"));
        std::deque<HeldRecord> following = followingOf(answer, m_nsr);
        if (!following.empty() && status.toInt() != 2)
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
    const QJsonValue value = answer.value(QStringLiteral("seguintes"));
    std::deque<HeldRecord> out;
    if (value.isUndefined())
        return out;
    if (!value.isArray() || value.toArray().size() > m_leitura)
        broken(QStringLiteral("\"seguintes\" não é uma lista do tamanho pedido"));
    const auto isInt = [](const QJsonValue& v) {
        return v.isDouble() && v.toDouble() == static_cast<double>(v.toInteger());
    };
    std::int64_t expected = std::int64_t(nsr) + 1;
    for (const QJsonValue& entry : value.toArray()) {
        const QJsonObject record = entry.toObject();
        const QJsonValue n = record.value(QStringLiteral("nsr"));
        const QJsonValue status = record.value(QStringLiteral("status"));
        const QJsonValue resultado = record.value(QStringLiteral("resultado"));
        const QJsonValue linha = record.value(QStringLiteral("linha"));
        if (!entry.isObject() || !isInt(n) || !isInt(status) || !isInt(resultado) || !linha.isString())
            broken(QStringLiteral("registro seguinte com tipos errados"));
        if (n.toInteger() != expected)
            broken(QStringLiteral("registro seguinte fora de ordem (NSR %1, esperado %2)")
                       .arg(n.toInteger())
                       .arg(expected));
        const bool afterLast = !out.empty() && out.back().status == 3;
        if ((status.toInt() != 2 && status.toInt() != 3) || afterLast)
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
    expectArgs(method, args, 0);
    // The first read gives the status that came with the request; while the record is not ready, every
    // further read asks the clock again, as polling the real component does.
    if (m_statusRead && m_registroCode == kSdkOk && m_status < 2) {
        QJsonObject answer;
        const std::int32_t code = call("LerStatusColeta", QJsonObject{{QStringLiteral("nsr"), m_nsr}}, &answer);
        if (code != kSdkOk)
            throw SdkError("LerStatusColeta: o relógio não respondeu à consulta de status (código " +
                           std::to_string(code) + ")");
        const QJsonValue status = answer.value(QStringLiteral("status"));
        const QJsonValue linha = answer.value(QStringLiteral("linha"));
        if (!status.isDouble() || (!linha.isUndefined() && !linha.isString()))
            broken(QStringLiteral("resposta de status com tipos errados"));
        m_status = status.toInt();
        m_resultado = answer.value(QStringLiteral("resultado")).toInt();
        m_linha = linha.toString();
    }
    m_statusRead = true;
    return m_status;
}

SdkValue EmulatorBackend::lerResultadoColeta(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 0);
    return m_resultado;
}

SdkValue EmulatorBackend::lerRegistroLinha(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 0);
    return us(m_linha);
}

// --- employees

SdkValue EmulatorBackend::inicializarListaEmpregados(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 0);
    m_envioEmpregados = QJsonArray();
    m_exclusao = QJsonArray();
    return kSdkOk;
}

SdkValue EmulatorBackend::incluirEmpregado(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 9);
    m_envioEmpregados.append(QJsonObject{{QStringLiteral("nome"), textArg(method, args, 0)},
                                         {QStringLiteral("pis"), textArg(method, args, 1)},
                                         {QStringLiteral("cartao"), textArg(method, args, 2)},
                                         {QStringLiteral("cartaoProx"), textArg(method, args, 3)},
                                         {QStringLiteral("teclado"), textArg(method, args, 4)},
                                         {QStringLiteral("nomeExibicao"), textArg(method, args, 5)},
                                         {QStringLiteral("senha"), textArg(method, args, 6)},
                                         {QStringLiteral("verificaBiometria"), boolArg(method, args, 7)},
                                         {QStringLiteral("duplaVerificacao"), boolArg(method, args, 8)}});
    return kSdkOk;
}

SdkValue EmulatorBackend::enviarListaIndividual(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 0);
    QJsonObject answer;
    return call("EnviarListaIndividualEmpregados", QJsonObject{{QStringLiteral("empregados"), m_envioEmpregados}},
                &answer);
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
    return call("EnviarListaExclusaoEmpregados", QJsonObject{{QStringLiteral("pis"), m_exclusao}}, &answer);
}

SdkValue EmulatorBackend::solicitarListaEmpregados(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 0);
    m_empregados.clear();
    if (m_selection == Selection::Employee)
        m_selection = Selection::None;
    QJsonObject answer;
    const std::int32_t code = call("SolicitarListaEmpregados", {}, &answer);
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
    m_bio.clear();
    if (m_selection == Selection::Bio)
        m_selection = Selection::None;
    return kSdkOk;
}

SdkValue EmulatorBackend::solicitarListaBio(std::string_view method, const std::vector<SdkArg>& args)
{
    inicializarListaBio(method, args);
    QJsonObject answer;
    const std::int32_t code = call("SolicitarListaBioEmpregados", {}, &answer);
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
    m_bio.push_back(Fields{{QStringLiteral("Pis"), textArg(method, args, 0)}});
    return kSdkOk;
}

SdkValue EmulatorBackend::incluirTemplates(std::string_view method, const std::vector<SdkArg>& args)
{
    const bool two = method == "IncluirEmpregadoListaBioDuasDigitais";
    expectArgs(method, args, two ? 3 : 2);
    Fields entry{{QStringLiteral("Pis"), textArg(method, args, 0)},
                 {QStringLiteral("Template"), textArg(method, args, 1)}};
    if (two)
        entry.insert(QStringLiteral("Template2"), textArg(method, args, 2));
    m_bio.push_back(entry);
    return kSdkOk;
}

// SolicitarTemplatesListaBio and EnviarListaBioExclusao: send the listed PIS; the answer replaces the list with
// the templates read (or removed), in the same order. On any other code the list stays, ready for a retry.
SdkValue EmulatorBackend::enviarPisBio(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 0);
    QJsonObject answer;
    const std::int32_t code = call(method, QJsonObject{{QStringLiteral("pis"), pisOf(m_bio)}}, &answer);
    if (code == kSdkOk) {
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
    for (const Fields& entry : m_bio) {
        digitais.append(QJsonObject{{QStringLiteral("pis"), entry.value(QStringLiteral("Pis"))},
                                    {QStringLiteral("template"), entry.value(QStringLiteral("Template"))},
                                    {QStringLiteral("template2"), entry.value(QStringLiteral("Template2"))}});
    }
    QJsonObject answer;
    return call("EnviarListaBioEmpregados", QJsonObject{{QStringLiteral("digitais"), digitais}}, &answer);
}

// --- employer

SdkValue EmulatorBackend::definirLocal(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 1);
    m_local = textArg(method, args, 0);
    return kSdkOk;
}

SdkValue EmulatorBackend::definirEmpregador(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 4);
    m_empregador = QJsonObject{{QStringLiteral("razaoSocial"), textArg(method, args, 0)},
                               {QStringLiteral("documento"), textArg(method, args, 1)},
                               {QStringLiteral("cei"), textArg(method, args, 2)},
                               {QStringLiteral("tipo"), intArg(method, args, 3)}};
    return kSdkOk;
}

SdkValue EmulatorBackend::enviarEmpregador(std::string_view method, const std::vector<SdkArg>& args)
{
    expectArgs(method, args, 0);
    QJsonObject request = m_empregador;
    request.insert(QStringLiteral("local"), m_local);
    QJsonObject answer;
    return call("EnviarEmpregador", request, &answer);
}

} // namespace topdata
