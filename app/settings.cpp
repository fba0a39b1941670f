/*
 * Turns the settings section of an INI file into a Settings object, driven by one table whose rows
 * tie a key name to a member, its range and its text handling. leSettings walks that table; a
 * number outside its range is clamped and noted in `ajustes`, while a password that cannot be
 * decoded or an unknown protocol is listed in `invalidas` and the reading goes on. The partition
 * and the id lists stay as text in Settings and have parsers of their own, which return null for
 * malformed input.
 */
#include "app/settings.h"

#include "app/inifile.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

namespace topdata {

namespace config {

// The type of a row's member pointer decides how the key is read (int, bool or text), so a new key
// needs a row here and a member of one of these types. The table is static, so the span stays
// valid after the return.
std::span<const Chave> chaves()
{
    using L = Leitura;
    constexpr std::optional<Faixa> kSemFaixa;
    static const Chave kChaves[] = {
        {"temposinc", &Settings::tempoSinc, kFaixaTempoSinc, L::NaPartidaECadaMinuto, Texto::Literal,
         "minutes from the end of one cycle to the start of the next"},
        {"cpfpadrao", &Settings::cpfPadrao, kSemFaixa, L::NaPartida, Texto::Literal,
         "CPF of the person responsible for the communication"},
        {"debug", &Settings::debug, kSemFaixa, L::CadaCiclo, Texto::Literal,
         "non-zero: also append the history to `log_yyyy-mm-dd.txt` in the log folder (Windows-1252, CR LF); in "
         "the box and the file, control characters of a line (a line feed inside a name or an answer) become "
         "spaces"},
        {"HostName", &Settings::hostName, kSemFaixa, L::CadaCiclo, Texto::Literal,
         "the database server (see below); not used with SQLite"},
        {"Database", &Settings::database, kSemFaixa, L::CadaCiclo, Texto::Literal,
         "the application database (see below); with SQLite, its file"},
        {"User", &Settings::user, kSemFaixa, L::CadaCiclo, Texto::Literal, "the database login (see below)"},
        {"Password", &Settings::password, kSemFaixa, L::CadaCiclo, Texto::Base64,
         "the password, as Base64 of its UTF-8 bytes"},
        {"Protocol", &Settings::protocol, kSemFaixa, L::CadaCiclo, Texto::Literal,
         "`ado`, `oledb`, `mssql`, `sybase`, `FreeTDS_*`, `odbc_w`, `odbc_a`: SQL Server over ODBC; `sqlite`, "
         "`sqlite3`, `sqlite-3`: SQLite; `postgresql`, `postgresql-*`: PostgreSQL"},
        {"databaseAFD", &Settings::databaseAfd, kSemFaixa, L::CadaCiclo, Texto::Literal,
         "database of the per-clock tables `tbafd_`, `tbenviorep_`, `tbhstoperacao_` + idrep (on PostgreSQL: a "
         "schema of the database `Database`)"},
        {"chavecomunicacao", &Settings::chaveComunicacao, kSemFaixa, L::CadaCiclo, Texto::Literal,
         "communication key handed to the clocks"},
        {"componente", &Settings::componente, kSemFaixa, L::CadaCiclo, Texto::Literal,
         "which implementation of the clock component to use", "`com` on Windows, `emulador` elsewhere", "emulador"},
        {"tempolimiterelogio", &Settings::tempoLimiteRelogio, kFaixaTempoLimiteRelogio, L::CadaCiclo, Texto::Literal,
         "ms the emulator client waits for a clock's answer"},
        {"tempolimiteidentificacao", &Settings::tempoLimiteIdentificacao, kFaixaTempoLimiteRelogio, L::CadaCiclo,
         Texto::Literal,
         "ms it waits for the first answer of a visit (the identity request): a silent clock costs this, at most "
         "`tempolimiterelogio`"},
        {"driverodbc", &Settings::driverOdbc, kSemFaixa, L::CadaCiclo, Texto::Literal,
         "ODBC driver that reaches SQL Server", "`FreeTDS` (Windows: `ODBC Driver 17 for SQL Server`)", "FreeTDS"},
        {"tempolimiteconexao", &Settings::tempoLimiteConexao, kFaixaTempoLimiteConexao, L::CadaCiclo, Texto::Literal,
         "login timeout in seconds: a server that accepts and never answers fails the cycle instead of hanging it"},
        {"tempolimitecomando", &Settings::tempoLimiteComando, kFaixaTempoLimiteComando, L::CadaCiclo, Texto::Literal,
         "seconds a statement may run on PostgreSQL (`statement_timeout`): a statement the server holds up "
         "(a lock, an import procedure that hangs) fails with the server's text instead of hanging the cycle"},
        {"paralelismo", &Settings::paralelismo, kFaixaParalelismo, L::CadaCiclo, Texto::Literal,
         "clocks worked on at once, at most 64 (see below); 1 or less visits them one after another"},
        {"particao", &Settings::particao, kSemFaixa, L::CadaCiclo, Texto::Aparado,
         "`k/n`: this instance visits only the k-th of n shares of the active clocks; `livre`: active clocks that "
         "no other instance holds, up to a fair share among the instances alive, those it visited last first "
         "(see below); empty: every active clock"},
        {"empresas", &Settings::empresas, kSemFaixa, L::CadaCiclo, Texto::Aparado,
         "`1,2`: this instance visits only the clocks of these companies (`idempresa`); empty: every company"},
        {"unidades", &Settings::unidades, kSemFaixa, L::CadaCiclo, Texto::Aparado,
         "`3,7`: only the clocks of these units (`idunidade`), for one instance per site; empty: every unit"},
        {"importacaosimultanea", &Settings::importacaoSimultanea, kSemFaixa, L::CadaCiclo, Texto::Literal,
         "with `paralelismo` above 1, non-zero lets several clocks call `spImportaAfd` at once; by default the "
         "calls take turns"},
        {"temporeserva", &Settings::tempoReserva, kFaixaTempoReserva, L::CadaCiclo, Texto::Literal,
         "seconds a hold on a clock lasts unless renewed (at least three times the clock's `tempolimiterelogio`); "
         "renewed while a visit works, so a stopped instance's clocks go to another within it (see below)"},
        {"painel", &Settings::painel, kSemFaixa, L::NaPartida, Texto::Aparado,
         "`ADDRESS:PORT` (an IP address; `[::1]:8470` for IPv6) where the utility serves its status page and "
         "metrics (see \"Seeing the fleet: the panel\")",
         "empty: off (the example file suggests `127.0.0.1:8470`)", "127.0.0.1:8470"},
    };
    return kChaves;
}

// Null means the text is no Base64 or its bytes are no UTF-8; empty text is valid and gives an
// empty password. `YWJj`, for instance, gives `abc`, blanks around it ignored.
std::optional<QString> decodificaSenha(const QString& base64)
{
    const QString t = base64.trimmed();
    if (std::any_of(t.begin(), t.end(), [](QChar c) { return c.unicode() >= 0x80; }))
        return std::nullopt;
    // Without the abort flag Qt skips characters outside the alphabet and decodes the rest, so a
    // mistyped value would pass as a different password.
    const QByteArray::FromBase64Result bytes =
        QByteArray::fromBase64Encoding(t.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString senha = utf8.decode(*bytes);
    if (utf8.hasError())
        return std::nullopt;
    return senha;
}

bool protocoloConhecido(const QString& protocolo)
{
    const QString p = protocolo.trimmed().toLower();
    static const QStringList nomes{QStringLiteral("ado"),    QStringLiteral("oledb"),    QStringLiteral("mssql"),
                                   QStringLiteral("sybase"), QStringLiteral("odbc_w"),   QStringLiteral("odbc_a"),
                                   QStringLiteral("sqlite"), QStringLiteral("sqlite3"),  QStringLiteral("sqlite-3"),
                                   QStringLiteral("postgresql")};
    // The sizes 8 and 11 are those of the prefixes, so something must follow them: `FreeTDS_`
    // fails and `FreeTDS_x` passes, while plain `postgresql` passes through the list.
    return nomes.contains(p) || (p.startsWith(QLatin1String("freetds_")) && p.size() > 8) ||
           (p.startsWith(QLatin1String("postgresql-")) && p.size() > 11);
}

// Finds the row by comparing member pointers. The member must have a row in the table: otherwise
// the loop ends at Q_UNREACHABLE, which is undefined behaviour, not an error return.
const Chave& chave(int Settings::*membro)
{
    for (const Chave& c : chaves()) {
        if (const auto* m = std::get_if<int Settings::*>(&c.membro); m && *m == membro)
            return c;
    }
    Q_UNREACHABLE();
}

} // namespace config

int segundosDeReserva(const Settings& s)
{
    // The division comes first and drops the fraction: 5500 ms counts as 5 s, so the floor is 15
    // s; a tempoReserva of 10 then gives 15, and one of 20 stays 20.
    return std::max(s.tempoReserva, 3 * (s.tempoLimiteRelogio / 1000));
}

namespace {

// Text that parseNumber refuses gives `padrao` as it is, with no clamping and no note. With a
// range of 1 to 60, the text 90 gives 60 and a note; `ajustes` may be null when the notes are not
// wanted.
int inteiroNaFaixa(const IniFile& ini, const QString& chave, int padrao, config::Faixa faixa, QStringList* ajustes)
{
    // Read whole, of any length and in either base, so that a value beyond an int lands on the end of
    // its range rather than on the default or wrapped round to another number.
    const QString texto = ini.readString(config::kSecao, chave, QString()).trimmed();
    qint64 lido = padrao;
    if (!IniFile::parseNumber(texto, &lido))
        return padrao;
    const int usado = int(std::clamp<qint64>(lido, faixa.minimo, faixa.maximo));
    if (usado != lido && ajustes)
        *ajustes << QStringLiteral("Configuração ajustada: %1=%2 fora da faixa de %3 a %4; usado %5")
                        .arg(chave, texto)
                        .arg(faixa.minimo)
                        .arg(faixa.maximo)
                        .arg(usado);
    return usado;
}

const QString kNenhumaConexao = QStringLiteral("nenhuma conexão ao banco de dados tentada");

// One key into its member of `c`, missing at the member's value in `padrao`.
void leChave(const IniFile& ini, const config::Chave& k, const Settings& padrao, Settings& c, QStringList* ajustes)
{
    const QString nome = QString::fromLatin1(k.nome);
    // get_if yields a pointer to the stored member pointer, hence the double star: one reaches the
    // member pointer, the other applies it to the object. An int without a range is neither
    // clamped nor noted here.
    if (const auto* m = std::get_if<int Settings::*>(&k.membro)) {
        const int valorPadrao = padrao.**m;
        c.** m = k.faixa ? inteiroNaFaixa(ini, nome, valorPadrao, *k.faixa, ajustes)
                         : ini.readInteger(config::kSecao, nome, valorPadrao);
    } else if (const auto* b = std::get_if<bool Settings::*>(&k.membro)) {
        c.** b = ini.readBool(config::kSecao, nome, padrao.**b);
    } else {
        const auto t = std::get<QString Settings::*>(k.membro);
        switch (k.texto) {
        case config::Texto::Literal:
            c.*t = ini.readString(config::kSecao, nome, padrao.*t);
            break;
        case config::Texto::Aparado:
            c.*t = ini.readString(config::kSecao, nome, padrao.*t).trimmed();
            break;
        case config::Texto::Base64:
            // The fallback is empty text rather than the default password, so a missing key
            // decodes to an empty one. After a failed decode the member keeps the value it had.
            if (const std::optional<QString> texto = config::decodificaSenha(ini.readString(config::kSecao, nome, {})))
                c.*t = *texto;
            else // the value itself is a secret: never repeated
                c.invalidas << QStringLiteral("Configuração inválida: %1 não é Base64 de um texto UTF-8 (gere o valor "
                                              "com printf '%s' 'senha' | base64); %2")
                                   .arg(nome, kNenhumaConexao);
            break;
        }
    }
}

} // namespace

// Reads this one key with the same default and range as leSettings, but drops the adjustment note.
// The range is dereferenced unchecked, so the key's row must keep one.
int leTempoSinc(const IniFile& ini)
{
    const config::Chave& k = config::chave(&Settings::tempoSinc);
    return inteiroNaFaixa(ini, QString::fromLatin1(k.nome), Settings{}.tempoSinc, *k.faixa, nullptr);
}

// Later keys are read even after one proved invalid, so `invalidas` can name several problems at
// once and the caller has to look at it. Members without a row, such as `pastaDados` and
// `somenteLeitura`, keep their defaults and are to be set on the returned object.
Settings leSettings(const IniFile& ini, QStringList* ajustes)
{
    const Settings padrao;
    Settings c;
    for (const config::Chave& k : config::chaves())
        leChave(ini, k, padrao, c, ajustes);
    if (!config::protocoloConhecido(c.protocol))
        c.invalidas << QStringLiteral("Configuração inválida: Protocol=\"%1\" não é um protocolo conhecido (use ado, "
                                      "oledb, mssql, sybase, FreeTDS_*, odbc_w, odbc_a, sqlite, sqlite3, sqlite-3, "
                                      "postgresql ou postgresql-*); %2")
                           .arg(c.protocol, kNenhumaConexao);
    return c;
}

ConnectionSettings Settings::conexao(const QString& pasta) const
{
    ConnectionSettings c;
    c.hostName = hostName;
    c.database = database;
    c.user = user;
    c.password = password;
    c.protocol = protocol;
    c.databaseAfd = databaseAfd;
    c.baseDir = pastaDados.isEmpty() ? pasta : pastaDados;
    c.somenteLeitura = somenteLeitura;
    c.odbcDriver = driverOdbc;
    c.loginTimeoutSeconds = tempoLimiteConexao;
    c.statementTimeoutSeconds = tempoLimiteComando;
    return c;
}

// Null means malformed. Empty text gives the default Particao, and `livre`, in upper or lower
// case, sets only that flag. Blanks alone are malformed here, but leSettings has already trimmed
// the key's value.
std::optional<Particao> leParticao(const QString& texto)
{
    if (texto.isEmpty())
        return Particao{};
    if (texto.trimmed().compare(QLatin1String("livre"), Qt::CaseInsensitive) == 0) {
        Particao livre;
        livre.livre = true;
        return livre;
    }
    // At most four digits a side, so toInt cannot overflow: `2 / 3` gives part 2 of 3, and
    // `12345/2` does not match.
    static const QRegularExpression forma(QStringLiteral("^\\s*(\\d{1,4})\\s*/\\s*(\\d{1,4})\\s*$"));
    const QRegularExpressionMatch m = forma.match(texto);
    if (!m.hasMatch())
        return std::nullopt;
    const Particao p{m.captured(1).toInt(), m.captured(2).toInt()};
    // Parts count from 1, so 0/4 and 5/4 are refused; a total of at least 1 also keeps inclui from
    // dividing by zero.
    if (p.total < 1 || p.parte < 1 || p.parte > p.total)
        return std::nullopt;
    return p;
}

// Blank text gives an empty set and a bad item gives null, which the caller must tell apart. `1,
// 2,2` gives 1 and 2, while `1,,2` or a trailing comma gives null, since an empty item is no
// number.
std::optional<QSet<int>> leListaDeIds(const QString& texto)
{
    QSet<int> ids;
    if (texto.trimmed().isEmpty())
        return ids;
    for (const QString& parte : texto.split(QLatin1Char(','))) {
        bool ok = false;
        const int id = parte.trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
        ids.insert(id);
    }
    return ids;
}

// An idrep falls in exactly one share as long as the instances use the same total. Changing the
// hash would move clocks between shares, and instances that disagree could visit a clock twice or
// not at all.
bool Particao::inclui(const QString& idrep) const
{
    // FNV-1a over the UTF-8 bytes: the same on every machine and in every version, unlike qHash.
    quint32 h = 2166136261u;
    for (const char c : idrep.toUtf8()) {
        // char may be signed: without the cast a byte of 0x80 or more would be sign-extended and
        // flip the upper bits of `h` too.
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    // The remainder runs from 0 and `parte` from 1: a hash of 10 with a total of 4 leaves 2, so
    // the clock belongs to part 3.
    return static_cast<int>(h % static_cast<quint32>(total)) == parte - 1;
}

} // namespace topdata
