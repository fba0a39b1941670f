#pragma once

#include <QStringList>

namespace topdata {

// relogio-topdata quarentena: lists, and with --reprocessa hands back, the records a clock's
// collection set aside. `argumentos` is the whole command line, program name first.
int executaQuarentena(const QStringList& argumentos);

} // namespace topdata
