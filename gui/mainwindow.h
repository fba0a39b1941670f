#pragma once

#include "app/mainview.h"
#include "gui/atualizacaolimitada.h"
#include "gui/linhadestatus.h"

#include <QMainWindow>
#include <QStringList>

class QGroupBox;
class QMessageBox;
class QPlainTextEdit;

namespace topdata {

class DestaqueHistorico;

// The main window "Comunicação Topdata": the history box and the status line under it. Each goes
// on screen at most about 30 times a second (AtualizacaoLimitada): the latest status text and every
// history line, in order, are shown once the event loop runs. A hidden window, which paints nothing,
// takes them at once, and hiding it applies what was waiting.
// The status line is cut at its end, its whole text in a tooltip; the history keeps the operator's
// place while they read above its end and follows new lines otherwise, with failure and alert lines
// drawn to stand out. Closed during a cycle, it says so at once, shows no further clock window and
// closes when the cycle returns (the cycle visits no further clock).
class MainWindow final : public QMainWindow, public MainView {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    void appendHistory(const QString& line, TipoMensagem tipo = TipoMensagem::Comum) override;
    void clearHistory() override;
    void setStatusText(const QString& text) override;
    QRect frameGeometry() const override;
    void processEvents() override;
    std::unique_ptr<ClockView> createClockWindow() override;
    // Beside this window where the screen has room, else over the history just above its last lines
    // (lugarDaJanelaDoRelogio): never over ultimasLinhasDoHistorico(), always on this window's screen.
    QPoint clockWindowPosition(const QSize& tamanho) const override;
    bool showErrorBox(const QString& text) override;
    bool showErrorBoxWithDetails(const QString& text, const QString& details) override;
    void cicloEmAndamento(bool emAndamento) override;
    bool encerramentoPedido() const override { return m_encerrando; }

    QPlainTextEdit* history() const { return Memo1; }
    // The history's last lines as the screen shows them (screen coordinates): the ones a clock window
    // must leave in view.
    QRect ultimasLinhasDoHistorico() const;
    // The error box, ready to show: the error kind, this window's title, `text` and under it `details`,
    // one OK button, and wide enough for the window manager to show its whole title.
    std::unique_ptr<QMessageBox> caixaDeErro(const QString& text, const QString& details);
    LinhaDeStatus* statusLine() const { return Panel1; }
    AtualizacaoLimitada& atualizacaoStatus() { return *m_atualizaStatus; }
    AtualizacaoLimitada& atualizacaoHistorico() { return *m_atualizaHistorico; }

protected:
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void mostraStatus();
    void mostraHistorico();

    QGroupBox* GroupBox1;
    LinhaDeStatus* Panel1;
    QPlainTextEdit* Memo1;
    QString m_status;                                            // the latest status text
    QList<std::pair<QString, TipoMensagem>> m_historicoPendente; // history lines not on screen yet
    DestaqueHistorico* m_destaque = nullptr;
    AtualizacaoLimitada* m_atualizaStatus;
    AtualizacaoLimitada* m_atualizaHistorico;
    bool m_seguindoHistorico = true; // the history shows its end, so new lines scroll into view
    bool m_cicloEmAndamento = false;
    bool m_encerrando = false; // closed during a cycle: ends when the cycle returns
};

} // namespace topdata
