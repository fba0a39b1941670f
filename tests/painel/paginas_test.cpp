// What the panel writes from the cycle's figures: the state of each clock in words and colour, the
// same on the page, in the metrics and in the JSON; text from the database or a clock escaped
// wherever it goes; and metrics that Prometheus's own checker accepts.

#include "painel/paginas.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace topdata;

namespace {

// Taken once for the whole run, so an age such as 300 seconds is an exact difference against the
// same now that instantaneo and paginaSituacao receive, however long the tests take.
const QDateTime kAgora = QDateTime::currentDateTime();

// As returned, the clock was read and visited but has no completed collection, which is already
// the "nunca coletado" case; callers set ultimaColetaConcluida for the others. coleta has to hold
// a value here because they write through it with the arrow.
FiguraRelogio relogio(const QString& idrep, const QString& descricao)
{
    FiguraRelogio f;
    f.lido = true;
    f.visitado = true;
    f.ultimaVisita = kAgora;
    f.situacao.idrep = idrep;
    f.situacao.descricao = descricao;
    f.situacao.coleta = EstadoColeta{};
    return f;
}

struct CasoEstado {
    const char* nome;
    FiguraRelogio figura;
    const char* classe;   // data-estado of its row
    // The angle brackets tie the words to the whole text of an element, so the same words inside a
    // longer sentence do not count.
    const char* palavras; // what the row says
    // -1 means the series must be absent for the clock, which is different from a 0 saying that
    // nothing is wrong.
    int emAlerta;         // comunicacao_topdata_relogio_em_alerta
};

// Each case needs its own idrep, since the promtool test puts them all in one snapshot, where a
// repeated label would give the same series twice.
std::vector<CasoEstado> casos()
{
    std::vector<CasoEstado> c;
    FiguraRelogio ok = relogio("100", "Recepção");
    ok.situacao.ultimaColetaConcluida = kAgora.addSecs(-300);
    c.push_back({"coletado há 5 minutos", ok, "ok", ">OK<", 0});

    // The collection is only 300 seconds old, so the count of failed visits alone has to raise the
    // alert.
    FiguraRelogio falhas = relogio("200", "Galpão");
    falhas.situacao.ultimaColetaConcluida = kAgora.addSecs(-300);
    falhas.situacao.coleta->visitasComFalha = kCiclosAteAlertar;
    falhas.situacao.coleta->motivoDaUltimaFalha = QStringLiteral("não responde à identificação (tempo esgotado)");
    c.push_back({"três visitas com falha", falhas, "alerta", ">em alerta<", 1});

    // One visit below the limit, 3 - 1 = 2. The copy keeps the failure's reason, so a reason by
    // itself must not raise an alert.
    FiguraRelogio duasFalhas = falhas;
    duasFalhas.situacao.idrep = QStringLiteral("250");
    duasFalhas.situacao.coleta->visitasComFalha = kCiclosAteAlertar - 1;
    c.push_back({"duas visitas com falha ainda não alertam", duasFalhas, "ok", ">OK<", 0});

    FiguraRelogio atrasado = relogio("300", "Portaria");
    atrasado.situacao.ultimaColetaConcluida = kAgora.addSecs(-2 * 3600); // temposinc 10: one hour at most
    c.push_back({"sem coleta concluída há duas horas", atrasado, "alerta", ">em alerta<", 1});

    // The page has a state of its own for this clock, yet the metric is 1 and the JSON must list
    // an alert.
    FiguraRelogio nunca = relogio("400", "Novo");
    c.push_back({"nunca coletado", nunca, "nunca", ">nunca coletado<", 1});

    // Both conditions hold at once, and the row must then show the alert rather than "nunca
    // coletado".
    FiguraRelogio nuncaEFalhas = nunca;
    nuncaEFalhas.situacao.idrep = QStringLiteral("450");
    nuncaEFalhas.situacao.coleta->visitasComFalha = kCiclosAteAlertar;
    nuncaEFalhas.situacao.coleta->motivoDaUltimaFalha = QStringLiteral("informa outro número de série (9)");
    c.push_back({"nunca coletado e com falhas: em alerta", nuncaEFalhas, "alerta", ">em alerta<", 1});

    // Built without relogio(), so nothing here marks it as read or visited.
    FiguraRelogio aguarda;
    aguarda.situacao.idrep = QStringLiteral("500");
    aguarda.situacao.descricao = QStringLiteral("Ainda não lido");
    c.push_back({"situação ainda não lida", aguarda, "aguarda", ">aguardando visita<", -1});
    return c;
}

// Every snapshot goes through avaliado with kAgora before it is rendered. tempoSinc belongs to the
// cases: with another value the two-hour-old collection could fall within its limit.
Figuras::Instantaneo instantaneo(const std::vector<FiguraRelogio>& relogios)
{
    Figuras::Instantaneo i;
    i.ciclo.ciclos = 4;
    i.ciclo.fim = kAgora.addSecs(-60);
    i.ciclo.duracao = 2.5;
    i.ciclo.bancoAcessivel = true;
    i.ciclo.tempoSinc = 10;
    i.relogios = relogios;
    return avaliado(i, kAgora);
}

const Identidade kIdentidade{"maquina-1", "/opt/comunicacao-topdata", "127.0.0.1:8470", 1234, "1.0"};

// The row of a clock on the page.
QString linhaDe(const QString& pagina, const QString& idrep)
{
    // The dot does not match a line break, so a row is found only if the page writes it on one
    // line, and the lazy match ends at its first closing tag. idrep is escaped for the expression
    // but not for HTML, so pass one that HTML leaves unchanged. No match gives an empty string.
    const QRegularExpression r(
        QStringLiteral("<tr[^>]*data-idrep=\"%1\"[^>]*>.*?</tr>").arg(QRegularExpression::escape(idrep)));
    return r.match(pagina).captured(0);
}

// The value of a series of the metrics, as text; empty when absent.
QString serie(const QString& texto, const QString& nome, const QString& idrep)
{
    // Multiline mode anchors the match to one line: for idrep 100, a line ending in {idrep="100"}
    // 0 gives "0". The idrep must be the only label.
    const QRegularExpression r(QStringLiteral("^%1\\{idrep=\"%2\"\\} (\\S+)$")
                                   .arg(QRegularExpression::escape(nome), QRegularExpression::escape(idrep)),
                               QRegularExpression::MultilineOption);
    return r.match(texto).captured(1);
}

TEST(PaginasDoPainel, EachStateReadsAlikeOnThePageInTheMetricsAndInTheJson)
{
    for (const CasoEstado& c : casos()) {
        SCOPED_TRACE(c.nome);
        const Figuras::Instantaneo i = instantaneo({c.figura});
        const QString pagina = QString::fromUtf8(paginaSituacao(i, kIdentidade, kAgora));
        const QString linha = linhaDe(pagina, c.figura.situacao.idrep);
        ASSERT_FALSE(linha.isEmpty()) << pagina.toStdString();
        EXPECT_TRUE(linha.contains(QStringLiteral("data-estado=\"%1\"").arg(c.classe))) << linha.toStdString();
        EXPECT_TRUE(linha.contains(QLatin1String(c.palavras))) << linha.toStdString();

        const QString texto = QString::fromUtf8(metricas(i, kIdentidade));
        const QString alerta = serie(texto, "comunicacao_topdata_relogio_em_alerta", c.figura.situacao.idrep);
        // A null and an empty QString compare equal, so the -1 case passes only when serie finds
        // nothing.
        EXPECT_EQ(alerta, c.emAlerta < 0 ? QString() : QString::number(c.emAlerta)) << texto.toStdString();

        const QJsonArray json = QJsonDocument::fromJson(situacaoJson(i)).array();
        if (c.emAlerta < 0) {
            // Nothing read yet: nothing to tell, no zero that would read as a count.
            EXPECT_TRUE(json.isEmpty());
            EXPECT_TRUE(linha.contains("<td data-rotulo=\"Gravados\"></td>")) << linha.toStdString();
            continue;
        }
        ASSERT_EQ(json.size(), 1);
        EXPECT_EQ(json[0]["alertas"].toArray().isEmpty(), c.emAlerta == 0);
        // The alert rule's own text, as `situacao` writes it.
        if (c.figura.situacao.coleta && !c.figura.situacao.coleta->alerta().isEmpty()) {
            // Index 0 fixes the order too: this text comes first even when the clock has another
            // reason to alert, as 450 does.
            EXPECT_EQ(json[0]["alertas"][0].toString(), c.figura.situacao.coleta->alerta());
            EXPECT_TRUE(linha.contains(c.figura.situacao.coleta->motivoDaUltimaFalha.toHtmlEscaped()));
        }
    }
}

TEST(PaginasDoPainel, TextFromTheDatabaseOrAClockIsEscapedWhereverItGoes)
{
    // This idrep holds a quote, a tag and a backslash because the outputs escape differently: the
    // page turns the quote and angle brackets into entities and keeps the backslash, while the
    // metrics put a backslash before the quote and the backslash and keep the brackets.
    FiguraRelogio f = relogio(QStringLiteral("7\"<u>\\x"), QStringLiteral("<script>alert(\"d\")</script> & Cia"));
    // At the limit the clock is in alert, which the value 1 expected in the metrics below depends
    // on.
    f.situacao.coleta->visitasComFalha = kCiclosAteAlertar;
    f.situacao.coleta->motivoDaUltimaFalha = QStringLiteral("informa outro número de série (<img src=x onerror=alert(1)>)");
    const Figuras::Instantaneo i = instantaneo({f});
    Identidade id = kIdentidade;
    id.pasta = QStringLiteral("/opt/<i>pasta</i>");

    const QString pagina = QString::fromUtf8(paginaSituacao(i, id, kAgora));
    // The search covers the whole page, so its own markup cannot use these tags either.
    for (const char* cru : {"<script>", "<img", "<u>", "<i>"})
        EXPECT_FALSE(pagina.contains(QLatin1String(cru))) << cru;
    EXPECT_TRUE(pagina.contains("&lt;script&gt;alert(&quot;d&quot;)&lt;/script&gt; &amp; Cia"));
    EXPECT_TRUE(pagina.contains("(&lt;img src=x onerror=alert(1)&gt;)"));
    EXPECT_TRUE(pagina.contains("data-idrep=\"7&quot;&lt;u&gt;\\x\""));
    EXPECT_TRUE(pagina.contains("/opt/&lt;i&gt;pasta&lt;/i&gt;"));

    const QString texto = QString::fromUtf8(metricas(i, id));
    EXPECT_TRUE(texto.contains("comunicacao_topdata_relogio_em_alerta{idrep=\"7\\\"<u>\\\\x\"} 1"))
        << texto.toStdString();

    const QJsonArray json = QJsonDocument::fromJson(situacaoJson(i)).array();
    ASSERT_EQ(json.size(), 1);
    // Compared after parsing, so the JSON must give back the original text, without HTML entities
    // in it.
    EXPECT_EQ(json[0]["descricao"].toString(), f.situacao.descricao);
}

// Prometheus's own checker, over metrics with every kind of clock and a label that needs escaping.
TEST(PaginasDoPainel, PromtoolAcceptsTheMetrics)
{
    const QString promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
    ASSERT_FALSE(promtool.isEmpty()) << "promtool missing: scripts/install-deps installs Debian's prometheus";
    std::vector<FiguraRelogio> todos;
    for (const CasoEstado& c : casos())
        todos.push_back(c.figura);
    // A quote, a backslash and a line break are the characters a label value must escape; a raw
    // line break would split the sample in two.
    todos.push_back(relogio(QStringLiteral("a\"b\\c\nd"), QStringLiteral("nome")));
    todos.back().total = ContagemVisita{12, 12, 1};
    // The snapshot without clocks checks that the metrics are also valid when no clock has a
    // series.
    for (const Figuras::Instantaneo& i : {instantaneo({}), instantaneo(todos)}) {
        const QByteArray texto = metricas(i, kIdentidade);
        QProcess p;
        // Merged so that readAll also returns what promtool writes to its error output.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(promtool, {QStringLiteral("check"), QStringLiteral("metrics")});
        ASSERT_TRUE(p.waitForStarted());
        p.write(texto);
        // promtool reads its input to the end, so without this it would keep waiting until the 30
        // seconds ran out.
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(30000));
        const QByteArray saida = p.readAll();
        EXPECT_EQ(p.exitCode(), 0) << saida.toStdString() << "\n" << texto.toStdString();
        EXPECT_TRUE(saida.trimmed().isEmpty()) << saida.toStdString(); // no lint either
    }
}

} // namespace
