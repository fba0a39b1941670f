#include "app/mainview.h"

namespace topdata {

std::unique_ptr<ClockView> HeadlessMainView::createClockWindow()
{
    return std::make_unique<HeadlessClockView>();
}

bool HeadlessMainView::showErrorBox(const QString& text)
{
    (void)text; // no one to show it to: said so at once, and nothing is kept
    return false;
}

} // namespace topdata
