#pragma once

#include <QPoint>
#include <QSize>
#include <QString>

namespace topdata {

// What the clock operations and the passes need from the clock window on screen.
// The widget implements it; tests replace it.
class ClockView {
public:
    virtual ~ClockView() = default;

    virtual void setStatusCaption(const QString& text) = 0; // lbStatus
    virtual void repaintNow() = 0;                          // paint at once, before a blocking call
    virtual void showWindow() = 0;
    virtual void closeWindow() = 0; // hides it; the owner still destroys it
    virtual bool isWindowVisible() const = 0;
    virtual QSize frameSize() const = 0; // outer size, frame included
    virtual void moveTo(const QPoint& topLeft) = 0;
};

// What the collection operation calls on the main window while it collects.
class CollectionHost {
public:
    virtual ~CollectionHost() = default;

    virtual void AtualizaStatus(const QString& status) = 0; // may throw a database error
    virtual void setStatusText(const QString& text) = 0;    // the main window's status line
    // Stores one collected line. Returns false when the line could not be stored for a reason
    // other than being stored already: the collection must then stop at this record, so the
    // next cycle asks for it again.
    virtual bool ImportaAfd(const QString& linha) = 0;
    virtual void processEvents() = 0;
    virtual void sleepMs(int ms) = 0;
};

} // namespace topdata
