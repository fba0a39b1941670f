#pragma once

#include "app/armazemafd.h"
#include "app/falhas.h"
#include "app/figuras.h"
#include "app/mainview.h"
#include "app/settings.h"
#include "clock/backends/backends.h"
#include "clock/clockview.h"
#include "clock/sdkwrapper.h"
#include "clock/timesource.h"
#include "db/colaboradores.h"
#include "db/database.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace topdata {

class TfTopData;

// A history line as it happened; a null time is a blank separator, shown but not written.
struct LinhaHistorico {
    QDateTime quando;
    QString linha;
    TipoMensagem tipo = TipoMensagem::Comum;
};
using BlocoHistorico = std::vector<LinhaHistorico>;

// AFD tables the side-by-side cycle made before its workers started, whose clock's first collection
// has not said so yet ("Criando tabela …" goes in the clock's own block). The workers share it: guarded.
class TabelasFeitas final {
public:
    void anota(const QString& idrep)
    {
        const std::lock_guard trava(m_trava);
        m_idreps.insert(idrep);
    }
    // True once for a table noted.
    bool retira(const QString& idrep)
    {
        const std::lock_guard trava(m_trava);
        return m_idreps.remove(idrep);
    }

private:
    std::mutex m_trava;
    QSet<QString> m_idreps;
};

// What a visit is given by whoever makes it (the cycle, a worker of the side-by-side cycle, a test):
// read when used, so everything named here must outlive the visit.
struct ContextoDaVisita {
    const Settings& settings;
    const SdkBackendFactory& sdk;                         // empty: the component the settings name
    const ProcedimentoImportacao& procedimentoImportacao; // empty: the application's spImportaAfd
    Figuras* const& figuras;                              // the panel's figures; null: no panel
    MainView& view; // where the status line, the clock windows and the error boxes go
    TimeSource& time;
    QString programa;                       // the executable's file name: the origin of the send history
    std::mutex* travaImportacao = nullptr;  // the import calls' turn; null: they may run at once
    TabelasFeitas* tabelasFeitas = nullptr; // null: the cycle made no table before the visits
};

// What a visit came to. It failed when any failure was logged during it or when one of its checks said so
// (a table that may not be made again, a record set aside, a refused import, a collection that does not
// advance, the hold lost): one rule for the cycle's summary, the clock's count of failed visits and its
// alert, and the panel.
struct DesfechoVisita {
    QString motivo;        // the first failure logged, in a few words (the summary's); empty: none logged
    QString descricao;     // the first failure a check named, in its words (the alert's); empty: none named
    bool alertado = false; // the visit gave its own alert already

    bool falhou() const { return !motivo.isEmpty() || !descricao.isEmpty(); }
    // For the summary: the failure logged first, else the one named.
    const QString& motivoCurto() const { return motivo.isEmpty() ? descricao : motivo; }
    // For the clock's collection state and its alert: the failure named first, else the one logged.
    const QString& motivoLongo() const { return descricao.isEmpty() ? motivo : descricao; }
};

// What a visit says of a database failure: a passing one as a lost connection or a busy database, with
// the server's text; another as the server's text.
QString motivoDoBanco(const DbError& e);

// One visit to one clock: its connection, its settings, its per-clock state, its block of history
// lines, its AFD store (and so its turn at the import procedure). The checks and both passes run
// through it; the clock's collection calls back into it (DestinoDaColeta). One thread at a time: the
// one-at-a-time cycle makes one per clock on its own thread, the side-by-side cycle one per clock on
// the worker that takes the clock, on that worker's connection.
class Visita final : public DestinoDaColeta {
public:
    // Where each history line goes as it happens; empty: kept in the visit's block (tiraBloco), to be
    // shown as one block once the visit ends.
    using Saida = std::function<void(const LinhaHistorico&)>;

    Visita(Database& conexao, const CadastroRelogio& relogio, const ContextoDaVisita& contexto, Saida saida = {});
    ~Visita() override;
    Visita(const Visita&) = delete;
    Visita& operator=(const Visita&) = delete;

    // The checks and both passes, as a cycle runs them, while this instance holds the clock
    // (ReservaRelogio). False, with one history line, when another instance holds it (or the hold
    // could not be taken): the clock was not visited.
    bool visitaRelogio();
    // The passes, and their helpers (coletarelogio.cpp, enviacolaboradores.cpp).
    void ColetaRelogio();
    void EnviaColaboradores();
    // Loads the employee of the clock's company with this PIS into tbDadosOperacao (empty fields when
    // none); false when no employee matched.
    bool CarregaColaborador(const QString& PisColaborador);
    void RegistraEnvio(const QString& PisColaborador, bool Inclusao);
    static QString SomenteNumeros(const QString& texto);

