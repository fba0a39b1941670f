#pragma once

#include "app/falhas.h"
#include "clock/clockview.h"

#include <QRect>
#include <QString>

#include <memory>

namespace topdata {

// What the core needs from the main window on screen. The widget implements it; tests replace it.
class MainView {
public:
    virtual ~MainView() = default;

    // A new last line of the history box, of this kind (a failure and an alert stand out).
    virtual void appendHistory(const QString& line, TipoMensagem tipo) = 0;
    virtual void clearHistory() = 0;
    virtual void setStatusText(const QString& text) = 0;        // the status line under the history
    virtual QRect frameGeometry() const = 0;                    // outer geometry, frame included
    virtual void processEvents() = 0;                           // let pending window messages run
    virtual std::unique_ptr<ClockView> createClockWindow() = 0; // a fresh, hidden clock window
    // Where a clock window of outer size `tamanho` goes (its top-left corner). A view without a screen
    // puts it over the centre of frameGeometry() (posicaoDaJanelaDoRelogio); the window on screen keeps
    // it off the history's last lines and inside the screen.
    virtual QPoint clockWindowPosition(const QSize& tamanho) const;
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

inline QPoint MainView::clockWindowPosition(const QSize& tamanho) const
{
    return posicaoDaJanelaDoRelogio(frameGeometry(), tamanho);
}

// The clock window without a screen: clocks worked on beside others, the sends that end the clock at hand once
// the operator has asked the program to close, the companion tool. It draws nothing and keeps only what it is
// asked back: whether it is shown, and its size (placed over the main window's centre like the one on screen).
class HeadlessClockView final : public ClockView {
public:
    void setStatusCaption(const QString& text) override { (void)text; }
    void repaintNow() override {}
    void showWindow() override { m_visivel = true; }
    void closeWindow() override { m_visivel = false; }
    bool isWindowVisible() const override { return m_visivel; }
    QSize frameSize() const override { return kTamanho; }
    void moveTo(const QPoint& topLeft) override { (void)topLeft; }

    // The outer size of the clock window on screen, near enough for a place to be worked out.
    static constexpr QSize kTamanho{234, 33};

private:
    bool m_visivel = false;
};

// The main window without a screen, for the workers of the side-by-side cycle: their visits' lines go to
// their blocks, and the progress is this thread's to show. It keeps nothing of what it is told, so a
// worker's view costs the same after a cycle of thousands of clocks as before it; it runs no events (a
// worker is not the main thread), and answers an error box "not shown" at once, so no worker waits for
// an operator.
class HeadlessMainView final : public MainView {
public:
    void appendHistory(const QString& line, TipoMensagem tipo) override { (void)line, (void)tipo; }
    void clearHistory() override {}
    void setStatusText(const QString& text) override { (void)text; }
    QRect frameGeometry() const override { return kGeometria; }
    void processEvents() override {}
    std::unique_ptr<ClockView> createClockWindow() override;
    bool showErrorBox(const QString& text) override;

    // A main window's outer geometry, for the place of its clock windows (clockWindowPosition).
    static constexpr QRect kGeometria{100, 100, 346, 339};
};

} // namespace topdata
