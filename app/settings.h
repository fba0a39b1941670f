#pragma once

// The settings file SISTEMA.INI: its keys, all in the section "config", and the values read from it.

#include "clock/defaults.h"
#include "db/database.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace topdata {

class IniFile;

namespace config {

inline const QString kArquivo = QStringLiteral("SISTEMA.INI");
inline const QString kSecao = QStringLiteral("config");

inline const QString kTempoSinc = QStringLiteral("temposinc");
inline const QString kCpfPadrao = QStringLiteral("cpfpadrao");
inline const QString kDebug = QStringLiteral("debug");
inline const QString kHostName = QStringLiteral("HostName");
inline const QString kDatabase = QStringLiteral("Database");
inline const QString kUser = QStringLiteral("User");
inline const QString kPassword = QStringLiteral("Password");
inline const QString kProtocol = QStringLiteral("Protocol");
inline const QString kDatabaseAfd = QStringLiteral("databaseAFD");
inline const QString kChaveComunicacao = QStringLiteral("chavecomunicacao");
inline const QString kComponente = QStringLiteral("componente");
inline const QString kTempoLimiteRelogio = QStringLiteral("tempolimiterelogio");
inline const QString kTempoLimiteIdentificacao = QStringLiteral("tempolimiteidentificacao");
inline const QString kDriverOdbc = QStringLiteral("driverodbc");
inline const QString kTempoLimiteConexao = QStringLiteral("tempolimiteconexao");
inline const QString kParalelismo = QStringLiteral("paralelismo");
inline const QString kParticao = QStringLiteral("particao");
inline const QString kImportacaoSimultanea = QStringLiteral("importacaosimultanea");
inline const QString kPainel = QStringLiteral("painel");

// The range each number of the file is held to: a value outside it is taken as the nearest end, and
// the history says so every time the settings are read.
struct Faixa {
    int minimo;
    int maximo;
};
inline constexpr Faixa kFaixaTempoSinc{1, 1440};                // minutes: at least every day
inline constexpr Faixa kFaixaTempoLimiteRelogio{100, 600000};   // ms: at most ten minutes
inline constexpr Faixa kFaixaTempoLimiteConexao{1, 600};        // seconds
inline constexpr Faixa kFaixaParalelismo{1, 64};                // clocks at once

// The Password key holds Base64 of the UTF-8 password; characters outside the alphabet are skipped.
inline QString decodificaSenha(const QString& base64)
{
    return QString::fromUtf8(QByteArray::fromBase64(base64.toLatin1()));
}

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

    QString chaveComunicacao = QString::fromLatin1(kChaveComunicacaoPadrao);
    QString componente;                                 // "com" or "emulador"; empty: the platform's own
    int tempoLimiteRelogio = kTempoLimiteRelogioPadrao; // ms the emulator backend waits for a clock
    // ms it waits for the first answer of a visit (the identity): a silent clock costs this, not the above.
    int tempoLimiteIdentificacao = kTempoLimiteIdentificacaoPadrao;

    int paralelismo = 1;               // clocks worked on at once (at most kParalelismoMaximo)
    QString particao;                  // "k/n": this instance visits the k-th of n shares of the clocks; empty: all
    bool importacaoSimultanea = false; // the import procedure may be called by several clocks at once
    QString painel;                    // "ADDRESS:PORT" where the status page and metrics are served; empty: none

    // Not keys of the file. The folder of the state: relative SQLite paths start here (TfmMain sets it
    // from its folders). Read-only: the connection only looks (the companion tool's monitoring commands).
    QString pastaDados;
    bool somenteLeitura = false;

    // The connection these settings name; relative SQLite paths start at pastaDados, else at `pasta`.
    ConnectionSettings conexao(const QString& pasta) const;
};

// Every key of the file, missing ones at their default, numbers held to their range; each number
// taken to the end of its range adds a line to *ajustes ("Configuração ajustada: …").
Settings leSettings(const IniFile& ini, QStringList* ajustes = nullptr);
// temposinc alone, held to its range (the timer reads it every minute).
int leTempoSinc(const IniFile& ini);

// The share of the clocks `particao` names: (k, n) with 1 <= k <= n; nothing when the text is not of
// that form. An empty text is the whole list (1, 1).
struct Particao {
    int parte = 1;
    int total = 1;
    // Whether a clock falls in this share: a split by idrep that every instance computes alike.
    bool inclui(const QString& idrep) const;
};
std::optional<Particao> leParticao(const QString& texto);

} // namespace topdata
