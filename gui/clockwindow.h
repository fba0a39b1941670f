#pragma once

#include "clock/clockview.h"

#include <QWidget>

class QFrame;
class QLabel;

namespace topdata {

// The small borderless clock window shown while the system works with a clock: "Relógio Top
// Data" and a status line. The operations reach it through ClockView.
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

private:
    QFrame* m_panel1;
    QLabel* m_label147;
    QLabel* m_lbStatus;
};

} // namespace topdata
