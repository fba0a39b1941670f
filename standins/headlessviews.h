#pragma once

// The two windows without a screen: they keep what they are told and draw nothing. The companion
// tool and the benchmark run the core with them; tests read what they kept.

#include "app/mainview.h"

#include <QRect>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

namespace topdata {

class HeadlessClockView : public ClockView {
public:
    HeadlessClockView() = default;
    // Counts itself in `*alive` while it exists, and in `*shown` (when given) while it is shown.
    explicit HeadlessClockView(int* alive, int* shown = nullptr);
    ~HeadlessClockView() override;
    HeadlessClockView(const HeadlessClockView&) = delete;
    HeadlessClockView& operator=(const HeadlessClockView&) = delete;

    void setStatusCaption(const QString& text) override;
    void repaintNow() override;
    void showWindow() override;
    void closeWindow() override;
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
    int* m_alive = nullptr;
    int* m_shown = nullptr;
};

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
