// The messages that tell of a failure or an alert: their words, their kind and the reason a clock's
// failure gives the summary line, and the summary line itself.

#include "app/falhas.h"
#include "db/database.h"

#include <stdexcept>

#include <gtest/gtest.h>

using namespace topdata;

namespace {

// The table is filled by calling the message factories, so a factory counts as covered only while
// it has a row here. A new one needs its own row, with the full text and the reason spelled out by
// hand.
TEST(Falhas, EachFailureIsWordedAsLoggedAndCarriesItsReason)
{
    struct Caso {
        // The finished message, built while the table is initialised. Nothing but its three fields
        // is compared afterwards.
        Mensagem mensagem;
        const char* texto;
        // Expected reason, usually shorter than the text: it leaves out what the summary line does
        // not need, such as the employee or the field that was refused.
        const char* motivo;
    };
    // The same factory can give different reasons. For semNumeroDoColetor the result "Timeout"
    // becomes "sem resposta", while another result is kept behind "identificação: ". The three
    // excecao rows cover a DbError, a standard exception and a call with no argument, which has no
    // text to quote and says "erro desconhecido".
    const Caso casos[] = {
        {mensagem::semNumeroDoColetor(QStringLiteral("Timeout")), "Falha ao obter número do coletor: Timeout",
         "sem resposta"},
        {mensagem::semNumeroDoColetor(QStringLiteral("Informe um CPF válido!")),
         "Falha ao obter número do coletor: Informe um CPF válido!", "identificação: Informe um CPF válido!"},
        {mensagem::outroNumeroDeSerie(QStringLiteral("00004004330000006"), QStringLiteral("4004330000006")),
         "Número do rep identificado é diferente do cadastrado: 00004004330000006/4004330000006",
         "informa o número de série 4004330000006"},
        {mensagem::falhaAoColetar(QStringLiteral("Timeout")), "Falha ao coletar: Timeout", "coleta: Timeout"},
        // The employee's name may hold a parenthesis of its own: the reason is the clock's result alone.
        {mensagem::falhaNoEnvio(QStringLiteral("Timeout"), QStringLiteral("170.33259.50-0 - José (filho)")),
         "Falha: Timeout (170.33259.50-0 - José (filho))", "envio: Timeout"},
        {mensagem::falhaNaListaDeEnvio(QStringLiteral("no such table")),
         "Falha ao preparar lista de colaboradores: no such table", "envio: no such table"},
        {mensagem::envioRecusado(QStringLiteral("1 - ANA"), QStringLiteral("o campo senharep contém '<' ou '>'")),
         "Envio recusado (1 - ANA): o campo senharep contém '<' ou '>'; envio adiado", "envio recusado"},
        {mensagem::falhaAoConectar(QStringLiteral("host down")),
         "Falha ao conectar no banco de dados. Mensagem: host down",
         "Falha ao conectar no banco de dados. Mensagem: host down"},
        {mensagem::configuracaoInvalida(QStringLiteral("particao=\"x\"")), "Configuração inválida: particao=\"x\"",
         "Configuração inválida: particao=\"x\""},
        {mensagem::falha(QStringLiteral("Reserva do relógio 1 passou"), QStringLiteral("a reserva passou")),
         "Reserva do relógio 1 passou", "a reserva passou"},
        {mensagem::excecao(DbError(QStringLiteral("tabela travada"))), "EXCEÇÃO: tabela travada",
         "erro: tabela travada"},
        {mensagem::excecao(std::runtime_error("sem memória")), "EXCEÇÃO: sem memória", "erro: sem memória"},
        {mensagem::excecao(), "EXCEÇÃO: erro desconhecido", "erro: erro desconhecido"},
    };
    for (const Caso& c : casos) {
        // The expected literals hold accents in UTF-8, so they are decoded as such; read as
        // Latin-1, "número" would come out with two characters in place of "ú".
        EXPECT_EQ(c.mensagem.texto, QString::fromUtf8(c.texto));
        EXPECT_EQ(c.mensagem.tipo, TipoMensagem::Falha) << c.texto;
        EXPECT_EQ(c.mensagem.motivo, QString::fromUtf8(c.motivo)) << c.texto;
    }
}

// The kind is what the writer said, never read back from the words: a plain note that speaks of a
// failure stays plain, an alert is an alert whatever it says.
TEST(Falhas, TheKindIsTheWritersNotTheWords)
{
    // A message built straight from a text gets the plain kind and an empty reason, although this
    // one holds the word "Falha".
    const Mensagem nota(QStringLiteral("Enviando 170.33259.50-0 - Falha Souza"));
    EXPECT_EQ(nota.tipo, TipoMensagem::Comum);
    EXPECT_TRUE(nota.motivo.isEmpty());
    // Word for word the text that falhaAoColetar produces for "Timeout", yet it stays plain
    // because it did not come through that factory.
    const Mensagem parecida(QStringLiteral("Falha ao coletar: Timeout"));
    EXPECT_EQ(parecida.tipo, TipoMensagem::Comum);
    // The factory puts "ALERTA: " in front itself, so callers pass the bare text.
    const Mensagem alerta = mensagem::alerta(QStringLiteral("relógio 1 (Portaria): 3 ciclos seguidos com falha"));
    EXPECT_EQ(alerta.texto, QStringLiteral("ALERTA: relógio 1 (Portaria): 3 ciclos seguidos com falha"));
    EXPECT_EQ(alerta.tipo, TipoMensagem::Alerta);
}

// An empty reason marks a visit that went well; a reason with text puts the clock in the
// "falharam" list. With A and C failing and B fine, the line says 1 of 3 and keeps A before C, the
// order of the visits.
TEST(Falhas, SummaryCountsTheVisitedClocksAndNamesEachFailureInOrder)
{
    struct Caso {
        std::vector<VisitaRelogio> visitas;
        // Clocks that were not reached. They are told at the end of the line and are not added to
        // the total: one visit with two left over is still "0 de 1".
        int naoVisitados;
        QString linha;
        TipoMensagem tipo;
    };
    // Singular or plural follows the total visited, not the number that went well: "0 de 1
    // relógio" but "1 de 3 relógios", and zero takes the plural. Clocks left unvisited do not make
    // the line a failure by themselves, as the last row shows.
    const std::vector<Caso> casos = {
        {{{"A", ""}, {"B", ""}}, 0, QStringLiteral("Resumo: 2 de 2 relógios sem falha"), TipoMensagem::Comum},
        {{{"A", ""}}, 0, QStringLiteral("Resumo: 1 de 1 relógio sem falha"), TipoMensagem::Comum},
        {{{"A", "sem resposta"}, {"B", ""}, {"C", "envio: Timeout"}},
         0,
         QStringLiteral("Resumo: 1 de 3 relógios sem falha; falharam: A (sem resposta), C (envio: Timeout)"),
         TipoMensagem::Falha},
        {{{"A", "coleta: Erro"}},
         2,
         QStringLiteral("Resumo: 0 de 1 relógio sem falha; falharam: A (coleta: Erro); não visitados: 2"),
         TipoMensagem::Falha},
        {{}, 3, QStringLiteral("Resumo: 0 de 0 relógios sem falha; não visitados: 3"), TipoMensagem::Comum},
    };
    for (const Caso& c : casos) {
        const Mensagem m = linhaDeResumo(c.visitas, c.naoVisitados);
        EXPECT_EQ(m.texto, c.linha);
        EXPECT_EQ(m.tipo, c.tipo) << c.linha.toStdString();
    }
}

} // namespace
