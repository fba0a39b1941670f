/*
 * Reads and writes one clock's AFD, send-queue and history tables through a shared Database. The
 * constructor fixes the table names from the idrep, and the methods pass those names to the sql
 * builders, bind the values and run the result on the same connection. NSRs travel as nine-digit
 * text in the database and as int in the number-based methods, with textoDoNsr and nsrDoTexto
 * converting between the two. The AFD table must exist before lines are read or inserted, which is
 * what criaTabelaAfd is for.
 */
#include "db/tabelasrelogio.h"

#include "db/statements.h"
#include "db/tablenames.h"

namespace topdata {

// The Database is kept by reference and must outlive this object. With idrep "123 " the queue is
// read from the name built on tbenviorep_123, while the update after a send uses the one that
// keeps the trailing blank.
TabelasRelogio::TabelasRelogio(Database& db, const QString& databaseAfd, const QString& idrep)
    : m_db(db)
    , m_idrep(idrep)
    , m_afd(db.dialect().perClockTable(databaseAfd, kPrefixoAfd + idrep))
    , m_envio(db.dialect().perClockTable(databaseAfd, kPrefixoEnvio + idrepSemBrancos(idrep)))
    , m_envioExato(db.dialect().perClockTable(databaseAfd, kPrefixoEnvio + idrep))
    , m_historico(db.dialect().perClockTable(databaseAfd, kPrefixoHistorico + idrepSemBrancos(idrep)))
{
}

namespace {

// An NSR as the AFD writes it, nine ASCII digits; -1 for anything else (whatever the collation).
int nsrDoTexto(const QString& texto)
{
    // Exactly nine digits also keeps the sum below within int, since the largest result is
    // 999999999.
    if (texto.size() != 9)
        return -1;
    int n = 0;
    for (const QChar c : texto) {
        // Compared with the ASCII range, not QChar::isDigit, which would accept digits of other
        // scripts.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        n = n * 10 + (c.unicode() - '0');
    }
    return n;
}

constexpr int kLinhasPorBusca = 64;

} // namespace

QString TabelasRelogio::textoDoNsr(int nsr)
{
    // Padding makes text order equal numeric order, which the range queries on the key rely on: 42
    // becomes "000000042" and sorts below "000000100".
    return QStringLiteral("%1").arg(nsr, 9, 10, QLatin1Char('0'));
}

TabelasRelogio::MaiorNsr TabelasRelogio::maiorNsr()
{
    MaiorNsr r;
    // These rows sort above every digit, so the walk below, which starts at the highest NSR text,
    // does not meet them.
    const std::vector<QVariantHash> acima = m_db.select(sql::contaNsrsAcimaDosNumeros(m_afd));
    r.invalidos = acima.empty() ? 0 : acima.front().value(QStringLiteral("qtde")).toInt();
    // Down the key, from just above the highest possible NSR, to the first row that is one.
    const QString busca = sql::nsrsAbaixoDe(m_db.dialect(), m_afd, kLinhasPorBusca);
    const QString maiorPossivel = textoDoNsr(999999999);
    // One more character makes "9999999990", which sorts just after "999999999", so a search below
    // it still finds the highest NSR itself.
    QString teto = maiorPossivel + QLatin1Char('0');
    for (;;) {
        const std::vector<QVariantHash> linhas = m_db.select(busca, {{QStringLiteral(":pnsr"), teto}});
        for (const QVariantHash& l : linhas) {
            // Each row read becomes the new ceiling, so when a full batch holds no valid NSR the
            // next query goes on below its last row.
            teto = l.value(QStringLiteral("nsr")).toString();
            if (const int n = nsrDoTexto(teto); n >= 0) {
                r.maximo = n;
                return r;
            }
            if (teto <= maiorPossivel) // those above were counted already
                ++r.invalidos;
        }
        // A batch shorter than the limit means the key is exhausted: maximo stays 0 and invalidos
        // holds what was met.
        if (int(linhas.size()) < kLinhasPorBusca)
            return r;
    }
}

std::vector<int> TabelasRelogio::nsrsAPartirDe(int nsr, int limite)
{
    std::vector<int> nsrs;
    // The limit goes to the query and the nine-digit test comes after it, so a result shorter than
    // `limite` does not prove that no higher NSR is stored.
    for (const QVariantHash& l :
         m_db.select(sql::nsrsAPartirDe(m_db.dialect(), m_afd, limite), {{QStringLiteral(":pnsr"), textoDoNsr(nsr)}}))
        if (const int n = nsrDoTexto(l.value(QStringLiteral("nsr")).toString()); n >= 0)
            nsrs.push_back(n);
    return nsrs;
}

void TabelasRelogio::criaTabelaAfd()
{
    m_db.exec(sql::criaTabelaAfd(m_db.dialect(), m_afd));
}

int TabelasRelogio::insereAfd(const QString& nsr, const QString& tiporeg, const QString& linha, const QString& cerca,
                              const SqlParams& parametrosCerca)
{
    // One cached text for plain inserts and one for fenced ones. The fenced text is built from the
    // first `cerca` given and then reused, so later calls on this object must pass the same
    // condition and vary only its parameters.
    QString& texto = m_insere[cerca.isEmpty() ? 0 : 1];
    if (texto.isEmpty())
        texto = sql::insereAfd(m_db.dialect(), m_afd, cerca);
    SqlParams p{{QStringLiteral(":pnsr"), nsr},
                {QStringLiteral(":ptiporeg"), tiporeg},
                {QStringLiteral(":pconteudo"), linha},
                {QStringLiteral(":pimportado"), QStringLiteral("N")}};
    if (!cerca.isEmpty()) {
        // Bound only with a fence, because only the fenced statement is given a condition that can
        // name the idrep.
        p.emplace_back(QStringLiteral(":pidrep"), m_idrep);
        p.insert(p.end(), parametrosCerca.begin(), parametrosCerca.end());
    }
    return m_db.exec(texto, p);
}

std::optional<QString> TabelasRelogio::conteudoNsr(const QString& nsr)
{
    const std::vector<QVariantHash> linhas = m_db.select(sql::conteudoNsr(m_afd), {{QStringLiteral(":pnsr"), nsr}});
    // Keeps a missing row apart from a row whose content is empty, which comes back as an empty
    // string.
    if (linhas.empty())
        return std::nullopt;
    return linhas.front().value(QStringLiteral("conteudo")).toString();
}

void TabelasRelogio::percorreLinhasAfd(const std::function<void(const QString&, const QString&)>& porLinha)
{
    // Columns are read by position: the query must select the NSR first and the content second.
    m_db.percorre(sql::linhasAfd(m_afd), {},
                  [&](const QSqlRecord& r) { porLinha(r.value(0).toString(), r.value(1).toString()); });
}

void TabelasRelogio::percorreNsrs(const std::function<void(const QString&)>& porNsr)
{
    m_db.percorre(sql::nsrsGuardados(m_afd), {}, [&](const QSqlRecord& r) { porNsr(r.value(0).toString()); });
}

int TabelasRelogio::contaLinhasAfd()
{
    const std::vector<QVariantHash> linhas = m_db.select(sql::contaLinhasAfd(m_afd));
    return linhas.empty() ? 0 : linhas.front().value(QStringLiteral("qtde")).toInt();
}

int TabelasRelogio::contaLinhasAcima(const QString& nsr)
{
    const std::vector<QVariantHash> linhas = m_db.select(sql::contaLinhasAcima(m_afd), {{QStringLiteral(":pnsr"), nsr}});
    return linhas.empty() ? 0 : linhas.front().value(QStringLiteral("qtde")).toInt();
}

std::vector<QVariantHash> TabelasRelogio::filaEnvio()
{
    return m_db.select(sql::filaEnvio(m_envio));
}

void TabelasRelogio::marcaEnviado(const QString& estanorep, const QString& pis)
{
    m_db.exec(sql::marcaEnviado(m_envioExato),
              {{QStringLiteral(":pestanorep"), estanorep}, {QStringLiteral(":ppis"), pis}});
}

void TabelasRelogio::insereHistorico(int idempresa, const QString& pis, const QString& operacao, const QString& retorno,
                                     const QString& origem)
{
    m_db.exec(sql::insereHistorico(m_db.dialect(), m_historico), {{QStringLiteral(":pidempresa"), idempresa},
                                                                  {QStringLiteral(":ppis"), pis},
                                                                  {QStringLiteral(":poperacao"), operacao},
                                                                  {QStringLiteral(":pretorno"), retorno},
                                                                  {QStringLiteral(":porigem"), origem}});
}

} // namespace topdata
