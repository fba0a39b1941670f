// relogio-topdata importa-afd: a clock's AFD file, copied from its fiscal USB port, taken into the clock's store
// (see importaafd.h). The file is read and checked whole (app/arquivoafd.h) before the database is reached; then
// each valid record is sorted, by NSR, into new, already there, conflict or set aside, and the new ones are stored.

#include "importaafd.h"

#include "comandosbanco.h"

#include "app/activitylog.h"
#include "app/armazemafd.h"
#include "app/arquivoafd.h"
#include "app/donodapasta.h"
#include "app/inifile.h"
#include "app/pastas.h"
#include "app/settings.h"
#include "clock/timesource.h"
#include "consoleclock.h"
#include "db/controlecoleta.h"
#include "db/database.h"
#include "db/relogios.h"
#include "db/reservarelogio.h"
#include "db/tabelasrelogio.h"
#include "db/tablenames.h"
#include "linhadecomando.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <map>
#include <optional>

namespace topdata {

namespace {

const QString kComando = QStringLiteral("importa-afd");

// What the store holds of one clock, and the one road by which a line of the file reaches it: the clock's hold
// (ReservaRelogio), the line stored and handed to the import procedure (ArmazemAfd::gravaLinha), the quarantine
// and the NSRs the clock confirmed empty as the collection keeps them. Everything the command does to the store
// goes through here.
class LadoDoArmazem {
public:
    LadoDoArmazem(Database& db, const Settings& settings, const CadastroRelogio& relogio,
                  ArmazemAfd::Historico historico)
        : m_db(db)
        , m_settings(settings)
        , m_relogio(relogio)
        , m_historico(std::move(historico))
        , m_tabelas(db, settings.databaseAfd, relogio.idrep)
    {
    }

    // What the tables hold now, read once: the quarantine, the NSRs the clock confirmed empty, the cursor and the
    // highest stored NSR (nothing when the clock's AFD table cannot be read: never collected, or gone).
    void carrega()
    {
        ControleColeta controle(m_db, m_settings.databaseAfd, m_relogio.idrep);
        try {
            for (RegistroQuarentena& r : controle.quarentena())
                m_quarentena.emplace(r.nsr, std::move(r));
            m_vazios = controle.semRegistro();
        } catch (const DbError&) {
            // A store older than these tables, or none yet: nothing set aside, nothing confirmed empty.
        }
        try {
            m_maior = m_tabelas.maiorNsr().maximo;
        } catch (const DbError& e) {
            m_maior.reset();
            m_erroTabela = e.message();
        }
    }
    std::optional<int> maiorNsr() const { return m_maior; }

    // The line stored under `nsr`, if any.
    std::optional<QString> guardada(int nsr) { return m_tabelas.conteudoNsr(TabelasRelogio::textoDoNsr(nsr)); }
    const RegistroQuarentena* naQuarentena(int nsr) const
    {
        const auto q = m_quarentena.find(nsr);
        return q == m_quarentena.end() ? nullptr : &q->second;
    }
    bool confirmadoVazio(int nsr) const
    {
        return std::any_of(m_vazios.begin(), m_vazios.end(),
                           [nsr](const IntervaloNsr& v) { return v.de <= nsr && nsr <= v.ate; });
    }

