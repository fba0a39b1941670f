#pragma once

#include <QLabel>

namespace topdata {

// The main window's status line: a text longer than the line is cut at its end with "…", never at
// both ends, and cut again when the window is resized; the whole text is its tooltip.
class LinhaDeStatus final : public QLabel {
    Q_OBJECT
public:
    explicit LinhaDeStatus(QWidget* parent = nullptr);

    void setTextoCompleto(const QString& texto);
    const QString& textoCompleto() const { return m_texto; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void corta();

    QString m_texto;
};

} // namespace topdata
