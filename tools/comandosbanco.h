#pragma once

#include <QString>
#include <QStringList>

namespace topdata {

class LinhaDeComando;

// The commands of relogio-topdata that read the utility's database instead of a clock: quarentena,
// situacao, lacunas and exporta-afd. Each reads SISTEMA.INI as the utility does (in --pasta, by
// default the package's settings folder, or the tool's own outside the package), writes no daily
// log, and but for quarentena --reprocessa opens the stores read-only and creates nothing.
int executaComandoBanco(const LinhaDeComando& linha);

} // namespace topdata
