// relogio-topdata: runs one operation of the clock window against one clock and prints its outcome.
//
//   relogio-topdata --ip 10.0.0.5 --porta 3000 SolicitaInformacaoRep
//   relogio-topdata --ip 10.0.0.5 --porta 3000 --saida-digitais digitais.txt SolicitaBiometrias --entrada pis.txt
//   relogio-topdata --ip 10.0.0.6 --porta 3000 --entrada digitais.txt EnviaBiometrias
//
// Output: "Resultado: " and the operation's outcome text, then "Memo1: N" followed by the N lines of Memo1, then
// "mmDigitais: N" followed by its N lines. ColetaNSR prints each collected line first, as it arrives.
// Exit status: 0 when the operation succeeded, 1 when it failed, 2 when the command line or a file was wrong.

#include "comandosbanco.h"
#include "consoleclock.h"
#include "standins/headlessviews.h"

#include "clock/backends/backends.h"
#include "clock/defaults.h"
#include "clock/tftopdata.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSaveFile>
#include <QTextStream>

#include <functional>
#include <map>

namespace topdata {
namespace {

constexpr int kSaidaSucesso = 0;
constexpr int kSaidaFalha = 1;
constexpr int kSaidaUso = 2;

struct Argumentos {
    QString ip;
    int porta = 0;
    QString cpf;
    QString chave;
    int nsr = 1;
    QString nome, local, tipo, documento, cei;
};

using Operacao = std::function<bool(TfTopData&, const Argumentos&)>;

const std::map<QString, Operacao>& operacoes()
{
    using T = TfTopData;
    using A = Argumentos;
    const auto simples = [](bool (T::*op)(const QString&, int, const QString&, const QString&, int)) {
        return [op](T& t, const A& a) { return (t.*op)(a.ip, a.porta, a.cpf, a.chave, 0); };
    };
    static const std::map<QString, Operacao> tabela = {
        {"SolicitaInformacaoRep", simples(&T::SolicitaInformacaoRep)},
        {"SolicitaConfiguracoes", simples(&T::SolicitaConfiguracoes)},
        {"SolicitaEmpregados", simples(&T::SolicitaEmpregados)},
        {"EnviaFuncionarios", simples(&T::EnviaFuncionarios)},
        {"SolicitaListaUusariosBio", simples(&T::SolicitaListaUusariosBio)},
        {"SolicitaBiometrias", simples(&T::SolicitaBiometrias)},
        {"ExcluiBiometrias", simples(&T::ExcluiBiometrias)},
        {"EnviaBiometrias", simples(&T::EnviaBiometrias)},
        {"SolicitaEmpregador", simples(&T::SolicitaEmpregador)},
        {"EnviaEmpresa",
         [](T& t, const A& a) {
             return t.EnviaEmpresa(a.ip, a.porta, a.cpf, a.chave, a.nome, a.local, a.tipo, a.documento, a.cei, 0);
         }},
        {"ColetaNSR", [](T& t, const A& a) { return t.ColetaNSR(a.ip, a.porta, a.cpf, a.chave, a.nsr, 0); }},
    };
    return tabela;
}

void imprimeLista(QTextStream& out, const char* nome, const QStringList& linhas)
{
    out << nome << ": " << linhas.size() << '\n';
    for (const QString& linha : linhas)
        out << linha << '\n';
}

int executa(QCoreApplication& app)
{
    QTextStream out(stdout);
    QTextStream err(stderr);

    QStringList nomes;
    for (const auto& [nome, op] : operacoes())
        nomes << nome;

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Executa uma operação da janela do relógio contra um relógio Topdata (REP) e imprime o "
                       "Resultado e as listas de linhas Memo1 e mmDigitais.\n"
                       "Saída: 0 quando a operação teve sucesso, 1 quando falhou, 2 quando a linha de comando ou "
                       "um arquivo estava errado.\n\nOperações: ") +
        nomes.join(QStringLiteral(", ")));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("operacao"), QStringLiteral("A operação a executar."));

    const QCommandLineOption ip(QStringLiteral("ip"), QStringLiteral("Endereço do relógio."), QStringLiteral("ip"));
    const QCommandLineOption porta(QStringLiteral("porta"), QStringLiteral("Porta TCP do relógio."),
                                   QStringLiteral("porta"));
    const QCommandLineOption cpf(QStringLiteral("cpf"), QStringLiteral("CPF do responsável pela comunicação."),
                                 QStringLiteral("cpf"), QString::fromLatin1(kCpfPadrao));
    const QCommandLineOption chave(QStringLiteral("chave"), QStringLiteral("Chave de comunicação do relógio."),
                                   QStringLiteral("chave"), QString::fromLatin1(kChaveComunicacaoPadrao));
    const QCommandLineOption componente(QStringLiteral("componente"),
                                        QStringLiteral("Componente do relógio: \"com\" ou \"emulador\"."),
                                        QStringLiteral("nome"), defaultSdkBackend());
    const QCommandLineOption limite(QStringLiteral("limite-ms"),
                                    QStringLiteral("Espera máxima por uma resposta do emulador, em ms."),
                                    QStringLiteral("ms"), QString::number(SdkBackendOptions{}.timeoutMs));
    const QCommandLineOption entrada(
        QStringLiteral("entrada"),
        QStringLiteral("Linhas postas em Memo1 antes da operação (\"-\": entrada padrão; linhas em branco são "
                       "ignoradas). Registros de envio de empregados, de PIS ou de digitais."),
        QStringLiteral("arquivo"));
    const QCommandLineOption saidaDigitais(
        QStringLiteral("saida-digitais"),
        QStringLiteral("Grava as linhas de mmDigitais neste arquivo quando a operação tem sucesso (serve de "
                       "--entrada para EnviaBiometrias em outro relógio)."),
        QStringLiteral("arquivo"));
    const QCommandLineOption nsr(QStringLiteral("nsr"), QStringLiteral("ColetaNSR: primeiro NSR pedido."),
                                 QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption nome(QStringLiteral("nome"), QStringLiteral("EnviaEmpresa: razão social."),
                                  QStringLiteral("texto"));
    const QCommandLineOption local(QStringLiteral("local"), QStringLiteral("EnviaEmpresa: local de trabalho."),
                                   QStringLiteral("texto"));
    const QCommandLineOption tipo(QStringLiteral("tipo"),
                                  QStringLiteral("EnviaEmpresa: tipo do documento do empregador (número inteiro)."),
                                  QStringLiteral("numero"));
    const QCommandLineOption documento(QStringLiteral("documento"), QStringLiteral("EnviaEmpresa: CNPJ ou CPF."),
                                       QStringLiteral("texto"));
    const QCommandLineOption cei(QStringLiteral("cei"), QStringLiteral("EnviaEmpresa: CEI (vazio: \"0\")."),
                                 QStringLiteral("texto"));
    const QCommandLineOption mostrarSenhas(
        QStringLiteral("mostrar-senhas"),
        QStringLiteral("SolicitaConfiguracoes: mostra as três senhas do relógio; SolicitaEmpregados: mostra a senha "
                       "de cada empregado (ocultas por padrão)."));
    parser.addOptions({ip, porta, cpf, chave, componente, limite, entrada, saidaDigitais, nsr, nome, local, tipo,
                       documento, cei, mostrarSenhas});
    parser.process(app);

    const auto uso = [&](const QString& mensagem) {
        err << "relogio-topdata: " << mensagem << '\n' << "Use --help para ver as opções.\n";
        return kSaidaUso;
    };
    const QStringList posicionais = parser.positionalArguments();
    if (posicionais.size() != 1)
        return uso(QStringLiteral("informe uma operação: ") + nomes.join(QStringLiteral(", ")));
    const auto operacao = operacoes().find(posicionais.front());
    if (operacao == operacoes().end())
        return uso(QStringLiteral("operação desconhecida \"%1\"").arg(posicionais.front()));
    if (!parser.isSet(ip) || parser.value(ip).trimmed().isEmpty())
        return uso(QStringLiteral("informe o endereço do relógio com --ip"));

    const auto inteiro = [&](const QCommandLineOption& opcao, int& valor) {
        bool ok = false;
        valor = parser.value(opcao).toInt(&ok);
        return ok;
    };
    Argumentos a;
    a.ip = parser.value(ip).trimmed();
    if (!parser.isSet(porta) || !inteiro(porta, a.porta) || a.porta <= 0 || a.porta > 65535)
        return uso(QStringLiteral("informe a porta do relógio com --porta (1 a 65535)"));
    if (!inteiro(nsr, a.nsr))
        return uso(QStringLiteral("--nsr deve ser um número inteiro"));
    SdkBackendOptions opcoes;
    opcoes.backend = parser.value(componente);
    if (!inteiro(limite, opcoes.timeoutMs) || opcoes.timeoutMs <= 0)
        return uso(QStringLiteral("--limite-ms deve ser um número inteiro positivo"));
    a.cpf = parser.value(cpf);
    a.chave = parser.value(chave);
    a.nome = parser.value(nome);
    a.local = parser.value(local);
    a.tipo = parser.value(tipo);
    a.documento = parser.value(documento);
    a.cei = parser.value(cei);

    HeadlessClockView view;
    PrintingCollectionHost host(out);
    TfTopData top(view, makeSdkBackendFactory(opcoes), &host);
    // The caller of an operation clears the lists before it places its input.
    top.Memo1.clear();
    top.mmDigitais.clear();
    if (parser.isSet(entrada)) {
        QString erro;
        if (!lerLinhasEntrada(parser.value(entrada), top.Memo1, erro))
            return uso(erro);
    }
    // Opened before the clock is reached, so a wrong path costs no clock operation.
    // A file that already exists is replaced only when the operation succeeds.
    QSaveFile arquivoDigitais(parser.value(saidaDigitais));
    if (parser.isSet(saidaDigitais) && !arquivoDigitais.open(QIODevice::WriteOnly))
        return uso(QStringLiteral("não foi possível gravar %1: %2")
                       .arg(arquivoDigitais.fileName(), arquivoDigitais.errorString()));

    view.showWindow();
    const bool ok = operacao->second(top, a);

    if (!parser.isSet(mostrarSenhas)) {
        if (operacao->first == QLatin1String("SolicitaConfiguracoes"))
            top.Resultado = ocultaSenhas(top.Resultado);
        if (operacao->first == QLatin1String("SolicitaEmpregados"))
            for (QString& linha : top.Memo1)
                linha = ocultaSenhaEmpregado(linha);
    }
    out << "Resultado: " << top.Resultado << '\n';
    imprimeLista(out, "Memo1", top.Memo1);
    imprimeLista(out, "mmDigitais", top.mmDigitais);
    out.flush();

    if (arquivoDigitais.isOpen()) {
        if (ok) {
            QTextStream arquivo(&arquivoDigitais);
            for (const QString& linha : std::as_const(top.mmDigitais))
                arquivo << linha << '\n';
            arquivo.flush();
            if (arquivo.status() != QTextStream::Ok || !arquivoDigitais.commit()) {
                err << "relogio-topdata: falha ao gravar " << arquivoDigitais.fileName() << '\n';
                return kSaidaFalha;
            }
        } else {
            arquivoDigitais.cancelWriting();
        }
    }
    return ok ? kSaidaSucesso : kSaidaFalha;
}

} // namespace
} // namespace topdata

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("relogio-topdata"));
    if (argc > 1 && topdata::ehComandoBanco(QString::fromLocal8Bit(argv[1])))
        return topdata::executaComandoBanco(QCoreApplication::arguments());
    return topdata::executa(app);
}
