#pragma once

#include "clock/clockview.h"
#include "gui/atualizacaolimitada.h"

#include <QWidget>

class QFrame;
class QLabel;

namespace topdata {

// The small clock window shown while the system works with a clock, without a window manager's
// frame but with a one-pixel line round it: "Relógio Top Data" and a status line. The operations
// reach it through ClockView. A repaint asked for with a new status is done at once (an operation
// may block right after it); one that would paint the same again is done at most about 30 times
// a second.
class ClockWindow final : public QWidget, public ClockView {
    Q_OBJECT

public:
    explicit ClockWindow(QWidget* parent = nullptr);

    void setStatusCaption(const QString& text) override;
    void repaintNow() override;
    void showWindow() override;
    void closeWindow() override;
    bool isWindowVisible() const override;
    QSize frameSize() const override;
    void moveTo(const QPoint& topLeft) override;

    AtualizacaoLimitada& pintura() { return *m_pintura; }

private:
    void pinta();

    QFrame* m_panel1;
    QLabel* m_label147;
    QLabel* m_lbStatus;
    AtualizacaoLimitada* m_pintura;
    bool m_statusMudou = false; // the status changed since the last paint
};

} // namespace topdata