    // A history line of this visit, with the time of day; a failure's line fails the visit.
    void Gravalog(const Mensagem& Entrada);

    // DestinoDaColeta: what the collection calls back into.
    void AtualizaStatus(const QString& Status) override;
    Gravacao ImportaAfd(const QString& Linha) override;
    bool registroComFalha(int nsr, FalhaRegistro motivo, const QString& linha) override;
    int proximoNsrAPedir(int nsr) override;
    void semRegistro(int nsr) override;
    void setStatusText(const QString& text) override;
    void processEvents() override;
    void sleepMs(int ms) override;

    const CadastroRelogio& relogio() const { return m_relogio; }
    ArmazemAfd& armazem() { return m_armazem; }
    // What the visit came to, so far.
    const DesfechoVisita& desfecho() const { return m_desfecho; }
    // The lines kept so far (no Saida), taken out.
    BlocoHistorico tiraBloco() { return std::exchange(m_bloco, {}); }

    bool vlrep671 = false;            // the clock is a Portaria 671 model
    bool Comunicando = false;         // the clock passed its identity check
    DadosColaborador tbDadosOperacao; // the employee being sent (empty fields when none matched)

private:
    void linhaEmBranco();
    // The collection pass's steps (coletarelogio.cpp): the device at the address is the registered clock
    // (false, said why: a failed visit); the collection from the cursor on (where it starts, the calls
    // left pending, the records asked for); and, once the clock's records have been asked for, what the
    // pass came to, from `inicio` on.
    bool confereIdentidade(TfTopData& fTopData);
    void coletaAPartirDoCursor(TfTopData& fTopData);
    void concluiColeta(TfTopData& fTopData, bool coletou, int inicio);
    // The send pass's steps (enviacolaboradores.cpp): a row of the queue, its employee found and checked before
    // it is sent; the send itself, in a clock window of its own; a row of the send history.
    void enviaDaFila(const QVariantHash& linha);
    void enviaAoRelogio(const DadosColaborador& dados, const QString& operacao, const QString& colaborador);
    void gravaHistoricoDeEnvio(const QString& pis, const QString& operacao, const QString& retorno);
    // The clock's hold (ReservaRelogio): taken before the visit, renewed while it runs (PossePerdida
    // when another instance took it meanwhile), given back after it.
    bool tomaReserva();
    void renovaReserva();
    void devolveReserva();
    int segundosDeReserva() const;
    // The hold passed to another instance: one history line, and nothing more written for the clock.
    void paraPorReservaPerdida();
    // Runs a callback of the collection, noting a lost hold or a passing database failure on its way.
    template <typename F> auto guardaFalhas(F&& f) -> decltype(f());
    // A failure a check found, in its words (the first one counts), whether or not a line told of it.
    void falhou(const QString& descricao);
    // The visit's outcome counted toward the clock's alert, once, as the visit ends.
    void registraVisita();
    void alerta(const QString& texto);
    SdkBackendFactory sdkFactory() const;
    void publicaVisita(double segundos); // the panel's figures of the visit that ended

    Database& m_conexao;
    CadastroRelogio m_relogio;
    ContextoDaVisita m_contexto;
    Saida m_saida;
    BlocoHistorico m_bloco;
    DesfechoVisita m_desfecho;
    ArmazemAfd m_armazem;
    Relogios m_relogios; // the clock's status writes
    // What the visit's passes share: the clocks that let the time limit pass (not waited for again)
    // and those that answered (the whole limit from then on).
    std::shared_ptr<RelogiosDaVisita> m_relogiosDaVisita;
    bool m_reservado = false;
    qint64 m_geracao = 0;            // the generation of this visit's hold: its writes' token
    bool m_possePerdida = false;     // another instance took the clock during the visit
    bool m_possePerdidaDita = false; // and the history said so
    QString m_falhaDoBanco;          // a passing database failure that ended the collection
    QElapsedTimer m_desdeARenovacao;
    QElapsedTimer m_desdeOsEventos; // since the window's events last ran at the collection's request
    // The status this visit last wrote, and since when: the same text is written at most once a second.
    static constexpr qint64 kStatusIgualMs = 1000;
    QString m_statusGravado;
    QElapsedTimer m_desdeOStatus;
};

// The situation of a clock as `situacao` reads it, for the panel (figurasciclo.cpp), on `conexao`.
SituacaoRelogio situacaoParaOPainel(Database& conexao, const QString& databaseAfd, const CadastroRelogio& rep);

} // namespace topdata
