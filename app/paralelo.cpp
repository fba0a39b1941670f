// Clocks worked on beside each other (setting `paralelismo` above 1). Each worker thread has a core
// of its own, with its own database connection and, through the passes, its own clock component
// object, and takes the next clock of the list until none is left; the order of the passes within
// a clock is the same as one at a time. A clock's history lines are kept together and shown, in
// the order they happened and with their own times, once its passes end. This thread keeps the
// window alive and shows the progress in the main window's status line: there are no clock windows.
// Once the operator closes the window, the clocks at hand are finished and no further one is begun.

#include "app/tfmmain.h"
#include "db/controlecoleta.h"

#include <QStringList>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <thread>

namespace topdata {

namespace {

// What a worker's core shows through: nothing on screen. Its history goes to its block (the core
// keeps it), and an error box cannot wait for anyone.
class VisaoDeTrabalho final : public MainView {
public:
    void appendHistory(const QString&) override {}
    void clearHistory() override {}
    void setStatusText(const QString&) override {}
    QRect frameGeometry() const override { return {}; }
    void processEvents() override {}
    std::unique_ptr<ClockView> createClockWindow() override { return std::make_unique<HeadlessClockView>(); }
    bool showErrorBox(const QString&) override { return false; }
};

} // namespace

void TfmMain::criaTabelasQueFaltam(const std::vector<ClockRow>& relogios)
{
    // Created once before the workers, which would otherwise race to create them; and each clock's
    // AFD table, one after another on this connection: a table made while the workers run makes every
    // other connection read the whole schema again, inside the writers' turn.
    ControleColeta(ConexaoBD, m_settings.databaseAfd, QString()).preparaTabelas();
    for (const ClockRow& r : relogios) {
        try {
            TabelasRelogio tabelas(ConexaoBD, m_settings.databaseAfd, r.idrep);
            try {
                tabelas.maiorNsr();
                continue; // there already
            } catch (const DbError&) {
            }
            // A clock collected before whose table is gone is left to its pass, which says so.
            const std::optional<EstadoColeta> estado =
                ControleColeta(ConexaoBD, m_settings.databaseAfd, r.idrep).consulta();
            if (estado && (estado->proximoNsr > 1 || estado->coletaConcluida.isValid()))
                continue;
            tabelas.criaTabelaAfd();
            const std::lock_guard trava(m_tabelasFeitas->trava);
            m_tabelasFeitas->idreps.insert(r.idrep);
        } catch (const std::exception&) {
            // The clock's own pass tries again, and its failure is that clock's.
        }
    }
}

int TfmMain::sincronizaEmParalelo(const std::vector<ClockRow>& relogios, std::vector<VisitaRelogio>& visitas)
{
    criaTabelasQueFaltam(relogios);

    struct Fila {
        std::mutex m;
        std::condition_variable mudou;
        std::size_t proximo = 0;
        std::deque<Bloco> prontos;
        QStringList emAndamento;
        std::vector<VisitaRelogio> visitas; // in the order the clocks finished
        int ativos = 0;
        bool encerrando = false; // the operator closed the window: no further clock is begun
    } fila;
    std::mutex travaImportacao;
    const int trabalhadores = std::min({m_settings.paralelismo, kParalelismoMaximo, int(relogios.size())});
    fila.ativos = trabalhadores;

    auto trabalha = [&] {
        VisaoDeTrabalho visao;
        TfmMain nucleo(visao, m_executablePath, m_time);
        nucleo.vlCaminho = vlCaminho;
        nucleo.m_settings = m_settings;
        nucleo.m_sdkOverride = m_sdkOverride;
        nucleo.m_figuras = m_figuras;
        nucleo.m_travaImportacao = m_settings.importacaoSimultanea ? nullptr : &travaImportacao;
        nucleo.m_tabelasFeitas = m_tabelasFeitas;
        Bloco bloco;
        nucleo.m_bloco = &bloco;
        bool conectado = false;
        try {
            nucleo.ConexaoBD.connect(m_settings.conexao(vlCaminho));
            conectado = true;
        } catch (const std::exception& e) {
            nucleo.Gravalog(QStringLiteral("Falha ao conectar no banco de dados. Mensagem: ") + mensagemDeErro(e));
        }
        while (conectado) {
            std::size_t i = 0;
            {
                std::lock_guard lock(fila.m);
                if (fila.proximo >= relogios.size() || fila.encerrando)
                    break;
                i = fila.proximo++;
                fila.emAndamento << relogios[i].idrep;
            }
            nucleo.defineRelogioAtual(relogios[i]);
            try {
                nucleo.visitaRelogio();
            } catch (const std::exception& e) {
                nucleo.Gravalog(QStringLiteral("EXCEÇÃO: ") + mensagemDeErro(e));
            } catch (...) {
                nucleo.Gravalog(QStringLiteral("EXCEÇÃO: erro desconhecido"));
            }
            std::lock_guard lock(fila.m);
            fila.visitas.push_back({relogios[i].idrep, nucleo.m_falhaDaVisita});
            fila.emAndamento.removeOne(relogios[i].idrep);
            fila.prontos.push_back(std::exchange(bloco, {}));
            fila.mudou.notify_all();
        }
        nucleo.ConexaoBD.disconnect();
        std::lock_guard lock(fila.m);
        if (!bloco.empty())
            fila.prontos.push_back(std::exchange(bloco, {}));
        --fila.ativos;
        fila.mudou.notify_all();
    };

    // Joined on every way out, an exception included: a thread left joinable would end the program.
    std::vector<std::jthread> threads;
    threads.reserve(trabalhadores);
    for (int t = 0; t < trabalhadores; ++t)
        threads.emplace_back(trabalha);

    std::size_t concluidos = 0;
    for (;;) {
        std::deque<Bloco> prontos;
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
        for (const Bloco& b : prontos)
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
    return int(relogios.size() - visitas.size());
}

} // namespace topdata
