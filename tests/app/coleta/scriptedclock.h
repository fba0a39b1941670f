#pragma once

// A clock component of the tests' own: it reports a serial number and a firmware version and
// answers record requests from a fixed table of lines, keyed by the NSR asked for (so a test can
// have a clock hand over a line whose own NSR is not the one requested).

#include "clock/sdkwrapper.h"

#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace topdata::test {

struct ClockScript {
    QString serie;
    QString versao = QStringLiteral("4.10");
    QMap<int, QString> linhas;        // NSR asked for -> the line the clock answers with
    std::vector<int> pedidos;         // every NSR requested, in order
    int conexoes = 0;                 // DefinirParametrosComunicacao calls
    std::function<void(int)> aoPedir; // called with each NSR requested, before the clock answers
    QMap<QString, std::int32_t> codigos; // a request or set-up method -> the result code it returns (else 0)
};

// Every component object the factory creates works on the one shared script.
SdkBackendFactory scriptedClock(std::shared_ptr<ClockScript> script);

} // namespace topdata::test
