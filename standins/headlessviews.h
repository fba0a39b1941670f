#pragma once

// The two windows without a screen: they keep what they are told and draw nothing. The companion
// tool and the benchmarks run the core with them; tests read what they kept. The clock window's,
// HeadlessClockView, is in app/mainview.h, where the core itself uses it.

#include "app/mainview.h"

#include <QRect>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

namespace topdata {

class HeadlessMainView final : public MainView {
public:
    void appendHistory(const QString& line) override;
    void clearHistory() override;
    void setStatusText(const QString& text) override { status = text; }
    QRect frameGeometry() const override { return frame; }
    // Counts the call; runs the pending events too when `pumpEvents` is set.
    void processEvents() override;
    std::unique_ptr<ClockView> createClockWindow() override;
    // Keeps the text (and the details, in errorBoxDetails); answers `answerErrorBoxes` without waiting.
    bool showErrorBox(const QString& text) override;
    bool showErrorBoxWithDetails(const QString& text, const QString& details) override;
    bool encerramentoPedido() const override { return closeRequested; }

    // History lines without their time stamp ("hh:mm:ss,zzz - ").
    QStringList messages() const;

    QStringList history;
    QStringList errorBoxes;
    QStringList errorBoxDetails;
    QString status;
    QRect frame{100, 100, 346, 339};
    int clears = 0;
    int pumps = 0;
    int clockWindowsCreated = 0;
    int clockWindowsAlive = 0;
    int clockWindowsShown = 0; // clock windows on "screen" now
    bool answerErrorBoxes = false;
    bool pumpEvents = false;
    bool closeRequested = false;                   // what encerramentoPedido answers: set it to close "the window"
    std::function<void(const QString&)> onHistory; // told of every line as it is appended
    std::function<void()> onErrorBox;              // told when a box would wait for the operator
};

} // namespace topdata
