#pragma once

#include <QString>
#include <QStringList>

namespace topdata {

// The commands of relogio-topdata that read the utility's database instead of a clock: quarentena,
// situacao, lacunas and exporta-afd. Each reads SISTEMA.INI as the utility does (in --pasta, by
// default the tool's own folder, installed beside the utility).
bool ehComandoBanco(const QString& nome);
// `argumentos` is the whole command line, program name first and the command second.
int executaComandoBanco(const QStringList& argumentos);

} // namespace topdata
