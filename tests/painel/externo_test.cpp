// The real utility, with `painel` set, against emulated clocks: a real Prometheus (Debian's package)
// started here on free local ports scrapes it, and its query API returns the series of every clock;
// headless Chromium (Debian's package) opens the page, takes a screenshot, and its DOM holds a row
// per clock with its state, with no console error. Label "longo": a minute or so.

#include "coletafixture.h"
#include "painelfixture.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>

using namespace topdata;
using namespace topdata::test;

namespace {

// The emulator answers for kBom with 15 records and for kOutro with 4. kMudo is registered on a
// port where this test starts no listener, so both tests expect it with zero records, in alert and
// in state "nunca".
const QString kBom = QStringLiteral("4004330000021");
const QString kOutro = QStringLiteral("4004330000022");
const QString kMudo = QStringLiteral("4004330000023");

// Stops a process of the test at the end, whatever happens.
struct Encerra {
    // Held by reference, so the guard must be declared after its process: locals are destroyed in
    // reverse order, and the process object has to be alive when the destructor runs.
    QProcess& p;
    // Asks politely first and kills only after ten seconds, so one guard can hold up the end of a
    // test for about fifteen seconds at worst. A process that has already ended, or never started,
    // costs nothing.
    ~Encerra()
    {
        if (p.state() == QProcess::NotRunning)
            return;
        p.terminate();
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
};

class PainelExterno : public ColetaFixture {
protected:
    // The order matters: clocks and settings are written before the utility starts, and the
    // function returns only after a full cycle, so test bodies can compare exact values without
    // polling the utility. If an ASSERT fails here, GoogleTest skips the test body but still calls
    // TearDown.
    void SetUp() override
    {
        ColetaFixture::SetUp();
        startEmulator({QJsonObject{{"numeroSerie", kBom}, {"registros", 15}},
                        QJsonObject{{"numeroSerie", kOutro}, {"registros", 4}}});
        cadastraRelogio(kBom, kBom, QStringLiteral("Recepção"));
        cadastraRelogio(kOutro, kOutro, QStringLiteral("Galpão <B>"));
        addClock(kMudo, QStringLiteral("Desligado"), portaLivre());
        addClockTables(kMudo);
        m_porta = portaLivre();
        // temposinc=0: the first cycle starts five seconds after start.
        writeSqliteIni(QStringLiteral("componente=emulador\r\ntempolimiterelogio=1000\r\ntemposinc=0\r\n"
                                      "painel=127.0.0.1:%1\r\n")
                           .arg(m_porta));
        const QString programa = path("comunicacao-topdata");
        ASSERT_TRUE(QFile::copy(QStringLiteral(TOPDATA_BIN_DIR "/comunicacao-topdata"), programa));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Lets Qt run the program on a machine with no display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        m_utilitario.setProcessEnvironment(env);
        m_utilitario.setWorkingDirectory(m_dir.path());
        // With both channels merged, the readAll calls in the failure messages below also show
        // what went to stderr.
        m_utilitario.setProcessChannelMode(QProcess::MergedChannels);
        m_utilitario.start(programa, {});
        ASSERT_TRUE(m_utilitario.waitForStarted(10000));

        // Until the first cycle has visited every clock.
        const QDeadlineTimer prazo(90000);
        // Three things must hold together: the page lists three clocks, kBom shows its 15 rows,
        // and the cycle counter has moved to 1. The counter is needed because kBom's rows alone
        // don't show that the remaining clocks were visited. A reply that isn't a JSON array
        // parses to an empty list, so the loop just tries again.
        for (;;) {
            const QJsonArray lista = QJsonDocument::fromJson(pedeHttp(m_porta, "/situacao.json").corpo).array();
            bool coletado = false;
            for (const QJsonValue& r : lista)
                coletado = coletado || (r["idrep"] == kBom && r["linhas"].toInt() == 15);
            if (lista.size() == 3 && coletado && pedeHttp(m_porta, "/metrics").corpo.contains("ciclos_total 1"))
                break;
            ASSERT_FALSE(prazo.hasExpired()) << "no cycle seen; the utility said:\n"
                                             << m_utilitario.readAll().toStdString();
            ASSERT_EQ(m_utilitario.state(), QProcess::Running) << m_utilitario.readAll().toStdString();
            QThread::msleep(300);
        }
    }

