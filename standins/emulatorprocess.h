#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace topdata {

// Runs the real clock emulator `emulador-rep` (beside the running program, as the build puts every executable) for
// a test, a benchmark or a demonstration: the one launcher of the emulator.
//
//   QJsonObject config{{"relogios", QJsonArray{QJsonObject{{"numeroSerie", "000123"}, {"registros", 10}}}}};
//   EmulatorProcess emu(config);
//   ASSERT_TRUE(emu.start()) << qPrintable(emu.errorString());
//   int port = emu.port("000123");              // the clock's TCP port on emu.host()
//
// The configuration (keys: `emulador-rep --help`) is written to a fresh temporary folder, `dir()`, where a test
// may also put files the configuration names (relative names are taken from there). Clocks with "porta" 0 (the
// default) get free ports. The process is killed when the object is destroyed, or by stop().
class EmulatorProcess final {
public:
    explicit EmulatorProcess(QJsonObject config, QStringList extraArgs = {});
    // The same with a clock list: {"relogios": clocks}.
    explicit EmulatorProcess(const QJsonArray& clocks, QStringList extraArgs = {});
    ~EmulatorProcess();
    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    // Starts the emulator and waits until every clock is served. False when it could not start or rejected the
    // configuration; errorString() then says why (with the emulator's own message).
    bool start(int timeoutMs = 10000);
    void stop();

    // The port of the clock with this serial number, -1 when there is none.
    int port(const QString& serial) const { return m_ports.value(serial, -1); }
    QMap<QString, int> ports() const { return m_ports; }
    static QString host() { return QStringLiteral("127.0.0.1"); }

    QString dir() const { return m_dir.path(); }
    QString errorString() const { return m_error; }
    // What the emulator wrote to stderr so far (requests, with "--verbose" among `extraArgs`).
    QString errorOutput();
    // Before start(): stderr goes to this file rather than to memory (a long run nobody reads meanwhile).
    void setErrorFile(const QString& path) { m_errorFile = path; }
    // Its process id, 0 when it is not running.
    qint64 processId() const { return m_process.processId(); }
    // The program started: emulador-rep beside the running one.
    static QString program();

private:
    QJsonObject m_config;
    QStringList m_extraArgs;
    QTemporaryDir m_dir;
    QProcess m_process;
    QMap<QString, int> m_ports;
    QString m_error;
    QByteArray m_stderr;
    QString m_errorFile;
};

} // namespace topdata
