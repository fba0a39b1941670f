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
#include <functional>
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

namespace {

// The queue the workers of one side-by-side cycle share with the thread that runs the cycle: the clocks
// not taken yet, those at hand, the blocks of lines ready to be shown, what each visit came to. Every
// member function takes its lock.
class FilaDoCiclo final {
public:
    FilaDoCiclo(const std::vector<CadastroRelogio>& relogios, int trabalhadores)
        : m_relogios(relogios)
        , m_ativos(trabalhadores)
    {
    }

    // The next clock for a worker; none when the list is done or the cycle ends.
    const CadastroRelogio* toma()
    {
        const std::lock_guard lock(m_trava);
        if (m_proximo >= m_relogios.size() || m_encerrando)
            return nullptr;
        const CadastroRelogio& r = m_relogios[m_proximo++];
        m_emAndamento << r.idrep;
        return &r;
    }
    // A worker ended a clock's visit (not visited: another instance holds it), with the visit's lines.
    void concluido(const CadastroRelogio& r, bool visitado, const QString& falha, BlocoHistorico bloco)
    {
        const std::lock_guard lock(m_trava);
        if (visitado)
            m_visitas.push_back({r.idrep, falha});
        else
            ++m_comOutraInstancia;
        m_emAndamento.removeOne(r.idrep);
        m_prontos.push_back(std::move(bloco));
        m_mudou.notify_all();
    }
    // A worker leaves, with its own lines (a connection that failed).
    void sai(BlocoHistorico proprias)
    {
        const std::lock_guard lock(m_trava);
        if (!proprias.empty())
            m_prontos.push_back(std::move(proprias));
        --m_ativos;
        m_mudou.notify_all();
    }
    // Workers that could not be started.
    void naoIniciados(int quantos)
    {
        const std::lock_guard lock(m_trava);
        m_ativos -= quantos;
    }
    void encerra()
    {
        const std::lock_guard lock(m_trava);
        m_encerrando = true;
    }

    // What the cycle's thread shows: the blocks ready since it last asked, the progress, and whether
    // every worker has left. Waits a moment for news; `encerrar`: no further clock is begun.
    struct Andamento {
        std::deque<BlocoHistorico> prontos;
        std::size_t concluidos = 0;
        QString emAndamento;
        bool fim = false;
    };
    Andamento espera(bool encerrar)
    {
        std::unique_lock lock(m_trava);
        m_mudou.wait_for(lock, std::chrono::milliseconds(50));
        m_encerrando = m_encerrando || encerrar;
        Andamento a;
        a.prontos.swap(m_prontos);
        a.fim = m_ativos == 0;
        a.concluidos = m_proximo - std::size_t(m_emAndamento.size());
        a.emAndamento = m_emAndamento.join(QStringLiteral(", "));
        return a;
    }

