// Reading one clock of the emulator's JSON file into a ClockState.

#include "clock/backends/emulatorprotocol.h"
#include "emulator/checkdigits.h"
#include "emulator/clockstate.h"
#include "emulator/jsonnumber.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <iterator>
#include <limits>

namespace topdata {

namespace {

// The clock's own values of its 34 settings, in the order of their tags (kLeiturasConfiguracao,
// component/innerrepplus.h, where each tag is named once).
constexpr const char* kValoresPadrao[] = {
    "00/00/0000",
    "00/00/0000",
    "1",
    "5",
    "1",
    "000000",
    "0000",
    "0000",
    "192.168.0.1",
    "255.255.255.0",
    "3000",
    "3001",
    "0",
    "30",
    "0.0.0.0",
    "60",
    "0",
    "192.168.0.1",
    "",
    "1",
    "0",
    "5",
    "10",
    "5",
    "0",
    "5",
    "10",
    "1",
    "5",
    "5",
    "10",
    "1",
    "0",
    "0",
};
// This ties only the number of values to the number of settings. The order is not checked, so a
// value inserted in the wrong place compiles and ends up under another tag.
static_assert(std::size(kValoresPadrao) == std::size(kLeiturasConfiguracao));

// Pairs tag i with value i once, on the first call, and hands out the same map from then on.
// fromJson copies it before laying the file's values over it, so one clock's settings never reach
// another's.
const QMap<QString, QString>& defaultSettings()
{
    static const QMap<QString, QString> kDefaults = [] {
        QMap<QString, QString> m;
        for (std::size_t i = 0; i < std::size(kLeiturasConfiguracao); ++i) {
            const std::string_view etiqueta = etiquetaDaLeitura(kLeiturasConfiguracao[i]);
            m.insert(QString::fromLatin1(etiqueta.data(), qsizetype(etiqueta.size())),
                     QString::fromLatin1(kValoresPadrao[i]));
        }
        return m;
    }();
    return kDefaults;
}

// The same serial number gives the same punchers in every run (qHash is seeded per process).
// Longest interval between generated records: a year.
constexpr int kMinutosPorAno = 366 * 24 * 60;
// Most punches a minute that arrive while the emulator runs: one a millisecond.
constexpr double kMaxNovosPorMinuto = 60000;

// Hashes whole UTF-16 units instead of bytes. The multiplication is meant to wrap at 32 bits,
// which is well defined for an unsigned type. Changing the hash changes the people, CPF and CNPJ
// generated for each serial number.
quint32 stableSeed(const QString& text)
{
    quint32 hash = 2166136261u; // FNV-1a
    for (QChar c : text)
        hash = (hash ^ c.unicode()) * 16777619u;
    return hash;
}

} // namespace

// Reads keys of one JSON object, keeping the first error with the path where it was found.
class ClockConfigReader final {
public:
    // The error text belongs to the caller and must outlive the reader. Readers of nested objects
    // get the same pointer, so a failure at any depth is seen by all of them; it has to be empty
    // when reading starts, or nothing counts as ok.
    ClockConfigReader(const QJsonObject& obj, QString path, QString* error)
        : m_obj(obj)
        , m_path(std::move(path))
        , m_error(error)
    {
    }

    // Later failures are dropped, so the user sees the first cause and not its consequences. The
    // result is false every time, which lets a caller write "return fail(...)".
    bool fail(const QString& why)
    {
        if (m_error->isEmpty())
            *m_error = m_path + QStringLiteral(": ") + why;
        return false;
    }
    // Tells whether any reader that shares this error text has failed, not just this one.
    bool ok() const { return m_error->isEmpty(); }

    // Catches misspelt keys, which would otherwise silently leave the default in place. It stops
    // at the first unknown key.
    bool onlyKeys(const QStringList& keys)
    {
        for (auto it = m_obj.begin(); it != m_obj.end(); ++it) {
            if (!keys.contains(it.key()))
                return fail(QStringLiteral("chave desconhecida \"%1\"").arg(it.key()));
        }
        return true;
    }

