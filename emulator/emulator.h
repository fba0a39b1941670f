#pragma once

#include "emulator/clockserver.h"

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
