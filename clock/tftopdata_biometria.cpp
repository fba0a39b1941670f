// Fingerprint templates: the list of employees with templates, reading, removing and sending them.

#include "clock/sdktext.h"
#include "clock/taggedtext.h"
#include "clock/tftopdata.h"

namespace topdata {

namespace {

const QString kFalhaLista = QStringLiteral("Houve uma falha ao solicitar lista de biometrias dos colaboradores!");
const QString kFalhaTemplates = QStringLiteral("Houve uma falha ao receber templates!");

// The closing tag that ends a template record, and what is skipped after its start: the tag
// itself and the line break that follows it.
constexpr QStringView kFimDigital = u"</digital>";
constexpr qsizetype kSaltoFimDigital = 12;

QString registroDigital(const QString& pis, const QString& dig1, const QString& dig2)
{
    QString registro = QStringLiteral("<digital>");
    appendElement(registro, u"pis", pis);
    appendElement(registro, u"dig1", dig1);
    appendElement(registro, u"dig2", dig2);
    registro += u"</digital>";
    return registro;
}

} // namespace

bool TfTopData::SolicitaListaUusariosBio(const QString& IP, int Porta, const QString& CPF,
                                         const QString& ChaveAutentica, int /*TempoEspera*/)
{
    iniciaOperacao();
    return executa(IP, Porta, CPF, ChaveAutentica, [this] {
        sdk().InicializarListaBio();
        const std::int32_t codigo = sdk().SolicitarListaBioEmpregados();
        Memo1.clear();
        if (codigo == kSdkOk) {
            const std::int32_t quantidade = sdk().LerQtdeListaBio();
            for (std::int32_t posicao = 0; posicao < quantidade; ++posicao) {
                sdk().LerPosicaoListaBio(posicao);
                QString registro;
                appendElement(registro, u"pis", doSdk(sdk().LerPis()));
                Memo1.append(registro);
            }
        }
        return codigo;
    });
}

// Reads (or, with `exclui`, removes) the templates of the employees whose PIS the lines of
// Memo1 hold, and writes the list's entries into mmDigitais.
std::int32_t TfTopData::trataListaBio(bool exclui)
{
    sdk().InicializarListaBio();
    if (sdk().SolicitarListaBioEmpregados() != kSdkOk)
        return falhaComTexto(kFalhaLista);
    sdk().LerQtdeListaBio();
    sdk().InicializarListaBio();

    std::int32_t ultimoCodigo = kSdkOk;
    for (const QString& linha : std::as_const(Memo1)) {
        ultimoCodigo = sdk().IncluirPisEmpregadoListaBio(paraSdk(ExtraiTag(linha, QStringLiteral("pis"))));
        pausa();
    }

    if (sdk().LerQtdeListaBio() > 0) {
        const auto pede = [&] { return exclui ? sdk().EnviarListaBioExclusao() : sdk().SolicitarTemplatesListaBio(); };
        const qint64 inicio = m_time->now().toMSecsSinceEpoch();
        ultimoCodigo = pede();
        pausa();
        // The clock answers "Aguardando" while it gathers; a clock that never stops saying so
        // is given up on once kTempoMaximoAguardandoMs have passed since the first request.
        while (ultimoCodigo == kSdkAguardando &&
               m_time->now().toMSecsSinceEpoch() - inicio < kTempoMaximoAguardandoMs) {
            ultimoCodigo = pede();
            pausa();
        }
    }
    if (ultimoCodigo != kSdkOk)
        return falhaComTexto(kFalhaTemplates);

    mmDigitais.clear();
    const qsizetype linhas = Memo1.size();
    for (qsizetype posicao = 0; posicao < linhas; ++posicao) {
        sdk().LerPosicaoListaBio(std::int32_t(posicao));
        const QString pis = doSdk(sdk().LerPis());
        const QString dig1 = doSdk(sdk().LerTemplate());
        const QString dig2 = doSdk(sdk().LerTemplate2());
        mmDigitais.append(registroDigital(pis, dig1, dig2));
    }
    return kSdkOk;
}

bool TfTopData::SolicitaBiometrias(const QString& IP, int Porta, const QString& CPF, const QString& ChaveAutentica,
                                   int /*TempoEspera*/)
{
    iniciaOperacao();
    return executa(IP, Porta, CPF, ChaveAutentica, [this] { return trataListaBio(false); });
}

bool TfTopData::ExcluiBiometrias(const QString& IP, int Porta, const QString& CPF, const QString& ChaveAutentica,
                                 int /*TempoEspera*/)
{
    iniciaOperacao();
    return executa(IP, Porta, CPF, ChaveAutentica, [this] { return trataListaBio(true); });
}

bool TfTopData::EnviaBiometrias(const QString& IP, int Porta, const QString& CPF, const QString& ChaveAutentica,
                                int /*TempoEspera*/)
{
    iniciaOperacao();
    return executa(IP, Porta, CPF, ChaveAutentica, [this] {
        sdk().InicializarListaBio();
        // The records are found in the memo's whole text, lines joined by CR LF, so a record is
        // recognised by its lower-case closing tag, wherever the line breaks fall.
        const QString texto = Memo1.join(QStringLiteral("\r\n"));
        QStringView resto(texto);
        for (qsizetype fim = resto.indexOf(kFimDigital); fim >= 0; fim = resto.indexOf(kFimDigital)) {
            const QString registro = ExtraiTag(resto, u"digital");
            resto = resto.mid(std::min(fim + kSaltoFimDigital, resto.size()));
            const QString dig1 = ExtraiTag(registro, QStringLiteral("dig1"));
            const QString dig2 = ExtraiTag(registro, QStringLiteral("dig2"));
            const QString pis = ExtraiTag(registro, QStringLiteral("pis"));
            if (!dig1.isEmpty() && !dig2.isEmpty())
                sdk().IncluirEmpregadoListaBioDuasDigitais(paraSdk(pis), paraSdk(dig1), paraSdk(dig2));
            else
                sdk().IncluirEmpregadoListaBio(paraSdk(pis), paraSdk(dig1.isEmpty() ? dig2 : dig1));
            pausa();
        }
        return sdk().EnviarListaBioEmpregados();
    });
}

} // namespace topdata
