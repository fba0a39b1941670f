// The panel served from the process of a real cycle, against emulated clocks and the SQLite store:
// what /situacao.json says is what `relogio-topdata situacao --json` prints; the page and the
// metrics show each clock's state; only GET is answered, requests and connections are bounded, no
// secret of the settings shows; two instances with their shares each serve their own; and clients
// that send a byte a second, or never read, leave the cycle's duration as it was.

#include "coletafixture.h"
#include "painel/servidor.h"
#include "painelfixture.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <atomic>
#include <thread>

using namespace topdata;
using namespace topdata::test;

namespace {

const QString kBom = QStringLiteral("4004330000011");
const QString kFalho = QStringLiteral("4004330000012");
const QString kMudo = QStringLiteral("4004330000013"); // registered at a port where nothing answers
const QString kSenha = QStringLiteral("s3nh@-Secreta");
const QString kChave = QStringLiteral("CHAVE-SECRETA-DO-RELOGIO");

class PainelNoCiclo : public ColetaFixture {
protected:
    void SetUp() override
    {
        ColetaFixture::SetUp();
        startEmulator({QJsonObject{{"numeroSerie", kBom}, {"registros", 12}},
                        QJsonObject{{"numeroSerie", kFalho},
                                    {"registros", 8},
                                    {"nsrAusentes", QJsonArray{3, 4}},
                                    {"naoProntos", QJsonArray{QJsonObject{{"nsr", 6}}}}}});
        cadastraRelogio(kBom, kBom, QStringLiteral("Recepção <principal>"));
        cadastraRelogio(kFalho, kFalho, QStringLiteral("Galpão"));
        addClock(kMudo, QStringLiteral("Desligado"), portaLivre());
        addClockTables(kMudo);
        escreveIni();
    }

    void escreveIni(const QString& extra = {})
    {
        writeSqliteIni(QStringLiteral("componente=emulador\r\ntempolimiterelogio=1000\r\nPassword=%1\r\n"
                                      "chavecomunicacao=%2\r\n")
                           .arg(QString::fromLatin1(kSenha.toUtf8().toBase64()), kChave) +
                       extra);
    }

    // A core over this folder whose cycles keep their figures for a panel of its own.
    quint16 serve(TfmMain& nucleo, Figuras& figuras, std::unique_ptr<Painel>& painel, Painel::Limites limites = {})
    {
        nucleo.setFiguras(&figuras);
        painel = std::make_unique<Painel>(figuras, Identidade{"maquina", m_dir.path(), "127.0.0.1", 1, "1.0"}, limites);
        QString erro;
        EXPECT_TRUE(painel->inicia({QHostAddress(QHostAddress::LocalHost), 0}, &erro)) << erro.toStdString();
        return painel->porta();
    }

