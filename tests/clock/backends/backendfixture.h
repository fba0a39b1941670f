#pragma once

// Fixture for tests of the emulator backend against a real `emulador-rep` process.

#include "clock/backends/emulatorbackend.h"
#include "support/emulatorprocess.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <memory>

namespace topdata {

inline QJsonObject jsonObject(const char* text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_TRUE(doc.isObject()) << "bad test JSON: " << qPrintable(error.errorString()) << " in " << text;
    return doc.object();
}

inline std::u16string u(const QString& text)
{
    return text.toStdU16String();
}
inline QString q(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

// What a collection loop saw, run as the clock window's collection runs it.
struct Collected {
    QStringList lines;
    std::vector<int> nsrs;     // the NSR asked for each line
    std::vector<int> statuses; // final status of every request
    int lastCode = 0;          // code of the request that ended the loop (0 when the clock said "no more")
};

class EmulatorBackendTest : public ::testing::Test {
protected:
    // Starts an emulator serving these clocks (JSON objects, keys of `emulador-rep --help`).
    void startEmulator(const QJsonArray& clocks, const QStringList& extraArgs = {})
    {
        m_emu = std::make_unique<EmulatorProcess>(QJsonObject{{QStringLiteral("relogios"), clocks}}, extraArgs);
        ASSERT_TRUE(m_emu->start()) << qPrintable(m_emu->errorString());
    }
    // The same with one clock, given as JSON text.
    void startEmulator(const char* clockJson) { startEmulator(QJsonArray{jsonObject(clockJson)}); }

    // A backend set up as the clock window sets it up; `code` receives DefinirParametrosComunicacao's result.
    std::unique_ptr<EmulatorBackend> connectTo(const QString& serial, std::int32_t* code = nullptr,
                                               int timeoutMs = 5000, const QString& cpf = QStringLiteral("52998224725"),
                                               const QString& chave = QStringLiteral("CHAVE"),
                                               int leitura = EmulatorBackend::kLeituraPadrao)
    {
        auto sdk = std::make_unique<EmulatorBackend>(timeoutMs, leitura);
        EXPECT_GT(m_emu->port(serial), 0) << "no clock " << qPrintable(serial);
        sdk->DefinirPortaComunicacao(m_emu->port(serial));
        const std::int32_t result = sdk->DefinirParametrosComunicacao(u(cpf), u(EmulatorProcess::host()), u(chave), 0);
        if (code)
            *code = result;
        else
            EXPECT_EQ(result, 0);
        return sdk;
    }

    static Collected collect(InnerRepPlusInterface& sdk, int from = 1)
    {
        Collected out;
        for (int n = from; n < from + 1000000; ++n) {
            out.lastCode = sdk.SolicitarRegistroNsr(n);
            if (out.lastCode != 0)
                break;
            int status = sdk.LerStatusColeta();
            for (int polls = 0; status < 2 && polls < 1000; ++polls)
                status = sdk.LerStatusColeta();
            out.statuses.push_back(status);
            if (status == 2 || status == 3) {
                sdk.LerResultadoColeta();
                out.lines.append(q(sdk.LerRegistroLinha()));
                out.nsrs.push_back(n);
            }
            if (status == 3 || status == 4)
                break;
        }
        return out;
    }

    std::unique_ptr<EmulatorProcess> m_emu;
};

} // namespace topdata
