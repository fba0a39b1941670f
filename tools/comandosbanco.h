#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace topdata {

class LinhaDeComando;

// The commands of relogio-topdata that read the utility's database instead of a clock: quarentena,
// situacao, lacunas and exporta-afd. Each reads SISTEMA.INI as the utility does before a cycle (in
// --pasta, by default the package's settings folder, or the tool's own outside the package; a file
// that cannot be read is refused), opens its own connection without the cycle's object, writes its
// history lines to standard output and no daily log, and but for quarentena --reprocessa and
// --devolve-desde opens the stores read-only and creates nothing. One handler per subcommand, each named
// by its row of the subcommands' table (linhadecomando.cpp).
int executaSituacao(const LinhaDeComando& linha);
int executaLacunas(const LinhaDeComando& linha);
int executaQuarentena(const LinhaDeComando& linha);
int executaExportaAfd(const LinhaDeComando& linha);

// NSR ranges "3, 10-12" of a sorted list, as the reports print them.
QString intervalos(const std::vector<int>& nsrs);

} // namespace topdata
