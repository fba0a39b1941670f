#pragma once

// Helpers of the fuzz harnesses: a fuzzer's bytes cut into the values a harness needs, and a
// check that stops the run (a crash libFuzzer reports with the input) when a property fails.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace topdata::fuzz {

// Reads the input from the front: single bytes, and texts that end at a 0 byte or at the end.
class Entrada {
public:
    Entrada(const std::uint8_t* data, std::size_t size)
        : m_data(reinterpret_cast<const char*>(data))
        , m_size(size)
    {
    }
    std::uint8_t byte() { return m_pos < m_size ? static_cast<std::uint8_t>(m_data[m_pos++]) : 0; }
    QByteArray bytes() // up to the next 0 byte
    {
        std::size_t end = m_pos;
        while (end < m_size && m_data[end] != 0)
            ++end;
        QByteArray out(m_data + m_pos, static_cast<qsizetype>(end - m_pos));
        m_pos = end < m_size ? end + 1 : end;
        return out;
    }
    QString text() { return QString::fromUtf8(bytes()); }
    QByteArray rest()
    {
        QByteArray out(m_data + m_pos, static_cast<qsizetype>(m_size - m_pos));
        m_pos = m_size;
        return out;
    }

private:
    const char* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

[[noreturn]] inline void falha(const char* what, const QString& detail)
{
    std::fprintf(stderr, "property failed: %s\n%s\n", what, detail.toUtf8().constData());
    std::abort();
}

inline void confere(bool ok, const char* what, const QString& detail = {})
{
    if (!ok)
        falha(what, detail);
}

} // namespace topdata::fuzz
