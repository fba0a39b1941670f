#pragma once

#include "clock/clockview.h"

#include <QRect>
#include <QString>

#include <memory>

namespace topdata {

// What the core needs from the main window on screen. The widget implements it; tests replace it.
class MainView {
public:
    virtual ~MainView() = default;

    virtual void appendHistory(const QString& line) = 0; // a new last line of the history box
    virtual void clearHistory() = 0;
    virtual void setStatusText(const QString& text) = 0;        // the status line under the history
    virtual QRect frameGeometry() const = 0;                    // outer geometry, frame included
    virtual void processEvents() = 0;                           // let pending window messages run
    virtual std::unique_ptr<ClockView> createClockWindow() = 0; // a fresh, hidden clock window
    // The one modal box of the system: error kind, one OK button. Returns false, without
    // waiting, where no display can show it (a headless run), so nothing waits for ever.
    virtual bool showErrorBox(const QString& text) = 0;
};

} // namespace topdata
