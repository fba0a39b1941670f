// relogio-topdata quarentena --rep IDREP [--reprocessa | --devolve-desde NSR]
//   The records the collection of a clock set aside: "NSR <n> <date> <reason>", then the line as
//   the clock sent it, indented. --reprocessa hands them back (ArmazemAfd::reprocessaQuarentena);
//   --devolve-desde has the next pass ask the clock again for every NSR from there up that no table
//   holds (rows deleted from the AFD table, say; ArmazemAfd::devolveAPartirDe).
// relogio-topdata situacao [--json] [--atraso-max MINUTOS]
//   One line per active clock: last status and its time, highest stored NSR, lines stored, lines
//   set aside, last completed collection, and why it is alerting. Exit 1 when any clock is alerting
//   or has completed no collection within --atraso-max minutes (default: three sync periods, at
//   least 60), or when no clock is active at all, so a monitoring system can run it as a check.
// relogio-topdata lacunas [--rep IDREP]
//   Per clock, the NSRs missing below its highest stored NSR, as ranges, told apart into the NSRs
//   the clock confirmed holding no record, the records the collection set aside, the NSRs not
//   collected yet, and those below the collection's cursor that no table holds (rows deleted).
// relogio-topdata exporta-afd --rep IDREP [--de DATA] [--ate DATA] [--sobrescrever] ARQUIVO
//   The clock's stored lines in NSR order, byte for byte, CR LF line ends, ISO-8859-1, written to a
//   temporary file beside ARQUIVO and renamed into place.
//
// Exit status: 0 success, 1 a failure (or, for situacao, a clock that needs a person), 2 a wrong
// command line or a database that cannot be reached.

#include "comandosbanco.h"

#include "app/activitylog.h"
#include "app/armazemafd.h"
#include "app/donodapasta.h"
#include "app/inifile.h"
#include "app/pastas.h"
#include "app/settings.h"
#include "app/situacao.h"
#include "clock/timesource.h"
#include "consoleclock.h"
#include "db/controlecoleta.h"
#include "db/database.h"
#include "db/relogios.h"
#include "db/reservarelogio.h"
#include "db/tabelasrelogio.h"
#include "linhadecomando.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringEncoder>
#include <QTemporaryFile>
#include <QTextStream>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace topdata {

// Ranges of NSRs as the reports write them: "5", "7-9", joined by commas.
static QString intervalos(const std::vector<IntervaloNsr>& lista)
{
    QStringList partes;
    for (const IntervaloNsr& i : lista)
        partes << (i.de == i.ate ? QString::number(i.de) : QStringLiteral("%1-%2").arg(i.de).arg(i.ate));
    return partes.join(QStringLiteral(", "));
}

static qint64 quantos(const std::vector<IntervaloNsr>& lista)
{
    qint64 n = 0;
    for (const IntervaloNsr& i : lista)
        n += qint64(i.ate) - i.de + 1;
    return n;
}

// What is left of the ranges of `lista` (in order, apart) once those of `tirar` (any order, may overlap)
// are taken out.
static std::vector<IntervaloNsr> semOsDe(const std::vector<IntervaloNsr>& lista, std::vector<IntervaloNsr> tirar)
{
    std::sort(tirar.begin(), tirar.end(), [](const IntervaloNsr& a, const IntervaloNsr& b) { return a.de < b.de; });
    std::vector<IntervaloNsr> resta;
    std::size_t primeiro = 0;
    for (const IntervaloNsr& i : lista) {
        qint64 de = i.de; // the first NSR of `i` not yet accounted for
        while (primeiro < tirar.size() && tirar[primeiro].ate < de)
            ++primeiro;
        for (std::size_t k = primeiro; k < tirar.size() && tirar[k].de <= i.ate && de <= i.ate; ++k) {
            if (tirar[k].ate < de)
                continue;
            if (tirar[k].de > de)
                resta.push_back({int(de), tirar[k].de - 1});
            de = qint64(tirar[k].ate) + 1;
        }
        if (de <= i.ate)
            resta.push_back({int(de), i.ate});
    }
    return resta;
}

