// Clocks worked on beside each other (setting `paralelismo` above 1). Each worker thread has a core
// of its own, with its own database connection and, through the passes, its own clock component
// object, and takes the next clock of the list until none is left; the order of the passes within
// a clock is the same as one at a time. A clock's history lines are kept together and shown, in
// the order they happened and with their own times, once its passes end. This thread keeps the
// window alive and shows the progress in the main window's status line: there are no clock windows.

#include "app/tfmmain.h"
#include "db/controlecoleta.h"

#include <QStringList>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <thread>

namespace topdata {

namespace {

// The clock window of a clock worked on beside others: not on screen.
class JanelaOculta final : public ClockView {
public:
    void setStatusCaption(const QString&) override {}
    void repaintNow() override {}
    void showWindow() override { m_visivel = true; }
    void closeWindow() override { m_visivel = false; }
    bool isWindowVisible() const override { return m_visivel; }
    QSize frameSize() const override { return {}; }
    void moveTo(const QPoint&) override {}

private:
    bool m_visivel = false;
};

// What a worker's core shows through: nothing on screen. Its history goes to its block (the core
// keeps it), and an error box cannot wait for anyone.
class VisaoDeTrabalho final : public MainView {
public:
    void appendHistory(const QString&) override {}
    void clearHistory() override {}
    void setStatusText(const QString&) override {}
    QRect frameGeometry() const override { return {}; }
    void processEvents() override {}
    std::unique_ptr<ClockView> createClockWindow() override { return std::make_unique<JanelaOculta>(); }
    bool showErrorBox(const QString&) override { return false; }
};

} // namespace

void TfmMain::sincronizaEmParalelo(const std::vector<ClockRow>& relogios)
{
    // Created once before the workers, which would otherwise race to create them.
    ControleColeta(ConexaoBD, m_settings.databaseAfd, QString()).preparaTabelas();

    struct Fila {
        std::mutex m;
        std::condition_variable mudou;
        std::size_t proximo = 0;
        std::deque<Bloco> prontos;
        QStringList emAndamento;
        int ativos = 0;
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
                if (fila.proximo >= relogios.size())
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

    std::vector<std::thread> threads;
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
            prontos.swap(fila.prontos);
            fim = fila.ativos == 0 && fila.prontos.empty();
            concluidos = fila.proximo - std::size_t(fila.emAndamento.size());
            andamento = fila.emAndamento.join(QStringLiteral(", "));
        }
        for (const Bloco& b : prontos)
            for (const LinhaHistorico& l : b)
                publica(l);
        m_view.setStatusText(QStringLiteral("Sincronizando: %1 de %2 relógios concluídos; em andamento: %3")
                                 .arg(concluidos)
                                 .arg(relogios.size())
                                 .arg(andamento.isEmpty() ? QStringLiteral("nenhum") : andamento));
        m_view.processEvents();
        if (fim)
            break;
    }
    for (std::thread& t : threads)
        t.join();

    if (concluidos < relogios.size()) {
        QStringList faltaram;
        for (std::size_t i = concluidos; i < relogios.size(); ++i)
            faltaram << relogios[i].idrep;
        Gravalog(QStringLiteral("ALERTA: %1 relógio(s) não visitado(s) neste ciclo (nenhuma conexão ao banco de "
                                "dados): %2")
                     .arg(faltaram.size())
                     .arg(faltaram.join(QStringLiteral(", "))));
    }
}

} // namespace topdata