    // The fallback is for an absent key. A present value of another type, null included, is an
    // error; the fallback is still returned then, so reading can go on and the caller checks ok()
    // later.
    QString text(const QString& key, const QString& fallback = {})
    {
        const QJsonValue v = m_obj.value(key);
        if (v.isUndefined())
            return fallback;
        if (!v.isString()) {
            fail(QStringLiteral("\"%1\" deve ser um texto").arg(key));
            return fallback;
        }
        return v.toString();
    }

    // A whole number within [minimum, maximum]; anything else (a fraction, a text, 1e10 for an int) is refused.
    int integer(const QString& key, int fallback, int minimum, int maximum = std::numeric_limits<int>::max())
    {
        const QJsonValue v = m_obj.value(key);
        if (v.isUndefined())
            return fallback;
        const std::optional<int> n = wholeNumber(v, minimum, maximum);
        if (!n) {
            fail(QStringLiteral("\"%1\" deve ser um número inteiro entre %2 e %3").arg(key).arg(minimum).arg(maximum));
            return fallback;
        }
        return *n;
    }

    double real(const QString& key, double fallback, double minimum, double maximum)
    {
        const QJsonValue v = m_obj.value(key);
        if (v.isUndefined())
            return fallback;
        // Both limits are included. The comparison is written as a negated "inside the range", so
        // a value that compares false with everything is refused too.
        if (!v.isDouble() || !(v.toDouble() >= minimum && v.toDouble() <= maximum)) {
            fail(QStringLiteral("\"%1\" deve ser um número entre %2 e %3").arg(key).arg(minimum).arg(maximum));
            return fallback;
        }
        return v.toDouble();
    }

    bool boolean(const QString& key, bool fallback)
    {
        const QJsonValue v = m_obj.value(key);
        if (v.isUndefined())
            return fallback;
        if (!v.isBool()) {
            fail(QStringLiteral("\"%1\" deve ser true ou false").arg(key));
            return fallback;
        }
        return v.toBool();
    }

    QJsonArray array(const QString& key)
    {
        const QJsonValue v = m_obj.value(key);
        if (!v.isUndefined() && !v.isArray())
            fail(QStringLiteral("\"%1\" deve ser uma lista").arg(key));
        // A missing key or a value of another type gives an empty list, so callers can loop over
        // the result before they look at ok().
        return v.toArray();
    }

    QJsonObject object(const QString& key)
    {
        const QJsonValue v = m_obj.value(key);
        if (!v.isUndefined() && !v.isObject())
            fail(QStringLiteral("\"%1\" deve ser um objeto").arg(key));
        return v.toObject();
    }

    // Stops at the first element that is not a text and returns what was gathered so far, so the
    // list may be incomplete unless ok() holds.
    QStringList texts(const QString& key)
    {
        QStringList out;
        for (const QJsonValue& v : array(key)) {
            if (!v.isString()) {
                fail(QStringLiteral("\"%1\" deve ser uma lista de textos").arg(key));
                break;
            }
            out.append(v.toString());
        }
        return out;
    }

    const QString& path() const { return m_path; }
    bool has(const QString& key) const { return m_obj.contains(key); }

