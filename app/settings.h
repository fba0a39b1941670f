#pragma once

// The settings file SISTEMA.INI: its keys, all in the section "config", and the values read from it.
//
// Each key is one row of config::chaves() (app/settings.cpp): its name, the member of Settings it fills (whose
// initializer is its default), its range if a number, when it is read and its README row. leSettings reads the
// file by that table; a unit test (tests/app/settings_test.cpp) checks the README's settings table and the
// example packaging/SISTEMA.INI.exemplo against it. A new setting: a member here, a row there, and the README row
// and example line the test asks for.

#include "clock/defaults.h"
#include "db/database.h"

#include <QByteArray>
#include <QSet>
#include <QStringList>
#include <QString>

#include <optional>
#include <span>
#include <stdexcept>
#include <variant>

namespace topdata {

class IniFile;

// A settings file that cannot be read, or a key in it that names nothing usable: the cycle stops before any
// connection. Not a DbError: no database was asked anything.
class ConfiguracaoInvalida : public std::runtime_error {
public:
    explicit ConfiguracaoInvalida(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

namespace config {

inline const QString kArquivo = QStringLiteral("SISTEMA.INI");
inline const QString kSecao = QStringLiteral("config");

// The range each number of the file is held to: a value outside it is taken as the nearest end, and
// the history says so every time the settings are read.
struct Faixa {
    int minimo;
    int maximo;
};
inline constexpr Faixa kFaixaTempoSinc{1, 1440};              // minutes: at least every day
inline constexpr Faixa kFaixaTempoLimiteRelogio{100, 600000}; // ms: at most ten minutes
inline constexpr Faixa kFaixaTempoLimiteConexao{1, 600};      // seconds
inline constexpr Faixa kFaixaTempoLimiteComando{1, 3600};      // seconds
inline constexpr Faixa kFaixaParalelismo{1, 64};              // clocks at once
inline constexpr Faixa kFaixaTempoReserva{10, 3600};           // seconds a hold on a clock lasts

// The Password key holds Base64 of the UTF-8 password. Nothing when the text is not Base64 of UTF-8 (a
// character outside the alphabet, a broken end, bytes that are not UTF-8): skipping what does not fit
// would connect with another password than the one meant. Padding may be left out; empty is empty.
std::optional<QString> decodificaSenha(const QString& base64);

// Whether `Protocol` names a database this program speaks (the README's list; SqlDialect::forProtocol
// picks among them). Any other name would be taken for SQL Server and fail, or reach the wrong server.
bool protocoloConhecido(const QString& protocolo);

} // namespace config

// The most clocks worked on at once, whatever the settings say: each has a thread and a database connection.
inline constexpr int kParalelismoMaximo = config::kFaixaParalelismo.maximo;

// Every setting, with its default. `temposinc` is read at start and at every timer tick,
// `cpfpadrao` once at start, the rest before every cycle.
struct Settings {
    int tempoSinc = 10;                                  // minutes from the end of one cycle to the next
    QString cpfPadrao = QString::fromLatin1(kCpfPadrao); // responsible person's CPF, for every clock operation
    bool debug = false;                                  // the history goes to the daily file too

    // Where the database is (see ConnectionSettings).
    QString hostName;
    QString database;
    QString user;
    QString password; // decoded (the file holds Base64 of its UTF-8)
    QString protocol = QStringLiteral("ado");
    QString databaseAfd = QStringLiteral("marvessa_afd"); // database of the per-clock tables
#ifdef Q_OS_WIN
    QString driverOdbc = QStringLiteral("ODBC Driver 17 for SQL Server");
#else
    QString driverOdbc = QStringLiteral("FreeTDS");
#endif
    int tempoLimiteConexao = kTempoLimiteConexaoPadrao; // seconds a login may take
    int tempoLimiteComando = 120;                       // seconds a statement may run (PostgreSQL)

    QString chaveComunicacao = QString::fromLatin1(kChaveComunicacaoPadrao);
    QString componente;                                 // "com" or "emulador"; empty: the platform's own
    int tempoLimiteRelogio = kTempoLimiteRelogioPadrao; // ms the emulator backend waits for a clock
    // ms it waits for the first answer of a visit (the identity): a silent clock costs this, not the above.
    int tempoLimiteIdentificacao = kTempoLimiteIdentificacaoPadrao;

    int paralelismo = 1;               // clocks worked on at once (at most kParalelismoMaximo)
    QString particao; // "k/n": this instance visits the k-th of n shares of the clocks; "livre": the free ones; empty: all
    QString empresas; // "1,2": only the clocks of these companies (idempresa); empty: all
    QString unidades; // "3,7": only the clocks of these units (idunidade); empty: all
    bool importacaoSimultanea = false; // the import procedure may be called by several clocks at once
    int tempoReserva = 60; // seconds a hold on a clock lasts unless renewed (ReservaRelogio)
    QString painel;                    // "ADDRESS:PORT" where the status page and metrics are served; empty: none

    // Not keys of the file. The folder of the state: relative SQLite paths start here (TfmMain sets it
    // from its folders). Read-only: the connection only looks (the companion tool's monitoring commands).
    QString pastaDados;
    bool somenteLeitura = false;
    // One line ("Configuração inválida: …") per key whose value cannot be used as written (an unknown
    // Protocol, a Password that is not Base64): no connection is tried with these settings.
    QStringList invalidas;

    // The connection these settings name; relative SQLite paths start at pastaDados, else at `pasta`.
    ConnectionSettings conexao(const QString& pasta) const;
};

namespace config {

// When the utility reads a key (the README's "Read" column).
enum class Leitura {
    NaPartida,            // "at start"
    NaPartidaECadaMinuto, // "at start and every minute"
    CadaCiclo,            // "every cycle"
};

// How a text value is taken from the file.
enum class Texto {
    Literal, // as written
    Aparado, // without surrounding blanks
    Base64,  // Base64 of UTF-8 (Password), decoded
};

// One key of the file.
struct Chave {
    const char* nome; // as written in the file and the README (names match without regard to case)
    std::variant<int Settings::*, bool Settings::*, QString Settings::*> membro; // its default: the initializer
    std::optional<Faixa> faixa = std::nullopt;                                   // numbers only
    Leitura leitura = Leitura::CadaCiclo;
    Texto texto = Texto::Literal;
    const char* significado = "";         // the README's "Meaning" column
    const char* padraoNoReadme = nullptr; // the README's "Default" column when it is not the default's own text
    const char* exemplo = nullptr;        // its value in the example file when that is not the default
};

// Every key of the file, in the order of the README and of the example file.
std::span<const Chave> chaves();
// The row of a member (a programming error when there is none).
const Chave& chave(int Settings::*membro);

} // namespace config

// Every key of the file, missing ones at their default, numbers held to their range; each number
// taken to the end of its range adds a line to *ajustes ("Configuração ajustada: …").
Settings leSettings(const IniFile& ini, QStringList* ajustes = nullptr);
// temposinc alone, held to its range (the timer reads it every minute).
int leTempoSinc(const IniFile& ini);

// Seconds a hold on a clock lasts unless renewed: `temporeserva`, and at least three times the longest
// call to a clock, since a visit renews it at each request.
int segundosDeReserva(const Settings& s);

// The share of the clocks `particao` names: (k, n) with 1 <= k <= n, or "livre"; nothing when the text
// is not of either form. An empty text is the whole list (1, 1).
struct Particao {
    int parte = 1;
    int total = 1;
    // "livre": every clock no other instance holds; a clock visited stays with this instance until its
    // next cycle (ReservaRelogio), so that instances sharing a fleet split it and take over a stopped one's.
    bool livre = false;
    // Whether a clock falls in this share: a split by idrep that every instance computes alike.
    bool inclui(const QString& idrep) const;
};
std::optional<Particao> leParticao(const QString& texto);

// The ids a list such as `empresas` names ("1, 2,7"); an empty set for an empty text (every id); nothing
// when the text is not a list of whole numbers separated by commas.
std::optional<QSet<int>> leListaDeIds(const QString& texto);

} // namespace topdata
