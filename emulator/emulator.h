#pragma once

#include "emulator/clockserver.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>

#include <vector>

namespace topdata {

// The emulator: every clock of one JSON configuration, each served on its own port.
class Emulator final : public QObject {
public:
    explicit Emulator(bool verbose = false, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(Emulator)

    // Reads a configuration file (see `emulador-rep --help`). Returns false and says why in `error`.
    static bool loadFile(const QString& path, QJsonObject* config, QString* error);

    // Builds and starts every clock of `config`; relative file names are taken from `baseDir`.
    // On any error nothing is left listening and `error` says what was wrong.
    bool start(const QJsonObject& config, const QString& baseDir, QString* error);

    // Writes the whole AFD of the clock with serial number `serie` (empty: the only clock of `config`) to `arquivo`
    // as the clock exports it through its fiscal USB port: header, every record, trailer, Latin-1 (the part of
    // Windows-1252 the clock writes), each line ended by CR LF. Serves nothing. False, with the reason in `error`,
    // when the configuration is refused, names no such clock, or the file cannot be written.
    static bool exportaAfd(const QJsonObject& config, const QString& baseDir, const QString& serie,
                           const QString& arquivo, const QDateTime& geracao, QString* error);

    // Off: record requests are answered one record at a time even when the client asks for read-ahead.
    // Takes effect for the clocks started after it.
    void setLeituraAntecipada(bool on) { m_leituraAntecipada = on; }

    const std::vector<ClockServer*>& clocks() const { return m_clocks; }
    // Serial number -> port actually used.
    QMap<QString, int> ports() const;

private:
    bool m_verbose;
    bool m_leituraAntecipada = true;
    std::vector<ClockServer*> m_clocks; // children of this object
};

} // namespace topdata