    bool readEmployees(ClockState& clock);
    bool readRecords(ClockState& clock, const QString& baseDir);

private:
    // Held by value, so a reader can be built from a temporary such as list.at(i).toObject().
    QJsonObject m_obj;
    QString m_path;
    // Borrowed from the caller of fromJson and shared with the nested readers.
    QString* m_error;
};

// Appends the employees to the clock in file order. On failure the clock may be left with some of
// them, which does no harm because fromJson then discards it.
bool ClockConfigReader::readEmployees(ClockState& clock)
{
    const QJsonArray list = array(QStringLiteral("empregados"));
    for (qsizetype i = 0; i < list.size() && ok(); ++i) {
        // The reader is made before the type test so that the error can name the entry, as in
        // ".empregados[2]". toObject() gives an empty object for anything else, so building it is
        // harmless.
        ClockConfigReader r(list.at(i).toObject(), m_path + QStringLiteral(".empregados[%1]").arg(i), m_error);
        if (!list.at(i).isObject())
            return r.fail(QStringLiteral("cada empregado deve ser um objeto"));
        r.onlyKeys({QStringLiteral("nome"), QStringLiteral("nomeExibicao"), QStringLiteral("pis"),
                    QStringLiteral("senha"), QStringLiteral("verificarBiometria"), QStringLiteral("duplaVerificacao"),
                    QStringLiteral("cartaoBarras"), QStringLiteral("cartaoProx"), QStringLiteral("teclado"),
                    QStringLiteral("digitais")});
        EmulatedEmployee e;
        e.nome = r.text(QStringLiteral("nome"));
        // Without a display name, the first word of the name is used, cut to 16 characters: "MARIA
        // DA SILVA" becomes "MARIA".
        e.nomeExibicao = r.text(QStringLiteral("nomeExibicao"), e.nome.section(u' ', 0, 0).left(16));
        e.pis = r.text(QStringLiteral("pis"));
        e.senha = r.text(QStringLiteral("senha"));
        e.verificarBiometria = r.boolean(QStringLiteral("verificarBiometria"), false);
        e.duplaVerificacao = r.boolean(QStringLiteral("duplaVerificacao"), false);
        e.cartaoBarras = r.text(QStringLiteral("cartaoBarras"));
        e.cartaoProx = r.text(QStringLiteral("cartaoProx"));
        e.teclado = r.text(QStringLiteral("teclado"));
        e.digitais = r.texts(QStringLiteral("digitais"));
        if (e.pis.isEmpty())
            return r.fail(QStringLiteral("\"pis\" é obrigatório"));
        if (e.digitais.size() > 2)
            return r.fail(QStringLiteral("\"digitais\" tem no máximo dois templates"));
        // Looks among the employees already appended, so the second of two equal entries is the
        // one reported.
        if (clock.findEmployee(e.pis))
            return r.fail(QStringLiteral("PIS %1 repetido").arg(e.pis));
        clock.m_empregados.push_back(e);
    }
    return ok();
}

// Fills the record store from one of three sources: a generated series, a file or lines given
// inline. It needs the layout, the serial number, the employer and the employees to be in the
// clock already, because the choice of punchers and the generator's plan are drawn from them.
bool ClockConfigReader::readRecords(ClockState& clock, const QString& baseDir)
{
    const int registros = integer(QStringLiteral("registros"), 0, 0);
    const bool completo = boolean(QStringLiteral("afdCompleto"), false);
    const QString arquivo = text(QStringLiteral("arquivoAfd"));
    QStringList linhas = texts(QStringLiteral("linhasAfd"));
    // Checked before the combinations below, which would otherwise judge fallback values in place
    // of what the file says.
    if (!ok())
        return false;
    // Each condition counts as 0 or 1. A count of 0 or an empty file name is the same as leaving
    // the key out, but "linhasAfd" counts as soon as it is present, even as an empty list.
    if ((registros > 0) + !arquivo.isEmpty() + has(QStringLiteral("linhasAfd")) > 1)
        return fail(QStringLiteral("use só um de \"registros\", \"arquivoAfd\" e \"linhasAfd\""));
    if (completo && registros == 0)
        return fail(QStringLiteral("\"afdCompleto\" só vale com \"registros\""));

    // Who punches: the clock's employees whose identifier is valid for its layout, or a generated few.
    std::vector<AfdPessoa> pessoas;
    for (const EmulatedEmployee& e : clock.m_empregados) {
        // The PIS field is tested as a CPF under the 671 layout and as a PIS otherwise. An
        // employee who fails the test stays registered in the clock but is not among the punchers.
        if (clock.m_portaria671 ? isValidCpf(e.pis) : isValidPis(e.pis))
            pessoas.push_back({e.pis, e.nome});
    }
    const quint32 seed = stableSeed(clock.m_numeroSerie);
    // With no usable employee, ten people named "EMPREGADO 01" to "EMPREGADO 10" punch instead.
    // They are not added to the clock's employee list.
    if (pessoas.empty()) {
        const QStringList ids = generateIdentifiers(clock.m_portaria671, 10, seed);
        for (qsizetype i = 0; i < ids.size(); ++i)
            pessoas.push_back({ids.at(i), QStringLiteral("EMPREGADO %1").arg(i + 1, 2, 10, QChar(u'0'))});
    }
    // Has to come before pessoas is moved into the plan further down.
    for (const AfdPessoa& p : pessoas)
        clock.m_identificadores.append(p.identificador);

    if (!arquivo.isEmpty()) {
        // A relative name is resolved against baseDir, and an absolute one is used as it is.
        QFile file(QDir(baseDir).absoluteFilePath(arquivo));
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("não foi possível abrir \"%1\": %2").arg(file.fileName(), file.errorString()));
        // Latin-1 maps each byte to one character, so positions in a fixed-width line stay equal
        // to byte offsets. Nothing is lost by overwriting linhas, as the file and the inline lines
        // exclude each other.
        linhas = QString::fromLatin1(file.readAll()).split(u'\n');
    }
    for (qsizetype i = 0; i < linhas.size(); ++i) {
        QString linha = linhas.at(i);
        // Splitting at the line feed leaves the carriage return of a CRLF file on the line, where
        // it would become part of the record.
        if (linha.endsWith(u'\r'))
            linha.chop(1);
        if (linha.trimmed().isEmpty())
            continue;
        const int nsr = nsrOfLine(linha);
        if (nsr == 0 || nsr == 999999999)
            continue; // header and trailer lines carry no punch NSR
        // The number shown is i + 1 and counts the blank and skipped lines too, so it matches what
        // a text editor shows.
        if (linha.size() < 10)
            return fail(QStringLiteral("linha %1 do AFD curta demais: \"%2\"").arg(i + 1).arg(linha));
        clock.m_registros.add(nsr, linha);
    }

