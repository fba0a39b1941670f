#pragma once

// Keys of the settings file SISTEMA.INI, all in the section "config", with their defaults.

#include <QByteArray>
#include <QString>

namespace topdata::config {

inline const QString kArquivo = QStringLiteral("SISTEMA.INI");
inline const QString kSecao = QStringLiteral("config");

// Read at start and at every timer tick: minutes from the end of one cycle to the next.
inline const QString kTempoSinc = QStringLiteral("temposinc");
inline constexpr int kTempoSincPadrao = 10;
// Read once at start: the responsible person's CPF handed to every clock operation.
inline const QString kCpfPadrao = QStringLiteral("cpfpadrao");

// Read before every cycle.
inline const QString kDebug = QStringLiteral("debug");
inline const QString kHostName = QStringLiteral("HostName");
inline const QString kDatabase = QStringLiteral("Database");
inline const QString kUser = QStringLiteral("User");
inline const QString kPassword = QStringLiteral("Password"); // Base64 of the UTF-8 password
inline const QString kProtocol = QStringLiteral("Protocol");
inline const QString kProtocolPadrao = QStringLiteral("ado");
inline const QString kDatabaseAfd = QStringLiteral("databaseAFD");
inline const QString kDatabaseAfdPadrao = QStringLiteral("marvessa_afd");
// The communication key handed to every clock operation (default: the built-in key).
inline const QString kChaveComunicacao = QStringLiteral("chavecomunicacao");
// Which implementation of the clock component to use: "com" (Windows) or "emulador".
inline const QString kComponente = QStringLiteral("componente");
// How long the emulator backend waits for a clock's answer, in milliseconds (default:
// kTempoLimiteRelogioPadrao, clock/defaults.h).
inline const QString kTempoLimiteRelogio = QStringLiteral("tempolimiterelogio");
// The ODBC driver that reaches SQL Server, and how long a login may take, in seconds.
inline const QString kDriverOdbc = QStringLiteral("driverodbc");
#ifdef Q_OS_WIN
inline const QString kDriverOdbcPadrao = QStringLiteral("ODBC Driver 17 for SQL Server");
#else
inline const QString kDriverOdbcPadrao = QStringLiteral("FreeTDS");
#endif
// (default: kTempoLimiteConexaoPadrao, db/database.h)
inline const QString kTempoLimiteConexao = QStringLiteral("tempolimiteconexao");

// The Password key holds Base64 of the UTF-8 password; characters outside the alphabet are skipped.
inline QString decodificaSenha(const QString& base64)
{
    return QString::fromUtf8(QByteArray::fromBase64(base64.toLatin1()));
}

} // namespace topdata::config
