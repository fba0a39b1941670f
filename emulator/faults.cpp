/*
 * Turns the "falhas" list of a clock into FaultRule entries and decides from them what happens to
 * a request. parse() comes first and refuses the list at the first malformed rule, so decide() and
 * mayApplyTo() work on fields already checked for range and for combinations that exclude one
 * another. Rule order matters, because decide() walks the rules in file order and the first one
 * with an effect wins. The counters live inside the rules: decide() changes them, so its answer
 * depends on the requests before it, while mayApplyTo() leaves them alone.
 */
#include "emulator/faults.h"

#include "clock/backends/emulatorprotocol.h"

#include "emulator/jsonnumber.h"

#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <limits>

namespace topdata {

namespace p = protocolo;

namespace {

// An absent key succeeds and leaves *out as it was, so the caller's default stands. A key that is
// present but null is not absent: it is no number and is refused like a text or a fraction.
bool readInt(const QJsonObject& rule, const QString& key, int minimum, int* out, QString* error)
{
    const QJsonValue v = rule.value(key);
    if (v.isUndefined())
        return true;
    const std::optional<int> n = wholeNumber(v, minimum, std::numeric_limits<int>::max());
    if (!n) {
        *error = QStringLiteral("\"%1\" deve ser um número inteiro entre %2 e %3")
                     .arg(key)
                     .arg(minimum)
                     .arg(std::numeric_limits<int>::max());
        return false;
    }
    *out = *n;
    return true;
}

} // namespace

bool FaultPlan::parse(const QJsonArray& rules, QString* error)
{
    static const QSet<QString> kKeys = {
        QStringLiteral("metodo"), QStringLiteral("nsr"),   QStringLiteral("codigo"),   QStringLiteral("atrasoMs"),
        QStringLiteral("acao"),   QStringLiteral("vezes"), QStringLiteral("depoisDe"), QStringLiteral("linhaDoNsr")};
    m_rules.clear();
    for (qsizetype i = 0; i < rules.size(); ++i) {
        // The index is zero-based. The reason is filled in last, so a percent sign inside an
        // unknown key's name is not taken for a placeholder.
        const auto fail = [&](const QString& why) {
            *error = QStringLiteral("falhas[%1]: %2").arg(i).arg(why);
            return false;
        };
        if (!rules.at(i).isObject())
            return fail(QStringLiteral("cada falha deve ser um objeto"));
        const QJsonObject obj = rules.at(i).toObject();
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            // A misspelt key is refused here, since a rule that silently lost its "vezes" would go
            // on for ever.
            if (!kKeys.contains(it.key()))
                return fail(QStringLiteral("chave desconhecida \"%1\"").arg(it.key()));
        }
        FaultRule rule;
        if (obj.contains(QStringLiteral("metodo"))) {
            if (!obj.value(QStringLiteral("metodo")).isString() ||
                obj.value(QStringLiteral("metodo")).toString().isEmpty())
                return fail(QStringLiteral("\"metodo\" deve ser o nome de um método ou \"*\""));
            rule.metodo = obj.value(QStringLiteral("metodo")).toString();
        }
        QString why;
        int value = 0;
        // The test for presence is needed because readInt() would accept a missing key and leave
        // in value whatever an earlier key put there.
        if (obj.contains(QStringLiteral("nsr"))) {
            if (!readInt(obj, QStringLiteral("nsr"), 1, &value, &why))
                return fail(why);
            rule.nsr = value;
        }
        if (obj.contains(QStringLiteral("codigo"))) {
            if (!readInt(obj, QStringLiteral("codigo"), 0, &value, &why))
                return fail(why);
            rule.codigo = value;
        }
        if (obj.contains(QStringLiteral("linhaDoNsr"))) {
            if (!readInt(obj, QStringLiteral("linhaDoNsr"), 1, &value, &why))
                return fail(why);
            rule.linhaDoNsr = value;
        }
        // These go straight into the rule, whose defaults survive when the key is missing. The
        // minimum of 0 means that "no limit" (-1) comes from leaving "vezes" out, and that
        // "vezes": 0 gives a rule that never applies.
        if (!readInt(obj, QStringLiteral("atrasoMs"), 0, &rule.atrasoMs, &why) ||
            !readInt(obj, QStringLiteral("vezes"), 0, &rule.vezes, &why) ||
            !readInt(obj, QStringLiteral("depoisDe"), 0, &rule.depoisDe, &why))
            return fail(why);
        if (obj.contains(QStringLiteral("acao"))) {
            const QString acao = obj.value(QStringLiteral("acao")).toString();
            if (acao == QLatin1String("derrubar"))
                rule.acao = FaultAction::Derrubar;
            else if (acao == QLatin1String("cortar"))
                rule.acao = FaultAction::Cortar;
            else if (acao == QLatin1String("lixo"))
                rule.acao = FaultAction::Lixo;
            else
                return fail(QStringLiteral("\"acao\" deve ser \"derrubar\", \"cortar\" ou \"lixo\""));
        }
        // The optional is tested for presence, not value, so "codigo": 0 counts as a code too.
        if (rule.codigo && rule.acao != FaultAction::None)
            return fail(QStringLiteral("use \"codigo\" ou \"acao\", não os dois"));
        if (rule.linhaDoNsr && (rule.codigo || rule.acao != FaultAction::None))
            return fail(QStringLiteral("use só um de \"codigo\", \"acao\" e \"linhaDoNsr\""));
        if (rule.linhaDoNsr && rule.metodo != QLatin1String("*") &&
            rule.metodo != p::op(metodo::SolicitarRegistroNsr) && rule.metodo != p::op(metodo::LerStatusColeta))
            return fail(QStringLiteral("\"linhaDoNsr\" só vale para SolicitarRegistroNsr, LerStatusColeta ou \"*\""));
        // A rule without an effect is refused; "atrasoMs": 0 counts as none.
        if (!rule.codigo && rule.acao == FaultAction::None && !rule.linhaDoNsr && rule.atrasoMs == 0)
            return fail(QStringLiteral("a falha precisa de \"codigo\", \"acao\", \"linhaDoNsr\" ou \"atrasoMs\""));
        m_rules.push_back(rule);
    }
    return true;
}

bool FaultPlan::mayApplyTo(const QString& method) const
{
    return std::any_of(m_rules.begin(), m_rules.end(), [&](const FaultRule& rule) {
        return rule.metodo == QLatin1String("*") || rule.metodo == method;
    });
}

FaultDecision FaultPlan::decide(const QString& method, std::optional<int> nsr)
{
    FaultDecision decision;
    for (FaultRule& rule : m_rules) {
        if (rule.metodo != QLatin1String("*") && rule.metodo != method)
            continue;
        // A request without an NSR never matches a rule that names one.
        if (rule.nsr && rule.nsr != nsr)
            continue;
        // Counted before the window is tested, so the first match is number 1. With depoisDe 2 and
        // vezes 3, matches 3, 4 and 5 get the fault.
        ++rule.vistos;
        const bool applies =
            rule.vistos > rule.depoisDe && (rule.vezes < 0 || rule.vistos <= rule.depoisDe + rule.vezes);
        if (!applies)
            continue;
        decision.delayMs += rule.atrasoMs;
        // A rule that only delays leaves all three fields unset, so a later rule can still decide.
        // A rule that comes too late to decide has still added its delay and used up one of its
        // turns.
        if (!decision.code && decision.action == FaultAction::None && !decision.linhaDoNsr) {
            decision.code = rule.codigo;
            decision.action = rule.acao;
            decision.linhaDoNsr = rule.linhaDoNsr;
        }
    }
    return decision;
}

} // namespace topdata
