/*
 * Trims an idrep for use in table names and builds the AFD table name shown in the history.
 */
#include "db/tablenames.h"

#include "db/dialect.h"

namespace topdata {

QString idrepSemBrancos(const QString& idrep)
{
    // The kept text is [first, last); an idrep made only of blanks yields an empty string.
    qsizetype first = 0;
    qsizetype last = idrep.size();
    while (first < last && idrep.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && idrep.at(last - 1).unicode() <= 0x20)
        --last;
    return idrep.mid(first, last - first);
}

QString tabelaAfdNoHistorico(const SqlDialect& dialect, const QString& databaseAfd, const QString& idrep)
{
    return dialect.perClockTableShown(databaseAfd, kPrefixoAfd + idrep);
}

} // namespace topdata