    void TearDown() override
    {
        // Ends the utility before the base class takes down its own part of the fixture.
        m_encerra.reset();
        ColetaFixture::TearDown();
    }

    // Uses EXPECT because ASSERT can't be used in a function that returns a value; callers must
    // therefore check for an empty path themselves before starting the program.
    static QString programa(const char* nome)
    {
        const QString p = QStandardPaths::findExecutable(QString::fromLatin1(nome));
        EXPECT_FALSE(p.isEmpty()) << nome << " missing: scripts/install-deps installs it";
        return p;
    }

    quint16 m_porta = 0;
    QProcess m_utilitario;
    // Declared after m_utilitario so that it is destroyed first, which keeps its reference valid
    // even when TearDown has not reset it.
    std::unique_ptr<Encerra> m_encerra{new Encerra{m_utilitario}};
};

TEST_F(PainelExterno, PrometheusScrapesTheSeriesOfEveryClock)
{
    const QString prometheus = programa("prometheus");
    ASSERT_FALSE(prometheus.isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const quint16 portaProm = portaLivre();
    QFile config(dir.filePath("prometheus.yml"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // The short interval brings the first samples quickly. The timeout is lowered with it, since
    // Prometheus rejects one longer than the interval.
    config.write(QStringLiteral("global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n"
                                "scrape_configs:\n  - job_name: comunicacao-topdata\n    static_configs:\n"
                                "      - targets: ['127.0.0.1:%1']\n")
                     .arg(m_porta)
                     .toUtf8());
    // Flushes the text to disk before Prometheus reads it.
    config.close();
    QProcess servidor;
    servidor.setProcessChannelMode(QProcess::MergedChannels);
    servidor.start(prometheus, {"--config.file=" + config.fileName(), "--storage.tsdb.path=" + dir.filePath("dados"),
                                QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(portaProm)});
    ASSERT_TRUE(servidor.waitForStarted(10000));
    // Declared after dir, so the server has stopped writing its data by the time the directory is
    // removed.
    const Encerra encerra{servidor};

    // Runs an instant query and returns its result list. Full encoding is needed for the braces
    // and quotes of selectors such as up{instance="..."}. While the server is still starting, a
    // body without data.result gives an empty array, which the polling loop below relies on.
    const auto consulta = [&](const QString& expressao) {
        QUrlQuery q;
        q.addQueryItem("query", expressao);
        return QJsonDocument::fromJson(
                   pedeHttp(portaProm, "/api/v1/query?" + q.toString(QUrl::FullyEncoded)).corpo)["data"]["result"]
            .toArray();
    };
    // The clock series, once Prometheus has scraped the utility.
    QJsonArray gravados;
    const QDeadlineTimer prazo(60000);
    while ((gravados = consulta("comunicacao_topdata_relogio_registros_gravados_total")).size() < 3) {
        ASSERT_FALSE(prazo.hasExpired()) << "Prometheus got no series; it said:\n" << servidor.readAll().toStdString();
        ASSERT_EQ(servidor.state(), QProcess::Running) << servidor.readAll().toStdString();
        QThread::msleep(500);
    }
    QMap<QString, QString> porRelogio;
    for (const QJsonValue& s : gravados) {
        EXPECT_EQ(s["metric"]["job"].toString(), "comunicacao-topdata");
        // A sample is a pair of timestamp and value, with the value sent as a string; hence index
        // 1 and the comparison with "15" rather than a number.
        porRelogio[s["metric"]["idrep"].toString()] = s["value"][1].toString();
    }
    EXPECT_EQ(porRelogio, (QMap<QString, QString>{{kBom, "15"}, {kOutro, "4"}, {kMudo, "0"}}));

    QMap<QString, QString> alerta;
    for (const QJsonValue& s : consulta("comunicacao_topdata_relogio_em_alerta"))
        alerta[s["metric"]["idrep"].toString()] = s["value"][1].toString();
    EXPECT_EQ(alerta, (QMap<QString, QString>{{kBom, "0"}, {kOutro, "0"}, {kMudo, "1"}}));

    // Prometheus generates the up series itself, 1 when the last scrape succeeded, and labels it
    // by default with the target's host and port.
    const QJsonArray up = consulta(QStringLiteral("up{instance=\"127.0.0.1:%1\"}").arg(m_porta));
    ASSERT_EQ(up.size(), 1);
    EXPECT_EQ(up[0]["value"][1].toString(), "1");
    const QJsonArray alvos =
        QJsonDocument::fromJson(pedeHttp(portaProm, "/api/v1/targets").corpo)["data"]["activeTargets"].toArray();
    ASSERT_EQ(alvos.size(), 1);
    EXPECT_EQ(alvos[0]["lastError"].toString(), "");
}

TEST_F(PainelExterno, ChromiumShowsARowPerClockWithItsState)
{
    const QString chromium = programa("chromium");
    ASSERT_FALSE(chromium.isEmpty());
    QTemporaryDir perfil;
    ASSERT_TRUE(perfil.isValid());
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(m_porta);
    // Each call is a separate browser run on the same profile, finished before the next begins.
    // The channels stay apart here, unlike for the other processes: stdout carries the DOM and
    // stderr the log searched for errors.
    const auto abre = [&](const QStringList& acao, QByteArray* saida, QByteArray* erros) {
        QProcess p;
        p.start(chromium, QStringList{"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                                      "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                      "--enable-logging=stderr", "--v=0", "--user-data-dir=" + perfil.path()} +
                              acao + QStringList{url});
        const Encerra encerra{p};
        EXPECT_TRUE(p.waitForFinished(60000)) << "chromium did not finish";
        *saida = p.readAllStandardOutput();
        *erros = p.readAllStandardError();
    };

    QByteArray dom, erros;
    abre({"--dump-dom"}, &dom, &erros);
    // The rows, as the browser built them.
    QMap<QString, QString> estados;
    // Matches the attributes in exactly this order, so reordering them in the page empties the
    // map. A row with data-idrep="4004330000023" and data-estado="nunca" becomes one entry, idrep
    // to state.
    const QRegularExpression linha(
        QStringLiteral("<tr class=\"[a-z]+\" data-idrep=\"([^\"]+)\" data-estado=\"([a-z]+)\">"));
    for (auto m = linha.globalMatch(QString::fromUtf8(dom)); m.hasNext();) {
        const QRegularExpressionMatch r = m.next();
        estados[r.captured(1)] = r.captured(2);
    }
    EXPECT_EQ(estados, (QMap<QString, QString>{{kBom, "ok"}, {kOutro, "ok"}, {kMudo, "nunca"}})) << dom.toStdString();
    // The clock's name contains <B> on purpose: unescaped, the browser would have built an element
    // from it and the dump would not hold this text.
    EXPECT_TRUE(dom.contains("Galpão &lt;B&gt;"));
    EXPECT_TRUE(dom.contains(">nunca coletado<"));
    EXPECT_TRUE(dom.contains("Instância: "));
    // Covers console messages, content blocked by a security policy and network errors, in that
    // order.
    for (const char* erro : {"CONSOLE", "Refused to", "ERR_"})
        EXPECT_FALSE(erros.contains(erro)) << erros.toStdString();

    const QString imagem = perfil.filePath("painel.png");
    abre({"--screenshot=" + imagem, "--window-size=1100,500", "--hide-scrollbars"}, &dom, &erros);
    QFile png(imagem);
    ASSERT_TRUE(png.open(QIODevice::ReadOnly)) << erros.toStdString();
    const QByteArray bytes = png.readAll();
    // The eight-byte signature that opens a PNG file.
    EXPECT_TRUE(bytes.startsWith("\x89PNG\r\n\x1a\n"));
    EXPECT_GT(bytes.size(), 10000) << "a blank screenshot is smaller";
    for (const char* erro : {"CONSOLE", "Refused to", "ERR_"})
        EXPECT_FALSE(erros.contains(erro)) << erros.toStdString();
}

} // namespace
