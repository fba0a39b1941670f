/*
 * Checks how TfTopData::FormataCampo shapes a value according to the name of its field. The rows
 * at the end feed one parameterised body, which passes the field name and raw value to the static
 * method and compares the whole returned text, blanks included. NOME, NOMEEXIBE and SENHA have
 * rules of their own, and a new case needs only a new row.
 */
#include "clock/tftopdata.h"

#include <gtest/gtest.h>

namespace topdata {
namespace {

// The name becomes the suffix of the generated test, so it must be unique among the rows and hold
// only letters, digits or underscores.
struct FormataCampoCase {
    const char* name;
    QString campo;
    QString valor;
    QString expected;
};

class FormataCampoTable : public ::testing::TestWithParam<FormataCampoCase> {};

TEST_P(FormataCampoTable, ShapesTheValue)
{
    const auto& c = GetParam();
    EXPECT_EQ(TfTopData::FormataCampo(c.campo, c.valor), c.expected)
        << c.campo.toStdString() << " / '" << c.valor.toStdString() << "'";
}

// The cut comes before the filter. For NOME, ten '1' and fifty 'b' are cut to 52 characters, and
// dropping the ten digits leaves 42 'B'. For SENHA, "12a345" is cut to "12a3", loses its letter
// and is padded on the left to "0123"; filtering first would give "1234".
INSTANTIATE_TEST_SUITE_P(
    Fields, FormataCampoTable,
    ::testing::Values(
        FormataCampoCase{"nomeDropsAccentedLetter", "NOME", QString::fromUtf8("José da Silva"), "JOS DA SILVA"},
        FormataCampoCase{"nomeKeepsSpacesUntrimmed", "NOME", "  ana  maria ", "  ANA  MARIA "},
        FormataCampoCase{"nomeDropsDigitsAndPunctuation", "NOME", QString::fromUtf8("Ana-Maria D'Ávila 3ª"),
                         "ANAMARIA DVILA "},
        FormataCampoCase{"nomeCutAt52", "NOME", QString(60, u'a'), QString(52, u'A')},
        FormataCampoCase{"nomeCutBeforeFilter", "NOME", QString(10, u'1') + QString(50, u'b'), QString(42, u'B')},
        FormataCampoCase{"nomeexibeFirstWordTrimmed", "NOMEEXIBE", "  maria aparecida", "MARIA"},
        FormataCampoCase{"nomeexibeControlCharsTrimmed", "NOMEEXIBE", "\tjoao\r\n", "JOAO"},
        FormataCampoCase{"nomeexibeCutAt16", "NOMEEXIBE", "Maximilianoaugusto Silva", "MAXIMILIANOAUGUS"},
        FormataCampoCase{"nomeexibeCutBeforeFilter", "NOMEEXIBE", QString::fromUtf8("ÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁÁbc"), ""},
        FormataCampoCase{"nomeexibeAccent", "NOMEEXIBE", QString::fromUtf8("José Souza"), "JOS"},
        FormataCampoCase{"nomeexibeEmpty", "NOMEEXIBE", "", ""}, FormataCampoCase{"senhaEmpty", "SENHA", "", "0000"},
        FormataCampoCase{"senhaTwoDigits", "SENHA", "12", "0012"},
        FormataCampoCase{"senhaLetterDropped", "SENHA", "1a23", "0123"},
        FormataCampoCase{"senhaOnlyFirstFour", "SENHA", "123456", "1234"},
        FormataCampoCase{"senhaLetterWithinFirstFourOnly", "SENHA", "12a345", "0123"},
        FormataCampoCase{"senhaTrimmedFirst", "SENHA", "  98 ", "0098"},
        FormataCampoCase{"senhaNoDigits", "SENHA", "abcd", "0000"},
        FormataCampoCase{"campoLowerCase", "nome", "ana", "ANA"},
        FormataCampoCase{"campoMixedCase", "Senha", "7", "0007"},
        FormataCampoCase{"otherCampoUnchanged", "CPF", " 123.456.789-09 ", " 123.456.789-09 "},
        FormataCampoCase{"emptyCampoUnchanged", "", QString::fromUtf8("josé"), QString::fromUtf8("josé")}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace topdata
