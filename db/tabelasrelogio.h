#pragma once

// A clock's own tables in the AFD database (`tbafd_`, `tbenviorep_`, `tbhstoperacao_` followed by
// its idrep) and the statements the passes run on them. The names are built here and nowhere else.

#include "db/database.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

namespace topdata {

class TabelasRelogio final {
public:
    // `idrep` exactly as read from the clock row. The AFD table and the update of a queue row after
    // a send take it as it is; the send-queue query and the history insert take it without its
    // leading and trailing blanks and control characters (the forms differ only for such an idrep).
    TabelasRelogio(Database& db, const QString& databaseAfd, const QString& idrep);

    // An NSR as the AFD writes it: nine digits with leading zeros.
    static QString textoDoNsr(int nsr);

    // Delimited names, as statements write them.
    const QString& afd() const { return m_afd; }
    const QString& envio() const { return m_envio; }
    const QString& envioMarcaEnviado() const { return m_envioExato; }
    const QString& historico() const { return m_historico; }

    // The highest stored NSR that is nine digits (0 when there is none), and how many rows the seek
    // met above it whose NSR is not. Index seeks, whatever the table holds; throws when the table
    // cannot be read (it may not exist).
    struct MaiorNsr {
        int maximo = 0;
        int invalidos = 0;
    };
    MaiorNsr maiorNsr();
    // Up to `limite` stored NSRs (nine digits) at or above `nsr`, in order.
    std::vector<int> nsrsAPartirDe(int nsr, int limite);
    void criaTabelaAfd();
    // Insert of one AFD line, not imported yet; with `cerca` (and its parameters but the idrep), made only
    // while that condition holds. Returns the rows inserted.
    int insereAfd(const QString& nsr, const QString& tiporeg, const QString& linha, const QString& cerca = {},
                  const SqlParams& parametrosCerca = {});
    // The line stored under an NSR; nothing when there is none.
    std::optional<QString> conteudoNsr(const QString& nsr);
    // Every stored line, in NSR order, handed over one at a time as it is read: a walk of the table that
    // holds one row, whatever its size. `porLinha` must run no statement on this connection.
    void percorreLinhasAfd(const std::function<void(const QString& nsr, const QString& conteudo)>& porLinha);
    // Every stored NSR as written, in no order, the same way.
    void percorreNsrs(const std::function<void(const QString& nsr)>& porNsr);
    int contaLinhasAfd();
    // The rows whose NSR sorts above `nsr` (as written): an index range.
    int contaLinhasAcima(const QString& nsr);

    // The send queue, read whole, with the derived column `operacao`.
    std::vector<QVariantHash> filaEnvio();
    // A queue row marked sent: `estanorep` "S" after an inclusion or alteration, "N" after an exclusion.
    void marcaEnviado(const QString& estanorep, const QString& pis);
    // One row of the send history.
    void insereHistorico(int idempresa, const QString& pis, const QString& operacao, const QString& retorno,
                         const QString& origem);

private:
    Database& m_db;
    QString m_idrep;
    QString m_afd;
    QString m_insere[2]; // the insert's text, without and with a fence (made once)
    QString m_envio;      // the queue query's name
    QString m_envioExato; // the name the update after a send takes
    QString m_historico;
};

} // namespace topdata
