/*
 * Supplies the text that the program shows for --help, which main() hands to the command-line
 * parser as its description. emuladorHelp() starts from the fixed text and appends method names
 * taken from the kMetodos table, so that list follows the table without an edit here. The rest is
 * written by hand: a key added to FaultPlan::parse(), or a changed default, needs its own change
 * in the text. Both definitions are inline, so more than one source file may include this header.
 */
#pragma once

#include "component/metodos.h"

#include <QString>

// The text of `emulador-rep --help`: the command line and every key of the JSON file (emuladorHelp() adds the
// methods a fault may name).
inline constexpr const char* kEmuladorHelp = R"(Emulador de relógios de ponto (REP) para a Comunicação Topdata.

Uso: emulador-rep [--verbose] [--ports-file ARQUIVO] [--sem-leitura-antecipada] relogios.json
     emulador-rep --exporta-afd ARQUIVO [--relogio SERIE] relogios.json

Um processo atende vários relógios, cada um na sua porta TCP, falando o protocolo
de linhas JSON descrito em emulator/PROTOCOL.md. Ao iniciar imprime uma linha por
relógio, "relogio <serie> escutando em <endereco>:<porta>" (ou "... desligado em ..."),
e com --ports-file grava o mapa {"<serie>": porta} em ARQUIVO (escrito de uma vez,
depois que todos os relógios estão prontos). --verbose registra cada pedido em stderr,
com chave de comunicação, CPF, documento e senhas trocados por "****".
--sem-leitura-antecipada responde cada pedido de registro só com o registro pedido,
mesmo quando o cliente pede os seguintes ("leitura", veja PROTOCOL.md).
--exporta-afd grava em ARQUIVO o AFD inteiro do relógio SERIE (o único do arquivo, sem
--relogio) como o relógio o exporta pela porta fiscal USB: cabeçalho, todos os registros e
trailer no layout da sua Portaria, em Latin-1 (Windows-1252), cada linha terminada em CR LF;
e sai sem atender ninguém. O cabeçalho traz o número de série como número de fabricação.

Arquivo JSON:
{
  "endereco": "127.0.0.1",          endereço padrão de todos os relógios (opcional)
  "relogios": [ { ...relógio... } ]
}

Números inteiros devem ser inteiros e caber no intervalo da chave; fora disso o arquivo
é recusado com a chave nomeada.

Chaves de um relógio (só "numeroSerie" é obrigatória):
  numeroSerie        texto; o número de série que o relógio informa
  endereco           texto; endereço onde escuta (padrão: o global ou 127.0.0.1)
  porta              inteiro; porta TCP, 0 (padrão) = uma porta livre
  versaoFirmware     texto (padrão "4.10"); primeiro dígito 5 a 9 = modelo Portaria 671
  modeloBiometrico   texto (padrão "LM")
  statusRep          texto (padrão "Normal")
  configuracoes      objeto; valores (texto) das 34 configurações pelo nome da tag,
                     p.ex. {"InicioHorarioVerao": "01/11/2024", "SenhaComunicacao": "1234"}.
                     Tags: InicioHorarioVerao FimHorarioVerao FormatoCartaoBarras
                     NumDigitosFixos FormatoCartaoProx SenhaComunicacao SenhaBiometria
                     SenhaPendrive GatewayRep MascaraRede Porta PortaServidorRep
                     RepIniciaConexao TempoConexaoEspera IpServidor IntervaloConexao
                     HostHabilitado DNS HostDNS CapturaAdaptativa FiltroDigitalLatente
                     NivelSegIdentificacao TimeOutCaptura NivelSegVerificacao NivelLFD
                     NivelSegIdentificacaoLC TimeOutCapturaLC DedoDuplicado
                     NivelSegIdentificacaoLM NivelSegVerificacaoLM TimeOutCapturaLM
                     DedoDuplicadoLM AdvancedMatchine NivelFFD
                     ("Porta" informa a porta real, se não for dada)
  cpfsRecusados      lista de CPF que DefinirParametrosComunicacao recusa com código 6
  exigirCpfValido    true/false (padrão false); recusa com 6 CPF com dígitos errados
  chaveComunicacao   texto; se dado, só aceita conexões com esta chave (outra chave: código 1)
  conexao            "aceitar" (padrão) | "recusar" (aceita e fecha na hora) |
                     "desligado" (não escuta: a conexão é recusada) |
                     "mudo" (aceita, lê cada pedido e nunca responde; com --verbose
                     registra cada conexão e cada pedido sem resposta)
  layout             "1510" | "671"; padrão: decidido pela versão do firmware
  registros          inteiro; gera N marcações com NSR 1..N no layout do relógio
                     (1510: tipo 3 com PIS, 34 caracteres; 671: tipo 3 com CPF e CRC-16, 50)
  afdCompleto        true/false (padrão false); com "registros", os N registros formam um AFD
                     completo da Portaria do relógio em vez de só marcações: NSR 1 é a
                     identificação do empregador (tipo 2), seguem as inclusões dos empregados
                     (tipo 5) e depois marcações (tipo 3) entremeadas de ajustes do relógio
                     (tipo 4), alterações, exclusões e reinclusões (tipo 5) e, no 671, eventos
                     sensíveis (tipo 6); cabeçalho e trailer não têm NSR e não são entregues
  arquivoAfd         texto; arquivo AFD cujas linhas são os registros (NSR nos 9 primeiros
                     caracteres; cabeçalho NSR 0 e trailer 999999999 são ignorados);
                     caminho relativo ao arquivo JSON
  linhasAfd          lista de textos; as linhas do AFD direto no JSON
                     (use só um de registros, arquivoAfd e linhasAfd)
  dataInicial        data ISO da primeira marcação gerada (padrão "2024-01-02T07:00:00")
  intervaloMinutos   inteiro; minutos entre marcações geradas (padrão 7)
  nsrAusentes        lista de NSR que o relógio não tem (com "registros"): status 5
  naoProntos         lista de {"nsr": N, "consultas": K}: as K primeiras consultas de status
                     desse NSR respondem "não pronto" (status 1); sem "consultas" ou com -1,
                     o NSR nunca fica pronto
  novosRegistrosPorMinuto  número até 60000; novas marcações chegam enquanto o emulador roda
  empregados         lista de empregados:
                       nome, nomeExibicao, pis (obrigatório; CPF num relógio 671), senha,
                       cartaoBarras, cartaoProx, teclado (textos),
                       verificarBiometria, duplaVerificacao (true/false),
                       digitais (lista de 1 ou 2 templates, texto)
                     as marcações geradas usam os PIS (ou CPF) válidos desta lista; sem
                     nenhum, o relógio inventa 10
  empregador         objeto: razaoSocial, local, cnpj, cpf, cei (textos)
  falhas             lista de regras de falha, cada uma com:
                       metodo    nome do método ("SolicitarRegistroNsr", ...) ou "*" (padrão)
                       nsr       só pedidos deste NSR (opcional)
                       codigo    código de resultado devolvido no lugar da resposta
                       acao      "derrubar" (fecha sem responder: código 1 no sistema) |
                                 "cortar" (metade da resposta e fecha) | "lixo" (não-JSON)
                       atrasoMs  espera antes de responder
                       depoisDe  ignora os N primeiros pedidos que casam (padrão 0)
                       linhaDoNsr  NSR M: a resposta ao pedido de registro (SolicitarRegistroNsr,
                                 LerStatusColeta) traz a linha do NSR M no lugar da sua
                                 (status e resultado não mudam)
                       vezes     aplica só aos N pedidos seguintes (padrão: sempre)
                     p.ex. {"metodo": "SolicitarTemplatesListaBio", "codigo": 4, "vezes": 2}
                     ou {"metodo": "SolicitarRegistroNsr", "acao": "derrubar", "depoisDe": 100}
                     ou {"metodo": "SolicitarRegistroNsr", "nsr": 7, "linhaDoNsr": 3}
)";