    // Takes the clock's hold, waiting up to `esperaS` seconds while another instance holds it, and fences every
    // write of the store by it. False when it did not come free; what the wait was is said through the history.
    bool reserva(int esperaS)
    {
        m_armazem.emplace(m_db, m_settings, m_relogio, m_historico);
        m_armazem->controle(); // the utility's own tables, made on first use as a collection makes them
        const QString dono = ReservaRelogio::donoDestaInstancia();
        m_reserva.emplace(m_db, m_settings.databaseAfd, m_relogio.idrep, dono);
        const QDeadlineTimer prazo(qint64(esperaS) * 1000);
        bool avisou = false;
        for (;;) {
            QString outro;
            m_geracao = m_reserva->toma(segundosDeReserva(m_settings), &outro);
            if (m_geracao == 0 && ReservaRelogio::donoMorto(outro))
                m_geracao = m_reserva->assumeDe(outro, segundosDeReserva(m_settings));
            if (m_geracao != 0) {
                m_renovada.start();
                m_armazem->setCerca({dono, m_geracao});
                m_armazem->comecaPassagem(); // the collection state read again, now that no visit moves it
                m_armazem->controle();
                return true;
            }
            if (prazo.hasExpired()) {
                m_historico(QStringLiteral("O relógio %1 continua com outra instância (%2) após %3 s: nada foi gravado")
                                .arg(m_relogio.idrep, outro)
                                .arg(esperaS));
                return false;
            }
            if (!avisou)
                m_historico(QStringLiteral("O relógio %1 está com outra instância (%2): aguardando até %3 s")
                                .arg(m_relogio.idrep, outro)
                                .arg(esperaS));
            avisou = true;
            QThread::msleep(500);
        }
    }
    // Renews the hold when a third of it has passed; false when another instance took the clock meanwhile.
    bool renova()
    {
        if (m_renovada.elapsed() < qint64(segundosDeReserva(m_settings)) * 1000 / 3)
            return true;
        m_renovada.start();
        return m_reserva->renova(m_geracao, segundosDeReserva(m_settings));
    }
    // Gives the hold back; a database that fails here leaves it to end by itself. The marks of the calls
    // made for the lines stored go first, as at the end of a collection (a failure leaves them to it).
    void libera() noexcept
    {
        try {
            if (m_armazem && m_reserva)
                m_armazem->esqueceChamadasGuardadas();
        } catch (...) {
        }
        try {
            if (m_reserva)
                m_reserva->libera();
        } catch (const std::exception& e) {
            m_historico(mensagem::falha(QStringLiteral("Falha ao liberar o relógio: ") + mensagemDeErro(e)));
        } catch (...) {
        }
        m_reserva.reset();
    }

    // Makes the clock's AFD table when the clock was never collected, and keeps the cursor's meaning: a store
    // from before the cursor starts a collection above its highest stored NSR, so the cursor is set there before
    // lines above it are stored. Nothing, with the reason, when the table is gone after a collection.
    QString preparaParaGravar()
    {
        EstadoColeta& estado = m_armazem->estado();
        if (!m_maior) {
            if (estado.proximoNsr > 1 || estado.coletaConcluida.isValid())
                return QStringLiteral("a tabela %1 não pode ser lida (%2), e o relógio já foi coletado: restaure-a "
                                      "antes de importar o arquivo")
                    .arg(m_tabelas.afd(), m_erroTabela);
            m_historico(QStringLiteral("Criando tabela ") +
                        tabelaAfdNoHistorico(m_db.dialect(), m_settings.databaseAfd, m_relogio.idrep));
            m_tabelas.criaTabelaAfd();
            m_maior = 0;
        }
        if (estado.proximoNsr <= 0) {
            estado.proximoNsr = *m_maior + 1;
            m_armazem->controle().grava(estado);
        }
        return QString();
    }
    // Stores the line and hands it to the import procedure, as a collected line (ArmazemAfd::gravaLinha).
    // Throws PossePerdida once the hold passed on, and a DbError that passes (nothing of the line stored where
    // the call runs in the store's transaction; else the line, if stored, left pending for the next pass).
    // The first line stored drops the count of lines the collection keeps: lines below the last one counted
    // are only seen by counting the table again, at the end of the next collection.
    Gravacao grava(const QString& linha)
    {
        if (!m_contaEsquecida) {
            m_armazem->controle().esqueceContaDeLinhas();
            m_contaEsquecida = true;
        }
        return m_armazem->gravaLinha(linha);
    }
    // A line stored from the file, so that `lacunas` can tell what the file filled; a failure only said.
    void anotaOrigem(int nsr, const QString& arquivo)
    {
        try {
            m_armazem->controle().anotaOrigem(nsr, QFileInfo(arquivo).absoluteFilePath());
        } catch (const PossePerdida&) {
            // The next line's write stops the import, and says so.
        } catch (const DbError& e) {
            m_historico(QStringLiteral("A origem do registro NSR %1 (o arquivo) não pôde ser anotada: %2")
                            .arg(nsr)
                            .arg(e.message()));
        }
    }
    // Lines the import procedure refused so far (each kept refused by the store, and said in the history).
    int recusadasPelaImportacao() { return m_armazem ? m_armazem->contagem().importacoesRecusadas : 0; }

private:
    Database& m_db;
    const Settings& m_settings;
    CadastroRelogio m_relogio;
    ArmazemAfd::Historico m_historico;
    TabelasRelogio m_tabelas;
    std::map<int, RegistroQuarentena> m_quarentena;
    std::vector<IntervaloNsr> m_vazios;
    std::optional<int> m_maior;
    QString m_erroTabela;
    std::optional<ArmazemAfd> m_armazem;
    std::optional<ReservaRelogio> m_reserva;
    qint64 m_geracao = 0; // of this run's hold: the fence of every write
    QElapsedTimer m_renovada;
    bool m_contaEsquecida = false;
};

// One run of the command, after its command line was read.
class Importacao {
public:
    Importacao(QTextStream& out, QTextStream& err, const QString& idrep, const QString& caminho, bool simula)
        : m_out(out)
        , m_err(err)
        , m_idrep(idrep)
        , m_caminho(caminho)
        , m_simula(simula)
    {
    }

