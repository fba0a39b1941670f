#pragma once

#include <QString>
#include <QStringView>

#include <string>

namespace topdata {

// Text across the component's interface, which carries UTF-16 as the component's wide strings do.
inline std::u16string paraSdk(QStringView texto)
{
    return std::u16string(reinterpret_cast<const char16_t*>(texto.utf16()), std::size_t(texto.size()));
}

inline QString doSdk(const std::u16string& texto)
{
    return QString::fromStdU16String(texto);
}

} // namespace topdata
