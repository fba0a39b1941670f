#pragma once

#include "app/falhas.h"
#include "clock/clockview.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// The clock window without a screen, the one for every use: clocks worked on beside others, the sends that end the
// clock at hand once the operator has asked the program to close, the companion tool, the benchmarks and the tests
// (HeadlessMainView below is the main window without a screen). It keeps what it is told and draws nothing; it can
// count itself, its repaints and each call.
class HeadlessClockView : public ClockView {
public:
    HeadlessClockView() = default;
    // Counts itself in `*alive` while it exists, and in `*shown` (when given) while it is shown.
    explicit HeadlessClockView(int* alive, int* shown = nullptr)
        : m_alive(alive)
        , m_shown(shown)
    {
        ++*m_alive;
    }
    ~HeadlessClockView() override
    {
        if (m_alive)
            --*m_alive;
        if (m_shown && visible)
            --*m_shown;
    }
    HeadlessClockView(const HeadlessClockView&) = delete;
    HeadlessClockView& operator=(const HeadlessClockView&) = delete;

    void setStatusCaption(const QString& text) override
    {
        caption = text;
        tell("lbStatus=" + text.toStdString());
    }
    void repaintNow() override
    {
        ++repaints;
        tell("repaint");
    }
    void showWindow() override
    {
        if (m_shown && !visible)
            ++*m_shown;
        visible = true;
        tell("show");
    }
    void closeWindow() override
    {
        if (m_shown && visible)
            --*m_shown;
        visible = false;
        tell("close");
    }
    bool isWindowVisible() const override { return visible; }
    QSize frameSize() const override { return frame; }
    void moveTo(const QPoint& topLeft) override { position = topLeft; }

    QString caption = QStringLiteral("Comunicando...");
    int repaints = 0;
    bool visible = false;
    QPoint position;
    QSize frame{234, 33};
    // Told of every call that changes what a window would show: "lbStatus=<text>", "repaint",
    // "show", "close".
    std::function<void(const std::string&)> onCall;

private:
    void tell(const std::string& call)
    {
        if (onCall)
            onCall(call);
    }

    int* m_alive = nullptr;
    int* m_shown = nullptr;
};

// The main window without a screen, the one for every use: the workers of the side-by-side cycle, the benchmarks
// and the tests. It draws nothing and counts what it is asked (clears, event pumps, clock windows); it keeps the
// history lines and the error boxes it is told unless `keepTexts` is off (a view that lives through a whole cycle
// of many clocks keeps nothing that grows with it), and can echo each line as it comes (`onHistory`).
class HeadlessMainView final : public MainView {
public:
    void appendHistory(const QString& line, TipoMensagem tipo) override;
    void clearHistory() override;
    void setStatusText(const QString& text) override { status = text; }
    QRect frameGeometry() const override { return frame; }
    // Counts the call; runs the pending events too when `pumpEvents` is set (on the main thread only).
    void processEvents() override;
    std::unique_ptr<ClockView> createClockWindow() override;
    // Keeps the text (and the details, in errorBoxDetails); answers `answerErrorBoxes` without waiting.
    bool showErrorBox(const QString& text) override;
    bool showErrorBoxWithDetails(const QString& text, const QString& details) override;
    bool encerramentoPedido() const override { return closeRequested; }

    // History lines without their time stamp ("hh:mm:ss,zzz - ").
    QStringList messages() const;

    QStringList history;
    std::vector<TipoMensagem> historyKinds; // of each line of `history`
    QStringList errorBoxes;
    QStringList errorBoxDetails;
    QString status;
    QRect frame{100, 100, 346, 339};
    int clears = 0;
    int pumps = 0;
    int clockWindowsCreated = 0;
    int clockWindowsAlive = 0;
    int clockWindowsShown = 0; // clock windows on "screen" now
    bool keepTexts = true;     // off: history lines and error boxes are told and answered, not kept
    bool answerErrorBoxes = false;
    bool pumpEvents = false;
    bool closeRequested = false;                   // what encerramentoPedido answers: set it to close "the window"
    std::function<void(const QString&)> onHistory; // told of every line as it is appended
    std::function<void()> onErrorBox;              // told when a box would wait for the operator
};

} // namespace topdata
