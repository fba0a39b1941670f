/*
 * Parses and checks the command line of relogio-topdata and writes its help, both driven by one
 * table of subcommands. The constructor registers the options of every command in a single parser;
 * analisa then parses the line, finds the command's row in the table and refuses the options that
 * row does not list. Each row also carries its handler, which is stored here but not called.
 * pediuAjuda and argumentos read what the parser holds, so analisa has to run before them. The
 * help text is built from the same rows and options, so a new command or option shows up there
 * without further work.
 */
#include "linhadecomando.h"

#include "comandosbanco.h"
#include "importaafd.h"
#include "operacaorelogio.h"

#include "clock/backends/backends.h"
#include "clock/defaults.h"

namespace topdata {

namespace {

// Closes both forms of the help text, the general one and the one for a single command.
const QString kSaidas = QStringLiteral(
    "Saída: 0 sucesso; 1 a operação falhou (situacao: algum relógio pede uma pessoa; quarentena --reprocessa: "
    "algo continua de lado); 2 linha de comando ou arquivo errado, ou banco de dados inacessível.");

// Builds the option list of a row that talks to a clock: the shared connection options first, then
// the row's own. "pasta" is not among them, so --pasta is refused on those commands.
QStringList comuns(const QStringList& extra = {})
{
    return QStringList{QStringLiteral("ip"),         QStringLiteral("porta"),          QStringLiteral("cpf"),
                       QStringLiteral("chave-arquivo"), QStringLiteral("componente"), QStringLiteral("limite-ms")} +
           extra;
}

// The one place where options are defined, whatever command uses them. A row of the command table
// refers to an option by its name here, and the spelling must match: the help looks the name up
// among these, and analisa compares against it.
std::vector<QCommandLineOption> todasAsOpcoes()
{
    const auto op = [](const char* nome, const char* descricao, const char* valor = nullptr,
                       const QString& padrao = QString()) {
        QCommandLineOption o(QString::fromLatin1(nome), QString::fromUtf8(descricao));
        // Without a value name the option is a plain flag such as --json: the parser does not take
        // the next argument as its value, and only isSet tells anything about it.
        if (valor)
            o.setValueName(QString::fromLatin1(valor));
        // A null default means none was given. The test is isNull and not isEmpty, so an empty but
        // non-null string would still be set as a default; the help leaves such a default out.
        if (!padrao.isNull())
            o.setDefaultValue(padrao);
        return o;
    };
    return {
        op("pasta", "Pasta do SISTEMA.INI do utilitário (padrão: a do pacote, /etc/comunicacao-topdata, ou a deste "
                    "programa fora dele).",
           "PASTA"),
        op("rep", "idrep do relógio, como está em tbrep.", "IDREP"),
        op("reprocessa", "Devolve os registros deixados de lado, depois de corrigida a causa."),
        op("devolve-desde",
           "O próximo ciclo pede de novo ao relógio os NSRs a partir deste que nenhuma tabela guarda (linhas "
           "apagadas da tabela AFD); não vale com --reprocessa.",
           "NSR"),
        op("json", "Imprime em JSON (datas com o fuso, ISO 8601)."),
        op("atraso-max",
           "Minutos sem coleta concluída que põem um relógio em alerta (padrão: três vezes o temposinc, no mínimo "
           "60).",
           "MIN"),
        op("de", "Primeira data dos registros (aaaa-mm-dd ou dd/mm/aaaa).", "DATA"),
        op("ate", "Última data dos registros (aaaa-mm-dd ou dd/mm/aaaa).", "DATA"),
        op("sobrescrever", "Substitui um ARQUIVO que já existe (nunca um link simbólico)."),
        op("simula", "Só lê o arquivo e o banco e relata o que faria; não grava nada."),
        op("espera", "Segundos que espera o relógio ficar livre quando outra instância o visita.", "SEGUNDOS", "600"),
        op("ip", "Endereço do relógio.", "IP"),
        op("porta", "Porta TCP do relógio.", "PORTA"),
        op("cpf", "CPF do responsável pela comunicação.", "CPF", QString::fromLatin1(kCpfPadrao)),
        op("chave-arquivo",
           "Lê a chave de comunicação do relógio da primeira linha deste arquivo (ou exporte TOPDATA_CHAVE; padrão: "
           "a chave de fábrica). Nunca na linha de comando, que todos veem na lista de processos.",
           "ARQUIVO"),
        op("componente", "Componente do relógio: \"com\" ou \"emulador\".", "NOME", defaultSdkBackend()),
        op("limite-ms", "Espera máxima por uma resposta do emulador, em ms.", "MS",
           QString::number(SdkBackendOptions{}.timeoutMs)),
        op("entrada",
           "Linhas postas em Memo1 antes da operação (\"-\": entrada padrão; linhas em branco são ignoradas): "
           "registros de envio de empregados, de PIS ou de digitais.",
           "ARQUIVO"),
        op("saida-digitais",
           "Grava as linhas de mmDigitais neste arquivo quando a operação tem sucesso (serve de --entrada para "
           "EnviaBiometrias em outro relógio).",
           "ARQUIVO"),
        op("nsr", "Primeiro NSR pedido.", "N", QStringLiteral("1")),
        op("nome", "Razão social.", "TEXTO"),
        op("local", "Local de trabalho.", "TEXTO"),
        op("tipo", "Tipo do documento do empregador (número inteiro).", "NUMERO"),
        op("documento", "CNPJ ou CPF.", "TEXTO"),
        op("cei", "CEI (vazio: \"0\").", "TEXTO"),
        op("mostrar-senhas", "Mostra as senhas (ocultas por padrão)."),
    };
}

// The operations of the clock window that take more than the clock's address, the CPF and the key.
bool enviaEmpresa(TfTopData& t, const ArgumentosRelogio& a)
{
    // The signature matches what noRelogio takes as its template argument, so the table can use
    // this function just as it uses operacaoSimples. The result of the window's method is passed
    // on unchanged.
    return t.EnviaEmpresa(a.ip, a.porta, a.cpf, a.chave, a.nome, a.local, a.tipo, a.documento, a.cei, 0);
}

bool coletaNsr(TfTopData& t, const ArgumentosRelogio& a)
{
    return t.ColetaNSR(a.ip, a.porta, a.cpf, a.chave, a.nsr, 0);
}

} // namespace

// The table is built on the first call and lives until the program ends, so pointers to its rows,
// such as the one analisa keeps, stay valid. Row order matters: the general help prints the rows
// as they stand and expects all the database commands before the first clock command.
const std::vector<Subcomando>& subcomandos()
{
    // A row: the name, what follows it in the usage line, its help text, its options, whether it works on
    // the database, its arguments after the name, and its handler.
    const auto s = [](const char* nome, const char* argumentos, const char* descricao, QStringList opcoes,
                      bool banco, int posicionais, Subcomando::Executa executa) {
        return Subcomando{QString::fromLatin1(nome), QString::fromUtf8(argumentos), QString::fromUtf8(descricao),
                          std::move(opcoes), banco, posicionais, executa};
    };
    using T = TfTopData;
    const QString pasta = QStringLiteral("pasta");
    static const std::vector<Subcomando> tabela = {
        s("situacao", "[--json] [--atraso-max MIN]",
          "Uma linha por relógio ativo: último status, maior NSR gravado, linhas, deixadas de lado, última coleta "
          "concluída e OK ou ALERTA. Saída 1 quando algum relógio pede uma pessoa ou nenhum está ativo. Só lê: "
          "não cria nem altera nada.",
          {pasta, QStringLiteral("json"), QStringLiteral("atraso-max")}, true, 0, executaSituacao),
        s("lacunas", "[--rep IDREP]",
          "NSRs que faltam abaixo do maior gravado: sem registro no relógio, deixados de lado pela coleta, ainda "
          "não coletados, ou ausentes de todas as tabelas. Só lê.",
          {pasta, QStringLiteral("rep")}, true, 0, executaLacunas),
        s("quarentena", "--rep IDREP [--reprocessa | --devolve-desde NSR]",
          "Os registros que a coleta deixou de lado; --reprocessa os devolve (grava a linha guardada, ou devolve o "
          "NSR à coleta), --devolve-desde devolve à coleta os NSRs que nenhuma tabela guarda. Saída 1 enquanto "
          "algo continua de lado.",
          {pasta, QStringLiteral("rep"), QStringLiteral("reprocessa"), QStringLiteral("devolve-desde")}, true, 0, executaQuarentena),
        s("exporta-afd", "--rep IDREP [--de DATA] [--ate DATA] [--sobrescrever] ARQUIVO",
          "As linhas gravadas do relógio em ordem de NSR, byte a byte, ISO-8859-1 com CR LF. Grava um arquivo "
          "temporário na pasta de ARQUIVO e o renomeia; um ARQUIVO que já existe só com --sobrescrever. Só lê o "
          "banco.",
          {pasta, QStringLiteral("rep"), QStringLiteral("de"), QStringLiteral("ate"), QStringLiteral("sobrescrever")},
          true, 1, executaExportaAfd),
        s("importa-afd", "--rep IDREP [--simula] [--espera SEGUNDOS] ARQUIVO",
          "Grava o AFD tirado da porta fiscal do relógio (pendrive): cada NSR que nenhuma tabela guarda é gravado e "
          "importado uma vez, como na coleta; um NSR já gravado com outra linha é um conflito (saída 1), nada é "
          "sobrescrito; registros inválidos ficam de lado. Saída 2 para um arquivo ilegível ou de outro relógio.",
          {pasta, QStringLiteral("rep"), QStringLiteral("simula"), QStringLiteral("espera")}, true, 1, executaImportaAfd),
        s("SolicitaInformacaoRep", "", "Informações do relógio.", comuns(), false, 0, noRelogio<operacaoSimples<&T::SolicitaInformacaoRep>>),
        s("SolicitaConfiguracoes", "", "Configurações do relógio (as três senhas como asteriscos).",
          comuns({QStringLiteral("mostrar-senhas")}), false, 0, noRelogio<operacaoSimples<&T::SolicitaConfiguracoes>>),
        s("SolicitaEmpregados", "", "Empregados do relógio (a senha de cada um como asteriscos).",
          comuns({QStringLiteral("mostrar-senhas")}), false, 0, noRelogio<operacaoSimples<&T::SolicitaEmpregados>>),
        s("EnviaFuncionarios", "--entrada ARQUIVO", "Envia os registros de empregados de --entrada.",
          comuns({QStringLiteral("entrada")}), false, 0, noRelogio<operacaoSimples<&T::EnviaFuncionarios>>),
        s("SolicitaListaUusariosBio", "", "PIS dos empregados com digitais.", comuns(), false, 0, noRelogio<operacaoSimples<&T::SolicitaListaUusariosBio>>),
        s("SolicitaBiometrias", "--entrada ARQUIVO [--saida-digitais ARQUIVO]",
          "Digitais dos PIS de --entrada.", comuns({QStringLiteral("entrada"), QStringLiteral("saida-digitais")}),
          false, 0, noRelogio<operacaoSimples<&T::SolicitaBiometrias>>),
        s("ExcluiBiometrias", "--entrada ARQUIVO [--saida-digitais ARQUIVO]", "Exclui as digitais dos PIS de --entrada.",
          comuns({QStringLiteral("entrada"), QStringLiteral("saida-digitais")}), false, 0, noRelogio<operacaoSimples<&T::ExcluiBiometrias>>),
        s("EnviaBiometrias", "--entrada ARQUIVO", "Envia as digitais de --entrada.",
          comuns({QStringLiteral("entrada")}), false, 0, noRelogio<operacaoSimples<&T::EnviaBiometrias>>),
        s("SolicitaEmpregador", "", "Dados do empregador.", comuns(), false, 0, noRelogio<operacaoSimples<&T::SolicitaEmpregador>>),
        s("EnviaEmpresa", "--nome TEXTO --local TEXTO --tipo N --documento TEXTO [--cei TEXTO]",
          "Envia os dados do empregador.",
          comuns({QStringLiteral("nome"), QStringLiteral("local"), QStringLiteral("tipo"), QStringLiteral("documento"),
                  QStringLiteral("cei")}),
          false, 0, noRelogio<enviaEmpresa>),
        s("ColetaNSR", "[--nsr N]", "Coleta os registros a partir do NSR dado e os imprime (não grava nada).",
          comuns({QStringLiteral("nsr")}), false, 0, noRelogio<coletaNsr>),
    };
    return tabela;
}

// Matches the exact name, case included: "ColetaNSR" is found, "coletansr" is not. Returns null
// for an unknown name, which the caller must test for.
const Subcomando* achaSubcomando(const QString& nome)
{
    for (const Subcomando& s : subcomandos())
        if (s.nome == nome)
            return &s;
    return nullptr;
}

LinhaDeComando::LinhaDeComando()
{
    // Makes -rep mean the same as --rep. By default Qt would read it as the short options -r, -e
    // and -p. This is also why analisa has to look for -chave as well as --chave.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Registered by hand and kept out of m_opcoes, so the check for options foreign to a command
    // never refuses it. parse() does not act on it either: the program goes on, and pediuAjuda
    // tells whether it was given.
    const QCommandLineOption ajuda(QStringList{QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?")},
                                   QStringLiteral("Mostra esta ajuda."));
    m_parser.addOption(ajuda);
    for (const QCommandLineOption& o : todasAsOpcoes()) {
        m_parser.addOption(o);
        // Keyed by the option's first name, the same string the table rows use, so that analisa
        // can walk all the options and ajuda can fetch one by name.
        m_opcoes.emplace(o.names().front(), o);
    }
}

// Returns false with the reason in m_erro at the first problem found. The order is: a key on the
// line, syntax and unknown options, unknown command, help, missing command, options foreign to the
// command, number of arguments. Required options such as --rep are not checked here, so a handler
// can be reached without them.
bool LinhaDeComando::analisa(const QStringList& linha)
{
    const auto falha = [this](const QString& m) {
        m_erro = m;
        return false;
    };
    // The key on the command line would show in the process list to every local user: refused before
    // anything else, whatever follows it, with where to put it instead.
    for (const QString& a : linha.mid(1)) {
        // What follows a bare "--" is positional for the parser, so a file named "--chave" can
        // still be given after it.
        if (a == QLatin1String("--"))
            break;
        // Cuts at the first "=", so "--chave=abc" is caught like "--chave abc".
        // "--chave-arquivo=f" gives "--chave-arquivo", which is a different name and passes. The
        // message never repeats the value.
        const QString nome = a.section(QLatin1Char('='), 0, 0);
        if (nome == QLatin1String("--chave") || nome == QLatin1String("-chave"))
            return falha(QStringLiteral("--chave não é aceita: a chave ficaria à vista de todos na lista de processos; "
                                        "ponha-a na primeira linha de um arquivo que só você lê e use --chave-arquivo "
                                        "ARQUIVO, ou exporte %1")
                             .arg(QString::fromLatin1(kVariavelChave)));
    }
    if (!m_parser.parse(linha)) {
        // An unknown option is reported in Portuguese, the first one only. Other failures, such as
        // an option left without its value, fall through to the parser's own text.
        const QStringList desconhecidas = m_parser.unknownOptionNames();
        if (!desconhecidas.isEmpty())
            return falha(QStringLiteral("opção desconhecida --%1").arg(desconhecidas.front()));
        return falha(m_parser.errorText());
    }
    const QStringList posicionais = m_parser.positionalArguments();
    if (!posicionais.isEmpty()) {
        // Looked up before the help test, so that "lacunas --help" can show the help of that
        // command. An unknown command is an error even with --help.
        m_subcomando = achaSubcomando(posicionais.front());
        if (!m_subcomando)
            return falha(QStringLiteral("comando desconhecido \"%1\"").arg(posicionais.front()));
    }
    // Help is accepted before the remaining checks, so it works with no command at all and with
    // arguments still missing.
    if (pediuAjuda())
        return true;
    if (!m_subcomando)
        return falha(QStringLiteral("informe um comando"));
    // isSet is true only for options present on the line, not for those that merely have a
    // default; otherwise the default of --espera would make every command but importa-afd fail.
    // Example: "lacunas --json" stops here, because the row of lacunas lists only pasta and rep.
    for (const auto& [nome, opcao] : m_opcoes)
        if (m_parser.isSet(nome) && !m_subcomando->opcoes.contains(nome))
            return falha(QStringLiteral("a opção --%1 não vale para %2").arg(nome, m_subcomando->nome));
    const QStringList resto = argumentos();
    // Only exporta-afd and importa-afd take an argument. One writes its file and the other reads
    // it, hence the two messages; another command with an argument would get the output file
    // wording.
    if (resto.size() < m_subcomando->posicionais)
        return falha(m_subcomando->nome == QLatin1String("importa-afd") ? QStringLiteral("informe o arquivo AFD")
                                                                        : QStringLiteral("informe o arquivo de saída"));
    // The first surplus argument sits at the index equal to the expected count. For "importa-afd
    // a.txt b.txt" the count is 1 and resto.at(1) is "b.txt".
    if (resto.size() > m_subcomando->posicionais)
        return falha(QStringLiteral("argumento a mais: \"%1\"").arg(resto.at(m_subcomando->posicionais)));
    return true;
}

// Asking for "help" also covers -h and -?, which are names of the same option.
bool LinhaDeComando::pediuAjuda() const
{
    return m_parser.isSet(QStringLiteral("help"));
}

// Drops the command's name, the first positional; with no positionals the result is an empty list.
QStringList LinhaDeComando::argumentos() const
{
    return m_parser.positionalArguments().mid(1);
}

// With a row, gives the usage and options of that command; with null, the list of all commands.
QString LinhaDeComando::ajuda(const Subcomando* s) const
{
    QString t;
    if (s) {
        // %2 and %3 bring their own trailing space, so an empty one leaves no double blank:
        // "lacunas [--rep IDREP] [opções]" for a database command, "SolicitaEmpregador --ip IP
        // --porta PORTA [opções]" for a clock command without arguments. Passing the four texts in
        // one arg() call keeps a "%" inside any of them from being taken as a placeholder.
        t += QStringLiteral("Uso: relogio-topdata %1 %2%3[opções]\n\n%4\n\nOpções:\n")
                 .arg(s->nome, s->doBanco ? QString() : QStringLiteral("--ip IP --porta PORTA "),
                      s->argumentos.isEmpty() ? QString() : s->argumentos + QLatin1Char(' '), s->descricao);
        for (const QString& nome : s->opcoes) {
            // Relies on every option name in a row being defined in todasAsOpcoes; a misspelt one
            // has no entry to fetch.
            const QCommandLineOption& o = m_opcoes.at(nome);
            QString linha = QStringLiteral("--") + nome;
            if (!o.valueName().isEmpty())
                linha += QLatin1Char(' ') + o.valueName();
            t += QStringLiteral("  %1\n      %2").arg(linha, o.description());
            // Shows defaults that have text, such as "Padrão: 600." for --espera, and skips
            // options with none or an empty one.
            if (!o.defaultValues().isEmpty() && !o.defaultValues().front().isEmpty())
                t += QStringLiteral(" Padrão: %1.").arg(o.defaultValues().front());
            t += QLatin1Char('\n');
        }
        t += QStringLiteral("  --help\n      Mostra esta ajuda.\n\n") + kSaidas + QLatin1Char('\n');
        return t;
    }
    t += QStringLiteral("Uso: relogio-topdata COMANDO [opções]   (relogio-topdata COMANDO --help: as opções do "
                        "comando)\n\nComandos sobre o banco de dados do utilitário (leem o SISTEMA.INI como ele):\n");
    // Stays true until the first clock command, so the second heading is printed once. A database
    // row placed after that point would be listed under the clock heading.
    bool banco = true;
    for (const Subcomando& c : subcomandos()) {
        if (banco && !c.doBanco) {
            banco = false;
            t += QStringLiteral("\nOperações da janela do relógio, contra um relógio (--ip, --porta):\n");
        }
        t += QStringLiteral("  %1 %2\n      %3\n").arg(c.nome, c.argumentos, c.descricao);
    }
    t += QLatin1Char('\n') + kSaidas + QLatin1Char('\n');
    return t;
}

} // namespace topdata
