#pragma once

// In-process stand-ins for the clock component, the clock window and the main window. They
// record every call in one shared journal, so a test can check the order of what happened
// across all three.

#include "clock/clockview.h"
#include "clock/sdkwrapper.h"
#include "standins/recordingview.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace topdata::test {

using Journal = std::vector<std::string>;

struct SdkCall {
    std::string method;
    std::vector<SdkArg> args;
};

// A scripted component. Every method answers, in order of precedence: a handler, the next value
// queued for it, its fixed value, or a default of its result kind in the component's table
// (component/metodos.h): 0, or an empty text.
// A scripted throw raises SdkError on the n-th call of a method.
class FakeRep final {
public:
    explicit FakeRep(Journal& journal)
        : m_journal(journal)
    {
    }

    using Handler = std::function<SdkValue(const std::vector<SdkArg>&)>;

    void queue(const std::string& method, std::vector<SdkValue> values);
    void always(const std::string& method, SdkValue value);
    void handle(const std::string& method, Handler handler);
    void throwOnCall(const std::string& method, int nth = 1);

    SdkValue invoke(std::string_view method, const std::vector<SdkArg>& args);

    // A factory whose every backend forwards here; counts the backends it made.
    SdkBackendFactory factory();

    const std::vector<SdkCall>& calls() const { return m_calls; }
    std::vector<std::string> methods() const;
    int count(const std::string& method) const;
    std::vector<SdkCall> callsOf(const std::string& method) const;
    int backendsCreated() const { return m_backends; }

private:
    static bool returnsText(std::string_view method);

    Journal& m_journal;
    std::vector<SdkCall> m_calls;
    std::map<std::string, Handler, std::less<>> m_handlers;
    std::map<std::string, std::deque<SdkValue>, std::less<>> m_queues;
    std::map<std::string, SdkValue, std::less<>> m_fixed;
    std::map<std::string, int, std::less<>> m_throwAt;
    int m_backends = 0;
};

// The recording clock window, visible from the start, that writes each call in the journal.
class FakeView final : public RecordingClockView {
public:
    explicit FakeView(Journal& journal)
    {
        caption.clear();
        visible = true;
        onCall = [&journal](const std::string& call) { journal.push_back(call); };
    }
};

// The main window as the collection sees it. Sleeps only add up; nothing waits.
class FakeHost final : public DestinoDaColeta {
public:
    explicit FakeHost(Journal& journal)
        : m_journal(journal)
    {
    }

    void AtualizaStatus(const QString& status) override;
    void setStatusText(const QString& text) override;
    Gravacao ImportaAfd(const QString& linha) override;
    bool registroComFalha(int nsr, FalhaRegistro motivo, const QString& linha) override;
    void processEvents() override;
    void sleepMs(int ms) override;

    QStringList stored;
    std::vector<std::pair<int, FalhaRegistro>> failures; // records the collection could not take
    bool setAside = false;                               // whether such records are set aside
    QStringList panelTexts;
    QStringList statuses;
    int eventRounds = 0;
    long long sleptMs = 0;
    std::vector<int> sleeps;
    std::function<Gravacao(const QString&)> importResult; // default: every line is stored
    bool throwOnStatus = false;

private:
    Journal& m_journal;
};

// Text of an argument or result, for comparisons in tests.
std::u16string text(const SdkArg& arg);
std::int32_t number(const SdkArg& arg);
bool flag(const SdkArg& arg);
QString qtext(const SdkArg& arg);

} // namespace topdata::test
