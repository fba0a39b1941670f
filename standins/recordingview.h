#pragma once

// The main and clock windows without a screen that record what they are told, for the tests and the
// benchmarks: the history lines, the status, the error boxes and their details, how many clears, event
// pumps and clock windows there were, and each call a clock window gets, echoed as it comes where a test
// asks. What the program itself uses without a screen (the workers of the side-by-side cycle, the tool,
// the sends after a close) is HeadlessMainView and HeadlessClockView (app/mainview.h), which keep none of it.

#include "app/mainview.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace topdata {

// A clock window that keeps its caption, its place and whether it is shown, counts its repaints, and can
// tell each call (`onCall`).
class RecordingClockView : public ClockView {
public:
    RecordingClockView() = default;
    // Counts itself in `*alive` while it exists, and in `*shown` (when given) while it is shown.
    explicit RecordingClockView(int* alive, int* shown = nullptr);
    ~RecordingClockView() override;
    RecordingClockView(const RecordingClockView&) = delete;
    RecordingClockView& operator=(const RecordingClockView&) = delete;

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
    QSize frame = HeadlessClockView::kTamanho;
    // Told of every call that changes what a window would show: "lbStatus=<text>", "repaint",
    // "show", "close".
    std::function<void(const std::string&)> onCall;

private:
    void tell(const std::string& call);

    int* m_alive = nullptr;
    int* m_shown = nullptr;
};

// A main window that keeps every history line, error box (with its details) and the last status it is
// told, counts clears, event pumps and the clock windows it made (RecordingClockView), and can echo each
// line (`onHistory`) and each box (`onErrorBox`) as it comes.
class RecordingMainView final : public MainView {
public:
    void appendHistory(const QString& line, TipoMensagem tipo = TipoMensagem::Comum) override;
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
    QRect frame = HeadlessMainView::kGeometria;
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
