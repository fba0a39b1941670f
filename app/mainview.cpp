#include "app/mainview.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace topdata {

void HeadlessMainView::appendHistory(const QString& line, TipoMensagem tipo)
{
    if (keepTexts) {
        history << line;
        historyKinds.push_back(tipo);
    }
    if (onHistory)
        onHistory(line);
}

void HeadlessMainView::clearHistory()
{
    history.clear();
    historyKinds.clear();
    ++clears;
}

void HeadlessMainView::processEvents()
{
    ++pumps;
    if (pumpEvents)
        QCoreApplication::processEvents();
}

std::unique_ptr<ClockView> HeadlessMainView::createClockWindow()
{
    ++clockWindowsCreated;
    return std::make_unique<HeadlessClockView>(&clockWindowsAlive, &clockWindowsShown);
}

bool HeadlessMainView::showErrorBox(const QString& text)
{
    if (keepTexts)
        errorBoxes << text;
    if (onErrorBox)
        onErrorBox();
    return answerErrorBoxes;
}

bool HeadlessMainView::showErrorBoxWithDetails(const QString& text, const QString& details)
{
    if (keepTexts)
        errorBoxDetails << details;
    return showErrorBox(text);
}

QStringList HeadlessMainView::messages() const
{
    QStringList out;
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d,\\d\\d\\d - "));
    for (const QString& line : history) {
        QString l = line;
        out << l.remove(stamp);
    }
    return out;
}

} // namespace topdata
