#pragma once

// Headless stand-ins for the two windows: they keep what they are told and pump the event loop
// when asked, as the windows on screen do, without painting anything.

#include "app/mainview.h"

#include <QCoreApplication>
#include <QStringList>

namespace topdata::bench {

class HeadlessClockView final : public ClockView {
public:
    void setStatusCaption(const QString& text) override { m_caption = text; }
    void repaintNow() override {}
    void showWindow() override { m_visible = true; }
    void closeWindow() override { m_visible = false; }
    bool isWindowVisible() const override { return m_visible; }
    QSize frameSize() const override { return {234, 33}; }
    void moveTo(const QPoint& p) override { m_position = p; }

private:
    QString m_caption;
    bool m_visible = false;
    QPoint m_position;
};

class HeadlessMainView final : public MainView {
public:
    void appendHistory(const QString& line) override { m_history << line; }
    void clearHistory() override {}
    void setStatusText(const QString& text) override { m_status = text; }
    QRect frameGeometry() const override { return {100, 100, 346, 339}; }
    void processEvents() override { QCoreApplication::processEvents(); }
    std::unique_ptr<ClockView> createClockWindow() override { return std::make_unique<HeadlessClockView>(); }
    bool showErrorBox(const QString&) override { return false; }

    const QStringList& history() const { return m_history; }

private:
    QStringList m_history;
    QString m_status;
};

} // namespace topdata::bench
