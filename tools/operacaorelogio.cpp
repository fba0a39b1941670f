#include "operacaorelogio.h"

#include "consoleclock.h"
#include "linhadecomando.h"

#include "app/mainview.h"
#include "clock/backends/backends.h"
#include "clock/defaults.h"

#include <QSaveFile>
#include <QTextStream>

#include <optional>

namespace topdata {
namespace {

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
            *erro = QStringLiteral("%1 não tem a chave na primeira linha")
                        .arg(linha.value(QStringLiteral("chave-arquivo")));
            return std::nullopt;
        }
        return linhas.front().trimmed();
    }
    const QString doAmbiente = qEnvironmentVariable(kVariavelChave);
    return doAmbiente.isEmpty() ? QString::fromLatin1(kChaveComunicacaoPadrao) : doAmbiente;
}

// The clock's address, the operation's arguments and the component's options from the command line: what is
// wrong with them, for the usage message, or nothing.
std::optional<QString> leArgumentos(const LinhaDeComando& linha, ArgumentosRelogio& a, SdkBackendOptions& opcoes)
{
    const QString ip = QStringLiteral("ip"), porta = QStringLiteral("porta");
    if (!linha.isSet(ip) || linha.value(ip).trimmed().isEmpty())
        return QStringLiteral("informe o endereço do relógio com --ip");

    const auto inteiro = [&](const QString& opcao, int& valor) {
        bool ok = false;
        valor = linha.value(opcao).toInt(&ok);
        return ok;
    };
    a.ip = linha.value(ip).trimmed();
    if (!linha.isSet(porta) || !inteiro(porta, a.porta) || a.porta <= 0 || a.porta > 65535)
        return QStringLiteral("informe a porta do relógio com --porta (1 a 65535)");
    if (!inteiro(QStringLiteral("nsr"), a.nsr))
        return QStringLiteral("--nsr deve ser um número inteiro");
    opcoes.backend = linha.value(QStringLiteral("componente"));
    if (!inteiro(QStringLiteral("limite-ms"), opcoes.timeoutMs) || opcoes.timeoutMs <= 0)
        return QStringLiteral("--limite-ms deve ser um número inteiro positivo");
    QString erroChave;
    const std::optional<QString> chave = chaveDeComunicacao(linha, &erroChave);
    if (!chave)
        return erroChave;
    a.chave = *chave;
    a.cpf = linha.value(QStringLiteral("cpf"));
    a.nome = linha.value(QStringLiteral("nome"));
    a.local = linha.value(QStringLiteral("local"));
    a.tipo = linha.value(QStringLiteral("tipo"));
    a.documento = linha.value(QStringLiteral("documento"));
    a.cei = linha.value(QStringLiteral("cei"));
    return std::nullopt;
}

// The operation's outcome and lists on standard output, the passwords in them hidden unless asked for.
void mostraResultado(QTextStream& out, const LinhaDeComando& linha, TfTopData& top)
{
    if (!linha.isSet(QStringLiteral("mostrar-senhas"))) {
        const QString& nome = linha.subcomando()->nome;
        if (nome == QLatin1String("SolicitaConfiguracoes"))
            top.Resultado = ocultaSenhas(top.Resultado);
        if (nome == QLatin1String("SolicitaEmpregados"))
            for (QString& linha : top.Memo1)
                linha = ocultaSenhaEmpregado(linha);
    }
    out << "Resultado: " << escapaControles(top.Resultado) << '\n';
    imprimeLista(out, "Memo1", top.Memo1);
    imprimeLista(out, "mmDigitais", top.mmDigitais);
    out.flush();
}

// --saida-digitais: the fingerprints written in place of the file when the operation succeeded, the file left as
// it was when it failed. False when they could not be written (said on `err`).
bool gravaDigitais(QTextStream& err, QSaveFile& arquivoDigitais, const QStringList& digitais, bool ok)
{
    if (!ok) {
        arquivoDigitais.cancelWriting();
        return true;
    }
    QTextStream arquivo(&arquivoDigitais);
    for (const QString& linha : digitais)
        arquivo << linha << '\n';
    arquivo.flush();
    if (arquivo.status() != QTextStream::Ok || !arquivoDigitais.commit()) {
        err << "relogio-topdata: falha ao gravar " << arquivoDigitais.fileName() << '\n';
        return false;
    }
    return true;
}

} // namespace

int executaNoRelogio(const LinhaDeComando& linha, OperacaoRelogio operacao)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    const auto uso = [&](const QString& mensagem) {
        err << "relogio-topdata " << linha.subcomando()->nome << ": " << mensagem << '\n'
            << "Use relogio-topdata " << linha.subcomando()->nome << " --help para ver as opções.\n";
        return kSaidaUso;
    };
    ArgumentosRelogio a;
    SdkBackendOptions opcoes;
    if (const std::optional<QString> erro = leArgumentos(linha, a, opcoes))
        return uso(*erro);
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
    const bool ok = operacao(top, a);
    mostraResultado(out, linha, top);
    if (arquivoDigitais.isOpen() && !gravaDigitais(err, arquivoDigitais, top.mmDigitais, ok))
        return kSaidaFalha;
    return ok ? kSaidaSucesso : kSaidaFalha;
}

} // namespace topdata
