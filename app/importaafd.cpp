#include "app/tfmmain.h"

namespace topdata {

bool TfmMain::ImportaAfd(const QString&)
{
    return false; // the AFD store comes next
}

} // namespace topdata
