#pragma once

#include <QString>

namespace topdata {

// A Windows INI file read with profile semantics: section and key names match without
// regard to case, every read sees the file's current contents, and a missing file, section
// or key gives the default. The file is read as UTF-8 when it is valid UTF-8, otherwise
// as Windows-1252, the code page such files are usually written in.
class IniFile final {
public:
    explicit IniFile(QString path)
        : m_path(std::move(path))
    {
    }

    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    // Decimal, or hexadecimal after "0x"; anything else gives the default.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    // Read as an integer: non-zero is true.
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;

    // The integer rule on its own, for tests and callers that hold a text.
    static bool parseInteger(const QString& text, int* value);

private:
    QString m_path;
};

} // namespace topdata
