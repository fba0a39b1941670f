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
    // The same box with a second, smaller text under `text` (what failed where). A view that has
    // no place for it shows `text` alone.
    virtual bool showErrorBoxWithDetails(const QString& text, const QString& details)
    {
        (void)details;
        return showErrorBox(text);
    }

    // A cycle starts (true) or has returned (false): a close asked for in between waits for its end.
    virtual void cicloEmAndamento(bool emAndamento) { (void)emAndamento; }
    // The operator closed the window during a cycle: the cycle finishes the clock at hand, visits
    // no further clock, and no error box waits for an answer any more.
    virtual bool encerramentoPedido() const { return false; }
};

// Where a clock window of `tamanho` (outer size) sits over the centre of a main window whose outer
// geometry is `principal`: each half a whole number truncated toward zero.
inline QPoint posicaoDaJanelaDoRelogio(const QRect& principal, const QSize& tamanho)
{
    return {principal.left() + principal.width() / 2 - tamanho.width() / 2,
            principal.top() + principal.height() / 2 - tamanho.height() / 2};
}

// A clock window that is never on screen: clocks worked on beside others, and the sends that end
// the clock at hand once the operator has asked the program to close.
class JanelaSemTela final : public ClockView {
public:
    void setStatusCaption(const QString&) override {}
    void repaintNow() override {}
    void showWindow() override { m_visivel = true; }
    void closeWindow() override { m_visivel = false; }
    bool isWindowVisible() const override { return m_visivel; }
    QSize frameSize() const override { return {}; }
    void moveTo(const QPoint&) override {}

private:
    bool m_visivel = false;
};

} // namespace topdata
