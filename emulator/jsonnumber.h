#pragma once

#include <QJsonValue>

#include <cmath>
#include <optional>

namespace topdata {

// The JSON number `v` as an int when it is a whole number within [minimum, maximum]; nothing otherwise (a text, a
// fraction, or a number out of range such as 1e10, whose conversion to int would be undefined).
inline std::optional<int> wholeNumber(const QJsonValue& v, int minimum, int maximum)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (!(d >= minimum && d <= maximum) || d != std::floor(d))
        return std::nullopt;
    return static_cast<int>(d);
}

} // namespace topdata
