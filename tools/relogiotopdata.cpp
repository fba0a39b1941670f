// relogio-topdata: runs one operation of the clock window against one clock and prints its outcome.
//
//   relogio-topdata --ip 10.0.0.5 --porta 3000 SolicitaInformacaoRep
//   relogio-topdata --ip 10.0.0.5 --porta 3000 --saida-digitais digitais.txt SolicitaBiometrias --entrada pis.txt
//   relogio-topdata --ip 10.0.0.6 --porta 3000 --entrada digitais.txt EnviaBiometrias
//
// Output: "Resultado: " and the operation's outcome text, then "Memo1: N" followed by the N lines of Memo1, then
// "mmDigitais: N" followed by its N lines. ColetaNSR prints each collected line first, as it arrives.
// Exit status: 0 when the operation succeeded, 1 when it failed, 2 when the command line or a file was wrong.
// The same program runs the commands on the utility's database (comandosbanco.h); `--help` lists every
// subcommand, `relogio-topdata SUBCOMANDO --help` tells one.

#include "comandosbanco.h"
#include "consoleclock.h"
#include "importaafd.h"
#include "linhadecomando.h"

#include "app/mainview.h"
#include "clock/backends/backends.h"
#include "clock/defaults.h"
#include "clock/tftopdata.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSaveFile>
#include <QTextStream>

#include <functional>
#include <map>
#include <optional>

namespace topdata {
namespace {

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
        out << escapaControles(linha) << '\n'; // the clock's text, shown: no control character reaches the terminal
}

// The communication key: the first line of --chave-arquivo, else the environment variable, else the
// factory key (never the command line: LinhaDeComando refuses --chave). Nothing, with the reason, when
// the file cannot be read.
std::optional<QString> chaveDeComunicacao(const LinhaDeComando& linha, QString* erro)
{
    if (linha.isSet(QStringLiteral("chave-arquivo"))) {
        QStringList linhas;
        if (!lerLinhasEntrada(linha.value(QStringLiteral("chave-arquivo")), linhas, *erro))
            return std::nullopt;
        if (linhas.isEmpty()) {
            *erro = QStringLiteral("%1 não tem a chave na primeira linha").arg(linha.value(QStringLiteral("chave-arquivo")));
            return std::nullopt;
        }
        return linhas.front().trimmed();
    }
    const QString doAmbiente = qEnvironmentVariable(kVariavelChave);
    return doAmbiente.isEmpty() ? QString::fromLatin1(kChaveComunicacaoPadrao) : doAmbiente;
}

int executa(const LinhaDeComando& linha)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    const auto uso = [&](const QString& mensagem) {
        err << "relogio-topdata " << linha.subcomando()->nome << ": " << mensagem << '\n'
            << "Use relogio-topdata " << linha.subcomando()->nome << " --help para ver as opções.\n";
        return kSaidaUso;
    };
    const auto operacao = operacoes().find(linha.subcomando()->nome);
    if (operacao == operacoes().end())
        return uso(QStringLiteral("operação desconhecida"));
    const QString ip = QStringLiteral("ip"), porta = QStringLiteral("porta");
    if (!linha.isSet(ip) || linha.value(ip).trimmed().isEmpty())
        return uso(QStringLiteral("informe o endereço do relógio com --ip"));

    const auto inteiro = [&](const QString& opcao, int& valor) {
        bool ok = false;
        valor = linha.value(opcao).toInt(&ok);
        return ok;
    };
    Argumentos a;
    a.ip = linha.value(ip).trimmed();
    if (!linha.isSet(porta) || !inteiro(porta, a.porta) || a.porta <= 0 || a.porta > 65535)
        return uso(QStringLiteral("informe a porta do relógio com --porta (1 a 65535)"));
    if (!inteiro(QStringLiteral("nsr"), a.nsr))
        return uso(QStringLiteral("--nsr deve ser um número inteiro"));
    SdkBackendOptions opcoes;
    opcoes.backend = linha.value(QStringLiteral("componente"));
    if (!inteiro(QStringLiteral("limite-ms"), opcoes.timeoutMs) || opcoes.timeoutMs <= 0)
        return uso(QStringLiteral("--limite-ms deve ser um número inteiro positivo"));
    QString erroChave;
    const std::optional<QString> chave = chaveDeComunicacao(linha, &erroChave);
    if (!chave)
        return uso(erroChave);
    a.chave = *chave;
    a.cpf = linha.value(QStringLiteral("cpf"));
    a.nome = linha.value(QStringLiteral("nome"));
    a.local = linha.value(QStringLiteral("local"));
    a.tipo = linha.value(QStringLiteral("tipo"));
    a.documento = linha.value(QStringLiteral("documento"));
    a.cei = linha.value(QStringLiteral("cei"));
    const QString entrada = QStringLiteral("entrada"), saidaDigitais = QStringLiteral("saida-digitais");

    HeadlessClockView view;
    PrintingCollectionHost host(out);
    TfTopData top(view, makeSdkBackendFactory(opcoes), &host);
    // The caller of an operation clears the lists before it places its input.
    top.Memo1.clear();
    top.mmDigitais.clear();
    if (linha.isSet(entrada)) {
        QString erro;
        if (!lerLinhasEntrada(linha.value(entrada), top.Memo1, erro))
            return uso(erro);
    }
    // Opened before the clock is reached, so a wrong path costs no clock operation.
    // A file that already exists is replaced only when the operation succeeds.
    QSaveFile arquivoDigitais(linha.value(saidaDigitais));
    if (linha.isSet(saidaDigitais) && !arquivoDigitais.open(QIODevice::WriteOnly))
        return uso(QStringLiteral("não foi possível gravar %1: %2")
                       .arg(arquivoDigitais.fileName(), arquivoDigitais.errorString()));

    view.showWindow();
    const bool ok = operacao->second(top, a);

    if (!linha.isSet(QStringLiteral("mostrar-senhas"))) {
        if (operacao->first == QLatin1String("SolicitaConfiguracoes"))
            top.Resultado = ocultaSenhas(top.Resultado);
        if (operacao->first == QLatin1String("SolicitaEmpregados"))
            for (QString& linha : top.Memo1)
                linha = ocultaSenhaEmpregado(linha);
    }
    out << "Resultado: " << escapaControles(top.Resultado) << '\n';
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
    topdata::LinhaDeComando linha;
    QTextStream err(stderr);
    if (!linha.analisa(QCoreApplication::arguments())) {
        err << "relogio-topdata: " << linha.erro() << '\n'
            << "Use relogio-topdata --help para ver os comandos, relogio-topdata COMANDO --help para as opções.\n";
        return topdata::kSaidaUso;
    }
    if (linha.pediuAjuda()) {
        QTextStream(stdout) << linha.ajuda(linha.subcomando());
        return topdata::kSaidaSucesso;
    }
    if (linha.subcomando()->nome == QLatin1String("importa-afd"))
        return topdata::executaImportaAfd(linha);
    if (linha.subcomando()->doBanco)
        return topdata::executaComandoBanco(linha);
    return topdata::executa(linha);
}
