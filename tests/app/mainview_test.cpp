// The main window without a screen: what it keeps of what it is told, with and without its texts (a
// worker of the side-by-side cycle keeps none through the cycle).

#include "app/mainview.h"

#include <gtest/gtest.h>

namespace topdata {
namespace {

TEST(HeadlessMainView, KeepsTheTextsItIsToldOnlyWhenAsked)
{
    for (const bool guarda : {true, false}) {
        HeadlessMainView v;
        v.keepTexts = guarda;
        v.answerErrorBoxes = true;
        QStringList ecoadas;
        int caixas = 0;
        v.onHistory = [&](const QString& l) { ecoadas << l; };
        v.onErrorBox = [&] { ++caixas; };

        v.appendHistory(QStringLiteral("10:00:00,000 - um"), TipoMensagem::Comum);
        v.appendHistory(QStringLiteral("10:00:01,000 - dois"), TipoMensagem::Comum);
        EXPECT_TRUE(v.showErrorBox(QStringLiteral("Falha")));
        EXPECT_TRUE(v.showErrorBoxWithDetails(QStringLiteral("Falha: x"), QStringLiteral("Relógio: R1")));
        v.setStatusText(QStringLiteral("Coletando"));

        // Told and answered either way.
        EXPECT_EQ(ecoadas.size(), 2) << guarda;
        EXPECT_EQ(caixas, 2) << guarda;
        EXPECT_EQ(v.status, QStringLiteral("Coletando"));
        if (guarda) {
            EXPECT_EQ(v.messages(), (QStringList{"um", "dois"}));
            EXPECT_EQ(v.errorBoxes, (QStringList{"Falha", "Falha: x"}));
            EXPECT_EQ(v.errorBoxDetails, QStringList{"Relógio: R1"});
        } else {
            EXPECT_TRUE(v.history.isEmpty());
            EXPECT_TRUE(v.errorBoxes.isEmpty());
            EXPECT_TRUE(v.errorBoxDetails.isEmpty());
        }
    }
}

} // namespace
} // namespace topdata
