// Clocks worked on beside each other (setting `paralelismo` above 1). Each worker thread has its own
// database connection and its own copy of the settings, and takes the next clock of the list until none
// is left; each clock it takes is one Visita (app/visita.h) on its connection, which makes its own clock
// component object; the order of the passes within a clock is the same as one at a time. What the
// workers share is written in ARCHITECTURE.md ("Threads"). A clock's history lines are kept together
// and shown, in the order they happened and with their own times, once its passes end. This thread
// keeps the window alive and shows the progress in the main window's status line: there are no clock
// windows. Once the operator closes the window, the clocks at hand are finished and no further one is
// begun.

#include "app/activitylog.h"
#include "app/falhas.h"
#include "app/mainview.h"
#include "app/tfmmain.h"
#include "db/controlecoleta.h"
#include "db/tablenames.h"

#include <QFileInfo>

#include <QStringList>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <system_error>
#include <thread>

namespace topdata {

namespace {

// AFD tables made in one transaction: a few hundred keep another instance's writer waiting well under
// its busy limit, and spare a commit (and, with SQLite, a reread of the schema's pages) per table.
constexpr std::size_t kTabelasPorTransacao = 250;
// What the catalog of the AFD database takes per clock, and more (its tables' rows with their text, the
// new tables' first pages): with SQLite the catalog is read through for every table made.
constexpr qint64 kCacheKibPorRelogio = 4;

// While it lives, the connection keeps at least `kib` KiB of the AFD database in memory (where the
// dialect lets it be set); then what it kept before.
class CacheDoBancoAfd final {
public:
    CacheDoBancoAfd(Database& db, const QString& databaseAfd, qint64 kib)
        : m_db(db)
        , m_pragma(db.dialect().cacheSize(databaseAfd))
    {
        if (m_pragma.isEmpty())
            return;
        try {
            const std::vector<QVariantHash> linhas = m_db.select(m_pragma);
            if (linhas.empty() || linhas.front().isEmpty())
                return;
            m_antes = linhas.front().cbegin().value().toLongLong(); // pages, or -KiB
            const qint64 antesKib = m_antes < 0 ? -m_antes : m_antes * 4;
            if (kib <= antesKib)
                return;
            m_db.exec(m_pragma + QStringLiteral(" = %1").arg(-kib));
            m_mudou = true;
        } catch (const DbError&) {
        }
    }
    ~CacheDoBancoAfd()
    {
        if (!m_mudou)
            return;
        try {
            m_db.exec(m_pragma + QStringLiteral(" = %1").arg(m_antes));
        } catch (const DbError&) {
        }
    }
    CacheDoBancoAfd(const CacheDoBancoAfd&) = delete;
    CacheDoBancoAfd& operator=(const CacheDoBancoAfd&) = delete;

private:
    Database& m_db;
    QString m_pragma;
    qint64 m_antes = 0;
    bool m_mudou = false;
};

} // namespace

void TfmMain::criaTabelasQueFaltam(const std::vector<CadastroRelogio>& relogios)
{
    // Each clock's AFD table, on this connection before the workers start (the utility's own tables were
    // made before): a table made while the workers run makes every other connection read the whole schema
    // again, inside the writers' turn. What is there is read once for the whole fleet (the catalog, and
    // the clocks collected before), and the missing tables are made a batch per transaction.
    QStringList faltam;
    try {
        ControleColeta controle(ConexaoBD, m_settings.databaseAfd, QString());
        const QSet<QString> existentes = controle.tabelasDoBancoAfd();
        // A clock collected before whose table is gone is left to its pass, which says so.
        const QSet<QString> coletados = controle.relogiosJaColetados();
        for (const CadastroRelogio& r : relogios)
            if (!existentes.contains((kPrefixoAfd + r.idrep).toLower()) && !coletados.contains(r.idrep))
                faltam << r.idrep;
    } catch (const std::exception&) {
        return; // each clock's own pass looks again, and its failure is that clock's
    }
    faltam.removeDuplicates();
    if (faltam.isEmpty())
        return;
    const CacheDoBancoAfd cache(ConexaoBD, m_settings.databaseAfd, qint64(relogios.size()) * kCacheKibPorRelogio);
    for (qsizetype de = 0; de < faltam.size(); de += qsizetype(kTabelasPorTransacao)) {
        const QStringList lote = faltam.mid(de, qsizetype(kTabelasPorTransacao));
        try {
            Database::Transacao transacao(ConexaoBD);
            for (const QString& idrep : lote)
                TabelasRelogio(ConexaoBD, m_settings.databaseAfd, idrep).criaTabelaAfd();
            transacao.commit();
            for (const QString& idrep : lote)
                m_tabelasFeitas.anota(idrep);
            continue;
        } catch (const std::exception&) {
            // Rolled back: a table of the batch was made meanwhile (another instance starting too), or the
            // database refused one. The batch is made again one table at a time, as far as it goes.
        }
        for (const QString& idrep : lote) {
            try {
                TabelasRelogio(ConexaoBD, m_settings.databaseAfd, idrep).criaTabelaAfd();
                m_tabelasFeitas.anota(idrep);
            } catch (const std::exception&) {
                // There now, or not to be made here: the clock's own pass looks again, and its failure
                // is that clock's.
            }
        }
    }
}

int TfmMain::sincronizaEmParalelo(const std::vector<CadastroRelogio>& relogios, std::vector<VisitaRelogio>& visitas)
{
    criaTabelasQueFaltam(relogios);

    struct Fila {
        std::mutex m;
        std::condition_variable mudou;
        std::size_t proximo = 0;
        std::deque<BlocoHistorico> prontos;
        QStringList emAndamento;
        std::vector<VisitaRelogio> visitas; // in the order the clocks finished
        int ativos = 0;
        int comOutraInstancia = 0; // not visited: another instance holds them (or the hold failed, said so)
        bool encerrando = false; // the operator closed the window: no further clock is begun
    } fila;
    std::mutex travaImportacao;
    const int trabalhadores = std::min({m_settings.paralelismo, kParalelismoMaximo, int(relogios.size())});
    fila.ativos = trabalhadores;
    const QString programa = QFileInfo(m_executablePath).fileName();

    auto trabalha = [&] {
        // What the worker owns: its view (nothing on screen), its copy of the settings, its connection,
        // the visit at hand. What it shares: the queue (fila.m), the import lock, the tables made
        // before it started, the panel's figures and the time source (thread-safe each).
        // Nothing on screen: its visits' lines go to their blocks, an error box waits for no one, no
        // event runs here, and it keeps nothing of what it is told through the cycle.
        HeadlessMainView visao;
        const Settings settings = m_settings;
        const SdkBackendFactory sdk = m_sdkOverride;
        const ProcedimentoImportacao procedimento = m_procedimentoImportacao;
        Figuras* const figuras = m_figuras;
        const ContextoDaVisita contexto{
            settings,        sdk,    procedimento, figuras,
            visao,           m_time, programa,     settings.importacaoSimultanea ? nullptr : &travaImportacao,
            &m_tabelasFeitas};
        BlocoHistorico proprias; // the worker's own lines (a connection that failed)
        Database conexao;
        bool conectado = false;
        try {
            conexao.connect(settings.conexao(vlCaminho));
            conectado = true;
        } catch (const std::exception& e) {
            const QDateTime agora = m_time.now();
            proprias.push_back({agora, linhaDoHistorico(agora, QStringLiteral("Falha ao conectar no banco de dados. "
                                                                         "Mensagem: ") +
                                                              mensagemDeErro(e))});
        }
        while (conectado) {
            // A connection lost under the last clock is opened again before the next one; a worker that
            // cannot open it takes no further clock (the others go on, and the clocks left unvisited are
            // named at the cycle's end).
            try {
                conexao.ensureConnected();
            } catch (const DbError& e) {
                const QDateTime agora = m_time.now();
                proprias.push_back({agora, linhaDoHistorico(agora, QStringLiteral("Falha ao conectar no banco de dados. "
                                                                             "Mensagem: ") +
                                                                  e.message())});
                break;
            }
            std::size_t i = 0;
            {
                std::lock_guard lock(fila.m);
                if (fila.proximo >= relogios.size() || fila.encerrando)
                    break;
                i = fila.proximo++;
                fila.emAndamento << relogios[i].idrep;
            }
            // Its lines are kept in its block, shown together once it ends.
            Visita visita(conexao, relogios[i], contexto);
            bool visitado = true;
            try {
                visitado = visita.visitaRelogio();
            } catch (const std::exception& e) {
                visita.Gravalog(linhaDeExcecao(e));
            } catch (...) {
                visita.Gravalog(linhaDeExcecao());
            }
            std::lock_guard lock(fila.m);
            if (visitado)
                fila.visitas.push_back({relogios[i].idrep, visita.falha()});
            else
                ++fila.comOutraInstancia;
            fila.emAndamento.removeOne(relogios[i].idrep);
            fila.prontos.push_back(visita.tiraBloco());
            fila.mudou.notify_all();
        }
        conexao.disconnect();
        std::lock_guard lock(fila.m);
        if (!proprias.empty())
            fila.prontos.push_back(std::move(proprias));
        --fila.ativos;
        fila.mudou.notify_all();
    };

    // Joined on every way out: a jthread joins when destroyed, so an exception below (while this thread
    // publishes the progress, say) waits for the workers, which finish the clock at hand and begin no
    // other (the guard, destroyed before the threads, says so), instead of ending the program.
    std::vector<std::jthread> threads;
    struct Encerra {
        Fila& fila;
        ~Encerra()
        {
            std::lock_guard lock(fila.m);
            fila.encerrando = true;
        }
    } encerraAoSair{fila};
    threads.reserve(std::size_t(trabalhadores));
    for (int t = 0; t < trabalhadores; ++t) {
        try {
            threads.emplace_back(trabalha);
        } catch (const std::system_error& e) {
            // A thread that cannot be started: the cycle goes on with those that did.
            {
                std::lock_guard lock(fila.m);
                fila.ativos -= trabalhadores - t;
            }
            Gravalog(QStringLiteral("Falha ao iniciar um trabalhador: %1; o ciclo segue com %2")
                         .arg(QString::fromLocal8Bit(e.what()))
                         .arg(t));
            break;
        }
    }

    std::size_t concluidos = 0;
    for (;;) {
        std::deque<BlocoHistorico> prontos;
        QString andamento;
        bool fim = false;
        {
            std::unique_lock lock(fila.m);
            fila.mudou.wait_for(lock, std::chrono::milliseconds(50));
            fila.encerrando = m_view.encerramentoPedido();
            prontos.swap(fila.prontos);
            fim = fila.ativos == 0 && fila.prontos.empty();
            concluidos = fila.proximo - std::size_t(fila.emAndamento.size());
            andamento = fila.emAndamento.join(QStringLiteral(", "));
        }
        for (const BlocoHistorico& b : prontos)
            for (const LinhaHistorico& l : b)
                publica(l);
        // The count first: the line is cut at its end when the list of clocks at hand is long.
        m_view.setStatusText(QStringLiteral("%1 de %2 relógios concluídos; em andamento: %3")
                                 .arg(concluidos)
                                 .arg(relogios.size())
                                 .arg(andamento.isEmpty() ? QStringLiteral("nenhum") : andamento));
        m_view.processEvents();
        if (fim)
            break;
    }
    for (std::jthread& t : threads)
        t.join();
    visitas = std::move(fila.visitas);
#ifdef __GLIBC__
    // Each worker's heap arena keeps what its clock's visits used; the cycle's end gives it back.
    malloc_trim(0);
#endif

    if (concluidos < relogios.size() && !fila.encerrando) {
        QStringList faltaram;
        for (std::size_t i = concluidos; i < relogios.size(); ++i)
            faltaram << relogios[i].idrep;
        Gravalog(QStringLiteral("ALERTA: %1 relógio(s) não visitado(s) neste ciclo (nenhuma conexão ao banco de "
                                "dados): %2")
                     .arg(faltaram.size())
                     .arg(faltaram.join(QStringLiteral(", "))));
    }
    return int(relogios.size() - visitas.size()) - fila.comOutraInstancia;
}

} // namespace topdata