    AfdPlano plano;
    plano.portaria671 = clock.m_portaria671;
    plano.completo = completo;
    plano.registros = registros;
    for (const QJsonValue& v : array(QStringLiteral("nsrAusentes"))) {
        // Unlike the other lists, a bad element ends the reading at once, so no NSR is dropped
        // without notice.
        const std::optional<int> nsr = wholeNumber(v, 1, std::numeric_limits<int>::max());
        if (!nsr)
            return fail(QStringLiteral("\"nsrAusentes\" deve ser uma lista de NSR (inteiros entre 1 e %1)")
                            .arg(std::numeric_limits<int>::max()));
        plano.ausentes.insert(*nsr);
    }
    if (!plano.ausentes.empty() && registros == 0)
        return fail(QStringLiteral("\"nsrAusentes\" só vale com \"registros\""));
    const QString inicioTexto = text(QStringLiteral("dataInicial"), QStringLiteral("2024-01-02T07:00:00"));
    const QDateTime inicio = QDateTime::fromString(inicioTexto, Qt::ISODate);
    if (!inicio.isValid())
        return fail(QStringLiteral("\"dataInicial\" deve ser uma data ISO, como 2024-01-02T07:00:00"));
    plano.intervaloMinutos = integer(QStringLiteral("intervaloMinutos"), 7, 1, kMinutosPorAno);
    // Covers the type errors of the three reads above, which do not return by themselves.
    if (!ok())
        return false;
    // Wall-clock arithmetic in UTC terms: local-time conversions would consult the time zone for every record.
    plano.inicio = QDateTime(inicio.date(), inicio.time(), Qt::UTC);
    plano.pessoas = std::move(pessoas);
    plano.empregador = clock.afdEmpregador();
    // The XOR starts the generator from a seed other than the one used for the punchers, so this
    // CPF does not simply repeat the first of them. It goes both to the plan and to the clock,
    // which must agree.
    plano.cpfResponsavel = clock.m_cpfResponsavel = generateIdentifiers(true, 1, seed ^ 0x5f3759dfu).constFirst();
    for (auto& [nsr, linha] : generateRecords(plano))
        clock.m_registros.add(nsr, linha);

