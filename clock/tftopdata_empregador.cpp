// The employer data that a clock keeps: company name, place of work, CNPJ or CPF and CEI.

#include "clock/sdktext.h"
#include "clock/taggedtext.h"
#include "clock/tftopdata.h"

#include <stdexcept>

namespace topdata {

namespace {

// The employer type as a whole number: decimal digits with an optional leading minus and
// nothing else (no blank, no plus sign), within the range of an integer.
bool tipoEmpregador(const QString& texto, int& tipo)
{
    const qsizetype inicio = texto.startsWith(u'-') ? 1 : 0;
    if (texto.size() == inicio)
        return false;
    for (qsizetype i = inicio; i < texto.size(); ++i)
        if (texto[i] < u'0' || texto[i] > u'9')
            return false;
    bool numero = false;
    tipo = texto.toInt(&numero, 10);
    return numero;
}

} // namespace

bool TfTopData::SolicitaEmpregador(const QString& IP, int Porta, const QString& CPF, const QString& ChaveAutentica,
                                   int /*TempoEspera*/)
{
    iniciaOperacao();
    return executa(IP, Porta, CPF, ChaveAutentica, [this] {
        const std::int32_t codigo = sdk().SolicitarDadosEmpregador();
        const QString razaoSocial = doSdk(sdk().LerRazaoSocial());
        const QString local = doSdk(sdk().LerLocal());
        const QString cnpj = doSdk(sdk().LerCNPJ());
        const QString cpf = doSdk(sdk().LerCPF());
        const QString cei = doSdk(sdk().LerCEI());
        QString registro;
        appendElement(registro, u"RazaoSocial", razaoSocial);
        appendElement(registro, u"Local", local);
        appendElement(registro, u"CNPJ", cnpj);
        appendElement(registro, u"CPF", cpf);
        appendElement(registro, u"CEI", cei);
        Resultado = registro;
        return codigo;
    });
}

bool TfTopData::EnviaEmpresa(const QString& IP, int Porta, const QString& CPF, const QString& ChaveAutentica,
                             const QString& NomeEmpresa, const QString& LocalTrabalho, const QString& TipoEmpregador,
                             const QString& Documento, const QString& CEI, int /*TempoEspera*/)
{
    iniciaOperacao();
    // The clock takes "0" for an employer without CEI; a CEI of blanks goes as it is.
    const QString cei = CEI.isEmpty() ? QStringLiteral("0") : CEI;
    return executa(IP, Porta, CPF, ChaveAutentica, [&] {
        sdk().DefinirLocal(paraSdk(LocalTrabalho));
        int tipo = 0;
        if (!tipoEmpregador(TipoEmpregador, tipo))
            throw std::invalid_argument("TipoEmpregador não é um número inteiro");
        sdk().DefinirEmpregador(paraSdk(NomeEmpresa), paraSdk(Documento), paraSdk(cei), tipo);
        return sdk().EnviarEmpregador();
    });
}

} // namespace topdata
