#pragma once

#include "app/figuras.h"
#include "app/settings.h"
#include "clock/clockview.h"
#include "db/controlecoleta.h"
#include "db/database.h"
#include "db/relogios.h"
#include "db/tabelasrelogio.h"

#include <QString>

#include <functional>
#include <mutex>
#include <optional>

namespace topdata {

// What stands in for the application's import procedure (tests): called with the clock and the line
// where spImportaAfd would be, in the same turn; it throws what the procedure's failure would.
using ProcedimentoImportacao = std::function<void(const ClockRow& relogio, const QString& linha)>;

// The AFD store of one clock on one connection: every collected line goes into the clock's AFD table
// and then to the application's import procedure, each statement committed by itself, outside any
// transaction of ours (the procedure may open and roll back its own); the note of the line whose
// import is under way; the quarantine; and the collection's cursor (tbcoletaestado.proximonsr), which
// moves only over NSRs the tables hold, after they hold them. A visit has one (Visita::armazem); the
// companion tool makes one to hand records back, without a window or a cycle.
//
// Not thread-safe: one thread at a time, on its own connection. What several stores share is the
// import lock they are given (null: the import calls may run at once) and this process's memory of
// import calls made whose note could not be cleared (guarded inside).
class ArmazemAfd final {
public:
    // Where its messages go: a history line of the visit, or the tool's output.
    using Historico = std::function<void(const QString&)>;

    // `settings` are read when used (the AFD database's name), so they must outlive the store; so must
    // `procedimento` when given.
    ArmazemAfd(Database& conexao, const Settings& settings, const ClockRow& relogio, Historico historico,
               std::mutex* travaImportacao = nullptr, const ProcedimentoImportacao* procedimento = nullptr);

    const ClockRow& relogio() const { return m_relogio; }

    // Stores one line and, with `importa`, hands it to the import procedure (CollectionHost::ImportaAfd).
    Gravacao gravaLinha(const QString& linha, bool importa = true);
    // The import procedure, in turn with the other stores given the same lock; a failure is logged.
    void chamaImportacao(const QString& linha);
    // The import call a dead process left undone (the note read at the start of the pass).
    void retomaImportacao();

    // The records of this clock set aside, handed back once their cause is fixed: a line the store refused
    // is stored now (it reached the import procedure as it was set aside); a record the clock did not
    // hand over goes back to the collection, whose next pass asks the clock for it again. Returns how
    // many stay set aside.
    int reprocessaQuarentena();
    // Hands the NSRs from `nsr` up that no table holds back to the collection.
    void devolveAPartirDe(int nsr);

    // --- The collection's pass (the clock's collection calls these through its visit).
    // A new pass: the collection state is read afresh, and nothing seen by an earlier pass counts.
    void comecaPassagem();
    // Where this pass starts: the lowest NSR not accounted for (`criouTabela`: the clock's first
    // collection made its table; `feitaAntes`: the side-by-side cycle made it before its workers
    // started, for this first collection); nothing when the clock's table is gone (said why, and
    // counted as a failed visit through `falhaDaVisita`).
    std::optional<int> inicioDaColeta(bool& criouTabela, const std::function<bool()>& feitaAntes,
                                      const std::function<void(const QString&)>& falhaDaVisita);
    // Inside the clock's collection the lines move the cursor.
    void setEmColeta(bool emColeta) { m_emColeta = emColeta; }
    int proximoNsrAPedir(int nsr);
    void semRegistro(int nsr);
    void gravaSemRegistroPendente();
    // A record failing at `nsr`: counted, and set aside after kCiclosAteDeixarDeLado cycles in a row.
    bool registroComFalha(int nsr, FalhaRegistro motivo, const QString& linha);
    // What the pass saw: lines received, whether a record failure was counted, what it set aside.
    int linhasRecebidas() const { return m_linhasRecebidas; }
    bool falhaRegistrada() const { return m_falhaRegistrada; }
    const QString& deixouDeLado() const { return m_deixouDeLado; }

    // The clock's collection state (loaded once per pass) and its tables.
    ControleColeta& controle();
    EstadoColeta& estado() { return m_estado; }
    TabelasRelogio& tabelas();
    // The statements' names depend on the settings and the dialect: built again on next use.
    void esqueceTabelas();

    // What this store did since the count was last zeroed (the panel's figures of a visit).
    ContagemVisita& contagem() { return m_contagem; }

    // Cycles in a row after which a record failing at the same NSR for the same reason is set aside.
    static constexpr int kCiclosAteDeixarDeLado = 3;

private:
    std::optional<QString> linhaGravada(const QString& nsr);

    Database& m_conexao;
    const Settings& m_settings;
    ClockRow m_relogio;
    Historico m_historico;
    std::mutex* m_travaImportacao;
    const ProcedimentoImportacao* m_procedimento;

    std::optional<TabelasRelogio> m_tabelas;
    std::optional<ControleColeta> m_controle;
    // m_estado.proximoNsr moves as the pass accounts for NSRs in the tables: every write of the
    // clock's row carries it.
    EstadoColeta m_estado;
    bool m_emColeta = false;            // inside the clock's collection: lines move the cursor
    int m_pedido = 0;                   // the NSR the collection asked for last
    int m_livreAte = 0;                 // no NSR from m_pedido up to below this is in any table
    IntervaloNsr m_semRegistroPendente; // NSRs without a record not written yet
    int m_linhasRecebidas = 0;
    bool m_falhaRegistrada = false;
    QString m_deixouDeLado; // what this pass set aside, as a visit's failure
    ContagemVisita m_contagem;
};

} // namespace topdata
