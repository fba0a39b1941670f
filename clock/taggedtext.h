#pragma once

#include <QString>
#include <QStringView>

namespace topdata {

// Tagged-text records: one line of elements "<tag>value</tag>" written one after another,
// with no separator and no escaping; a value may itself be a run of elements.

// The value of the first element named `tag` in `texto`. Tag names match with the letters
// A to Z folded (nothing else is folded, so positions never move); the opening and the closing
// tag are both searched from the start of the text. A missing closing tag, or a closing tag
// that does not follow the value's start, gives an empty text. A missing opening tag is read
// as if it stood at the very start: the characters from the value's would-be start up to the
// closing tag.
QString ExtraiTag(QStringView texto, QStringView tag);
inline QString ExtraiTag(const QString& texto, const QString& tag)
{
    return ExtraiTag(QStringView(texto), QStringView(tag));
}

// Position (0-based) of the first occurrence of `needle` in `haystack`, comparing with the
// letters A to Z folded only; -1 when absent.
qsizetype indexOfFoldedAZ(QStringView haystack, QStringView needle);

// Appends one element "<tag>value</tag>" to a record; the value is copied unchanged.
void appendElement(QString& record, QStringView tag, QStringView value);

} // namespace topdata
