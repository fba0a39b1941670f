// Identification and settings of a clock: operations that read values, make every read
// whatever their request answered and build one record of them.

#include "clock/sdktext.h"
#include "clock/taggedtext.h"
#include "clock/tftopdata.h"

#include <string>

namespace topdata {

bool TfTopData::SolicitaInformacaoRep(const QString& IP, int Porta, const QString& CPF, const QString& ChaveAutentica,
                                      int /*TempoEspera*/)
{
    iniciaOperacao();
    return executa(IP, Porta, CPF, ChaveAutentica, [this] {
        const std::int32_t codigo = sdk().SolicitarInformacoesRep();
        const QString versao = doSdk(sdk().LerVersaoFirmware());
        const QString modelo = doSdk(sdk().LerModeloBiometrico());
        const QString status = doSdk(sdk().LerStatusRep());
        const QString serie = doSdk(sdk().LerNumSerieRep());
        QString registro;
        appendElement(registro, u"VersaoFirmware", versao);
        appendElement(registro, u"ModeloBiometrico", modelo);
        appendElement(registro, u"StatusRep", status);
        appendElement(registro, u"NumSerieRep", serie);
        Resultado = registro;
        return codigo;
    });
}

// The record carries the clock's three passwords: it goes to `Resultado` and nowhere else.
bool TfTopData::SolicitaConfiguracoes(const QString& IP, int Porta, const QString& CPF, const QString& ChaveAutentica,
                                      int /*TempoEspera*/)
{
    iniciaOperacao();
    return executa(IP, Porta, CPF, ChaveAutentica, [this] {
        const std::int32_t codigo = sdk().SolicitarConfiguracoesRep();
        QString registro;
        for (const char* leitura : kLeiturasConfiguracao) {
            const std::string_view metodo(leitura);
            const QString valor = doSdk(sdk().LerConfiguracao(metodo));
            const std::string_view etiqueta = etiquetaDaLeitura(metodo);
            appendElement(registro, QString::fromLatin1(etiqueta.data(), qsizetype(etiqueta.size())), valor);
        }
        Resultado = registro;
        return codigo;
    });
}

} // namespace topdata
