#pragma once

// relogio-topdata's command line: every subcommand with the options it takes, one parser for all
// of them, and the help texts. A subcommand may stand anywhere before or among its options; an
// option of another subcommand, an unknown option or a missing value is an error (exit 2).

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace topdata {

inline constexpr int kSaidaSucesso = 0;
inline constexpr int kSaidaFalha = 1;
inline constexpr int kSaidaUso = 2;

// The environment variable that may hold the clock's communication key instead of --chave, which
// every local user sees in the process list.
inline constexpr const char* kVariavelChave = "TOPDATA_CHAVE";

class LinhaDeComando;

// One subcommand: one row of the table (linhadecomando.cpp) that the help, the parser and the dispatch
// all read.
struct Subcomando {
    using Executa = int (*)(const LinhaDeComando&); // runs it once the command line is read: the exit status

    QString nome;
    QString argumentos; // what follows the name in the usage line
    QString descricao;
    QStringList opcoes; // the names of the options it takes (--pasta, --ip, …)
    bool doBanco = false; // on the utility's database (else an operation against one clock)
    int posicionais = 0;  // arguments after the name (exporta-afd: its file)
    Executa executa = nullptr;
};

// Every subcommand: the commands on the database first, then the clock-window operations.
const std::vector<Subcomando>& subcomandos();
const Subcomando* achaSubcomando(const QString& nome);

class LinhaDeComando {
public:
    LinhaDeComando();

    // Parses the whole command line (program name first). False, with the message in erro(), on an
    // unknown option, a missing value, no or an unknown subcommand, an option of another
    // subcommand, or arguments the subcommand does not take.
    bool analisa(const QStringList& argumentos);
    const QString& erro() const { return m_erro; }

    bool pediuAjuda() const;
    const Subcomando* subcomando() const { return m_subcomando; }
    // The positional arguments after the subcommand's name.
    QStringList argumentos() const;

    bool isSet(const QString& nome) const { return m_parser.isSet(nome); }
    QString value(const QString& nome) const { return m_parser.value(nome); }

    // The help of one subcommand (its options and the exit codes), or of the tool (every subcommand).
    QString ajuda(const Subcomando* s) const;

private:
    QCommandLineParser m_parser;
    std::map<QString, QCommandLineOption> m_opcoes;
    const Subcomando* m_subcomando = nullptr;
    QString m_erro;
};

} // namespace topdata
