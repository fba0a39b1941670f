#pragma once

// The figures of this instance's cycles, kept by the cycle as it runs and read by the panel
// (painel/) from another thread: per clock, what its last visit found and what this process did
// with it; per process, the cycles. Every member function may be called from any thread; a reader
// gets a copy, so no lock is held while a page is written.

#include "app/situacao.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace topdata {

// What one visit of a clock did, counted by the passes as they go.
struct ContagemVisita {
    qint64 gravados = 0;             // lines stored
    qint64 importacoes = 0;          // calls of the import procedure
    qint64 deixados = 0;             // records set aside
    qint64 importacoesRecusadas = 0; // stored lines the import procedure refused
};

struct FiguraRelogio {
    // As `situacao` reads it at the end of the last visit (the alerts are judged when read);
    // idrep and descricao only until the clock's first visit.
    SituacaoRelogio situacao;
    bool lido = false; // the situation was read (at the start of this process's first cycle)
    bool visitado = false;
    QDateTime ultimaVisita;         // end of the last visit
    double duracaoUltimaVisita = 0; // seconds
    QString falhaDaUltimaVisita;    // why the last visit failed, as the cycle's summary says it; empty: it did not
    ContagemVisita total;           // since this process started
};

struct FiguraCiclo {
    qint64 ciclos = 0; // cycles ended since this process started
    bool emAndamento = false;
    QDateTime inicio;                   // of the cycle running, or of the last one
    QDateTime fim;                      // of the last cycle ended
    double duracao = 0;                 // seconds of the last cycle ended
    std::optional<bool> bancoAcessivel; // in the last cycle; none before the first
    int tempoSinc = 10;
    QString particao;
};

class Figuras final {
public:
    struct Instantaneo {
        FiguraCiclo ciclo;
        std::vector<FiguraRelogio> relogios; // by idrep
    };

    void inicioDoCiclo(const QDateTime& quando);
    void fimDoCiclo(const QDateTime& quando, double segundos, bool bancoAcessivel);
    // The clocks this instance visits in the cycle that starts: the others are forgotten. Returns the
    // idreps of those it did not know yet, whose situation the cycle reads before visiting them.
    QStringList relogiosDoCiclo(const std::vector<std::pair<QString, QString>>& idrepDescricao, int tempoSinc,
                                const QString& particao);
    void situacaoLida(SituacaoRelogio situacao);
    // A visit ended; `falha` is why it failed (empty: it did not).
    void fimDaVisita(SituacaoRelogio situacao, const QDateTime& quando, double segundos, const ContagemVisita& contagem,
                     const QString& falha);

    Instantaneo instantaneo() const;

private:
    mutable std::mutex m_trava;
    FiguraCiclo m_ciclo;
    std::map<QString, FiguraRelogio> m_relogios;
};

} // namespace topdata

namespace topdata {

// Times one cycle for the figures (none: nothing is kept), also when it ends by an exception.
class MedicaoCiclo final {
public:
    explicit MedicaoCiclo(Figuras* figuras);
    ~MedicaoCiclo();
    Q_DISABLE_COPY_MOVE(MedicaoCiclo)
    void bancoAcessivel() { m_banco = true; }

private:
    Figuras* m_figuras;
    QElapsedTimer m_duracao;
    bool m_banco = false;
};

} // namespace topdata