    const QJsonArray naoProntos = array(QStringLiteral("naoProntos"));
    for (qsizetype i = 0; i < naoProntos.size() && ok(); ++i) {
        ClockConfigReader r(naoProntos.at(i).toObject(), m_path + QStringLiteral(".naoProntos[%1]").arg(i), m_error);
        r.onlyKeys({QStringLiteral("nsr"), QStringLiteral("consultas")});
        const int nsr = r.integer(QStringLiteral("nsr"), 0, 1);
        // Absent or -1: the record is never ready.
        const int consultas = r.integer(QStringLiteral("consultas"), -1, -1);
        // The fallback 0 is below the accepted minimum, but fallbacks are not range-checked, so
        // absence has to be detected with has(). A value of the wrong type keeps its own, more
        // precise message.
        if (r.ok() && !r.has(QStringLiteral("nsr")))
            return r.fail(QStringLiteral("\"nsr\" é obrigatório"));
        clock.m_naoProntos.insert(nsr, consultas);
    }
    // With 0, the default, the server never starts its punch timer. A value of 60 makes it add one
    // punch every 1000 ms.
    clock.m_novosPorMinuto = real(QStringLiteral("novosRegistrosPorMinuto"), 0, 0, kMaxNovosPorMinuto);
    return ok();
}

