#pragma once

// What both benchmarks need around the measurement: a failure that ends the run, the peak memory of a
// process and a median. The emulator and the deployment folder come from standins/ (emulatorprocess.h,
// deploymentfolder.h), as for the tests.

#include <QFile>
#include <QString>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace topdata::bench {

// A failure of the run. Thrown, so that the emulator's QProcess is destroyed (and the emulator
// killed) on the way out.
struct BenchFailure : std::runtime_error {
    explicit BenchFailure(const QString& why)
        : std::runtime_error(why.toStdString())
    {
    }
};

[[noreturn]] inline void fail(const QString& why)
{
    throw BenchFailure(why);
}

// A field of /proc/<pid>/status of a process ("self": this one), as the kernel writes it ("19816 kB").
inline QString memoryField(const char* field, const QString& pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray prefix = QByteArray(field) + ':';
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.startsWith(prefix))
                return QString::fromLatin1(line.mid(prefix.size()).trimmed());
        }
    }
    return QStringLiteral("unknown");
}

// The peak resident memory (VmHWM) and the resident memory now (VmRSS) of a process.
inline QString peakMemory(const QString& pid = QStringLiteral("self"))
{
    return memoryField("VmHWM", pid);
}
inline QString residentMemory(const QString& pid = QStringLiteral("self"))
{
    return memoryField("VmRSS", pid);
}

template <typename T> double median(std::vector<T> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? double(v[n / 2]) : (double(v[n / 2 - 1]) + double(v[n / 2])) / 2;
}

} // namespace topdata::bench
