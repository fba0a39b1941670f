/*
 * Runs `emulador-rep` as a child process and learns which ports it serves. `start` writes the
 * configuration as JSON into a temporary folder, launches the program, polls until the ports file
 * appears and loads it into `m_ports`. When a step fails it returns false with the reason in
 * `m_error`, adding the child's error output where that helps. `stop`, which the destructor also
 * calls, ends the child.
 */
#include "standins/emulatorprocess.h"

#include <QCoreApplication>

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>

namespace topdata {

EmulatorProcess::EmulatorProcess(QJsonObject config, QStringList extraArgs)
    : m_config(std::move(config))
    , m_extraArgs(std::move(extraArgs))
{
}

EmulatorProcess::EmulatorProcess(const QJsonArray& clocks, QStringList extraArgs)
    : EmulatorProcess(QJsonObject{{QStringLiteral("relogios"), clocks}}, std::move(extraArgs))
{
}

QString EmulatorProcess::program()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/emulador-rep");
}

EmulatorProcess::~EmulatorProcess()
{
    stop();
}

void EmulatorProcess::stop()
{
    // The child is killed outright, then given up to 5 seconds to be reaped. With nothing running
    // this does nothing, so repeated calls are harmless.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString EmulatorProcess::errorOutput()
{
    if (!m_errorFile.isEmpty()) {
        QFile f(m_errorFile);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Reading drains the pipe, so the pieces accumulate in `m_stderr` and a later call still
    // returns the earlier text.
    m_stderr.append(m_process.readAllStandardError());
    return QString::fromUtf8(m_stderr);
}

bool EmulatorProcess::start(int timeoutMs)
{
    m_ports.clear();
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder: ") + m_dir.errorString();
        return false;
    }
    const QString configPath = m_dir.filePath(QStringLiteral("relogios.json"));
    const QString portsPath = m_dir.filePath(QStringLiteral("portas.json"));
    // A file left by an earlier start would end the wait below at once, with old ports.
    QFile::remove(portsPath);
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly) || config.write(QJsonDocument(m_config).toJson()) < 0) {
        m_error = QStringLiteral("cannot write %1: %2").arg(configPath, config.errorString());
        return false;
    }
    config.close();

    const QString program = EmulatorProcess::program();
    if (!m_errorFile.isEmpty())
        m_process.setStandardErrorFile(m_errorFile);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.start(program,
                    QStringList{QStringLiteral("--ports-file"), portsPath} + m_extraArgs + QStringList{configPath});
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(program, m_process.errorString());
        return false;
    }

    // The emulator writes the ports file in one piece once every clock is served.
    const QDeadlineTimer deadline(timeoutMs);
    // The deadline starts only after the launch, which has its own `timeoutMs`: with 5000, the two
    // waits together can approach 10 seconds.
    while (!QFile::exists(portsPath)) {
        // This is both the pause between polls and the check for an early exit: it returns true as
        // soon as the child ends, otherwise after 20 ms.
        if (m_process.waitForFinished(20)) {
            m_error = QStringLiteral("emulador-rep ended (code %1): %2")
                          .arg(m_process.exitCode())
                          .arg(errorOutput().trimmed());
            return false;
        }
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("emulador-rep did not report its ports within %1 ms: %2")
                          .arg(timeoutMs)
                          .arg(errorOutput().trimmed());
            stop();
            return false;
        }
    }
    QFile ports(portsPath);
    if (!ports.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot read %1: %2").arg(portsPath, ports.errorString());
        return false;
    }
    // Malformed JSON yields an empty object and so ends in the "no clocks" error below. A value
    // that is not an integer is kept as -1: `{"a": 4370, "b": "x"}` gives 4370 and -1.
    const QJsonObject map = QJsonDocument::fromJson(ports.readAll()).object();
    for (auto it = map.begin(); it != map.end(); ++it)
        m_ports.insert(it.key(), it.value().toInt(-1));
    if (m_ports.isEmpty()) {
        m_error = QStringLiteral("emulador-rep reported no clocks");
        return false;
    }
    return true;
}

} // namespace topdata
