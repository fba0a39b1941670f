// The AFD record store: every collected line goes into the clock's AFD table and then to the
// application's import procedure, each statement committed by itself.

#include "app/tfmmain.h"
#include "db/statements.h"
#include "db/tablenames.h"

namespace topdata {

namespace {

// Characters of an AFD line that hold its NSR, and the position of its record type.
constexpr qsizetype kDigitosNsr = 9;
constexpr qsizetype kPosicaoTipo = 9;

// Whether the AFD table already holds this NSR. A check that fails counts as "not held": the
// collection then stops at the record, and the worst case is asking the clock for it again.
bool nsrJaGravado(Database& db, const QString& tabela, const QString& nsr)
{
    try {
        const std::vector<QVariantHash> linhas = db.select(sql::nsrExiste(tabela), {{QStringLiteral(":pnsr"), nsr}});
        return !linhas.empty() && linhas.front().value(QStringLiteral("qtde")).toInt() > 0;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

bool TfmMain::ImportaAfd(const QString& Linha)
{
    try {
        const ClockRow& rep = relogio();
        const SqlDialect& dialeto = ConexaoBD.dialect();
        // The table is named with idrep exactly as read from the clock row, blanks included.
        const QString tabela = dialeto.perClockTable(vlDatabaseAFD, kPrefixoAfd + rep.idrep);
        const QString nsr = Linha.left(kDigitosNsr);

        // The insert and the import commit together: a process killed between the two leaves
        // neither, and the next cycle asks the clock for the record again. A statement that fails
        // fails alone; the commit keeps what the other one did.
        const bool unidade = ConexaoBD.begin();
        bool gravou = true;
        try {
            ConexaoBD.exec(sql::insereAfd(dialeto, tabela), {{QStringLiteral(":pnsr"), nsr},
                                                             {QStringLiteral(":ptiporeg"), Linha.mid(kPosicaoTipo, 1)},
                                                             {QStringLiteral(":pconteudo"), Linha},
                                                             {QStringLiteral(":pimportado"), QStringLiteral("N")}});
        } catch (const std::exception& e) {
            gravou = false;
            Gravalog(QStringLiteral("Falha ao inserir registro na tabela AFD: ") + mensagemDeErro(e));
        }

        // The import runs whether the insert went through or not; neither undoes the other.
        try {
            ConexaoBD.exec(sql::importaAfd(dialeto), {{QStringLiteral(":plinha"), Linha},
                                                      {QStringLiteral(":prep"), rep.idrep},
                                                      {QStringLiteral(":pidempresa"), rep.idempresa},
                                                      {QStringLiteral(":pidunidade"), rep.idunidade}});
        } catch (const std::exception& e) {
            Gravalog(QStringLiteral("Falha ao executar spimportaafd: ") + mensagemDeErro(e));
        }

        if (unidade) {
            try {
                ConexaoBD.commit();
            } catch (const std::exception& e) {
                Gravalog(QStringLiteral("Falha ao inserir registro na tabela AFD: ") + mensagemDeErro(e));
                return false; // neither statement was kept: collect this record again
            }
        }

        // A line already stored (the same NSR) lets the collection go on. Any other refusal (a
        // lost connection, a full disk, a missing table, a line too long) stops it at this record:
        // storing higher NSRs above the gap would hide it from every later cycle.
        return gravou || nsrJaGravado(ConexaoBD, tabela, nsr);
    } catch (...) {
        // No current clock row, or a failure while logging: the line was not kept for sure.
        ConexaoBD.rollback();
        return false;
    }
}

} // namespace topdata
