/*
 * Keeps the whole text in m_texto and derives the shown one from it at each cut, so a line that
 * widens again regains what was cut.
 */
#include "gui/linhadestatus.h"

#include <QEvent>

namespace topdata {

LinhaDeStatus::LinhaDeStatus(QWidget* parent)
    : QLabel(parent)
{
}

void LinhaDeStatus::setTextoCompleto(const QString& texto)
{
    m_texto = texto;
    setToolTip(texto);
    corta();
}

void LinhaDeStatus::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    corta();
}

void LinhaDeStatus::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        corta();
}

void LinhaDeStatus::corta()
{
    // The room left for the text; margins can take it below zero, hence the qMax.
    const int largura = contentsRect().width() - 2 * margin();
    const QString visivel = fontMetrics().elidedText(m_texto, Qt::ElideRight, qMax(largura, 0));
    if (visivel != text())
        setText(visivel);
}

} // namespace topdata