    QJsonArray ferramentaJson()
    {
        QProcess p;
        p.start(QStringLiteral(TOPDATA_BIN_DIR "/relogio-topdata"), {"situacao", "--json", "--pasta", m_dir.path()});
        EXPECT_TRUE(p.waitForFinished(30000));
        return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    }
};

QJsonArray jsonDe(const RespostaHttp& r)
{
    return QJsonDocument::fromJson(r.corpo).array();
}

TEST_F(PainelNoCiclo, ServesWhatSituacaoPrintsAndEachClocksStateAsCyclesGo)
{
    Figuras figuras;
    std::unique_ptr<Painel> painel;
    const quint16 porta = serve(core(), figuras, painel);

    // Before any cycle: no clock known, the page says so.
    RespostaHttp r = pedeHttp(porta, "/");
    ASSERT_EQ(r.status, 200) << r.erro.toStdString();
    EXPECT_EQ(r.tipo, "text/html; charset=utf-8");
    EXPECT_TRUE(r.corpo.contains("Nenhum ciclo concluído ainda"));
    EXPECT_EQ(jsonDe(pedeHttp(porta, "/situacao.json")), QJsonArray());

    for (int ciclo = 1; ciclo <= 3; ++ciclo) {
        SCOPED_TRACE(ciclo);
        core().Sincroniza();
        const QJsonArray painelJson = jsonDe(pedeHttp(porta, "/situacao.json"));
        ASSERT_EQ(painelJson.size(), 3);
        EXPECT_EQ(painelJson, ferramentaJson());

        const QString pagina = QString::fromUtf8(pedeHttp(porta, "/").corpo);
        const QString metricas = QString::fromUtf8(pedeHttp(porta, "/metrics").corpo);
        EXPECT_TRUE(pagina.contains(QStringLiteral("data-idrep=\"%1\" data-estado=\"ok\"").arg(kBom)))
            << pagina.toStdString();
        EXPECT_TRUE(pagina.contains("Recepção &lt;principal&gt;"));
        // The clock that never answers never completed a collection; after three cycles it alerts.
        const QString mudo = ciclo < 3 ? "nunca" : "alerta";
        EXPECT_TRUE(pagina.contains(QStringLiteral("data-idrep=\"%1\" data-estado=\"%2\"").arg(kMudo, mudo)));
        EXPECT_TRUE(metricas.contains(QStringLiteral("comunicacao_topdata_ciclos_total %1\n").arg(ciclo)));
        EXPECT_TRUE(metricas.contains("comunicacao_topdata_banco_acessivel 1\n"));
        EXPECT_TRUE(
            metricas.contains(QStringLiteral("comunicacao_topdata_relogio_falhas_consecutivas{idrep=\"%1\"} %2\n")
                                  .arg(kMudo)
                                  .arg(ciclo)));
        EXPECT_TRUE(metricas.contains(
            QStringLiteral("comunicacao_topdata_relogio_registros_gravados_total{idrep=\"%1\"} 12\n").arg(kBom)))
            << metricas.toStdString();
        EXPECT_TRUE(metricas.contains(
            QStringLiteral("comunicacao_topdata_relogio_importacoes_total{idrep=\"%1\"} 12\n").arg(kBom)));
    }
    // The third cycle set NSR 6 of the failing clock aside: counted, in quarantine, alerting.
    const QString metricas = QString::fromUtf8(pedeHttp(porta, "/metrics").corpo);
    EXPECT_TRUE(metricas.contains(
        QStringLiteral("comunicacao_topdata_relogio_registros_deixados_de_lado_total{idrep=\"%1\"} 1\n").arg(kFalho)))
        << metricas.toStdString();
    EXPECT_TRUE(metricas.contains(
        QStringLiteral("comunicacao_topdata_relogio_quarentena_registros{idrep=\"%1\"} 1\n").arg(kFalho)));
    EXPECT_TRUE(
        metricas.contains(QStringLiteral("comunicacao_topdata_relogio_em_alerta{idrep=\"%1\"} 1\n").arg(kFalho)));
    EXPECT_TRUE(metricas.contains(QStringLiteral("comunicacao_topdata_relogio_em_alerta{idrep=\"%1\"} 0\n").arg(kBom)));
    const QString pagina = QString::fromUtf8(pedeHttp(porta, "/").corpo);
    EXPECT_TRUE(pagina.contains(QStringLiteral("data-idrep=\"%1\" data-estado=\"alerta\"").arg(kFalho)));
    EXPECT_TRUE(pagina.contains("deixou de lado o registro NSR 6"));

    // The lines are the count the collection keeps, for the panel and `situacao` alike: a row deleted by
    // hand does not show there (`lacunas`, which walks the table, names it).
    sql(QStringLiteral("delete from %1 where nsr = '000000012'").arg(tabelaAfd(kBom)));
    const QJsonArray antes = jsonDe(pedeHttp(porta, "/situacao.json"));
    EXPECT_EQ(antes[0]["linhas"].toInt(), 12);
    EXPECT_EQ(ferramentaJson().at(0)["linhas"].toInt(), 12);

    // A cycle that cannot reach the database: said on top, the clocks as last seen.
    writeIni(QStringLiteral("Protocol=sqlite\r\nDatabase=nao-existe.db\r\n"));
    core().Sincroniza();
    const QString semBanco = QString::fromUtf8(pedeHttp(porta, "/metrics").corpo);
    EXPECT_TRUE(semBanco.contains("comunicacao_topdata_ciclos_total 4\n"));
    EXPECT_TRUE(semBanco.contains("comunicacao_topdata_banco_acessivel 0\n"));
    EXPECT_TRUE(pedeHttp(porta, "/").corpo.contains("banco de dados inacessível"));
    EXPECT_EQ(jsonDe(pedeHttp(porta, "/situacao.json")).size(), 3);
}

TEST_F(PainelNoCiclo, AnswersOnlyGetToItsThreePathsAndShowsNoSecret)
{
    Figuras figuras;
    std::unique_ptr<Painel> painel;
    const quint16 porta = serve(core(), figuras, painel);
    core().Sincroniza();

    struct Caso {
        QByteArray metodo;
        QString caminho;
        int status;
    };
    for (const Caso& c : std::vector<Caso>{{"GET", "/", 200},
                                           {"GET", "/metrics", 200},
                                           {"GET", "/situacao.json", 200},
                                           {"GET", "/metrics?x=1", 200},
                                           {"GET", "/index.html", 404},
                                           {"GET", "/../SISTEMA.INI", 404},
                                           {"POST", "/", 405},
                                           {"PUT", "/metrics", 405},
                                           {"DELETE", "/situacao.json", 405}}) {
        SCOPED_TRACE(c.metodo.toStdString() + " " + c.caminho.toStdString());
        const RespostaHttp r = pedeHttp(porta, c.caminho, c.metodo);
        EXPECT_EQ(r.status, c.status) << r.erro.toStdString();
        for (const QString& segredo : {kSenha, kChave, QString::fromLatin1(kSenha.toUtf8().toBase64())})
            EXPECT_FALSE(QString::fromUtf8(r.corpo).contains(segredo));
    }
    // The page may load nothing from anywhere, not even from itself.
    const RespostaHttp r = pedeHttp(porta, "/");
    const auto csp = std::find_if(r.cabecalhos.begin(), r.cabecalhos.end(),
                                  [](const auto& h) { return h.first.toLower() == "content-security-policy"; });
    ASSERT_NE(csp, r.cabecalhos.end());
    EXPECT_TRUE(csp->second.startsWith("default-src 'none'"));
    EXPECT_FALSE(r.corpo.contains("http://")) << "no outside asset";
    EXPECT_FALSE(r.corpo.contains("https://"));
    EXPECT_FALSE(r.corpo.contains("<script"));
}

TEST(EnderecoDoPainel, AnIpAddressAndAPortOrNothing)
{
    struct Caso {
        const char* texto;
        const char* endereco; // nullptr: refused
        quint16 porta;
    };
    for (const Caso& c : std::vector<Caso>{{"127.0.0.1:8470", "127.0.0.1", 8470},
                                           {" 0.0.0.0:80 ", "0.0.0.0", 80},
                                           {"[::1]:9000", "::1", 9000},
                                           {"::1:9000", nullptr, 0},
                                           {"localhost:8470", nullptr, 0},
                                           {"127.0.0.1", nullptr, 0},
                                           {"127.0.0.1:", nullptr, 0},
                                           {"127.0.0.1:0", nullptr, 0},
                                           {"127.0.0.1:65536", nullptr, 0},
                                           {"127.0.0.1:84x", nullptr, 0},
                                           {":8470", nullptr, 0}}) {
        SCOPED_TRACE(c.texto);
        const std::optional<EnderecoPainel> e = leEnderecoPainel(QString::fromLatin1(c.texto));
        ASSERT_EQ(e.has_value(), c.endereco != nullptr);
        if (e) {
            EXPECT_EQ(e->endereco, QHostAddress(QString::fromLatin1(c.endereco)));
            EXPECT_EQ(e->porta, c.porta);
        }
    }
}

// The setting as the utility reads it at start: absent, nothing; wrong or taken, the history says so.
TEST_F(PainelNoCiclo, TheSettingStartsThePanelOrSaysWhyNot)
{
    QTcpServer ocupado;
    ASSERT_TRUE(ocupado.listen(QHostAddress::LocalHost, 0));
    const quint16 livre = portaLivre();
    struct Caso {
        QString valor; // the line painel=..., none when null
        const char* linha;
        bool serve;
    };
    for (const Caso& c : std::vector<Caso>{
             {QString(), nullptr, false},
             {QStringLiteral("localhost:8470"), "Configuração inválida: painel=\"localhost:8470\"", false},
             {QStringLiteral("127.0.0.1:%1").arg(ocupado.serverPort()), "Painel não servido em 127.0.0.1:", false},
             {QStringLiteral("127.0.0.1:%1").arg(livre), "Painel em http://127.0.0.1:", true}}) {
        SCOPED_TRACE(c.valor.toStdString());
        escreveIni(c.valor.isNull() ? QString() : QStringLiteral("painel=%1\r\n").arg(c.valor));
        RecordingMainView vista;
        TfmMain nucleo(vista, path(QStringLiteral("comunicacao-topdata")), m_time);
        nucleo.FormCreate();
        {
            const PainelDoUtilitario painel(nucleo);
            const QStringList falas = vista.messages().filter(QStringLiteral("ainel"));
            if (c.linha) {
                ASSERT_EQ(falas.size(), 1) << falas.join('\n').toStdString();
                EXPECT_TRUE(falas[0].contains(QString::fromUtf8(c.linha))) << falas[0].toStdString();
            } else {
                EXPECT_TRUE(falas.isEmpty()) << falas.join('\n').toStdString();
            }
            if (c.serve) {
                nucleo.Sincroniza();
                EXPECT_EQ(jsonDe(pedeHttp(livre, "/situacao.json")).size(), 3);
            }
        }
        // Stopped with its owner; the cycle goes on without it.
        EXPECT_NE(pedeHttp(livre, "/", "GET", 2000).status, 200);
        nucleo.Sincroniza();
    }
}

// Bound to the address given: another address of this machine reaches nothing.
TEST(EnderecoDoPainel, ListensOnTheAddressGivenOnly)
{
    Figuras figuras;
    Painel painel(figuras, Identidade{});
    QString erro;
    // A port nobody uses on 127.0.0.1 (one the system hands out for 127.0.0.2 may be in use there).
    ASSERT_TRUE(painel.inicia({QHostAddress(QStringLiteral("127.0.0.2")), portaLivre()}, &erro)) << erro.toStdString();
    QTcpSocket outro;
    outro.connectToHost(QHostAddress::LocalHost, painel.porta());
    EXPECT_FALSE(outro.waitForConnected(2000));
    QTcpSocket certo;
    certo.connectToHost(QHostAddress(QStringLiteral("127.0.0.2")), painel.porta());
    EXPECT_TRUE(certo.waitForConnected(2000)) << certo.errorString().toStdString();

    // A port taken is said, not ignored.
    Painel segundo(figuras, Identidade{});
    EXPECT_FALSE(segundo.inicia({QHostAddress(QStringLiteral("127.0.0.2")), painel.porta()}, &erro));
    EXPECT_FALSE(erro.isEmpty());
}

// Whether the server closed this connection within `ms`.
bool fechadaEm(QTcpSocket& s, int ms)
{
    return s.state() == QAbstractSocket::UnconnectedState || s.waitForDisconnected(ms);
}

TEST_F(PainelNoCiclo, BoundsRequestsConnectionsAndTheirTime)
{
    Figuras figuras;
    std::unique_ptr<Painel> painel;
    const Painel::Limites limites{4, 4096, 1500};
    const quint16 porta = serve(core(), figuras, painel, limites);

    // A request larger than the bound is never answered, and its connection is closed at the deadline.
    QTcpSocket grande;
    grande.connectToHost(QHostAddress::LocalHost, porta);
    ASSERT_TRUE(grande.waitForConnected(2000));
    grande.write("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 200000\r\n\r\n" + QByteArray(200000, 'a'));
    grande.flush();
    EXPECT_TRUE(fechadaEm(grande, 5000));
    EXPECT_EQ(grande.readAll(), QByteArray());

    // Connections beyond the bound are closed at once; those within it until their deadline.
    std::vector<std::unique_ptr<QTcpSocket>> abertas;
    for (int i = 0; i < limites.conexoes; ++i) {
        abertas.push_back(std::make_unique<QTcpSocket>());
        abertas.back()->connectToHost(QHostAddress::LocalHost, porta);
        ASSERT_TRUE(abertas.back()->waitForConnected(2000));
        abertas.back()->write("G");
    }
    QThread::msleep(200); // the server has taken them
    QTcpSocket demais;
    demais.connectToHost(QHostAddress::LocalHost, porta);
    ASSERT_TRUE(demais.waitForConnected(2000)); // the system accepts it; the server closes it
    EXPECT_TRUE(fechadaEm(demais, 1000));
    EXPECT_FALSE(abertas.front()->state() == QAbstractSocket::UnconnectedState);
    for (auto& s : abertas)
        EXPECT_TRUE(fechadaEm(*s, 5000));

    // Once they are gone, it answers again.
    EXPECT_EQ(pedeHttp(porta, "/metrics").status, 200);

    // Requests it cannot parse hold their connection no longer than the deadline either.
    std::vector<std::unique_ptr<QTcpSocket>> estragadas;
    for (int i = 0; i < limites.conexoes + 2; ++i) {
        estragadas.push_back(std::make_unique<QTcpSocket>());
        estragadas.back()->connectToHost(QHostAddress::LocalHost, porta);
        ASSERT_TRUE(estragadas.back()->waitForConnected(2000));
        estragadas.back()->write("\x01\x02 nada disto \xff\r\n\r\n");
        estragadas.back()->flush();
    }
    for (auto& s : estragadas)
        EXPECT_TRUE(fechadaEm(*s, 5000));
    EXPECT_EQ(pedeHttp(porta, "/metrics").status, 200);
}

// One client holding as many idle connections as the panel takes starves no other: those beyond its own
// share are closed at once, and a scrape from another address is answered while its share is still held
// (no deadline has freed them: both are a minute here).
TEST_F(PainelNoCiclo, OneClientHoldingIdleConnectionsStarvesNoOther)
{
    Figuras figuras;
    std::unique_ptr<Painel> painel;
    Painel::Limites limites;
    limites.prazoMs = 60000;
    limites.prazoPedidoMs = 60000;
    ASSERT_LT(limites.porCliente, limites.conexoes);
    const quint16 porta = serve(core(), figuras, painel, limites);

    std::vector<std::unique_ptr<QTcpSocket>> ociosas;
    for (int i = 0; i < limites.conexoes; ++i) {
        ociosas.push_back(std::make_unique<QTcpSocket>());
        ASSERT_TRUE(ociosas.back()->bind(QHostAddress(QStringLiteral("127.0.0.2"))));
        ociosas.back()->connectToHost(QHostAddress::LocalHost, porta);
        ASSERT_TRUE(ociosas.back()->waitForConnected(2000));
    }
    for (int i = limites.porCliente; i < limites.conexoes; ++i)
        EXPECT_TRUE(fechadaEm(*ociosas[i], 5000)) << "connection " << i << " of one client";

    for (int scrape = 0; scrape < 3; ++scrape) {
        const RespostaHttp r = pedeHttp(porta, "/metrics", "GET", 5000);
        EXPECT_EQ(r.status, 200) << r.erro.toStdString();
        EXPECT_TRUE(r.corpo.contains("comunicacao_topdata_ciclos_total")) << r.corpo.toStdString();
    }
    for (int i = 0; i < limites.porCliente; ++i)
        EXPECT_EQ(ociosas[i]->state(), QAbstractSocket::ConnectedState) << "connection " << i << " let go";
}

// A connection whose request does not come whole within its deadline is closed well before the
// connection's own; one whose request came is answered.
TEST_F(PainelNoCiclo, ARequestThatDoesNotComeInTimeLosesItsConnection)
{
    Figuras figuras;
    std::unique_ptr<Painel> painel;
    Painel::Limites limites;
    limites.prazoMs = 60000;
    limites.prazoPedidoMs = 300;
    const quint16 porta = serve(core(), figuras, painel, limites);
    for (const QByteArray& parte : {QByteArray(), QByteArray("GET /metrics HTTP/1.1\r\nHost: x\r\n")}) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, porta);
        ASSERT_TRUE(s.waitForConnected(2000));
        s.write(parte);
        s.flush();
        EXPECT_TRUE(fechadaEm(s, 10000)) << parte.toStdString();
        EXPECT_EQ(s.readAll(), QByteArray());
    }
    const RespostaHttp r = pedeHttp(porta, "/metrics", "GET", 5000);
    EXPECT_EQ(r.status, 200) << r.erro.toStdString();
}

