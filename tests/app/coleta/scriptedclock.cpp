/*
 * Plays a clock from a script held in memory, answering SDK calls by method name. A record request
 * looks the NSR up in the script and keeps its line and status for the reads that follow. Backends
 * from one factory share the script, so its counts and request log run on across them.
 */
#include "scriptedclock.h"

namespace topdata::test {

namespace {

class ScriptedClock final : public InnerRepPlusInterface {
public:
    explicit ScriptedClock(std::shared_ptr<ClockScript> script)
        : m_script(std::move(script))
    {
    }

    SdkValue invoke(std::string_view method, const std::vector<SdkArg>& args) override
    {
        ClockScript& s = *m_script;
        if (method == "DefinirParametrosComunicacao")
            ++s.conexoes;
        // A scripted code wins over the branches below: a record request answered here is not
        // logged and leaves the previous line and status standing.
        if (const auto codigo = s.codigos.constFind(QString::fromLatin1(method.data(), qsizetype(method.size())));
            codigo != s.codigos.cend())
            return *codigo;
        if (method == "LerNumSerieRep")
            return s.serie.toStdU16String();
        if (method == "LerVersaoFirmware")
            return s.versao.toStdU16String();
        if (method == "SolicitarRegistroNsr") {
            const int nsr = std::get<std::int32_t>(args.at(0));
            s.pedidos.push_back(nsr);
            // Runs before the lookup, so lines the callback changes already count for this
            // request.
            if (s.aoPedir)
                s.aoPedir(nsr);
            const int ultimo = s.linhas.isEmpty() ? 0 : s.linhas.lastKey();
            m_linha = s.linhas.value(nsr);
            m_status = s.linhas.contains(nsr) ? (nsr == ultimo ? 3 : 2) : (nsr > ultimo ? 4 : 5);
            return std::int32_t(0);
        }
        if (method == "LerStatusColeta")
            return m_status;
        if (method == "LerResultadoColeta")
            return std::int32_t(0);
        if (method == "LerRegistroLinha")
            return m_linha.toStdU16String();
        if (method.substr(0, 3) == "Ler")
            return std::u16string();
        return std::int32_t(0); // every other request and set-up succeeds
    }

private:
    std::shared_ptr<ClockScript> m_script;
    std::int32_t m_status = 4;
    QString m_linha;
};

} // namespace

SdkBackendFactory scriptedClock(std::shared_ptr<ClockScript> script)
{
    return [script]() -> std::unique_ptr<InnerRepPlusInterface> { return std::make_unique<ScriptedClock>(script); };
}

} // namespace topdata::test
