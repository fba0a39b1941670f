/*
 * Answers component calls from a script and records what the clock code asks of its surroundings.
 * A test sets up queues, fixed values, handlers and throws; backends made by factory() then pass
 * their calls to FakeRep::invoke, which logs each one before answering it. FakeHost takes the
 * collected lines and turns waits into numbers. Both hold the test's journal by reference, so it
 * must outlive them.
 */
#include "fakes.h"

#include <stdexcept>

namespace topdata::test {

namespace {

// The factory has to give away ownership of a backend, while the test keeps its FakeRep. This thin
// object bridges the two, so the script and the call log survive when a backend is destroyed.
class ForwardingBackend final : public InnerRepPlusInterface {
public:
    explicit ForwardingBackend(FakeRep& rep)
        : m_rep(rep)
    {
    }
    SdkValue invoke(std::string_view method, const std::vector<SdkArg>& args) override
    {
        return m_rep.invoke(method, args);
    }

private:
    FakeRep& m_rep;
};

} // namespace

void FakeRep::queue(const std::string& method, std::vector<SdkValue> values)
{
    // Values go behind those already waiting, so repeated calls extend the script.
    auto& q = m_queues[method];
    for (auto& v : values)
        q.push_back(std::move(v));
}

void FakeRep::always(const std::string& method, SdkValue value)
{
    m_fixed[method] = std::move(value);
}

void FakeRep::handle(const std::string& method, Handler handler)
{
    m_handlers[method] = std::move(handler);
}

void FakeRep::throwOnCall(const std::string& method, int nth)
{
    m_throwAt[method] = nth;
}

bool FakeRep::returnsText(std::string_view method)
{
    // The component's table says; the reads of the settings query, listed apart, all return text.
    if (const Metodo* m = procuraMetodo(method))
        return m->resultado == Tipo::Texto;
    return method.starts_with("Ler");
}

SdkValue FakeRep::invoke(std::string_view method, const std::vector<SdkArg>& args)
{
    // Logged before anything can throw, so a failed call is recorded too and count() below
    // includes the current call: nth = 1 hits the first.
    m_calls.push_back({std::string(method), args});
    m_journal.push_back(std::string(method));
    // Equality makes the throw happen once; call n + 1 is answered normally. A queued value is not
    // used up by the throw.
    if (auto t = m_throwAt.find(method); t != m_throwAt.end() && count(std::string(method)) == t->second)
        throw SdkError(std::string(method) + ": scripted failure");
    if (auto h = m_handlers.find(method); h != m_handlers.end())
        return h->second(args);
    // A drained queue falls through to the fixed value.
    if (auto q = m_queues.find(method); q != m_queues.end() && !q->second.empty()) {
        SdkValue v = std::move(q->second.front());
        q->second.pop_front();
        return v;
    }
    if (auto f = m_fixed.find(method); f != m_fixed.end())
        return f->second;
    // The kind matters: reading the wrong alternative of a variant with std::get throws.
    if (returnsText(method))
        return std::u16string();
    return std::int32_t(0);
}

SdkBackendFactory FakeRep::factory()
{
    // Captures this, so the FakeRep must outlive the factory and its backends.
    return [this]() -> std::unique_ptr<InnerRepPlusInterface> {
        ++m_backends;
        return std::make_unique<ForwardingBackend>(*this);
    };
}

std::vector<std::string> FakeRep::methods() const
{
    std::vector<std::string> names;
    for (const auto& c : m_calls)
        names.push_back(c.method);
    return names;
}

int FakeRep::count(const std::string& method) const
{
    int n = 0;
    for (const auto& c : m_calls)
        n += c.method == method;
    return n;
}

std::vector<SdkCall> FakeRep::callsOf(const std::string& method) const
{
    std::vector<SdkCall> out;
    for (const auto& c : m_calls)
        if (c.method == method)
            out.push_back(c);
    return out;
}

void FakeHost::AtualizaStatus(const QString& status)
{
    // The attempt is journalled even when the scripted failure keeps it out of statuses.
    m_journal.push_back("AtualizaStatus=" + status.toStdString());
    if (throwOnStatus)
        throw std::runtime_error("status write failed");
    statuses << status;
}

void FakeHost::setStatusText(const QString& text)
{
    m_journal.push_back("Panel1=" + text.toStdString());
    panelTexts << text;
}

bool FakeHost::registroComFalha(int nsr, FalhaRegistro motivo, const QString& /*linha*/)
{
    failures.emplace_back(nsr, motivo);
    return setAside;
}

Gravacao FakeHost::ImportaAfd(const QString& linha)
{
    m_journal.push_back("ImportaAfd=" + linha.toStdString());
    // Every attempt is in the journal, but stored holds only the accepted lines.
    const Gravacao g = importResult ? importResult(linha) : Gravacao::Gravado;
    if (g == Gravacao::Gravado)
        stored << linha;
    return g;
}

void FakeHost::processEvents()
{
    ++eventRounds;
    m_journal.push_back("processEvents");
}

void FakeHost::sleepMs(int ms)
{
    sleptMs += ms;
    sleeps.push_back(ms);
    m_journal.push_back("sleep=" + std::to_string(ms));
}

std::u16string text(const SdkArg& arg)
{
    // Throws std::bad_variant_access if the argument is of another kind, as do the helpers below.
    return std::get<std::u16string>(arg);
}

std::int32_t number(const SdkArg& arg)
{
    return std::get<std::int32_t>(arg);
}

bool flag(const SdkArg& arg)
{
    return std::get<bool>(arg);
}

QString qtext(const SdkArg& arg)
{
    return QString::fromStdU16String(std::get<std::u16string>(arg));
}

} // namespace topdata::test