// Clients that dribble a request one byte a second, or ask for the page and never read it, while a
// cycle runs: the cycle takes as long as without them (within a margin wide enough for a busy machine,
// far below what one slow client would cost a cycle it could hold up), and a quick client asking in
// the middle of the cycle is answered before it ends.
TEST_F(PainelNoCiclo, SlowClientsLeaveTheCycleAsItWas)
{
    // Clocks slow enough for a cycle of a few seconds.
    m_emulador.reset();
    QJsonArray lentos;
    for (int i = 0; i < 3; ++i)
        lentos.append(
            QJsonObject{{"numeroSerie", QStringLiteral("40043300001%1").arg(i)},
                        {"registros", 20},
                        {"falhas", QJsonArray{QJsonObject{{"metodo", "SolicitarRegistroNsr"}, {"atrasoMs", 40}}}}});
    startEmulator(lentos);
    sql(QStringLiteral("delete from tbrep"));
    for (int i = 0; i < 3; ++i)
        cadastraRelogio(QStringLiteral("40043300001%1").arg(i), QStringLiteral("40043300001%1").arg(i));

    Figuras figuras;
    std::unique_ptr<Painel> painel;
    // Every slow client from one address, and none let go by the request's deadline: at their worst.
    const quint16 porta = serve(core(), figuras, painel, Painel::Limites{16, 16384, 60000, 16, 60000});
    std::atomic<bool> emCiclo{false};
    const auto duracaoDoCiclo = [&] {
        // The same records collected again each time.
        sql(QStringLiteral("delete from marvessa_afd.tbcoletaestado"));
        for (int i = 0; i < 3; ++i)
            sql(QStringLiteral("delete from %1").arg(tabelaAfd(QStringLiteral("40043300001%1").arg(i))));
        QElapsedTimer t;
        t.start();
        emCiclo = true;
        core().Sincroniza();
        emCiclo = false;
        return t.elapsed();
    };
    core().Sincroniza(); // tables made, caches warm
    const qint64 sozinho = duracaoDoCiclo();

    std::atomic<bool> parar{false};
    QByteArray respostaDuranteCiclo; // a quick client's answer, while the cycle ran
    bool aindaEmCiclo = false;
    std::atomic<int> bytesEnviados{0};
    std::thread lentidao([&] {
        std::vector<std::unique_ptr<QTcpSocket>> gotejando, surdos;
        for (int i = 0; i < 6; ++i) {
            gotejando.push_back(std::make_unique<QTcpSocket>());
            gotejando.back()->connectToHost(QHostAddress::LocalHost, porta);
            gotejando.back()->waitForConnected(2000);
            // A request for the page whose answer is never read.
            surdos.push_back(std::make_unique<QTcpSocket>());
            surdos.back()->setReadBufferSize(1);
            surdos.back()->connectToHost(QHostAddress::LocalHost, porta);
            surdos.back()->waitForConnected(2000);
            surdos.back()->write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
            surdos.back()->waitForBytesWritten(1000);
        }
        const QByteArray pedido = "GET /metrics HTTP/1.1\r\nHost: x\r\n" + QByteArray(1000, 'x');
        bool rapidoFeito = false;
        for (int i = 0; !parar && i < pedido.size(); ++i) {
            if (!rapidoFeito && emCiclo) {
                // A quick client in the middle of the cycle is answered at once.
                QThread::msleep(300);
                QTcpSocket rapido;
                rapido.connectToHost(QHostAddress::LocalHost, porta);
                rapido.waitForConnected(2000);
                rapido.write("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
                while (rapido.waitForReadyRead(1000))
                    respostaDuranteCiclo += rapido.readAll();
                aindaEmCiclo = emCiclo;
                rapidoFeito = true;
            }
            for (auto& s : gotejando) {
                s->write(pedido.mid(i, 1));
                s->waitForBytesWritten(100);
            }
            ++bytesEnviados;
            for (int espera = 0; !parar && !(emCiclo && !rapidoFeito) && espera < 10; ++espera)
                QThread::msleep(100);
        }
    });
    QThread::msleep(1500);
    const qint64 comLentos = duracaoDoCiclo();
    // The panel still answers a quick client meanwhile.
    const RespostaHttp r = pedeHttp(porta, "/metrics", "GET", 5000);
    parar = true;
    lentidao.join();

    EXPECT_GE(bytesEnviados.load(), 2) << "the slow clients were sending during the cycle";
    EXPECT_TRUE(aindaEmCiclo) << "answered only after the cycle";
    EXPECT_TRUE(respostaDuranteCiclo.startsWith("HTTP/1.1 200")) << respostaDuranteCiclo.toStdString();
    EXPECT_TRUE(respostaDuranteCiclo.contains("\ncomunicacao_topdata_ciclo_em_andamento 1\n"));
    EXPECT_LE(comLentos, sozinho * 2 + 2000) << "alone " << sozinho << " ms, with slow clients " << comLentos << " ms";
    EXPECT_EQ(r.status, 200) << r.erro.toStdString();
    std::printf("cycle alone: %lld ms; with 12 slow clients: %lld ms\n", static_cast<long long>(sozinho),
                static_cast<long long>(comLentos));
}

// Two instances on one database, each with its share: each serves its own clocks and says which it is.
TEST_F(PainelNoCiclo, EachInstanceServesItsOwnShare)
{
    escreveIni(QStringLiteral("particao=1/2\r\n"));
    Figuras figuras1, figuras2;
    std::unique_ptr<Painel> painel1, painel2;
    const quint16 porta1 = serve(core(), figuras1, painel1);
    core().Sincroniza();

    escreveIni(QStringLiteral("particao=2/2\r\n"));
    RecordingMainView vista;
    TfmMain segundo(vista, path(QStringLiteral("comunicacao-topdata")), m_time);
    segundo.FormCreate();
    const quint16 porta2 = serve(segundo, figuras2, painel2);
    segundo.Sincroniza();

    QStringList todos;
    for (const auto& [porta, parte] : {std::pair{porta1, 1}, std::pair{porta2, 2}}) {
        SCOPED_TRACE(parte);
        const Particao p{parte, 2};
        for (const QJsonValue& r : jsonDe(pedeHttp(porta, "/situacao.json"))) {
            EXPECT_TRUE(p.inclui(r["idrep"].toString())) << r["idrep"].toString().toStdString();
            todos << r["idrep"].toString();
        }
        EXPECT_TRUE(pedeHttp(porta, "/").corpo.contains(QStringLiteral("partição %1/2").arg(parte).toUtf8()));
    }
    todos.sort();
    EXPECT_EQ(todos, (QStringList{kBom, kFalho, kMudo}));
}

} // namespace