namespace {

// A field from the database or a clock, on its way to a terminal (consoleclock.h).
QString visivel(QStringView campo)
{
    return escapaControles(campo);
}

QString textoDataHora(const QDateTime& d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QStringLiteral("nunca");
}

// The date of an AFD record: characters 11 on hold "aaaa-mm-dd" (Portaria 671) or "ddmmaaaa" (1510).
QDate dataDoRegistro(const QString& linha)
{
    const QString iso = linha.mid(10, 10);
    const QDate d = QDate::fromString(iso, QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? d : QDate::fromString(linha.mid(10, 8), QStringLiteral("ddMMyyyy"));
}

std::optional<QDate> dataDaOpcao(const QString& texto)
{
    for (const char* formato : {"yyyy-MM-dd", "dd/MM/yyyy"}) {
        const QDate d = QDate::fromString(texto.trimmed(), QLatin1String(formato));
        if (d.isValid())
            return d;
    }
    return std::nullopt;
}

// Checked before anything is read: a link at the target is never written through, an existing file
// is replaced only when asked, and the folder must exist.
bool podeGravarExportacao(const QString& arquivo, bool sobrescrever, QString* erro)
{
    const QFileInfo info(arquivo);
    if (info.isSymLink())
        *erro = QStringLiteral("%1 é um link simbólico: nada é gravado através dele").arg(arquivo);
    else if (info.exists() && !info.isFile())
        *erro = QStringLiteral("%1 não é um arquivo comum").arg(arquivo);
    else if (info.exists() && !sobrescrever)
        *erro = QStringLiteral("%1 já existe (--sobrescrever o substitui)").arg(arquivo);
    else if (!info.absoluteDir().exists())
        *erro = QStringLiteral("a pasta de %1 não existe").arg(arquivo);
    else
        return true;
    return false;
}

// Puts the written temporary file at `destino`: by a rename when it may replace what is there (a link
// included, which is replaced and not followed), else by a hard link that fails when the name is
// taken meanwhile. Returns what went wrong, empty on success.
QString poeNoLugar(QTemporaryFile& temporario, const QString& destino, bool sobrescrever)
{
    if (!temporario.flush())
        return temporario.errorString();
#ifdef Q_OS_UNIX
    if (::fsync(temporario.handle()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    const QByteArray de = QFile::encodeName(temporario.fileName());
    const QByteArray para = QFile::encodeName(destino);
    if ((sobrescrever ? ::rename(de.constData(), para.constData()) : ::link(de.constData(), para.constData())) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QString(); // the temporary name, if still there, goes with the object
#else
    if (sobrescrever && QFileInfo::exists(destino) && !QFile::remove(destino))
        return QStringLiteral("não foi possível substituir o arquivo");
    temporario.setAutoRemove(false);
    if (!temporario.rename(destino)) {
        temporario.setAutoRemove(true);
        return temporario.errorString();
    }
    return QString();
#endif
}

// What `lacunas` reads of one clock's store; a table an older store lacks reads as empty.
struct RegistrosDoRelogio {
    std::vector<int> nsrs; // stored, in order, once each
    int invalidos = 0;     // rows whose NSR is not a number
    std::vector<RegistroQuarentena> postos;
    std::vector<ImportacaoAberta> pendentes, recusadas;
    std::vector<IntervaloNsr> vazios; // confirmed empty by the clock
    int cursor = 0;                   // where the collection goes on

    int ultimo() const { return nsrs.empty() ? 0 : nsrs.back(); }
};

// The NSRs missing below the last one stored, told apart.
struct Lacunas {
    std::vector<IntervaloNsr> faltam;
    std::vector<int> deixados; // set aside, in order
    std::vector<IntervaloNsr> naoColetados, ausentes;
};

Lacunas lacunasDe(const RegistrosDoRelogio& lido)
{
    const std::vector<int>& nsrs = lido.nsrs;
    Lacunas l;
    // What is missing below the last NSR, as ranges: a table of NSRs 1 and 999999999 is two numbers here.
    for (std::size_t i = 1; i < nsrs.size(); ++i)
        if (nsrs[i] > nsrs[i - 1] + 1)
            l.faltam.push_back({nsrs[i - 1] + 1, nsrs[i] - 1});
    if (!nsrs.empty() && nsrs.front() > 1)
        l.faltam.insert(l.faltam.begin(), IntervaloNsr{1, nsrs.front() - 1});
    for (const RegistroQuarentena& p : lido.postos)
        l.deixados.push_back(p.nsr);
    std::sort(l.deixados.begin(), l.deixados.end());
    // Set aside or confirmed empty: accounted for. The rest is behind the cursor or still ahead of it.
    std::vector<IntervaloNsr> explicados = lido.vazios;
    for (const int n : l.deixados)
        explicados.push_back({n, n});
    for (const IntervaloNsr& i : semOsDe(l.faltam, std::move(explicados))) {
        if (i.de < lido.cursor)
            l.ausentes.push_back({i.de, std::min(i.ate, lido.cursor - 1)});
        if (i.ate >= lido.cursor)
            l.naoColetados.push_back({std::max(i.de, lido.cursor), i.ate});
    }
    return l;
}

QString ouNenhum(const QString& t)
{
    return t.isEmpty() ? QStringLiteral("nenhum") : t;
}

// The settings and the connection of one command: SISTEMA.INI read as the utility reads it before a
// cycle, the database it names, and the command's history lines on standard output. No daily log: the
// tool runs as another user and must neither create nor take over the service's file.
class Comando {
public:
    Comando(QTextStream& out, QTextStream& err, const Pastas& pastas, bool somenteLeitura)
        : m_out(out)
        , m_err(err)
        , m_pastas(pastas)
        , m_ini(pastas.configuracao + config::kArquivo)
        , m_somenteLeitura(somenteLeitura)
    {
    }

    // Reads SISTEMA.INI once. A file that cannot be read is refused, with the reason in *erro: its
    // defaults would name no database, or the wrong one. What the reading adjusted (a value out of its
    // range) goes to the history.
    bool leConfiguracao(QString* erro)
    {
        QString motivo;
        const std::optional<IniFile> arquivo = m_ini.fotografia(&motivo);
        if (!arquivo) {
            *erro = QStringLiteral("arquivo de configuração %1 não pôde ser lido (%2)").arg(m_ini.path(), motivo);
            return false;
        }
        QStringList ajustes;
        m_settings = leSettings(*arquivo, &ajustes);
        m_settings.pastaDados = m_pastas.dados;
        m_settings.somenteLeitura = m_somenteLeitura; // the stores opened read-only, nothing created
        for (const QString& a : std::as_const(ajustes))
            historico(a);
        if (!m_settings.invalidas.isEmpty()) { // an unknown Protocol, a Password that is not Base64
            *erro = m_settings.invalidas.join(QStringLiteral("; "));
            return false;
        }
        return true;
    }
    // Connects to the database the settings name; throws DbError when it cannot.
    void conecta()
    {
        QString pasta = QCoreApplication::applicationDirPath();
        if (!pasta.endsWith(QLatin1Char('/')))
            pasta += QLatin1Char('/');
        m_db.connect(m_settings.conexao(pasta));
    }

    const Settings& settings() const { return m_settings; }
    Database& db() { return m_db; }
    TabelasRelogio tabelas(const QString& idrep) { return TabelasRelogio(db(), m_settings.databaseAfd, idrep); }
    // A history line, as the utility writes it, on standard output.
    void historico(const QString& texto)
    {
        m_out << linhaDoHistorico(TimeSource::system().now(), escapaControles(texto)) << '\n';
        m_out.flush();
    }

    // The active clocks with their last status, or the one named.
    std::vector<StatusRelogio> relogios(const QString& so)
    {
        std::vector<StatusRelogio> lista = Relogios(db()).situacao();
        if (!so.isNull())
            std::erase_if(lista, [&](const StatusRelogio& r) { return r.idrep != so; });
        return lista;
    }

    // The NSRs stored that are numbers, in order and once each; rows whose NSR is not a number are counted.
    // Only the key is read, a row at a time: four bytes a line held, whatever the table's size.
    std::vector<int> nsrsGravados(const QString& idrep, int* invalidos)
    {
        std::vector<int> nsrs;
        *invalidos = 0;
        try {
            tabelas(idrep).percorreNsrs([&](const QString& texto) {
                bool ok = false;
                const int n = texto.toInt(&ok);
                if (ok && n > 0)
                    nsrs.push_back(n);
                else
                    ++*invalidos;
            });
        } catch (const DbError&) {
            // No AFD table yet: nothing collected.
        }
        std::sort(nsrs.begin(), nsrs.end());
        return nsrs;
    }

    int quarentena(const QString& idrep, bool reprocessa, std::optional<int> devolveDesde);
    int situacao(bool json, int atrasoMaxMin);
    int lacunas(const QString& so);
    int exportaAfd(const QString& idrep, std::optional<QDate> de, std::optional<QDate> ate, const QString& arquivo,
                   bool sobrescrever);

private:
    // The steps of `lacunas`, for one clock: its store read, its collection's gaps told, then what files and the
    // import procedure did with its lines.
    RegistrosDoRelogio leRegistros(const QString& idrep, ControleColeta& controle);
    void mostraColeta(const StatusRelogio& r, const RegistrosDoRelogio& lido, const Lacunas& lacunas);
    void mostraImportacao(const QString& idrep, ControleColeta& controle, const RegistrosDoRelogio& lido);

    QTextStream& m_out;
    QTextStream& m_err;
    Pastas m_pastas;
    IniFile m_ini;
    bool m_somenteLeitura;
    Settings m_settings;
    Database m_db;
};

int Comando::quarentena(const QString& idrep, bool reprocessa, std::optional<int> devolveDesde)
{
    const std::optional<CadastroRelogio> relogio = Relogios(db()).porIdrep(idrep);
    if (!relogio) {
        m_err << "relogio-topdata: nenhum relógio com idrep \"" << visivel(idrep) << "\" em tbrep\n";
        return kSaidaFalha;
    }
    // The clock's AFD store on the tool's connection: no visit, no window, no cycle.
    ArmazemAfd armazem(db(), m_settings, *relogio, [this](const Mensagem& m) { historico(m.texto); });
    if (reprocessa) {
        // Under the clock's hold, as a visit: never while an instance of the utility visits the clock.
        ControleColeta(db(), m_settings.databaseAfd, QString()).preparaTabelas();
        const QString eu = ReservaRelogio::donoDestaInstancia();
        ReservaRelogio reserva(db(), m_settings.databaseAfd, relogio->idrep, eu);
        QString outro;
        const qint64 geracao = reserva.toma(segundosDeReserva(m_settings), &outro);
        if (geracao == 0) {
            m_err << "relogio-topdata: o relógio " << idrep << " está sendo visitado pela instância " << outro
                  << "; tente de novo em instantes\n";
            return kSaidaFalha;
        }
        armazem.setCerca({eu, geracao});
        int ficaram = 0;
        try {
            ficaram = armazem.reprocessaQuarentena();
        } catch (const PossePerdida&) {
            m_err << "relogio-topdata: a reserva do relógio " << idrep << " passou para outra instância; nada mais "
                  << "foi gravado\n";
            return kSaidaFalha;
        }
        reserva.libera(0);
        return ficaram == 0 ? kSaidaSucesso : kSaidaFalha;
    }
    if (devolveDesde) {
        armazem.devolveAPartirDe(*devolveDesde);
        return kSaidaSucesso;
    }

    ControleColeta controle(db(), m_settings.databaseAfd, relogio->idrep);
    const std::vector<RegistroQuarentena> registros = controle.quarentena();
    for (const RegistroQuarentena& r : registros)
        m_out << "NSR " << r.nsr << ' ' << textoDataHora(r.datahora) << ' ' << visivel(r.motivo) << "\n    "
              << visivel(r.conteudo) << '\n';
    m_out << registros.size() << " registro(s) na quarentena\n";
    return kSaidaSucesso;
}

int Comando::situacao(bool json, int atrasoMaxMin)
{
    const QDateTime agora = QDateTime::currentDateTime();
    QJsonArray lista;
    bool algumAlerta = false;
    const std::vector<StatusRelogio> ativos = relogios(QString());
    // No clock at all is not a fleet in good health: a wrong database, or clocks all switched off.
    if (ativos.empty()) {
        const QString aviso =
            QStringLiteral("ALERTA: nenhum relógio ativo em tbrep (Topdata, ativo, sem comunicação local)");
        if (json) {
            m_out << "[]\n";
            m_err << "relogio-topdata: " << aviso << '\n';
        } else {
            m_out << aviso << '\n';
        }
        return kSaidaFalha;
    }
    for (const StatusRelogio& r : ativos) {
        SituacaoRelogio s = leSituacao(db(), m_settings.databaseAfd, r);
        s.avalia(agora, atrasoMaxMin);
        algumAlerta = algumAlerta || !s.alertas.isEmpty();
        if (json) {
            lista.append(s.json());
            continue;
        }
        m_out << visivel(s.idrep) << " (" << visivel(s.descricao) << "): "
              << (s.dhUltimoStatus.isValid()
                      ? QStringLiteral("status \"%1\" em %2")
                            .arg(visivel(s.ultimoStatus.toString()), textoDataHora(s.dhUltimoStatus))
                      : QStringLiteral("nenhum status"))
              << "; último NSR " << s.maiorNsr << "; " << s.linhas << " linha(s); " << s.deixadasDeLado
              << " deixada(s) de lado; " << s.importacoesPendentes << " à espera de spImportaAfd; "
              << s.importacoesRecusadas << " recusada(s) por spImportaAfd; última coleta concluída "
              << textoDataHora(s.ultimaColetaConcluida) << "; "
              << (s.alertas.isEmpty() ? QStringLiteral("OK")
                                      : QStringLiteral("ALERTA: ") + visivel(s.alertas.join(QStringLiteral("; "))))
              << '\n';
    }
    if (json)
        m_out << escapaControlesJson(QJsonDocument(lista).toJson(QJsonDocument::Indented));
    return algumAlerta ? kSaidaFalha : kSaidaSucesso;
}

int Comando::lacunas(const QString& so)
{
    const std::vector<StatusRelogio> lista = relogios(so);
    if (lista.empty() && !so.isNull()) {
        m_err << "relogio-topdata: nenhum relógio ativo com idrep \"" << visivel(so) << "\"\n";
        return kSaidaFalha;
    }
    for (const StatusRelogio& r : lista) {
        ControleColeta controle(db(), m_settings.databaseAfd, r.idrep);
        const RegistrosDoRelogio lido = leRegistros(r.idrep, controle);
        mostraColeta(r, lido, lacunasDe(lido));
        mostraImportacao(r.idrep, controle, lido);
    }
    return kSaidaSucesso;
}

RegistrosDoRelogio Comando::leRegistros(const QString& idrep, ControleColeta& controle)
{
    RegistrosDoRelogio lido;
    lido.nsrs = nsrsGravados(idrep, &lido.invalidos);
    try {
        lido.postos = controle.quarentena();
    } catch (const DbError&) {
        // No quarantine table yet: nothing set aside.
    }

    try {
        lido.pendentes = controle.importacoesPendentes();
        lido.recusadas = controle.importacoesRecusadas();
    } catch (const DbError&) {
        // A store older than the import state: every stored line was handed to the procedure.
    }

    try {
        lido.vazios = controle.semRegistro();
        if (const std::optional<EstadoColeta> estado = controle.consulta())
            lido.cursor = estado->proximoNsr;
    } catch (const DbError&) {
        // A store older than these tables: nothing confirmed empty, no cursor.
    }
    if (lido.cursor <= 0)
        lido.cursor = lido.ultimo() + 1;
    return lido;
}

void Comando::mostraColeta(const StatusRelogio& r, const RegistrosDoRelogio& lido, const Lacunas& lacunas)
{
    m_out << visivel(r.idrep) << " (" << visivel(r.descricao) << "): último NSR " << lido.ultimo() << ", "
          << lido.nsrs.size() << " linha(s); faltam " << quantos(lacunas.faltam) << " NSR(s) abaixo do último"
          << (lacunas.faltam.empty() ? QString() : QStringLiteral(": ") + intervalos(lacunas.faltam)) << '\n';
    m_out << "  sem registro entregue pelo relógio: " << ouNenhum(intervalos(lido.vazios)) << '\n';
    m_out << "  deixados de lado pela coleta: " << ouNenhum(intervalos(lacunas.deixados)) << '\n';
    for (const RegistroQuarentena& p : lido.postos)
        m_out << "    NSR " << p.nsr << " em " << textoDataHora(p.datahora) << ": " << visivel(p.motivo) << '\n';
    m_out << "  ainda não coletados (a coleta segue do NSR " << lido.cursor
          << "): " << ouNenhum(intervalos(lacunas.naoColetados)) << '\n';
    if (!lacunas.ausentes.empty())
        m_out << "  ausentes de todas as tabelas, abaixo do NSR onde a coleta segue: " << intervalos(lacunas.ausentes)
              << "; para coletá-los de novo: relogio-topdata quarentena --rep " << visivel(r.idrep)
              << " --devolve-desde " << lacunas.ausentes.front().de << '\n';
}

void Comando::mostraImportacao(const QString& idrep, ControleColeta& controle, const RegistrosDoRelogio& lido)
{
    // What AFD files brought on a pendrive filled, by file.
    std::map<QString, std::vector<int>> porArquivo;
    try {
        for (const auto& [nsr, arquivo] : controle.origens())
            porArquivo[arquivo].push_back(nsr);
    } catch (const DbError&) {
        // A store older than this table: nothing came from a file.
    }
    for (const auto& [arquivo, nsrs] : porArquivo)
        m_out << "  preenchidos pelo arquivo AFD " << escapaControles(arquivo) << ": " << intervalos(nsrs) << '\n';
    std::vector<int> nsrsPendentes;
    for (const ImportacaoAberta& p : lido.pendentes)
        nsrsPendentes.push_back(p.nsr);
    m_out << "  guardados, à espera de spImportaAfd (a próxima passagem os entrega): "
          << ouNenhum(intervalos(nsrsPendentes)) << '\n';
    std::vector<int> nsrsRecusados;
    for (const ImportacaoAberta& p : lido.recusadas)
        nsrsRecusados.push_back(p.nsr);
    m_out << "  guardados e recusados por spImportaAfd: " << ouNenhum(intervalos(nsrsRecusados)) << '\n';
    for (const ImportacaoAberta& p : lido.recusadas)
        m_out << "    NSR " << p.nsr << " em " << textoDataHora(p.datahora.toLocalTime()) << ": " << p.motivo << '\n';
    if (!lido.recusadas.empty())
        m_out << "    para entregá-los de novo: relogio-topdata quarentena --rep " << idrep << " --reprocessa\n";
    if (lido.invalidos > 0)
        m_out << "  " << lido.invalidos << " linha(s) cujo NSR não é um número\n";
}

namespace {

// The lines of an export as the table's walk hands them over: those of the period written in ISO-8859-1,
// each ended by CR LF, and counted; a line outside ISO-8859-1 stops the walk (ForaDoLatin1).
class ExportacaoAfd {
public:
    struct ForaDoLatin1 {
        QString nsr;
    };

    ExportacaoAfd(QIODevice& saida, std::optional<QDate> de, std::optional<QDate> ate)
        : m_saida(saida)
        , m_de(de)
        , m_ate(ate)
    {
    }

    void operator()(const QString& nsr, const QString& conteudo)
    {
        bool numero = false;
        nsr.toInt(&numero);
        if (!numero) {
            ++semNumero;
            return;
        }
        if (m_de || m_ate) {
            const QDate data = dataDoRegistro(conteudo);
            if (!data.isValid()) {
                ++semData;
                return;
            }
            if ((m_de && data < *m_de) || (m_ate && data > *m_ate))
                return;
        }
        if (std::any_of(conteudo.begin(), conteudo.end(), [](QChar c) { return c.unicode() > 0xFF; }))
            throw ForaDoLatin1{nsr};
        m_saida.write(m_latin1.encode(conteudo));
        m_saida.write("\r\n", 2);
        if (primeiro.isEmpty())
            primeiro = nsr;
        ultimo = nsr;
        ++gravadas;
    }

    int gravadas = 0, semData = 0, semNumero = 0;
    QString primeiro, ultimo;

private:
    QIODevice& m_saida;
    std::optional<QDate> m_de, m_ate;
    QStringEncoder m_latin1{QStringEncoder::Latin1};
};

} // namespace

int Comando::exportaAfd(const QString& idrep, std::optional<QDate> de, std::optional<QDate> ate, const QString& arquivo,
                        bool sobrescrever)
{
    // Written beside the target under a new name of its own, then put in its place: the target is
    // whole or untouched, and a link planted at its name is replaced, never followed.
    QTemporaryFile saida(QFileInfo(arquivo).absoluteDir().filePath(QStringLiteral(".exporta-afd-XXXXXX")));
    if (!saida.open()) {
        m_err << "relogio-topdata: não foi possível gravar em " << QFileInfo(arquivo).absolutePath() << ": "
              << saida.errorString() << '\n';
        return kSaidaUso;
    }
    // The lines are written as they are read: the table is never held whole.
    ExportacaoAfd exportacao(saida, de, ate);
    try {
        tabelas(idrep).percorreLinhasAfd(std::ref(exportacao));
    } catch (const DbError& erro) {
        m_err << "relogio-topdata: as linhas do relógio \"" << visivel(idrep)
              << "\" não puderam ser lidas: " << visivel(erro.message()) << '\n';
        return kSaidaFalha;
    } catch (const ExportacaoAfd::ForaDoLatin1& linha) {
        m_err << "relogio-topdata: a linha do NSR " << visivel(linha.nsr)
              << " tem caracteres fora do ISO-8859-1; nada foi gravado\n";
        return kSaidaFalha;
    }
    const QString erro = poeNoLugar(saida, arquivo, sobrescrever);
    if (!erro.isEmpty()) {
        m_err << "relogio-topdata: falha ao gravar " << arquivo << ": " << erro << '\n';
        return kSaidaFalha;
    }
    const int gravadas = exportacao.gravadas;
    m_out << gravadas << " linha(s) gravada(s) em " << arquivo
          << (gravadas > 0
                  ? QStringLiteral(" (NSR %1 a %2)").arg(visivel(exportacao.primeiro), visivel(exportacao.ultimo))
                  : QString())
          << '\n';
    if (exportacao.semData > 0)
        m_err << "relogio-topdata: " << exportacao.semData << " linha(s) sem data legível ficaram fora do período\n";
    if (exportacao.semNumero > 0)
        m_err << "relogio-topdata: " << exportacao.semNumero << " linha(s) cujo NSR não é um número ficaram de fora\n";
    return kSaidaSucesso;
}

// What the command line gives a command on the database, read and checked before the connection.
struct OpcoesBanco {
    std::optional<int> devolucao;
    std::optional<QDate> desde, ateQuando;
    int atraso = 0;
};

using AcaoNoBanco = int (*)(Comando&, const LinhaDeComando&, const OpcoesBanco&);

// The options of a command on the database, checked before anything is read: what is wrong with them, for the
// usage message, or nothing.
std::optional<QString> leOpcoesBanco(const LinhaDeComando& linha, OpcoesBanco& opcoes)
{
    const QString comando = linha.subcomando()->nome;
    const QString rep = QStringLiteral("rep"), de = QStringLiteral("de"), ate = QStringLiteral("ate");
    const QString reprocessa = QStringLiteral("reprocessa"), devolveDesde = QStringLiteral("devolve-desde");

    const bool exporta = comando == QLatin1String("exporta-afd");
    if ((exporta || comando == QLatin1String("quarentena")) && !linha.isSet(rep))
        return QStringLiteral("informe o relógio com --rep");
    std::optional<int>& devolucao = opcoes.devolucao;
    if (linha.isSet(devolveDesde)) {
        bool ok = false;
        devolucao = linha.value(devolveDesde).toInt(&ok);
        if (!ok || *devolucao <= 0 || linha.isSet(reprocessa))
            return QStringLiteral("--devolve-desde deve ser um NSR (inteiro positivo), sem --reprocessa");
    }
    std::optional<QDate>& desde = opcoes.desde;
    std::optional<QDate>& ateQuando = opcoes.ateQuando;
    if (linha.isSet(de) && !(desde = dataDaOpcao(linha.value(de))))
        return QStringLiteral("--de deve ser uma data aaaa-mm-dd ou dd/mm/aaaa");
    if (linha.isSet(ate) && !(ateQuando = dataDaOpcao(linha.value(ate))))
        return QStringLiteral("--ate deve ser uma data aaaa-mm-dd ou dd/mm/aaaa");
    if (desde && ateQuando && *desde > *ateQuando)
        return QStringLiteral("--de (%1) é depois de --ate (%2)")
            .arg(desde->toString(Qt::ISODate), ateQuando->toString(Qt::ISODate));
    int& atraso = opcoes.atraso;
    if (linha.isSet(QStringLiteral("atraso-max"))) {
        bool ok = false;
        atraso = linha.value(QStringLiteral("atraso-max")).toInt(&ok);
        if (!ok || atraso <= 0)
            return QStringLiteral("--atraso-max deve ser um número inteiro positivo de minutos");
    }
    if (exporta) {
        QString erro;
        if (!podeGravarExportacao(linha.argumentos().at(0), linha.isSet(QStringLiteral("sobrescrever")), &erro))
            return erro;
    }
    return std::nullopt;
}

// The steps every command on the database shares: its options checked, SISTEMA.INI read, root's
// refusal, the connection; then `acao`, the command's own step.
int executaComandoBanco(const LinhaDeComando& linha, AcaoNoBanco acao)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QString comando = linha.subcomando()->nome;
    OpcoesBanco opcoes;
    if (const std::optional<QString> uso = leOpcoesBanco(linha, opcoes)) {
        err << "relogio-topdata " << comando << ": " << *uso << '\n'
            << "Use relogio-topdata " << comando << " --help para ver as opções.\n";
        return kSaidaUso;
    }

    const Pastas pastas =
        pastasDoPrograma(QCoreApplication::applicationDirPath(),
                         linha.isSet(QStringLiteral("pasta")) ? linha.value(QStringLiteral("pasta")) : QString());
    // Only quarentena --reprocessa and --devolve-desde write; everything else opens the stores read-only.
    const bool escreve = linha.isSet(QStringLiteral("reprocessa")) || opcoes.devolucao;
    // Root writing into the service's state would leave files there the service cannot write (a journal, a
    // store): it takes on the state folder's owner before it reads or opens anything.
    if (const std::optional<DonoDaPasta> dono = escreve ? donoAlheio(pastas.dados) : std::nullopt) {
        const QString falhou = assumeDono(*dono);
        if (!falhou.isEmpty()) {
            err << "relogio-topdata: como root, " << comando << " roda como o dono de " << pastas.dados << " ("
                << dono->nome << "), e não foi possível tornar-se ele (" << falhou << "); use: sudo -u " << dono->nome
                << " relogio-topdata " << comando << " …\n";
            return kSaidaUso;
        }
    }
    Comando c(out, err, pastas, !escreve);
    QString erro;
    if (!c.leConfiguracao(&erro)) {
        err << "relogio-topdata: " << escapaControles(erro) << '\n';
        return kSaidaUso;
    }
    if (opcoes.atraso == 0)
        opcoes.atraso = atrasoMaxPadrao(c.settings().tempoSinc);
    try {
        c.conecta();
    } catch (const DbError& e) {
        err << "relogio-topdata: falha ao conectar no banco de dados: " << escapaControles(e.message()) << '\n';
        return kSaidaUso;
    }
    try {
        return acao(c, linha, opcoes);
    } catch (const std::exception& e) {
        err << "relogio-topdata: " << escapaControles(mensagemDeErro(e)) << '\n';
        return kSaidaFalha;
    }
}

} // namespace

int executaSituacao(const LinhaDeComando& linha)
{
    return executaComandoBanco(linha, [](Comando& c, const LinhaDeComando& l, const OpcoesBanco& o) {
        return c.situacao(l.isSet(QStringLiteral("json")), o.atraso);
    });
}

int executaLacunas(const LinhaDeComando& linha)
{
    return executaComandoBanco(linha, [](Comando& c, const LinhaDeComando& l, const OpcoesBanco&) {
        return c.lacunas(l.isSet(QStringLiteral("rep")) ? l.value(QStringLiteral("rep")) : QString());
    });
}

int executaQuarentena(const LinhaDeComando& linha)
{
    return executaComandoBanco(linha, [](Comando& c, const LinhaDeComando& l, const OpcoesBanco& o) {
        return c.quarentena(l.value(QStringLiteral("rep")), l.isSet(QStringLiteral("reprocessa")), o.devolucao);
    });
}

int executaExportaAfd(const LinhaDeComando& linha)
{
    return executaComandoBanco(linha, [](Comando& c, const LinhaDeComando& l, const OpcoesBanco& o) {
        return c.exportaAfd(l.value(QStringLiteral("rep")), o.desde, o.ateQuando, l.argumentos().at(0),
                            l.isSet(QStringLiteral("sobrescrever")));
    });
}

QString intervalos(const std::vector<int>& nsrs)
{
    std::vector<IntervaloNsr> faixas;
    for (const int n : nsrs) {
        if (!faixas.empty() && n == faixas.back().ate + 1)
            faixas.back().ate = n;
        else
            faixas.push_back({n, n});
    }
    return intervalos(faixas);
}

} // namespace topdata