    int executa(const QString& pastaConfiguracao, int esperaS);

private:
    int recusa(const QString& motivo)
    {
        m_err << "relogio-topdata " << kComando << ": " << escapaControles(motivo) << "; nada foi gravado\n";
        return kSaidaUso;
    }
    void historico(const QString& texto)
    {
        m_out << linhaDoHistorico(TimeSource::system().now(), escapaControles(texto)) << '\n';
        m_out.flush();
    }
    void deixaDeLado(const RegistroArquivoAfd& r, const QString& motivo)
    {
        m_out << "Deixado de lado: linha " << r.linha;
        if (r.nsr > 0)
            m_out << " (NSR " << r.nsr << ')';
        m_out << ": " << motivo << '\n';
        if (r.nsr > 0)
            m_deixados.push_back(r.nsr);
        else
            m_deixadosSemNsr.push_back(r.linha);
    }
    // The file read and checked to be the clock's: the reason it is refused, or nothing.
    QString leArquivo();
    // The settings, read as the service reads them, once the state folder's owner was taken on where root runs
    // the command; nothing, with the reason in `motivo`, when the command cannot go on.
    std::optional<Settings> leConfiguracao(const QString& pastaConfiguracao, QString* motivo);
    std::vector<const RegistroArquivoAfd*> validosPorNsr() const;
    // What the file is, and each of its invalid records set aside.
    void apresentaArquivo(const std::vector<const RegistroArquivoAfd*>& validos);
    // The valid records sorted against the store (under the clock's hold when they are to be stored); the exit code.
    int importa(LadoDoArmazem& armazem, const std::vector<const RegistroArquivoAfd*>& validos, int esperaS);
    // One record sorted into already there, conflict, set aside or new, a new one stored; false when the import
    // stopped at it, `restantes` (it and those after it) counted as not stored.
    bool confere(LadoDoArmazem& armazem, const RegistroArquivoAfd& r, int restantes);
    bool grava(LadoDoArmazem& armazem, const RegistroArquivoAfd& r, int restantes);
    int resumo(std::optional<int> maiorAntes, int naoGravados, bool semReserva);

