#pragma once

#include "app/falhas.h"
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
// The import call of a line failed for a passing cause after the line was stored in the same transaction:
// neither committed, and the history said so.
class ImportacaoAdiada : public DbError {
public:
    explicit ImportacaoAdiada(const DbError& causa)
        : DbError(causa)
    {
    }
};

using ProcedimentoImportacao = std::function<void(const CadastroRelogio& relogio, const QString& linha)>;

// The AFD store of one clock on one connection: every collected line goes into the clock's AFD table,
// noted "import pending" in the same transaction, and then to the application's import procedure,
// whose call takes the note away when it commits: in one transaction with it where the database allows
// (PostgreSQL, SQLite), right after it on SQL Server (whose procedure may open and roll back its own
// transactions). A call that fails for a passing cause leaves the line pending for the next pass of
// any instance; one the procedure refuses leaves it refused, with the procedure's message, until the
// quarantine is handed back. Also the quarantine, and the collection's cursor
// (tbcoletaestado.proximonsr), which moves only over NSRs the tables hold, after they hold them. A
// visit has one (Visita::armazem); the companion tool makes one to hand records back, without a window
// or a cycle. Under a hold (setCerca) every write is fenced by it: PossePerdida once it passed on.
//
// Not thread-safe: one thread at a time, on its own connection. What several stores share is the
// import lock they are given (null: the import calls may run at once).
class ArmazemAfd final {
public:
    // Where its messages go: a history line of the visit, or the tool's output.
    using Historico = std::function<void(const Mensagem&)>;

    // `settings` are read when used (the AFD database's name), so they must outlive the store; so must
    // `procedimento` when given.
    ArmazemAfd(Database& conexao, const Settings& settings, const CadastroRelogio& relogio, Historico historico,
               std::mutex* travaImportacao = nullptr, const ProcedimentoImportacao* procedimento = nullptr);

    const CadastroRelogio& relogio() const { return m_relogio; }

    // What became of a line's import call.
    enum class Importacao {
        Feita,    // the call committed now
        JaFeita,  // the line was not pending: another pass made the call
        Recusada, // the procedure refused it: kept refused with its message, said in the history
    };

    // Every write from here on is fenced by this hold.
    void setCerca(const Cerca& cerca);

    // Stores one line and, with `importa`, hands it to the import procedure (DestinoDaColeta::ImportaAfd):
    // in one transaction where the call runs in ours, else stored with an "import pending" note that the
    // call takes away. Throws PossePerdida, and a DbError that passes (nothing stored where the two commit
    // together; else the line, if stored, stays pending).
    Gravacao gravaLinha(const QString& linha, bool importa = true);
    // The import call of a stored pending line, in turn with the other stores given the same lock.
    // Throws PossePerdida, and a DbError that passes (the line stays pending).
    Importacao importa(int nsr, const QString& linha);
    // The calls left pending (by a call that failed for a passing cause, a kill, a lost hold), each
    // made now and said in the history; an earlier version's note of its line in hand taken over.
    void importaPendentes();
    // At the end of a pass, the marks of calls whose lines the clock's table now holds are forgotten
    // (SqlDialect::importCallMarks): they are kept only across a kill between the two commits, so that
    // rows deleted from the table later are stored and called again like any line collected anew.
    void esqueceChamadasGuardadas();

    // The records of this clock set aside, handed back once their cause is fixed: a line the store refused
    // is stored now (it reached the import procedure as it was set aside); a record the clock did not
    // hand over goes back to the collection, whose next pass asks the clock for it again; a line the
    // import procedure refused is handed to it again. Returns how many stay set aside or refused.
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
    // What the pass saw: lines received, whether a record failure was counted, what it set aside (or
    // the import refused).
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
    // inicioDaColeta's two ways: the clock's table could not be read (`erro`): made when the clock was
    // never collected, else the visit fails, said why; or where the pass starts above what is stored.
    std::optional<int> semTabelaLegivel(const QString& erro, const std::function<void()>& criando,
                                        const std::function<void(const QString&)>& falhaDaVisita);
    int inicioAcimaDoGuardado(const TabelasRelogio::MaiorNsr& guardados);
    // The procedure's call itself (or what stands in for it), in turn; throws what the call throws.
    void chamaProcedimento(const QString& linha);
    // The call of a line that has no import state (not stored, or its NSR not a number): made once,
    // in turn, a failure said in the history.
    void importaSemEstado(const QString& linha);
    // Where the procedure's call runs in our transaction: the line stored and handed to it in one
    // transaction, both or neither, with no note of its own. The procedure's refusal comes back (nothing
    // stored); a passing failure of the call is said and thrown as ImportacaoAdiada (nothing stored: the
    // next pass collects the line again).
    bool gravaEImportaJuntos() const;
    std::optional<QString> gravaEImporta(const QString& nsr, int numero, const QString& linha);
    // The line's call was marked made by a pass that did not live to store it or end its note: said.
    void jaChamada(int nsr);
    // The procedure refused the line: kept refused with its message, said, counted.
    Importacao recusada(int nsr, const QString& motivo);
    // gravaLinha's steps: the line stored (with the call where `juntos`, else with its note where it is
    // to be imported), returning the procedure's refusal; a refused insert told apart (this very line
    // stored already, another line holding its NSR, or not stored); and the cursor moved past the NSR
    // asked for once the table holds it.
    std::optional<QString> guarda(const QString& nsr, std::optional<int> numero, const QString& linha, bool importa,
                                  bool juntos);
    Gravacao insercaoRecusada(const DbError& e, const QString& nsr, std::optional<int> numero, const QString& linha,
                              bool importa);
    void cursorGuardado(const QString& nsr);

    Database& m_conexao;
    const Settings& m_settings;
    QString m_chamada; // the procedure's call, as the settings ask for it (in turn or not)
    CadastroRelogio m_relogio;
    Historico m_historico;
    std::mutex* m_travaImportacao;
    const ProcedimentoImportacao* m_procedimento;

    std::optional<TabelasRelogio> m_tabelas;
    std::optional<ControleColeta> m_controle;
    std::optional<Cerca> m_cerca;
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