    // Once the workers have left.
    std::vector<VisitaRelogio> tiraVisitas() { return std::move(m_visitas); } // in the order the clocks ended
    int comOutraInstancia() const { return m_comOutraInstancia; }
    bool encerrado() const { return m_encerrando; }

private:
    const std::vector<CadastroRelogio>& m_relogios;
    std::mutex m_trava;
    std::condition_variable m_mudou;
    std::size_t m_proximo = 0;
    std::deque<BlocoHistorico> m_prontos;
    QStringList m_emAndamento;
    std::vector<VisitaRelogio> m_visitas;
    int m_ativos;
    int m_comOutraInstancia = 0; // not visited: another instance holds them (or the hold failed, said so)
    bool m_encerrando = false;   // the operator closed the window: no further clock is begun
};

// What the thread that runs the cycle does meanwhile: shows each clock's block as it ends and the
// progress, until every worker has left; returns how many clocks were done.
std::size_t acompanha(FilaDoCiclo& fila, std::size_t total, MainView& view,
                      const std::function<void(const LinhaHistorico&)>& publica)
{
    std::size_t concluidos = 0;
    for (bool fim = false; !fim;) {
        FilaDoCiclo::Andamento a = fila.espera(view.encerramentoPedido());
        for (const BlocoHistorico& b : a.prontos)
            for (const LinhaHistorico& l : b)
                publica(l);
        concluidos = a.concluidos;
        fim = a.fim;
        // The count first: the line is cut at its end when the list of clocks at hand is long.
        view.setStatusText(QStringLiteral("%1 de %2 relógios concluídos; em andamento: %3")
                               .arg(concluidos)
                               .arg(total)
                               .arg(a.emAndamento.isEmpty() ? QStringLiteral("nenhum") : a.emAndamento));
        view.processEvents();
    }
    return concluidos;
}

// One worker: takes the next clock until none is left. What it owns: its view (nothing on screen), its
// copy of the settings, its connection, the visit at hand. What it shares (`modelo`, with the cycle):
// the queue, the import lock, the tables made before it started, the panel's figures and the time source
// (thread-safe each). Its visits' lines go to their blocks, an error box waits for no one, no event
// runs here, and it keeps nothing of what it is told through the cycle.
void trabalha(FilaDoCiclo& fila, const ContextoDaVisita& modelo, const ConnectionSettings& conexaoDoBanco)
{
    HeadlessMainView visao;
    const Settings settings = modelo.settings;
    const SdkBackendFactory sdk = modelo.sdk;
    const ProcedimentoImportacao procedimento = modelo.procedimentoImportacao;
    Figuras* const figuras = modelo.figuras;
    const ContextoDaVisita contexto{settings,
                                    sdk,
                                    procedimento,
                                    figuras,
                                    visao,
                                    modelo.time,
                                    modelo.programa,
                                    settings.importacaoSimultanea ? nullptr : modelo.travaImportacao,
                                    modelo.tabelasFeitas};
    BlocoHistorico proprias; // the worker's own lines (a connection that failed)
    const auto anota = [&](const Mensagem& m) {
        const QDateTime agora = modelo.time.now();
        proprias.push_back({agora, linhaDoHistorico(agora, m.texto), m.tipo});
    };
    Database conexao;
    bool conectado = false;
    try {
        conexao.connect(conexaoDoBanco);
        conectado = true;
    } catch (const std::exception& e) {
        anota(mensagem::falhaAoConectar(mensagemDeErro(e)));
    }
    while (conectado) {
        // A connection lost under the last clock is opened again before the next one; a worker that
        // cannot open it takes no further clock (the others go on, and the clocks left unvisited are
        // named at the cycle's end).
        try {
            conexao.ensureConnected();
        } catch (const DbError& e) {
            anota(mensagem::falhaAoConectar(e.message()));
            break;
        }
        const CadastroRelogio* relogio = fila.toma();
        if (!relogio)
            break;
        // Its lines are kept in its block, shown together once it ends.
        Visita visita(conexao, *relogio, contexto);
        bool visitado = true;
        try {
            visitado = visita.visitaRelogio();
        } catch (const std::exception& e) {
            visita.Gravalog(mensagem::excecao(e));
        } catch (...) {
            visita.Gravalog(mensagem::excecao());
        }
        fila.concluido(*relogio, visitado, visita.desfecho().motivoCurto(), visita.tiraBloco());
    }
    conexao.disconnect();
    fila.sai(std::move(proprias));
}

} // namespace

int TfmMain::sincronizaEmParalelo(const std::vector<CadastroRelogio>& relogios, std::vector<VisitaRelogio>& visitas)
{
    criaTabelasQueFaltam(relogios);

    const int trabalhadores = std::min({m_settings.paralelismo, kParalelismoMaximo, int(relogios.size())});
    FilaDoCiclo fila(relogios, trabalhadores);
    std::mutex travaImportacao;
    const ContextoDaVisita modelo = contexto(&travaImportacao);
    const ConnectionSettings conexaoDoBanco = m_settings.conexao(vlCaminho);

    // Joined on every way out: a jthread joins when destroyed, so an exception below (while this thread
    // publishes the progress, say) waits for the workers, which finish the clock at hand and begin no
    // other (the guard, destroyed before the threads, says so), instead of ending the program.
    std::vector<std::jthread> threads;
    struct Encerra {
        FilaDoCiclo& fila;
        ~Encerra() { fila.encerra(); }
    } encerraAoSair{fila};
    threads.reserve(std::size_t(trabalhadores));
    for (int t = 0; t < trabalhadores; ++t) {
        try {
            threads.emplace_back([&] { trabalha(fila, modelo, conexaoDoBanco); });
        } catch (const std::system_error& e) {
            // A thread that cannot be started: the cycle goes on with those that did.
            fila.naoIniciados(trabalhadores - t);
            Gravalog(mensagem::falha(QStringLiteral("Falha ao iniciar um trabalhador: %1; o ciclo segue com %2")
                                         .arg(QString::fromLocal8Bit(e.what()))
                                         .arg(t)));
            break;
        }
    }

    const std::size_t concluidos =
        acompanha(fila, relogios.size(), m_view, [this](const LinhaHistorico& l) { publica(l); });
    for (std::jthread& t : threads)
        t.join();
    visitas = fila.tiraVisitas();
#ifdef __GLIBC__
    // Each worker's heap arena keeps what its clock's visits used; the cycle's end gives it back.
    malloc_trim(0);
#endif

    if (concluidos < relogios.size() && !fila.encerrado()) {
        QStringList faltaram;
        for (std::size_t i = concluidos; i < relogios.size(); ++i)
            faltaram << relogios[i].idrep;
        Gravalog(mensagem::alerta(
            QStringLiteral("%1 relógio(s) não visitado(s) neste ciclo (nenhuma conexão ao banco de dados): %2")
                .arg(faltaram.size())
                .arg(faltaram.join(QStringLiteral(", ")))));
    }
    return int(relogios.size() - visitas.size()) - fila.comOutraInstancia();
}

} // namespace topdata
