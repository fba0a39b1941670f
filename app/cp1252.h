#pragma once

#include <QByteArray>
#include <QString>

namespace topdata {

// Windows-1252, the ANSI code page of a Portuguese Windows: one byte per character.
// Characters it cannot hold become '?'.
QByteArray toCp1252(const QString& text);
QString fromCp1252(const QByteArray& bytes);

} // namespace topdata
