#include "db/tablenames.h"

namespace topdata {

QString idrepSemBrancos(const QString& idrep)
{
    qsizetype first = 0;
    qsizetype last = idrep.size();
    while (first < last && idrep.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && idrep.at(last - 1).unicode() <= 0x20)
        --last;
    return idrep.mid(first, last - first);
}

} // namespace topdata
