// relogio-topdata: runs one operation of the clock window against one clock and prints its outcome.
//
//   relogio-topdata --ip 10.0.0.5 --porta 3000 SolicitaInformacaoRep
//   relogio-topdata --ip 10.0.0.5 --porta 3000 --saida-digitais digitais.txt SolicitaBiometrias --entrada pis.txt
//   relogio-topdata --ip 10.0.0.6 --porta 3000 --entrada digitais.txt EnviaBiometrias
//
// (operacaorelogio.h tells its output and exit status.) The same program runs the commands on the utility's
// database (comandosbanco.h, importaafd.h); `--help` lists every subcommand, `relogio-topdata SUBCOMANDO
// --help` tells one. Every subcommand is one row of the table in linhadecomando.cpp, with its handler.

#include "linhadecomando.h"

#include <QCoreApplication>
#include <QTextStream>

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
    // Each subcommand's row in the table (linhadecomando.cpp) names its handler.
    if (!linha.subcomando()->executa) {
        err << "relogio-topdata " << linha.subcomando()->nome << ": operação desconhecida\n"
            << "Use relogio-topdata " << linha.subcomando()->nome << " --help para ver as opções.\n";
        return topdata::kSaidaUso;
    }
    return linha.subcomando()->executa(linha);
}
