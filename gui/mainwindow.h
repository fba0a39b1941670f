#pragma once

#include "app/mainview.h"

#include <QMainWindow>

class QGroupBox;
class QLabel;
class QPlainTextEdit;

namespace topdata {

// The main window "Comunicação Topdata": the history box and the status line under it.
class MainWindow final : public QMainWindow, public MainView {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    void appendHistory(const QString& line) override;
    void clearHistory() override;
    void setStatusText(const QString& text) override;
    QRect frameGeometry() const override;
    void processEvents() override;
    std::unique_ptr<ClockView> createClockWindow() override;
    bool showErrorBox(const QString& text) override;

    QPlainTextEdit* history() const { return Memo1; }
    QLabel* statusLine() const { return Panel1; }

private:
    QGroupBox* GroupBox1;
    QLabel* Panel1;
    QPlainTextEdit* Memo1;
};

} // namespace topdata