// The help, ending with the requests a fault may name: every method the clock answers (Via::Relogio in
// component/metodos.h), in the table's order, in lines of at most 87 characters under the keys' margin.
inline QString emuladorHelp()
{
    // The limit counts the margin as well: 87 less the 21 spaces leaves 66 characters for names on
    // a continuation line. The margin matches the column where the descriptions of the keys start
    // in the fixed text, so the two have to change together.
    constexpr qsizetype kLargura = 87;
    const QString margem(21, QLatin1Char(' '));
    // The literal holds accented letters as UTF-8, which is why it is decoded as such; read as
    // Latin-1, each accented letter would become two characters. It ends with a line break just
    // before its closing delimiter, and the method list relies on that to start on a line of its
    // own. Text added to the literal must not contain a closing parenthesis directly followed by a
    // double quote, which would end it early.
    QString texto = QString::fromUtf8(kEmuladorHelp);
    // From here on linha is the line being filled, margin included and without its line break,
    // while texto holds finished lines. The heading takes 8 characters after the margin, so the
    // first line starts at 29 and has less room for names than the ones after it.
    QString linha = margem + QStringLiteral("Métodos:");
    for (const topdata::Metodo& m : topdata::kMetodos) {
        // Methods with another Via value are passed over, so they take no room in the line and the
        // order of the others stays that of the table.
        if (m.via != topdata::Via::Relogio)
            continue;
        // The name is built from a pointer and a length, so it does not depend on a terminating
        // zero in the table. Latin-1 gives one character per byte, which keeps the width sum below
        // right for plain ASCII names.
        const QString nome = QString::fromLatin1(m.nome.data(), qsizetype(m.nome.size()));
        // The 1 is the space that would go before the name, and a line of exactly 87 is still
        // allowed. With names of 20 characters, a continuation line grows to 41, 62 and 83; a
        // fourth name would make 104, so it opens the next line. The heading line reaches 50 and
        // 71 and takes two such names. A name is never split: one longer than 66 characters gets a
        // line to itself and runs past the limit.
        if (linha.size() + 1 + nome.size() > kLargura) {
            texto += linha + QLatin1Char('\n');
            // The new line starts with the name that did not fit, so no name is lost at a break.
            // The margin already separates it from the edge, hence no extra space here.
            linha = margem + nome;
        } else {
            linha += QLatin1Char(' ') + nome;
        }
    }
    // The loop moves a line to texto only when the next name overflows it, so the last line is
    // still pending and is added here. If no method qualified, this line is the bare heading.
    return texto + linha + QLatin1Char('\n');
}
