/*
 * Checks the two halves of the tagged record format: appendElement writes a name and value as an
 * element at the end of a text, and ExtraiTag reads a value back by its tag. A table of texts pins
 * down the reader, damaged ones included, and the last test reads back what the writer made.
 * Values are written without escaping, which limits what they may hold.
 */
#include "clock/taggedtext.h"

#include <gtest/gtest.h>

namespace topdata {
namespace {

struct ExtraiTagCase {
    const char* name;
    QString texto;
    QString tag;
    QString expected;
};

class ExtraiTagTable : public ::testing::TestWithParam<ExtraiTagCase> {};

TEST_P(ExtraiTagTable, ReturnsTheValueOfTheFirstElement)
{
    const auto& c = GetParam();
    EXPECT_EQ(ExtraiTag(c.texto, c.tag), c.expected) << c.texto.toStdString() << " / " << c.tag.toStdString();
}

// A missing opening tag puts the start at index 3 for the tag ab, one less than the length of its
// opening tag: "abcdef" gives "def", while "ab" ends at 2, before the start, and gives an empty
// text. An empty result can therefore mean an empty value, an absent tag or a broken element, and
// a caller cannot tell them apart.
INSTANTIATE_TEST_SUITE_P(
    Records, ExtraiTagTable,
    ::testing::Values(
        ExtraiTagCase{"lowerCaseTagOfMixedCaseElement",
                      "<VersaoFirmware>1.2</VersaoFirmware><NumSerieRep>ABC</NumSerieRep>", "numserierep", "ABC"},
        ExtraiTagCase{"valueKeepsItsCase", "<CNPJ>12.345/Abc-x</CNPJ>", "cnpj", "12.345/Abc-x"},
        ExtraiTagCase{"upperCaseTagOfLowerCaseElement", "<pis>123</pis>", "PIS", "123"},
        ExtraiTagCase{"firstOfTwo", "<a>1</a><a>2</a>", "a", "1"},
        ExtraiTagCase{"emptyValue", "<Nome></Nome><Pis>9</Pis>", "nome", ""},
        ExtraiTagCase{"resultWordHasNoTags", "Erro", "pis", ""}, ExtraiTagCase{"emptyText", "", "pis", ""},
        ExtraiTagCase{"openingWithoutClosing", "<pis>12345", "pis", ""},
        ExtraiTagCase{"valueHoldingItsClosingTagIsCut", "<x>ab</x>cd</x>", "x", "ab"},
        ExtraiTagCase{"closingBeforeOpening", "</a><a>x", "a", ""},
        // Without the opening tag, the value is read as if the tag stood at the start.
        ExtraiTagCase{"missingOpeningTag", "abcdef</ab>", "ab", "def"},
        ExtraiTagCase{"missingOpeningTagCloseTooEarly", "ab</ab>", "ab", ""},
        ExtraiTagCase{"nestedRun", "<digital><pis>1</pis><dig1>T</dig1></digital>", "digital",
                      "<pis>1</pis><dig1>T</dig1>"},
        ExtraiTagCase{"innerElementOfRun", "<empregado><Nome>Ana</Nome><Pis>7</Pis></empregado>", "pis", "7"},
        ExtraiTagCase{"longerTagWithSamePrefix", "<pis2>9</pis2><pis>1</pis>", "pis", "1"},
        ExtraiTagCase{"tagWithDigits", "<dig1>AAA</dig1><dig2>BBB</dig2>", "DIG2", "BBB"},
        // Only A to Z fold: letters whose lower case is longer must not shift positions,
        // and letters outside A to Z never match another case.
        ExtraiTagCase{"lengthChangingLettersBefore", QString::fromUtf8("İİ<a>x</a>"), "a", "x"},
        ExtraiTagCase{"accentedTagNotFolded", QString::fromUtf8("<É>v</É>"), QString::fromUtf8("é"), ""},
        ExtraiTagCase{"kelvinSignIsNotK", QString::fromUtf8("<\u212A>v</\u212A>"), "k", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppendElement, WritesOneElementAfterAnotherThatExtraiTagReadsBack)
{
    QString record;
    appendElement(record, u"VersaoFirmware", u"1.2");
    appendElement(record, u"Vazio", u"");
    // The inner b element survives because the reader looks only for the closing tag of the name
    // asked for; a value holding its own closing tag would be cut there.
    appendElement(record, u"Texto", u"<b>não</b> escapado");
    EXPECT_EQ(record, QString::fromUtf8("<VersaoFirmware>1.2</VersaoFirmware><Vazio></Vazio>"
                                        "<Texto><b>não</b> escapado</Texto>"));
    EXPECT_EQ(ExtraiTag(record, QStringLiteral("versaofirmware")), "1.2");
    EXPECT_EQ(ExtraiTag(record, QStringLiteral("texto")), QString::fromUtf8("<b>não</b> escapado"));
}

} // namespace
} // namespace topdata