// Builds a whole clock or nothing: on any error the result is null and the error text says where
// it was found. Most fields are read without stopping, and the shared error is tested at a few
// points, so the order of the reads decides which of several mistakes is reported.
std::unique_ptr<ClockState> ClockState::fromJson(const QJsonObject& obj, const QString& baseDir, QString* error)
{
    error->clear();
    std::unique_ptr<ClockState> clock(new ClockState);
    ClockState& c = *clock;
    // Read directly, ahead of the reader, because the serial number is part of the path in each
    // error message. A value that is not a text becomes empty here and is refused below.
    c.m_numeroSerie = obj.value(QStringLiteral("numeroSerie")).toString();
    ClockConfigReader r(
        obj, c.m_numeroSerie.isEmpty() ? QStringLiteral("relógio") : QStringLiteral("relógio %1").arg(c.m_numeroSerie),
        error);
    r.onlyKeys({QStringLiteral("numeroSerie"),
                QStringLiteral("endereco"),
                QStringLiteral("porta"),
                QStringLiteral("versaoFirmware"),
                QStringLiteral("modeloBiometrico"),
                QStringLiteral("statusRep"),
                QStringLiteral("configuracoes"),
                QStringLiteral("cpfsRecusados"),
                QStringLiteral("exigirCpfValido"),
                QStringLiteral("chaveComunicacao"),
                QStringLiteral("conexao"),
                QStringLiteral("layout"),
                QStringLiteral("registros"),
                QStringLiteral("afdCompleto"),
                QStringLiteral("arquivoAfd"),
                QStringLiteral("linhasAfd"),
                QStringLiteral("dataInicial"),
                QStringLiteral("intervaloMinutos"),
                QStringLiteral("nsrAusentes"),
                QStringLiteral("naoProntos"),
                QStringLiteral("novosRegistrosPorMinuto"),
                QStringLiteral("empregados"),
                QStringLiteral("empregador"),
                QStringLiteral("falhas")});
    if (!obj.value(QStringLiteral("numeroSerie")).isString() || c.m_numeroSerie.isEmpty())
        r.fail(QStringLiteral("\"numeroSerie\" (texto) é obrigatório"));

    c.m_endereco = r.text(QStringLiteral("endereco"), QStringLiteral("127.0.0.1"));
    // Port 0 lets the system pick a free port when the server starts listening; the server then
    // stores the real number in the clock.
    c.m_porta = r.integer(QStringLiteral("porta"), 0, 0, 65535);
    c.m_versaoFirmware = r.text(QStringLiteral("versaoFirmware"), QStringLiteral("4.10"));
    c.m_modeloBiometrico = r.text(QStringLiteral("modeloBiometrico"), QStringLiteral("LM"));
    c.m_statusRep = r.text(QStringLiteral("statusRep"), QStringLiteral("Normal"));

    c.m_configuracoes = defaultSettings();
    const QJsonObject settings = r.object(QStringLiteral("configuracoes"));
    // The file may only replace known settings, and only with texts: the number 5 is refused and
    // "5" is accepted. A refused entry leaves its default in the map.
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        if (!c.m_configuracoes.contains(it.key()))
            r.fail(QStringLiteral("configuracoes: chave desconhecida \"%1\"").arg(it.key()));
        else if (!it.value().isString())
            r.fail(QStringLiteral("configuracoes: \"%1\" deve ser um texto").arg(it.key()));
        else
            c.m_configuracoes.insert(it.key(), it.value().toString());
    }
    // Looks in the file's own object and not in the merged map, which also holds the defaults, to
    // tell a port that was written in the file from one that was not.
    c.m_portaConfigurada = settings.contains(protocolo::valor::kPorta);

    for (const QString& cpf : r.texts(QStringLiteral("cpfsRecusados"))) {
        QString digits;
        // Punctuation is dropped, so "123.456.789-09" is stored as "12345678909".
        for (QChar ch : cpf) {
            if (ch.isDigit())
                digits.append(ch);
        }
        c.m_cpfsRecusados.insert(digits);
    }
    c.m_exigirCpfValido = r.boolean(QStringLiteral("exigirCpfValido"), false);
    c.m_chaveComunicacao = r.text(QStringLiteral("chaveComunicacao"));

    const QString conexao = r.text(QStringLiteral("conexao"), QStringLiteral("aceitar"));
    if (conexao == QLatin1String("aceitar"))
        c.m_modoDeConexao = ModoDeConexao::Aceitar;
    else if (conexao == QLatin1String("recusar"))
        c.m_modoDeConexao = ModoDeConexao::Recusar;
    else if (conexao == QLatin1String("desligado"))
        c.m_modoDeConexao = ModoDeConexao::Desligado;
    else if (conexao == QLatin1String("mudo"))
        c.m_modoDeConexao = ModoDeConexao::Mudo;
    else
        r.fail(QStringLiteral("\"conexao\" deve ser \"aceitar\", \"recusar\", \"desligado\" ou \"mudo\""));

    const QString layout = r.text(QStringLiteral("layout"));
    // An absent or empty layout follows the firmware version; an explicit one wins over it. This
    // must be settled before readRecords, which picks CPF or PIS by it.
    if (layout.isEmpty())
        c.m_portaria671 = isPortaria671Firmware(c.m_versaoFirmware);
    else if (layout == QLatin1String("1510") || layout == QLatin1String("671"))
        c.m_portaria671 = layout == QLatin1String("671");
    else
        r.fail(QStringLiteral("\"layout\" deve ser \"1510\" ou \"671\""));

    // Without this key the object is empty, and each employer field becomes an empty text with no
    // error.
    ClockConfigReader employer(r.object(QStringLiteral("empregador")), r.path() + QStringLiteral(".empregador"), error);
    employer.onlyKeys({QStringLiteral("razaoSocial"), QStringLiteral("local"), QStringLiteral("cnpj"),
                       QStringLiteral("cpf"), QStringLiteral("cei")});
    c.m_empregador.razaoSocial = employer.text(QStringLiteral("razaoSocial"));
    c.m_empregador.local = employer.text(QStringLiteral("local"));
    c.m_empregador.cnpj = employer.text(QStringLiteral("cnpj"));
    c.m_empregador.cpf = employer.text(QStringLiteral("cpf"));
    c.m_empregador.cei = employer.text(QStringLiteral("cei"));

    // Derived from the serial number alone, so a clock keeps the same generated CNPJ from run to
    // run.
    c.m_cnpjPadrao = generateCnpj(stableSeed(c.m_numeroSerie));
    // The order of the calls matters: readRecords takes its punchers from the employees just read.
    // The first test stops here for any error gathered above, before a file is opened or records
    // are generated.
    if (!r.ok() || !r.readEmployees(c) || !r.readRecords(c, baseDir))
        return nullptr;

    // The parser writes its message to a separate text so that r.fail can put the clock's path in
    // front of it.
    QString faultError;
    const QJsonArray falhas = r.array(QStringLiteral("falhas"));
    if (r.ok() && !c.m_falhas.parse(falhas, &faultError))
        r.fail(faultError);
    // Also catches a "falhas" that is not a list, in which case the parser was not called.
    if (!r.ok())
        return nullptr;
    return clock;
}

} // namespace topdata
