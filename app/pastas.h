#pragma once

#include <QString>

namespace topdata {

// Where the program keeps its settings (SISTEMA.INI), its state (SQLite stores given by a relative
// path) and its daily logs. Each folder ends with '/'.
struct Pastas {
    QString configuracao;
    QString dados;
    QString logs;
};

// The environment variables that point the program at its folders (the service's unit sets them).
inline constexpr const char* kVariavelConfiguracao = "TOPDATA_PASTA_CONFIGURACAO";
inline constexpr const char* kVariavelDados = "TOPDATA_PASTA_DADOS";
inline constexpr const char* kVariavelLogs = "TOPDATA_PASTA_LOGS";

// Where the Debian package installs the programs, and the folders of that installation.
inline constexpr const char* kPastaProgramasInstalados = "/usr/bin";
inline constexpr const char* kPastaConfiguracaoInstalada = "/etc/comunicacao-topdata";
inline constexpr const char* kPastaDadosInstalada = "/var/lib/comunicacao-topdata";
inline constexpr const char* kPastaLogsInstalada = "/var/log/comunicacao-topdata";

// The folders of a program whose executable is in `pastaExecutavel`:
// - each variable above that is set (and not empty) names its folder;
// - else, for the programs the package installs in /usr/bin, the package's folders in /etc, /var/lib
//   and /var/log;
// - else the settings are in the executable's folder (Windows, a plain build), or in
//   `configuracaoDada` when given (the companion tool's --pasta), and the state and the logs beside
//   the settings.
Pastas pastasDoPrograma(const QString& pastaExecutavel, const QString& configuracaoDada = {});

} // namespace topdata
