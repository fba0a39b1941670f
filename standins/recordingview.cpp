/*
 * Stores what the windows are told in plain fields first, then tells the callback, if one is set,
 * so the callback sees the new state. The main window lends each clock window two of its own
 * counters by pointer. It must therefore outlive the clock windows it makes.
 */
#include "standins/recordingview.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace topdata {

RecordingClockView::RecordingClockView(int* alive, int* shown)
    : m_alive(alive)
    , m_shown(shown)
{
    ++*m_alive;
}

RecordingClockView::~RecordingClockView()
{
    // The counters are null in a window built by the default constructor. A window closed earlier
    // has already left the shown count, so only a visible one leaves it here.
    if (m_alive)
        --*m_alive;
    if (m_shown && visible)
        --*m_shown;
}

void RecordingClockView::setStatusCaption(const QString& text)
{
    caption = text;
    tell("lbStatus=" + text.toStdString());
}

void RecordingClockView::repaintNow()
{
    ++repaints;
    tell("repaint");
}

void RecordingClockView::showWindow()
{
    if (m_shown && !visible)
        ++*m_shown;
    visible = true;
    tell("show");
}

void RecordingClockView::closeWindow()
{
    if (m_shown && visible)
        --*m_shown;
    visible = false;
    tell("close");
}

void RecordingClockView::tell(const std::string& call)
{
    if (onCall)
        onCall(call);
}

void RecordingMainView::appendHistory(const QString& line, TipoMensagem tipo)
{
    history << line;
    historyKinds.push_back(tipo);
    if (onHistory)
        onHistory(line);
}

void RecordingMainView::clearHistory()
{
    history.clear();
    historyKinds.clear();
    ++clears;
}

void RecordingMainView::processEvents()
{
    ++pumps;
    if (pumpEvents)
        QCoreApplication::processEvents();
}

std::unique_ptr<ClockView> RecordingMainView::createClockWindow()
{
    ++clockWindowsCreated;
    return std::make_unique<RecordingClockView>(&clockWindowsAlive, &clockWindowsShown);
}

bool RecordingMainView::showErrorBox(const QString& text)
{
    errorBoxes << text;
    if (onErrorBox)
        onErrorBox();
    return answerErrorBoxes;
}

bool RecordingMainView::showErrorBoxWithDetails(const QString& text, const QString& details)
{
    // Stored before the box itself, so onErrorBox can read it. Boxes without details add nothing
    // here, so positions in the two lists can differ.
    errorBoxDetails << details;
    return showErrorBox(text);
}

QStringList RecordingMainView::messages() const
{
    QStringList out;
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d,\\d\\d\\d - "));
    for (const QString& line : history) {
        // remove() edits in place, hence the copy: "09:31:07,250 - pronto" gives "pronto".
        QString l = line;
        out << l.remove(stamp);
    }
    return out;
}

} // namespace topdata
