// Employee lists: the send of inclusions and exclusions, and the read of the clock's list.

#include "clock/sdktext.h"
#include "clock/taggedtext.h"
#include "clock/tftopdata.h"

#include <vector>

namespace topdata {

bool ehOperacaoDeExclusao(const QString& operacao)
{
    // Keeps the indexing below in range; a missing `operacao` element arrives here as an empty
    // text and so counts as an inclusion.
    if (operacao.size() < 3)
        return false;
    static constexpr char16_t kExc[] = u"EXC";
    for (int i = 0; i < 3; ++i) {
        char16_t c = operacao[i].unicode();
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - (u'a' - u'A'));
        if (c != kExc[i])
            return false;
    }
    return true;
}

// Splits the lines of Memo1 into two groups and sends each as its own list over one connection,
// inclusions first. An empty group sends nothing.
bool TfTopData::EnviaFuncionarios(const QString& IP, int Porta, const QString& CPF, const QString& ChaveAutentica,
                                  int /*TempoEspera*/)
{
    iniciaOperacao();
    return executa(IP, Porta, CPF, ChaveAutentica, [this] {
        // The pointers refer to the strings inside Memo1, so Memo1 must not be changed until both
        // sends are done.
        std::vector<const QString*> inclusoes;
        std::vector<const QString*> exclusoes;
        for (const QString& linha : std::as_const(Memo1))
            (ehOperacaoDeExclusao(ExtraiTag(linha, QStringLiteral("operacao"))) ? exclusoes : inclusoes)
                .push_back(&linha);

        std::int32_t codigoInclusao = kSdkOk;
        if (!inclusoes.empty()) {
            sdk().InicializarListaEmpregados();
            for (const QString* linha : inclusoes) {
                const QString nome = ExtraiTag(*linha, QStringLiteral("nome"));
                const QString matricula = ExtraiTag(*linha, QStringLiteral("matricula"));
                const QString verifica = ExtraiTag(*linha, QStringLiteral("verificadigital"));
                // The enrolment number fills two arguments, and the one name is shaped twice, for
                // the full and the display field. The fingerprint check is on only when its value
                // begins with a capital S.
                sdk().IncluirEmpregadosLista(
                    paraSdk(FormataCampo(QStringLiteral("NOME"), nome)),
                    paraSdk(ExtraiTag(*linha, QStringLiteral("pis"))), paraSdk(matricula),
                    paraSdk(ExtraiTag(*linha, QStringLiteral("proximidade"))), paraSdk(matricula),
                    paraSdk(FormataCampo(QStringLiteral("NOMEEXIBE"), nome)),
                    paraSdk(FormataCampo(QStringLiteral("SENHA"), ExtraiTag(*linha, QStringLiteral("senha")))),
                    verifica.startsWith(u'S'), false);
            }
            codigoInclusao = sdk().EnviarListaIndividualEmpregados();
        }

        // A failed inclusion send does not keep the exclusions from being sent.
        std::int32_t codigoExclusao = kSdkOk;
        if (!exclusoes.empty()) {
            sdk().InicializarListaEmpregados();
            for (const QString* linha : exclusoes)
                sdk().IncluirPisEmpregadoListaExclusao(paraSdk(ExtraiTag(*linha, QStringLiteral("pis"))));
            codigoExclusao = sdk().EnviarListaExclusaoEmpregados();
        }
        // The inclusion's failure wins: codes 2 and 3 give 2, while 0 and 3 give 3. With no lines
        // at all both stay 0 and the operation succeeds once connected.
        return codigoInclusao != kSdkOk ? codigoInclusao : codigoExclusao;
    });
}

bool TfTopData::SolicitaEmpregados(const QString& IP, int Porta, const QString& CPF, const QString& ChaveAutentica,
                                   int /*TempoEspera*/)
{
    iniciaOperacao();
    return executa(IP, Porta, CPF, ChaveAutentica, [this] {
        // The code is kept until the end: the list is read whatever it says, and it alone decides
        // success, so Memo1 may hold records even when the operation fails.
        const std::int32_t codigo = sdk().SolicitarListaEmpregados();
        const std::int32_t quantidade = sdk().LerQtdeEmpregados();
        // Cleared only after the request and the count, so an exception in either leaves the
        // earlier lines in place.
        Memo1.clear();
        for (std::int32_t posicao = 0; posicao < quantidade; ++posicao) {
            // A position the component cannot select is left out without a word.
            if (sdk().LerPosicaoEmpregado(posicao) != 0)
                continue;
            // The outer element is written by hand because its value is built up piece by piece.
            // ExtraiTag folds A to Z, so a search for "pis" also finds the "Pis" written here.
            QString registro = QStringLiteral("<empregado>");
            appendElement(registro, u"Nome", doSdk(sdk().LerNome()));
            appendElement(registro, u"NomeExibicao", doSdk(sdk().LerNomeExibicao()));
            appendElement(registro, u"Pis", doSdk(sdk().LerPis()));
            appendElement(registro, u"Senha", doSdk(sdk().LerSenha()));
            appendElement(registro, u"VerificarBiometria", doSdk(sdk().LerVerificarBiometria()));
            appendElement(registro, u"CartaoBarras", doSdk(sdk().LerCartaoBarras()));
            appendElement(registro, u"CartaoProx", doSdk(sdk().LerCartaoProx()));
            appendElement(registro, u"Teclado", doSdk(sdk().LerTeclado()));
            registro += u"</empregado>";
            Memo1.append(registro);
        }
        return codigo;
    });
}

} // namespace topdata
