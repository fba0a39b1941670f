/*
 * Runs the Qt events pending on the calling thread, without waiting.
 */
#include "standins/pumpinghost.h"

#include <QCoreApplication>

namespace topdata {

void PumpingCollectionHost::processEvents()
{
    QCoreApplication::processEvents();
}

} // namespace topdata
