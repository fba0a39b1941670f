// What a history message says went wrong: the reason a clock's failure gives the summary line, the
// kind of a line for the history box, and the summary line itself.

#include "app/falhas.h"
#include "db/database.h"

#include <stdexcept>

#include <gtest/gtest.h>

using namespace topdata;

namespace {

TEST(Falhas, EachFailureTheCycleLogsGivesItsReason)
{
    struct Caso {
        const char* mensagem;
        const char* motivo; // "" for a message that tells of no failure
    };
    const Caso casos[] = {
        {"Falha ao obter número do coletor: Timeout", "sem resposta"},
        {"Falha ao obter número do coletor: Erro", "identificação: Erro"},
        {"Falha ao obter número do coletor: Informe um CPF válido!", "identificação: Informe um CPF válido!"},
        {"Número do rep identificado é diferente do cadastrado: 00004004330000006/4004330000006",
         "informa o número de série 4004330000006"},
        {"Falha ao coletar: Timeout", "coleta: Timeout"},
        // The employee's name may hold a parenthesis of its own: the result ends at the first " (".
        {"Falha: Timeout (170.33259.50-0 - José (filho))", "envio: Timeout"},
        {"Falha ao preparar lista de colaboradores: no such table", "envio: no such table"},
        {"Envio recusado (1 - ANA): o campo senharep contém '<' ou '>'; envio adiado", "envio recusado"},
        {"EXCEÇÃO: database is locked", "erro: database is locked"},
        {"Falha ao executar spimportaafd: deadlock", "Falha ao executar spimportaafd: deadlock"},
        {"Configuração inválida: particao=\"x\"", "Configuração inválida: particao=\"x\""},
        {"Verificando: 1 - Portaria", ""},
        {"Coleta realizada!", ""},
        {"Enviando 170.33259.50-0 - Falha Souza", ""},
        {"Colaborador não encontrado para o PIS 1; envio adiado", ""},
        {"ALERTA: relógio 1 (Portaria): não responde à identificação (Timeout) há 3 ciclos seguidos", ""},
        {"", ""},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(motivoDeFalha(QString::fromUtf8(c.mensagem)), QString::fromUtf8(c.motivo)) << c.mensagem;
}

TEST(Falhas, LinesAreToldApartByTheirMessageNotByTheirTime)
{
    struct Caso {
        const char* linha;
        TipoMensagem tipo;
    };
    const Caso casos[] = {
        {"09:31:07,250 - Falha ao coletar: Erro", TipoMensagem::Falha},
        {"09:31:07,250 - EXCEÇÃO: x", TipoMensagem::Falha},
        {"09:31:07,250 - ALERTA: relógio 1 (Portaria): a coleta falhou em 3 ciclos seguidos (Erro)",
         TipoMensagem::Alerta},
        {"09:31:07,250 - ALERTA: 2 relógio(s) não visitado(s) neste ciclo", TipoMensagem::Alerta},
        {"09:31:07,250 - Resumo: 1 de 2 relógios sem falha; falharam: 7 (sem resposta)", TipoMensagem::Falha},
        {"09:31:07,250 - Resumo: 2 de 2 relógios sem falha", TipoMensagem::Comum},
        {"09:31:07,250 - Tudo sincronizado", TipoMensagem::Comum},
        // A failure word inside a message, or a message that only looks like one after a name.
        {"09:31:07,250 - Verificando: 1 - Falha ao coletar", TipoMensagem::Comum},
        {"09:31:07,250 - Enviando 1 - ALERTA: nome", TipoMensagem::Comum},
        {"", TipoMensagem::Comum},
        {"Falha sem hora", TipoMensagem::Comum},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(tipoDaLinha(QString::fromUtf8(c.linha)), c.tipo) << c.linha;
}

TEST(Falhas, SummaryCountsTheVisitedClocksAndNamesEachFailureInOrder)
{
    struct Caso {
        std::vector<VisitaRelogio> visitas;
        int naoVisitados;
        QString linha;
    };
    const std::vector<Caso> casos = {
        {{{"A", ""}, {"B", ""}}, 0, QStringLiteral("Resumo: 2 de 2 relógios sem falha")},
        {{{"A", ""}}, 0, QStringLiteral("Resumo: 1 de 1 relógio sem falha")},
        {{{"A", "sem resposta"}, {"B", ""}, {"C", "envio: Timeout"}},
         0,
         QStringLiteral("Resumo: 1 de 3 relógios sem falha; falharam: A (sem resposta), C (envio: Timeout)")},
        {{{"A", "coleta: Erro"}},
         2,
         QStringLiteral("Resumo: 0 de 1 relógio sem falha; falharam: A (coleta: Erro); não visitados: 2")},
        {{}, 3, QStringLiteral("Resumo: 0 de 0 relógios sem falha; não visitados: 3")},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(linhaDeResumo(c.visitas, c.naoVisitados), c.linha);
}

// The exception line is written by one function, and read back as a failure with its reason.
TEST(Falhas, ExceptionLineIsWrittenOnceAndReadAsAFailure)
{
    const QString linha = linhaDeExcecao(DbError(QStringLiteral("tabela travada")));
    EXPECT_EQ(linha, QStringLiteral("EXCEÇÃO: tabela travada"));
    EXPECT_EQ(linhaDeExcecao(std::runtime_error("sem memória")), QStringLiteral("EXCEÇÃO: sem memória"));
    EXPECT_EQ(linhaDeExcecao(), QStringLiteral("EXCEÇÃO: erro desconhecido"));
    EXPECT_EQ(tipoDaMensagem(linha), TipoMensagem::Falha);
    EXPECT_FALSE(motivoDeFalha(linha).isEmpty());
}

} // namespace
