// relogio-topdata's subcommands' table, the one place the help, the parser and the dispatch read: every
// row has a handler of its own and options the parser knows, every handler of the tool has its row, and
// the help lists the rows in order and nothing else.

#include "tools/comandosbanco.h"
#include "tools/importaafd.h"
#include "tools/linhadecomando.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <set>

using namespace topdata;

namespace {

TEST(Subcomandos, EveryRowHasAHandlerOfItsOwnAndAUniqueName)
{
    ASSERT_FALSE(subcomandos().empty());
    QSet<QString> nomes;
    std::set<Subcomando::Executa> manipuladores;
    for (const Subcomando& s : subcomandos()) {
        SCOPED_TRACE(s.nome.toStdString());
        EXPECT_NE(s.executa, nullptr) << "a row without a handler";
        EXPECT_TRUE(manipuladores.insert(s.executa).second) << "a handler another row already has";
        EXPECT_FALSE(nomes.contains(s.nome)) << "a name twice";
        nomes.insert(s.nome);
        EXPECT_EQ(achaSubcomando(s.nome), &s);
    }
}

// The handlers the tool's files declare for the commands on the database: each is some row's (a handler
// left without its row is a subcommand nobody can run). The clock operations' handlers are made in the
// rows themselves.
TEST(Subcomandos, EveryHandlerHasItsRow)
{
    const std::pair<const char*, Subcomando::Executa> declarados[] = {
        {"situacao", executaSituacao},      {"lacunas", executaLacunas},         {"quarentena", executaQuarentena},
        {"exporta-afd", executaExportaAfd}, {"importa-afd", executaImportaAfd},
    };
    for (const auto& [nome, executa] : declarados) {
        const Subcomando* s = achaSubcomando(QString::fromLatin1(nome));
        ASSERT_NE(s, nullptr) << nome << ": a handler without a row";
        EXPECT_EQ(s->executa, executa) << nome << ": its row runs another handler";
        EXPECT_TRUE(s->doBanco) << nome;
    }
}

TEST(Subcomandos, TheHelpListsTheRowsInOrderEachWithItsOwnHelp)
{
    const LinhaDeComando linha;
    const QString geral = linha.ajuda(nullptr);
    QStringList listados;
    static const QRegularExpression comando(QStringLiteral("^  (\\S+) "), QRegularExpression::MultilineOption);
    for (auto it = comando.globalMatch(geral); it.hasNext();)
        listados << it.next().captured(1);
    QStringList linhas;
    for (const Subcomando& s : subcomandos())
        linhas << s.nome;
    EXPECT_EQ(listados, linhas);

    for (const Subcomando& s : subcomandos()) {
        SCOPED_TRACE(s.nome.toStdString());
        QString propria;
        // An option the parser does not know would throw here.
        ASSERT_NO_THROW(propria = linha.ajuda(&s));
        EXPECT_TRUE(propria.startsWith(QStringLiteral("Uso: relogio-topdata ") + s.nome + QLatin1Char(' ')));
        EXPECT_TRUE(propria.contains(s.descricao));
        for (const QString& opcao : s.opcoes)
            EXPECT_TRUE(propria.contains(QStringLiteral("\n  --") + opcao)) << opcao.toStdString();
    }
}

} // namespace
