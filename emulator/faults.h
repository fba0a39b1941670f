#pragma once

#include <QJsonArray>
#include <QString>

#include <optional>
#include <vector>

namespace topdata {

// What a clock does to the connection instead of answering normally.
enum class FaultAction {
    None,
    Derrubar, // close the connection without answering
    Cortar,   // send the first half of the answer, then close
    Lixo,     // answer with a line that is not JSON
};

// One rule of the "falhas" list of a clock. It matches requests by method name ("*" matches every method) and,
// optionally, by the NSR they ask for. Of the matching requests it skips the first `depoisDe` and then applies to
// the next `vezes` (all of them when `vezes` is absent).
struct FaultRule {
    QString metodo = QStringLiteral("*");
    std::optional<int> nsr;
    std::optional<int> codigo;
    int atrasoMs = 0;
    FaultAction acao = FaultAction::None;
    std::optional<int> linhaDoNsr; // a record answer carries the line of this NSR instead of its own
    int vezes = -1;                // -1: no limit
    int depoisDe = 0;
    int vistos = 0; // matching requests seen so far
};

struct FaultDecision {
    int delayMs = 0;         // sum of the delays of every rule that applies
    std::optional<int> code; // result code that replaces the answer
    FaultAction action = FaultAction::None;
    std::optional<int> linhaDoNsr; // the record answer carries the line of this NSR
};

// The fault rules of one clock, with their counters.
class FaultPlan final {
public:
    // Reads the "falhas" array. On a malformed rule returns false and says why in `error`.
    bool parse(const QJsonArray& rules, QString* error);

    // Decides what happens to one request and advances the counters of the matching rules.
    // The first applying rule with a code, an action or a line swap decides; delays of all applying rules add up.
    FaultDecision decide(const QString& method, std::optional<int> nsr);

    bool empty() const { return m_rules.empty(); }

    // Whether some rule names `method` or "*", whatever its NSR and counters: a request of that method may meet a
    // fault now or later, so it must reach the clock as a request of its own.
    bool mayApplyTo(const QString& method) const;

private:
    std::vector<FaultRule> m_rules;
};

} // namespace topdata
