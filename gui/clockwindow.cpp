#include "gui/clockwindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QThread>
#include <QWindow>

namespace topdata {

namespace {

constexpr int kLargura = 234;
constexpr int kAltura = 33;
// How long showing the window waits for the window system to expose it.
constexpr int kEsperaExposicaoMs = 2000;

} // namespace

ClockWindow::ClockWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_panel1(new QFrame(this))
    , m_label147(new QLabel(QStringLiteral("Relógio Top Data"), m_panel1))
    , m_lbStatus(new QLabel(QStringLiteral("Comunicando..."), m_panel1))
    , m_pintura(new AtualizacaoLimitada([this] { pinta(); }, this))
{
    setObjectName(QStringLiteral("fTopData"));
    setWindowTitle(QStringLiteral("fTopData"));
    // An unattended program: the window shows what it does without taking the keyboard.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // A window of the program's work, not one the program lives for: closing the main window
    // while a clock window is on screen still ends the program once the cycle returns.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(kLargura, kAltura);

    m_panel1->setObjectName(QStringLiteral("Panel1"));
    m_panel1->setGeometry(0, 0, kLargura, kAltura);
    // A one-pixel line round the white panel: over the white history the window reads as a
    // window, not as text on top of text.
    m_panel1->setFrameShape(QFrame::Box);
    m_panel1->setFrameShadow(QFrame::Plain);
    m_panel1->setLineWidth(1);
    QPalette branco = m_panel1->palette();
    branco.setColor(QPalette::Window, Qt::white);
    m_panel1->setPalette(branco);
    m_panel1->setAutoFillBackground(true);

    m_label147->setObjectName(QStringLiteral("Label147"));
    QFont titulo(QStringLiteral("Tahoma"), 10);
    titulo.setBold(true);
    m_label147->setFont(titulo);
    m_label147->move(8, -1);
    m_label147->adjustSize();

    m_lbStatus->setObjectName(QStringLiteral("lbStatus"));
    m_lbStatus->setFont(QFont(QStringLiteral("Tahoma"), 8));
    m_lbStatus->move(8, 15);
    m_lbStatus->adjustSize();
}

void ClockWindow::setStatusCaption(const QString& text)
{
    if (text == m_lbStatus->text())
        return;
    m_lbStatus->setText(text);
    m_lbStatus->adjustSize();
    m_statusMudou = true;
}

void ClockWindow::repaintNow()
{
    if (m_statusMudou)
        m_pintura->aplicaAgora();
    else
        m_pintura->pede();
}

void ClockWindow::pinta()
{
    m_statusMudou = false;
    repaint();
}

void ClockWindow::showWindow()
{
    show();
    // On a real display the window system exposes the window a moment after it is shown, and a
    // window that is not exposed yet is not painted: a clock operation that then blocks the
    // thread would leave an empty (black) box on screen. So wait for the exposure (within a
    // bound, for a window system that never tells), then paint at once.
    QElapsedTimer espera;
    espera.start();
    for (;;) {
        QCoreApplication::processEvents();
        if ((windowHandle() && windowHandle()->isExposed()) || espera.elapsed() >= kEsperaExposicaoMs)
            break;
        QThread::msleep(5);
    }
    m_pintura->aplicaAgora();
}

void ClockWindow::closeWindow()
{
    hide();
}

bool ClockWindow::isWindowVisible() const
{
    return isVisible();
}

QSize ClockWindow::frameSize() const
{
    return frameGeometry().size();
}

void ClockWindow::moveTo(const QPoint& topLeft)
{
    move(topLeft);
}

} // namespace topdata
