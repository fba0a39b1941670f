/*
 * Runs a TfTopData window against fakes that share one journal: a test scripts the component's
 * answers, starts an operation through run or coleta with fixed connection values, then compares
 * Resultado and the calls from work.
 */
#pragma once

#include "fakes.h"

#include "clock/taggedtext.h"
#include "clock/tftopdata.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace topdata::test {

// A clock window's operations over the scripted component, a recording window and main window.
class ClockOpsTest : public ::testing::Test {
protected:
    using Operation = bool (TfTopData::*)(const QString&, int, const QString&, const QString&, int);

    bool run(Operation op) { return (top.*op)(kIp, kPorta, kCpf, kChave, 5000); }
    bool coleta(int nsr) { return top.ColetaNSR(kIp, kPorta, kCpf, kChave, nsr, 5000); }

    // The SDK methods called after the connection set-up.
    std::vector<std::string> work() const
    {
        // If the set-up call was never made, the whole list is returned, so earlier calls still
        // show in a comparison.
        auto m = rep.methods();
        const auto setup = std::find(m.begin(), m.end(), "DefinirParametrosComunicacao");
        return setup == m.end() ? m : std::vector<std::string>(setup + 1, m.end());
    }

    static inline const QString kIp = QStringLiteral("10.1.2.3");
    static constexpr int kPorta = 3000;
    static inline const QString kCpf = QStringLiteral("00000000191");
    static inline const QString kChave = QStringLiteral("**PALAVRACHAVE**");

    // Order matters: the journal exists before the fakes built on it, and top is built last and
    // destroyed first.
    Journal journal;
    FakeRep rep{journal};
    FakeView view{journal};
    FakeHost host{journal};
    TfTopData top{view, rep.factory(), &host};
};

} // namespace topdata::test
