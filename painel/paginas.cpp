/*
 * Turns one snapshot of the figures into three texts: metrics in the Prometheus format, a JSON
 * array and an HTML page. The snapshot can first pass through avaliado, which has the clocks
 * already read judged at a given time; metricas and paginaSituacao then use the alerts as they
 * find them. The metrics of the clocks come from a table walked family by family, the page from
 * one row per clock plus a summary counted in the same loop. A clock not read yet is left out of
 * the metrics and the JSON but keeps a row on the page.
 */
#include "painel/paginas.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLibraryInfo>

namespace topdata {

namespace {

QString segundos(double s)
{
    // Twelve significant digits keep a present-day time, ten digits before the point, to the
    // hundredth of a second and out of exponent form: 1700000000.123 gives 1700000000.12. The
    // default of six would give 1.7e+09.
    return QString::number(s, 'g', 12);
}

QString epoca(const QDateTime& d)
{
    return segundos(double(d.toMSecsSinceEpoch()) / 1000.0);
}

// A label value: backslash, double quote and line feed escaped.
QString rotulo(QString v)
{
    // The backslash goes first: done after the quote, it would double the backslash just added,
    // and a"b would become a\\"b, whose quote ends the label value early.
    return v.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('"'), QLatin1String("\\\""))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

// Gathers the metrics text. familia writes a family's two header lines and keeps its name, which
// the valor calls after it put before their samples, so familia comes first and a family's samples
// follow before the next one begins.
class Exposicao {
public:
    void familia(const char* nome, const char* tipo, const char* ajuda)
    {
        m_nome = QString::fromLatin1(nome);
        m_texto += QStringLiteral("# HELP %1 %2\n# TYPE %1 %3\n")
                       .arg(m_nome, QString::fromUtf8(ajuda), QString::fromLatin1(tipo));
    }
    void valor(const QString& rotulos, const QString& v)
    {
        // Without labels the braces are left out too: "name 3", against "name{idrep="7"} 3".
        m_texto += m_nome + (rotulos.isEmpty() ? QString() : QLatin1Char('{') + rotulos + QLatin1Char('}')) +
                   QLatin1Char(' ') + v + QLatin1Char('\n');
    }
    QByteArray texto() const { return m_texto.toUtf8(); }

private:
    QString m_nome;
    QString m_texto;
};

QString html(const QString& texto)
{
    // Double quotes are escaped as well as <, > and &, which lets the result stand inside a quoted
    // attribute such as data-idrep.
    return texto.toHtmlEscaped();
}

QString quando(const QDateTime& d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QStringLiteral("nunca");
}

// The families of each clock, in the order they are written: one family at a time, every clock in it.
struct PorRelogio {
    const char* nome;
    const char* tipo;
    const char* ajuda;
    // True for figures that exist only once this instance has visited the clock: metricas then
    // writes no sample for one merely read, rather than a time or a duration that never was.
    bool soVisitados;
    // A plain function pointer, so the lambdas of the table cannot capture anything.
    QString (*valor)(const FiguraRelogio&);
};
// A new family needs only an entry here. The totals count from this instance's start and are
// counters; the others describe the present state and may go down, hence gauges.
const PorRelogio kPorRelogio[] = {
    {"comunicacao_topdata_relogio_ultima_coleta_concluida_timestamp_seconds", "gauge",
     "Última coleta que chegou ao fim dos registros do relógio (segundos desde 1970; 0: nunca).", false,
     [](const FiguraRelogio& f) {
         return f.situacao.ultimaColetaConcluida.isValid() ? epoca(f.situacao.ultimaColetaConcluida)
                                                           : QStringLiteral("0");
     }},
    {"comunicacao_topdata_relogio_maior_nsr", "gauge", "Maior NSR gravado.", false,
     [](const FiguraRelogio& f) { return QString::number(f.situacao.maiorNsr); }},
    {"comunicacao_topdata_relogio_registros_na_tabela", "gauge", "Linhas da tabela AFD do relógio.", false,
     [](const FiguraRelogio& f) { return QString::number(f.situacao.linhas); }},
    {"comunicacao_topdata_relogio_quarentena_registros", "gauge", "Registros deixados de lado, na quarentena.", false,
     [](const FiguraRelogio& f) { return QString::number(f.situacao.deixadasDeLado); }},
    {"comunicacao_topdata_relogio_importacao_pendente_registros", "gauge",
     "Registros gravados cuja chamada de spImportaAfd ainda não se concluiu (a próxima passagem a faz).", false,
     [](const FiguraRelogio& f) { return QString::number(f.situacao.importacoesPendentes); }},
    {"comunicacao_topdata_relogio_importacao_recusada_registros", "gauge",
     "Registros gravados que spImportaAfd recusou (relogio-topdata quarentena --reprocessa os entrega de novo).", false,
     [](const FiguraRelogio& f) { return QString::number(f.situacao.importacoesRecusadas); }},
    {"comunicacao_topdata_relogio_falhas_consecutivas", "gauge", "Visitas seguidas com alguma falha.", false,
     [](const FiguraRelogio& f) {
         // No collection state counts as no failed visits.
         return QString::number(f.situacao.coleta ? f.situacao.coleta->visitasComFalha : 0);
     }},
    {"comunicacao_topdata_relogio_em_alerta", "gauge",
     "1 se o relógio precisa de uma pessoa (o mesmo que relogio-topdata situacao).", false,
     [](const FiguraRelogio& f) { return QString::number(f.situacao.alertas.isEmpty() ? 0 : 1); }},
    {"comunicacao_topdata_relogio_ultima_visita_timestamp_seconds", "gauge",
     "Fim da última visita desta instância ao relógio (segundos desde 1970).", true,
     [](const FiguraRelogio& f) { return epoca(f.ultimaVisita); }},
    {"comunicacao_topdata_relogio_ultima_visita_duracao_seconds", "gauge", "Duração da última visita.", true,
     [](const FiguraRelogio& f) { return segundos(f.duracaoUltimaVisita); }},
    {"comunicacao_topdata_relogio_ultima_visita_com_falha", "gauge",
     "1 se a última visita desta instância ao relógio falhou (o mesmo que o resumo do ciclo).", true,
     [](const FiguraRelogio& f) { return QString::number(f.falhaDaUltimaVisita.isEmpty() ? 0 : 1); }},
    {"comunicacao_topdata_relogio_registros_gravados_total", "counter",
     "Registros gravados na tabela AFD por esta instância desde a partida.", false,
     [](const FiguraRelogio& f) { return QString::number(f.total.gravados); }},
    {"comunicacao_topdata_relogio_importacoes_total", "counter",
     "Chamadas de spImportaAfd feitas por esta instância desde a partida.", false,
     [](const FiguraRelogio& f) { return QString::number(f.total.importacoes); }},
    {"comunicacao_topdata_relogio_registros_deixados_de_lado_total", "counter",
     "Registros postos na quarentena por esta instância desde a partida.", false,
     [](const FiguraRelogio& f) { return QString::number(f.total.deixados); }},
};

// The families of the utility and its cycle.
void familiasDoCiclo(Exposicao& e, const Figuras::Instantaneo& figuras, const Identidade& identidade)
{
    const FiguraCiclo& c = figuras.ciclo;
    e.familia("comunicacao_topdata_build_info", "gauge", "Versão do utilitário e do Qt (valor sempre 1).");
    // Both values go in with one arg call, so a percent sign in the version is not taken for the
    // next placeholder.
    e.valor(QStringLiteral("versao=\"%1\",qt=\"%2\"")
                .arg(rotulo(identidade.versao), rotulo(QString::fromLatin1(qVersion()))),
            QStringLiteral("1"));
    e.familia("comunicacao_topdata_ciclos_total", "counter", "Ciclos de sincronização concluídos desde a partida.");
    e.valor({}, QString::number(c.ciclos));
    e.familia("comunicacao_topdata_ciclo_em_andamento", "gauge", "1 enquanto um ciclo roda.");
    e.valor({}, QString::number(c.emAndamento ? 1 : 0));
    e.familia("comunicacao_topdata_relogios", "gauge", "Relógios ativos que esta instância visita.");
    e.valor({}, QString::number(figuras.relogios.size()));
    // Until a cycle has ended there is no duration, end or database result to tell, so these
    // families are absent, headers included; the count of cycles above is written even at 0.
    if (c.ciclos > 0) {
        e.familia("comunicacao_topdata_ultimo_ciclo_duracao_seconds", "gauge", "Duração do último ciclo concluído.");
        e.valor({}, segundos(c.duracao));
        e.familia("comunicacao_topdata_ultimo_ciclo_fim_timestamp_seconds", "gauge",
                  "Fim do último ciclo concluído (segundos desde 1970).");
        e.valor({}, epoca(c.fim));
        e.familia("comunicacao_topdata_banco_acessivel", "gauge", "1 se o último ciclo chegou ao banco de dados.");
        e.valor({}, QString::number(c.bancoAcessivel.value_or(false) ? 1 : 0));
    }
}

// The row classes are the ones estadoNaPagina returns, so a state renamed or added there needs its
// rule here. On a narrow screen the table's head is hidden and each cell shows its own data-rotulo
// instead, which linhaDaTabela writes.
const char* const kEstilo = R"(
body{font-family:system-ui,sans-serif;margin:0;padding:1em;background:#f6f7f9;color:#1d2330}
h1{font-size:1.3em;margin:0 0 .3em}
.instancia,.ciclo{margin:.2em 0;color:#4a5160;font-size:.9em}
.resumo{margin:.6em 0;font-weight:bold}
table{border-collapse:collapse;width:100%;background:#fff}
th,td{padding:.45em .6em;border-bottom:1px solid #e1e4ea;text-align:left;vertical-align:top}
th{background:#eceff4;font-size:.85em}
.estado{display:inline-block;padding:.15em .55em;border-radius:.8em;font-weight:bold;color:#fff;white-space:nowrap}
tr.ok .estado{background:#1e8e3e}
tr.falhou .estado{background:#e37400}
tr.alerta .estado{background:#c5221f}
tr.nunca .estado{background:#b06000}
tr.aguarda .estado{background:#6b7280}
tr.alerta td,tr.nunca td{background:#fff6f5}
footer{margin-top:1em;font-size:.8em;color:#6b7280}
@media (max-width:700px){
 thead{display:none}
 table,tbody,tr,td{display:block;width:auto}
 tr{margin-bottom:.8em;border:1px solid #e1e4ea;border-radius:.4em}
 td{border:0;padding:.25em .6em}
 td::before{content:attr(data-rotulo) ": ";font-weight:bold;color:#4a5160}
}
)";

// The page's line about the cycle: running, or how the last one ended, and how many since the start.
QString textoDoCiclo(const FiguraCiclo& c)
{
    QString ciclo;
    // A running cycle comes before the count, so the first one shows as running and not as "none
    // concluded yet". The clauses below are added to whichever text was chosen: at rest with no
    // cycle done, the line ends in "; 0 ciclo(s) desde a partida".
    if (c.emAndamento)
        ciclo = QStringLiteral("Ciclo em andamento desde %1").arg(quando(c.inicio));
    else if (c.ciclos == 0)
        ciclo = QStringLiteral("Nenhum ciclo concluído ainda");
    else
        ciclo = QStringLiteral("Último ciclo concluído em %1, em %2 s")
                    .arg(quando(c.fim), QString::number(c.duracao, 'f', 1));
    // Needs a finished cycle, but not an idle program: during a later cycle the database clause is
    // still shown. An unset result reads as inaccessible.
    if (c.ciclos > 0)
        ciclo += c.bancoAcessivel.value_or(false) ? QStringLiteral("; banco de dados acessível")
                                                  : QStringLiteral("; banco de dados inacessível");
    ciclo += QStringLiteral("; %1 ciclo(s) desde a partida").arg(c.ciclos);
    return ciclo;
}

// A clock's state on the page: the row's class (its colour), the words shown, and whether it counts among those
// needing attention.
struct EstadoNaPagina {
    QString classe, estado;
    bool precisaDeAtencao = false;
};

EstadoNaPagina estadoNaPagina(const FiguraRelogio& f)
{
    // Tested before the state, which means nothing until the clock has been read: otherwise a
    // clock still waiting could show as OK or as never collected.
    if (!f.lido)
        return {QStringLiteral("aguarda"), QStringLiteral("aguardando visita")};
    // Only the alert and never-collected states set the attention flag. A clock whose last visit
    // failed without an alert gets its own colour and words but stays out of the summary's count.
    switch (f.situacao.estado()) {
    case SituacaoRelogio::Estado::Ok:
        // Not alerting yet, but its last visit failed: the cycle's summary says so too.
        return {f.falhaDaUltimaVisita.isEmpty() ? QStringLiteral("ok") : QStringLiteral("falhou"),
                f.falhaDaUltimaVisita.isEmpty() ? QStringLiteral("OK") : QStringLiteral("falhou na última visita")};
    case SituacaoRelogio::Estado::Alerta:
        return {QStringLiteral("alerta"), QStringLiteral("em alerta"), true};
    case SituacaoRelogio::Estado::NuncaColetado:
        return {QStringLiteral("nunca"), QStringLiteral("nunca coletado"), true};
    }
    // Reached only by a value outside the cases above; the row then has no class and no words.
    return {};
}

// A clock's row of the table.
QString linhaDaTabela(const FiguraRelogio& f, const EstadoNaPagina& e)
{
    const SituacaoRelogio& s = f.situacao;
    // Nothing read yet: empty cells, not zeros.
    const auto numero = [&f](int n) { return f.lido ? QString::number(n) : QString(); };
    // With NSRs numbered from 1 and one row each, the highest equals the row count when none is
    // missing: highest 1000 with 990 rows gives 10. More rows than the highest NSR would give a
    // negative number, shown as 0.
    const int lacunas = std::max(0, s.maiorNsr - s.linhas);
    // One arg call fills all nine places in a single pass, so a "%5" inside a description stays
    // text. The class and the state are fixed words from estadoNaPagina and go in unescaped; the
    // rest that is text goes through html. The reason is the alerts joined, or the last visit's
    // failure when there are none.
    return QStringLiteral("<tr class=\"%1\" data-idrep=\"%2\" data-estado=\"%1\">"
                          "<td data-rotulo=\"Relógio\"><b>%3</b><br><small>%2</small></td>"
                          "<td data-rotulo=\"Estado\"><span class=\"estado\">%4</span></td>"
                          "<td data-rotulo=\"Última coleta\">%5</td>"
                          "<td data-rotulo=\"Gravados\">%6</td>"
                          "<td data-rotulo=\"Deixados de lado\">%7</td>"
                          "<td data-rotulo=\"Lacunas\">%8</td>"
                          "<td data-rotulo=\"Motivo\">%9</td></tr>\n")
        .arg(e.classe, html(s.idrep), html(s.descricao), e.estado, f.lido ? quando(s.ultimaColetaConcluida) : QString(),
             numero(s.linhas), numero(s.deixadasDeLado), numero(lacunas),
             html(s.alertas.isEmpty() ? f.falhaDaUltimaVisita : s.alertas.join(QStringLiteral("; "))));
}

} // namespace

Figuras::Instantaneo avaliado(Figuras::Instantaneo figuras, const QDateTime& agora)
{
    // Works on the by-value copy, so the caller's snapshot keeps its own judgement. The delay
    // allowed is derived from the cycle's tempoSinc, and an unread clock has nothing to judge.
    for (FiguraRelogio& f : figuras.relogios)
        if (f.lido)
            f.situacao.avalia(agora, atrasoMaxPadrao(figuras.ciclo.tempoSinc));
    return figuras;
}

QByteArray metricas(const Figuras::Instantaneo& figuras, const Identidade& identidade)
{
    Exposicao e;
    familiasDoCiclo(e, figuras, identidade);
    for (const PorRelogio& m : kPorRelogio) {
        e.familia(m.nome, m.tipo, m.ajuda);
        // The clocks are the inner loop because the format wants a family's samples together. A
        // clock read but not visited here appears under maior_nsr, for example, and not under the
        // ultima_visita families. With no clock to show, a family still has its headers.
        for (const FiguraRelogio& f : figuras.relogios)
            if (f.lido && (f.visitado || !m.soVisitados))
                e.valor(QStringLiteral("idrep=\"%1\"").arg(rotulo(f.situacao.idrep)), m.valor(f));
    }
    return e.texto();
}

QByteArray situacaoJson(const Figuras::Instantaneo& figuras)
{
    QJsonArray lista;
    // With no clock read the result is an empty array, still valid JSON.
    for (const FiguraRelogio& f : figuras.relogios)
        if (f.lido)
            lista.append(f.situacao.json());
    return QJsonDocument(lista).toJson(QJsonDocument::Indented);
}

QByteArray paginaSituacao(const Figuras::Instantaneo& figuras, const Identidade& identidade, const QDateTime& agora)
{
    const FiguraCiclo& c = figuras.ciclo;
    int alertas = 0;
    QString linhas;
    // Rows and count come from the same state, so the summary agrees with the colours: one OK, one
    // failed on its last visit and one in alert give "3 relógio(s), 1 precisando de atenção."
    for (const FiguraRelogio& f : figuras.relogios) {
        const EstadoNaPagina estado = estadoNaPagina(f);
        if (estado.precisaDeAtencao)
            ++alertas;
        linhas += linhaDaTabela(f, estado);
    }
    const QString resumo =
        figuras.relogios.empty()
            ? QStringLiteral("Nenhum relógio visitado por esta instância ainda.")
            : QStringLiteral("%1 relógio(s), %2 precisando de atenção.").arg(figuras.relogios.size()).arg(alertas);
    const QString instancia = QStringLiteral("%1 — %2 — %3 — PID %4 — versão %5")
                                  .arg(html(identidade.maquina), html(identidade.pasta),
                                       html(c.particao.isEmpty() ? QStringLiteral("todos os relógios ativos")
                                                                 : QStringLiteral("partição ") + c.particao),
                                       QString::number(identidade.pid), html(identidade.versao));

    // The reload time goes in first and alone, filling both %1; the second call then fills %2 to
    // %7 in one pass, so percent signs in the style or in a clock's description are left as they
    // are. The row and instance texts arrive already escaped and must not be escaped again. The
    // empty data: icon spares the browser's request for a favicon, and the links are relative to
    // the page's own address.
    const QString pagina =
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"pt-BR\"><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                       "<meta http-equiv=\"refresh\" content=\"%1\">"
                       "<link rel=\"icon\" href=\"data:,\">"
                       "<title>Comunicação Topdata — relógios</title><style>%2</style></head><body>\n"
                       "<h1>Comunicação Topdata — situação dos relógios</h1>\n"
                       "<p class=\"instancia\" id=\"instancia\">Instância: %3</p>\n"
                       "<p class=\"ciclo\" id=\"ciclo\">%4</p>\n"
                       "<p class=\"resumo\" id=\"resumo\">%5</p>\n"
                       "<table id=\"relogios\"><thead><tr><th>Relógio</th><th>Estado</th><th>Última coleta "
                       "concluída</th><th>Gravados</th><th>Deixados de lado</th><th>Lacunas</th><th>Motivo do "
                       "alerta</th></tr></thead><tbody>\n%6</tbody></table>\n"
                       "<footer>Atualizada em %7; recarrega a cada %1 s. Lacunas: NSRs abaixo do maior gravado "
                       "que a tabela AFD não tem (<code>relogio-topdata lacunas</code> separa-os por motivo). "
                       "<a href=\"metrics\">Métricas</a> · <a href=\"situacao.json\">JSON</a></footer>\n"
                       "</body></html>\n")
            .arg(kRecargaSegundos)
            .arg(QString::fromLatin1(kEstilo), instancia, html(textoDoCiclo(c)), resumo, linhas, quando(agora));
    return pagina.toUtf8();
}

} // namespace topdata
