#pragma once

#include "app/mainview.h"
#include "gui/atualizacaolimitada.h"

#include <QMainWindow>
#include <QStringList>

class QGroupBox;
class QLabel;
class QPlainTextEdit;

namespace topdata {

// The main window "Comunicação Topdata": the history box and the status line under it. Each goes
// on screen at most about 30 times a second (AtualizacaoLimitada): the latest status text and every
// history line, in order, are shown once the event loop runs. A hidden window, which paints nothing,
// takes them at once, and hiding it applies what was waiting.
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
    AtualizacaoLimitada& atualizacaoStatus() { return *m_atualizaStatus; }
    AtualizacaoLimitada& atualizacaoHistorico() { return *m_atualizaHistorico; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void mostraStatus();
    void mostraHistorico();

    QGroupBox* GroupBox1;
    QLabel* Panel1;
    QPlainTextEdit* Memo1;
    QString m_status;                // the latest status text
    QStringList m_historicoPendente; // history lines not on screen yet
    AtualizacaoLimitada* m_atualizaStatus;
    AtualizacaoLimitada* m_atualizaHistorico;
};

} // namespace topdata