    QTextStream& m_out;
    QTextStream& m_err;
    QString m_idrep;
    QString m_caminho;
    bool m_simula;
    std::optional<ArquivoAfd> m_arquivo;
    std::vector<int> m_novos, m_jaGravados, m_conflitos, m_deixados, m_deixadosSemNsr;
    std::vector<int> m_recusadosPelaImportacao; // stored, and refused by spImportaAfd
    int m_naoGravados = 0;                      // valid records neither stored nor sorted otherwise
};

int Importacao::executa(const QString& pastaConfiguracao, int esperaS)
{
    // The file first: a file refused costs no connection, and nothing of it is stored.
    if (const QString motivo = leArquivo(); !motivo.isEmpty())
        return recusa(motivo);
    QString motivo;
    const std::optional<Settings> settings = leConfiguracao(pastaConfiguracao, &motivo);
    if (!settings)
        return recusa(motivo);
    Database db;
    try {
        QString pasta = QCoreApplication::applicationDirPath();
        if (!pasta.endsWith(QLatin1Char('/')))
            pasta += QLatin1Char('/');
        db.connect(settings->conexao(pasta));
    } catch (const DbError& e) {
        return recusa(QStringLiteral("falha ao conectar no banco de dados: ") + e.message());
    }
    const std::optional<CadastroRelogio> relogio = Relogios(db).porIdrep(m_idrep);
    if (!relogio)
        return recusa(QStringLiteral("nenhum relógio com idrep \"%1\" em tbrep").arg(m_idrep));

    const std::vector<const RegistroArquivoAfd*> validos = validosPorNsr();
    apresentaArquivo(validos);
    LadoDoArmazem armazem(db, *settings, *relogio, [this](const Mensagem& m) { historico(m.texto); });
    return importa(armazem, validos, esperaS);
}

QString Importacao::leArquivo()
{
    QString erro;
    m_arquivo = leArquivoAfd(m_caminho, &erro);
    if (!m_arquivo)
        return QStringLiteral("o arquivo %1 não pôde ser lido como AFD (%2)").arg(m_caminho, erro);
    if (!m_arquivo->ehDoRelogio(m_idrep))
        return QStringLiteral("o arquivo %1 é do relógio %2 (número de fabricação do cabeçalho), não do "
                              "relógio %3")
            .arg(m_caminho,
                 m_arquivo->numeroFabricacao.isEmpty() ? QStringLiteral("sem número") : m_arquivo->numeroFabricacao,
                 m_idrep);
    return QString();
}

std::optional<Settings> Importacao::leConfiguracao(const QString& pastaConfiguracao, QString* motivo)
{
    const Pastas pastas = pastasDoPrograma(QCoreApplication::applicationDirPath(), pastaConfiguracao);
    // Root writing into the service's state would leave files there the service cannot write (a journal, a
    // table): past the file's reading, it takes on the state folder's owner before it opens anything else.
    if (const std::optional<DonoDaPasta> dono = m_simula ? std::nullopt : donoAlheio(pastas.dados)) {
        const QString falhou = assumeDono(*dono);
        if (!falhou.isEmpty()) {
            *motivo = QStringLiteral("como root, %1 roda como o dono de %2 (%3), e não foi possível tornar-se ele "
                                     "(%4); use: sudo -u %3 relogio-topdata %1 …")
                          .arg(kComando, pastas.dados, dono->nome, falhou);
            return std::nullopt;
        }
    }
    const IniFile ini(pastas.configuracao + config::kArquivo);
    QString erro;
    const std::optional<IniFile> fotografia = ini.fotografia(&erro);
    if (!fotografia) {
        *motivo = QStringLiteral("arquivo de configuração %1 não pôde ser lido (%2)").arg(ini.path(), erro);
        return std::nullopt;
    }
    QStringList ajustes;
    Settings settings = leSettings(*fotografia, &ajustes);
    settings.pastaDados = pastas.dados;
    settings.somenteLeitura = m_simula; // a dry run opens the stores read-only and creates nothing
    for (const QString& a : std::as_const(ajustes))
        historico(a);
    if (!settings.invalidas.isEmpty()) { // an unknown Protocol, a Password that is not Base64
        *motivo = settings.invalidas.join(QStringLiteral("; "));
        return std::nullopt;
    }
    return settings;
}

std::vector<const RegistroArquivoAfd*> Importacao::validosPorNsr() const
{
    std::vector<const RegistroArquivoAfd*> validos;
    for (const RegistroArquivoAfd& r : m_arquivo->registros)
        if (r.valido())
            validos.push_back(&r);
    std::stable_sort(validos.begin(), validos.end(),
                     [](const RegistroArquivoAfd* a, const RegistroArquivoAfd* b) { return a->nsr < b->nsr; });
    return validos;
}

void Importacao::apresentaArquivo(const std::vector<const RegistroArquivoAfd*>& validos)
{
    const int primeiro = validos.empty() ? 0 : validos.front()->nsr;
    const int ultimo = validos.empty() ? 0 : validos.back()->nsr;
    m_out << "Arquivo " << m_caminho << ": AFD da " << nomeDoLeiaute(m_arquivo->leiaute) << " do relógio "
          << m_arquivo->numeroFabricacao << ", " << m_arquivo->registros.size() << " registro(s)"
          << (validos.empty() ? QString() : QStringLiteral(", NSR %1 a %2").arg(primeiro).arg(ultimo)) << '\n';
    if (m_simula)
        m_out << "Simulação (--simula): nada é gravado; os novos são os que seriam gravados\n";
    for (const QString& aviso : std::as_const(m_arquivo->avisos))
        m_out << "Aviso: " << aviso << '\n';
    for (const RegistroArquivoAfd& r : m_arquivo->registros)
        if (!r.valido())
            deixaDeLado(r, r.motivo);
}

int Importacao::importa(LadoDoArmazem& armazem, const std::vector<const RegistroArquivoAfd*>& validos, int esperaS)
{
    try {
        armazem.carrega();
        std::optional<int> maiorAntes = armazem.maiorNsr();
        if (!m_simula && !validos.empty()) {
            if (!armazem.reserva(esperaS))
                return resumo(maiorAntes, 0, true);
            armazem.carrega(); // again, under the hold: the service may have stored lines while we waited
            maiorAntes = armazem.maiorNsr();
            const QString naoPode = armazem.preparaParaGravar();
            if (!naoPode.isEmpty()) {
                armazem.libera();
                m_err << "relogio-topdata " << kComando << ": " << escapaControles(naoPode) << "; nada foi gravado\n";
                return kSaidaFalha;
            }
        }
        for (auto r = validos.begin(); r != validos.end(); ++r)
            if (!confere(armazem, **r, int(validos.end() - r)))
                break;
        armazem.libera();
        return resumo(maiorAntes, m_naoGravados, false);
    } catch (const std::exception& e) {
        armazem.libera();
        m_err << "relogio-topdata " << kComando << ": " << escapaControles(mensagemDeErro(e)) << '\n';
        resumo(std::nullopt, m_naoGravados, false);
        return kSaidaFalha;
    }
}

bool Importacao::confere(LadoDoArmazem& armazem, const RegistroArquivoAfd& r, int restantes)
{
    const std::optional<QString> guardada = armazem.maiorNsr() ? armazem.guardada(r.nsr) : std::nullopt;
    if (guardada && *guardada == r.texto) {
        m_jaGravados.push_back(r.nsr);
    } else if (guardada) {
        m_conflitos.push_back(r.nsr);
        m_out << "Conflito no NSR " << r.nsr << " (linha " << r.linha
              << "): o banco guarda outra linha; nenhuma das duas foi alterada\n"
              << "  banco:   " << escapaControles(*guardada) << "\n  arquivo: " << r.texto << '\n';
    } else if (const RegistroQuarentena* q = armazem.naQuarentena(r.nsr)) {
        deixaDeLado(r, QStringLiteral("o NSR está na quarentena da coleta (%1): veja relogio-topdata "
                                      "quarentena --rep %2")
                           .arg(escapaControles(q->motivo), m_idrep));
    } else if (armazem.confirmadoVazio(r.nsr)) {
        deixaDeLado(r, QStringLiteral("o relógio informou à coleta que não tem registro neste NSR"));
    } else if (m_simula) {
        m_novos.push_back(r.nsr);
    } else {
        return grava(armazem, r, restantes);
    }
    return true;
}

bool Importacao::grava(LadoDoArmazem& armazem, const RegistroArquivoAfd& r, int restantes)
{
    const auto parou = [&] {
        historico(QStringLiteral("O relógio %1 foi tomado por outra instância: a importação parou no NSR %2")
                      .arg(m_idrep)
                      .arg(r.nsr));
        m_naoGravados += restantes;
        return false;
    };
    if (!armazem.renova())
        return parou();
    const int recusadasAntes = armazem.recusadasPelaImportacao();
    Gravacao gravacao = Gravacao::Recusado;
    try {
        gravacao = armazem.grava(r.texto);
    } catch (const PossePerdida&) {
        return parou(); // nothing was written without the hold
    }
    switch (gravacao) {
    case Gravacao::Gravado:
        m_novos.push_back(r.nsr);
        armazem.anotaOrigem(r.nsr, m_caminho);
        if (armazem.recusadasPelaImportacao() > recusadasAntes)
            m_recusadosPelaImportacao.push_back(r.nsr);
        break;
    case Gravacao::JaGravado:
        m_jaGravados.push_back(r.nsr);
        break;
    case Gravacao::Duplicado:
        m_conflitos.push_back(r.nsr);
        m_out << "Conflito no NSR " << r.nsr << " (linha " << r.linha
              << "): outra linha foi gravada no mesmo instante\n";
        break;
    case Gravacao::Recusado:
        ++m_naoGravados;
        m_out << "Não gravado: NSR " << r.nsr << " (linha " << r.linha
              << "): o banco recusou a linha (veja a falha acima)\n";
        break;
    }
    return true;
}

int Importacao::resumo(std::optional<int> maiorAntes, int naoGravados, bool semReserva)
{
    const auto linha = [this](const char* nome, const std::vector<int>& nsrs) {
        m_out << nome << ": " << nsrs.size();
        if (!nsrs.empty())
            m_out << " (NSR " << intervalos(nsrs) << ')';
        m_out << '\n';
    };
    std::sort(m_novos.begin(), m_novos.end());
    std::sort(m_jaGravados.begin(), m_jaGravados.end());
    std::sort(m_deixados.begin(), m_deixados.end());
    linha("Novos", m_novos);
    linha("Já gravados", m_jaGravados);
    linha("Conflitos", m_conflitos);
    const int deixados = int(m_deixados.size() + m_deixadosSemNsr.size()) + m_arquivo->deixadosAlem;
    m_out << "Deixados de lado: " << deixados;
    QStringList onde;
    if (!m_deixados.empty())
        onde << QStringLiteral("NSR ") + intervalos(m_deixados);
    if (!m_deixadosSemNsr.empty())
        onde << QStringLiteral("linha(s) sem NSR: ") + intervalos(m_deixadosSemNsr);
    if (m_arquivo->deixadosAlem > 0)
        onde << QStringLiteral("e mais %1 linha(s) inválida(s) não listada(s)").arg(m_arquivo->deixadosAlem);
    m_out << (onde.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(onde.join(QStringLiteral("; ")))) << '\n';
    if (naoGravados > 0)
        m_out << "Não gravados: " << naoGravados << '\n';
    if (!m_recusadosPelaImportacao.empty())
        linha("Gravados e recusados por spImportaAfd (veja relogio-topdata quarentena)", m_recusadosPelaImportacao);
    // Where the file filled what `lacunas` lists below the highest NSR the store held.
    std::vector<int> lacunas;
    if (maiorAntes)
        std::copy_if(m_novos.begin(), m_novos.end(), std::back_inserter(lacunas),
                     [&](int n) { return n < *maiorAntes; });
    m_out << "Lacunas " << (m_simula ? "que seriam preenchidas" : "preenchidas") << " abaixo do último NSR gravado ("
          << maiorAntes.value_or(0) << "): " << (lacunas.empty() ? QStringLiteral("nenhuma") : intervalos(lacunas))
          << '\n';

    QString texto = QStringLiteral("Arquivo AFD %1 do relógio %2%3: %4 novo(s), %5 já gravado(s), %6 conflito(s), %7 "
                                   "deixado(s) de lado")
                        .arg(QFileInfo(m_caminho).fileName(), m_idrep,
                             m_simula ? QStringLiteral(" (simulação, nada gravado)") : QString())
                        .arg(m_novos.size())
                        .arg(m_jaGravados.size())
                        .arg(m_conflitos.size())
                        .arg(deixados);
    if (naoGravados > 0)
        texto += QStringLiteral(", %1 não gravado(s)").arg(naoGravados);
    if (semReserva)
        texto += QStringLiteral("; o relógio não ficou livre: nada gravado");
    historico(texto);
    const bool completo = m_conflitos.empty() && deixados == 0 && naoGravados == 0 && !semReserva &&
                          m_arquivo->avisos.isEmpty() && m_recusadosPelaImportacao.empty();
    return completo ? kSaidaSucesso : kSaidaFalha;
}

} // namespace

int executaImportaAfd(const LinhaDeComando& linha)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    const auto uso = [&](const QString& mensagem) {
        err << "relogio-topdata " << kComando << ": " << mensagem << '\n'
            << "Use relogio-topdata " << kComando << " --help para ver as opções.\n";
        return kSaidaUso;
    };
    if (!linha.isSet(QStringLiteral("rep")))
        return uso(QStringLiteral("informe o relógio com --rep"));
    int espera = 600;
    if (linha.isSet(QStringLiteral("espera"))) {
        bool ok = false;
        espera = linha.value(QStringLiteral("espera")).toInt(&ok);
        if (!ok || espera < 0)
            return uso(QStringLiteral("--espera deve ser um número inteiro de segundos, 0 ou mais"));
    }
    Importacao importacao(out, err, linha.value(QStringLiteral("rep")), linha.argumentos().at(0),
                          linha.isSet(QStringLiteral("simula")));
    return importacao.executa(linha.isSet(QStringLiteral("pasta")) ? linha.value(QStringLiteral("pasta")) : QString(),
                              espera);
}

} // namespace topdata
