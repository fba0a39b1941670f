#pragma once

#include <QString>

#include <optional>

namespace topdata {

// A Windows INI file read with profile semantics: section and key names match without
// regard to case, every read sees the file's current contents, and a missing file, section
// or key gives the default. The file is read as UTF-16 when it starts with a UTF-16 byte order
// mark (a Windows "Unicode" save), as UTF-8 when it is valid UTF-8, otherwise as Windows-1252,
// the code page such files are usually written in. Only a regular file of at most kTamanhoMaximo
// bytes is read: anything else (a FIFO, a folder, a device, a huge file) reads as missing.
class IniFile final {
public:
    static constexpr qint64 kTamanhoMaximo = 1024 * 1024;

    explicit IniFile(QString path)
        : m_path(std::move(path))
    {
    }

    const QString& path() const { return m_path; }

    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    // Decimal, or hexadecimal after "0x", with an optional sign; anything else gives the default. A number
    // of any length is read: one beyond an int's range reads as that range's nearest end.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    // Read as an integer: non-zero is true.
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;

    // The file as it is now, read once: every read of the copy answers from that text. Nothing, with
    // the reason in *motivo, when the file is missing, cannot be read, is not a regular file, is
    // larger than kTamanhoMaximo or cannot be decoded (it holds NUL bytes: UTF-16 without its mark).
    std::optional<IniFile> fotografia(QString* motivo) const;

    // The integer rule on its own, for tests and callers that hold a text: parseNumber gives a number of
    // any length held to qint64's range (no digit string wraps round to another value), parseInteger the
    // same held to int's.
    static bool parseNumber(const QString& text, qint64* value);
    static bool parseInteger(const QString& text, int* value);

private:
    std::optional<QString> value(const QString& section, const QString& key) const;

    QString m_path;
    std::optional<QString> m_texto; // a snapshot's text; the file itself when empty
};

} // namespace topdata
