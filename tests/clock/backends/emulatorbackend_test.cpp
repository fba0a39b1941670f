// The emulator backend against a real emulador-rep: identity, settings and every way a connection can fail.

#include "backendfixture.h"

#include "component/innerrepplus.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <future>
#include <thread>

using namespace topdata;

// The Ler getters only hand back what a Solicitar request has stored in the object. Connecting
// stores no identity, so the serial is empty until SolicitarInformacoesRep returns 0; that single
// call then fills all four values.
TEST_F(EmulatorBackendTest, ReadsTheIdentityInOneRequest)
{
    startEmulator(
        R"({"numeroSerie":"000123","versaoFirmware":"5.02","modeloBiometrico":"Sensor X","statusRep":"Bloqueado"})");
    auto sdk = connectTo(QStringLiteral("000123"));
    EXPECT_EQ(sdk->LerNumSerieRep(), u"") << "nothing was fetched yet";
    ASSERT_EQ(sdk->SolicitarInformacoesRep(), 0);
    EXPECT_EQ(sdk->LerVersaoFirmware(), u"5.02");
    EXPECT_EQ(sdk->LerModeloBiometrico(), u"Sensor X");
    EXPECT_EQ(sdk->LerStatusRep(), u"Bloqueado");
    EXPECT_EQ(sdk->LerNumSerieRep(), u"000123");
}

// One SolicitarConfiguracoesRep fills every setting, and LerConfiguracao then reads each by its
// method name. A setting the clock holds as empty text reads the same as one never fetched, so the
// count of filled values is what shows that the rest arrived.
TEST_F(EmulatorBackendTest, ReadsAllThirtyFourSettings)
{
    // The keys go without the Ler prefix that the read methods carry. Settings left out of this
    // JSON still come back with a value, so only HostDNS, set to an empty text here, is missing
    // from the count.
    startEmulator(R"({"numeroSerie":"7","configuracoes":{"SenhaComunicacao":"9876","InicioHorarioVerao":"03/11/2024",
                   "HostDNS":""}})");
    auto sdk = connectTo(QStringLiteral("7"));
    ASSERT_EQ(sdk->SolicitarConfiguracoesRep(), 0);
    EXPECT_EQ(sdk->LerConfiguracao("LerSenhaComunicacao"), u"9876");
    EXPECT_EQ(sdk->LerConfiguracao("LerInicioHorarioVerao"), u"03/11/2024");
    EXPECT_EQ(sdk->LerConfiguracao("LerHostDNS"), u"");
    // The port is not among the configured settings: the clock has to report the one it really
    // listens on, as text, while m_emu->port gives it as a number.
    EXPECT_EQ(q(sdk->LerConfiguracao("LerPorta")), QString::number(m_emu->port(QStringLiteral("7"))));
    int filled = 0;
    for (const char* method : kLeiturasConfiguracao)
        filled += sdk->LerConfiguracao(method).empty() ? 0 : 1;
    EXPECT_EQ(filled, 33) << "every setting but the emptied HostDNS has a value";
}

// Both kinds of failed connection end in the same code, and the object stays usable afterwards:
// later requests return kSdkErro instead of throwing, and reads stay empty.
TEST_F(EmulatorBackendTest, ClockThatRefusesConnectionsGivesErro)
{
    startEmulator(QJsonArray{jsonObject(R"({"numeroSerie":"off","conexao":"desligado"})"),
                             jsonObject(R"({"numeroSerie":"rst","conexao":"recusar"})")});
    for (const QString serial : {QStringLiteral("off"), QStringLiteral("rst")}) {
        // Starting from -1 keeps a code that was never written from passing for one of the
        // expected results.
        std::int32_t code = -1;
        auto sdk = connectTo(serial, &code);
        EXPECT_EQ(code, kSdkErro) << qPrintable(serial);
        EXPECT_EQ(sdk->SolicitarInformacoesRep(), kSdkErro) << qPrintable(serial);
        EXPECT_EQ(sdk->LerNumSerieRep(), u"");
        EXPECT_EQ(sdk->SolicitarRegistroNsr(1), kSdkErro);
    }
}

// With no DefinirParametrosComunicacao before it, a request has no clock to go to. It must come
// back as a plain error code, neither an exception nor a timeout.
TEST_F(EmulatorBackendTest, RequestWithoutAddressGivesErro)
{
    EmulatorBackend sdk(300);
    EXPECT_EQ(sdk.SolicitarInformacoesRep(), kSdkErro);
    EXPECT_EQ(sdk.SolicitarListaEmpregados(), kSdkErro);
}

TEST_F(EmulatorBackendTest, SlowClockGivesTimeoutAtTheBackendsLimit)
{
    // A falhas entry without metodo delays the connection request too, so "slow" already fails
    // inside connectTo. Naming SolicitarInformacoesRep lets "once" connect first, and vezes 1
    // spends the delay on a single request. Both delays, 1000 ms, are well over the 300 ms limit
    // passed to connectTo.
    startEmulator(QJsonArray{jsonObject(R"({"numeroSerie":"slow","falhas":[{"atrasoMs":1000}]})"),
                             jsonObject(R"({"numeroSerie":"once","falhas":[
                                 {"metodo":"SolicitarInformacoesRep","atrasoMs":1000,"vezes":1}]})")});
    std::int32_t code = -1;
    // The clock would have answered 0 after its delay: a 2 means the backend stopped waiting at its own limit.
    auto slow = connectTo(QStringLiteral("slow"), &code, 300);
    EXPECT_EQ(code, kSdkTimeout);
    EXPECT_EQ(slow->SolicitarInformacoesRep(), kSdkTimeout);

    // The late answer of a timed-out request is never taken for the answer of a later one: the object asks that
    // clock nothing more, and a new object reads the clock's own answer.
    auto once = connectTo(QStringLiteral("once"), nullptr, 300);
    EXPECT_EQ(once->SolicitarInformacoesRep(), kSdkTimeout);
    // The single delay is used up by now, so a request that reached the clock would be answered
    // with 0. A second kSdkTimeout can therefore only come from the object itself.
    EXPECT_EQ(once->SolicitarInformacoesRep(), kSdkTimeout);
    EXPECT_EQ(once->LerNumSerieRep(), u"");
    auto next = connectTo(QStringLiteral("once"), nullptr, 300);
    EXPECT_EQ(next->SolicitarInformacoesRep(), kSdkOk);
    EXPECT_EQ(next->LerNumSerieRep(), u"once");
}

// Until a clock has answered once in a visit, the short limit of the identity request applies; after that, the
// whole limit, for every object of the visit.
TEST_F(EmulatorBackendTest, FirstAnswerOfAVisitHasTheShortLimitLaterOnesTheWholeOne)
{
    // The 800 ms delay lies between the two limits used below, 300 and 5000 ms, so the result of a
    // delayed request tells which limit was in force. "lento" is slow on the connection, "rapido"
    // only on the record.
    startEmulator(QJsonArray{jsonObject(R"({"numeroSerie":"lento","falhas":[
                                 {"metodo":"DefinirParametrosComunicacao","atrasoMs":800}]})"),
                             jsonObject(R"({"numeroSerie":"rapido","registros":3,"falhas":[
                                 {"metodo":"SolicitarRegistroNsr","atrasoMs":800}]})")});
    struct Caso {
        QString serie;
        std::int32_t conexao, registro; // codes of the connection and of a record request
    };
    for (const Caso& c : {Caso{"lento", kSdkTimeout, kSdkTimeout}, Caso{"rapido", kSdkOk, kSdkOk}}) {
        SCOPED_TRACE(c.serie.toStdString());
        // Both objects of a case share this state, which is how the second learns that the clock
        // has answered the first. Each case makes its own, so one clock's visit does not affect
        // the other's.
        const auto visita = std::make_shared<RelogiosDaVisita>();
        const auto objeto = [&] {
            // 5000 is the whole limit and 300 the short one that applies until the clock has
            // answered in this visit.
            auto sdk = std::make_unique<EmulatorBackend>(5000, 0, visita, 300);
            sdk->DefinirPortaComunicacao(m_emu->port(c.serie));
            return sdk;
        };
        auto primeiro = objeto();
        // For "lento" 800 ms exceeds the short limit of 300, giving a timeout. "rapido" has no
        // delay on this method, so it answers in time and earns the whole limit for the visit.
        EXPECT_EQ(primeiro->DefinirParametrosComunicacao(u(QStringLiteral("52998224725")), u(EmulatorProcess::host()),
                                                         u(QStringLiteral("CHAVE")), 0),
                  c.conexao);
        // A second object of the same visit: the clock that answered has the whole limit for a slow record.
        auto segundo = objeto();
        segundo->DefinirParametrosComunicacao(u(QStringLiteral("52998224725")), u(EmulatorProcess::host()),
                                              u(QStringLiteral("CHAVE")), 0);
        // "rapido" takes 800 ms here, which fits only under 5000. "lento" has no delay on this
        // method; it still gives a timeout because the object's connection request met silence
        // just before, and that ends its requests.
        EXPECT_EQ(segundo->SolicitarRegistroNsr(1), c.registro);
    }
}

namespace {

// Lines of the emulator's --verbose log of clock `serial` that hold `text`.
qsizetype logLines(const QString& log, const QString& serial, const QString& text)
{
    // The closing bracket in the prefix keeps a serial from matching a longer one that begins with
    // it, and startsWith leaves out lines that merely mention the serial further on.
    qsizetype count = 0;
    for (const QString& line : log.split(u'\n')) {
        if (line.startsWith(QStringLiteral("[%1] ").arg(serial)) && line.contains(text))
            ++count;
    }
    return count;
}

} // namespace

// A clock that accepts the connection and never answers is waited for once: after DefinirParametrosComunicacao
// has met the limit, every request of that object gives the same code at once, with no connection or request more.
TEST_F(EmulatorBackendTest, SilentClockIsWaitedForOnceThenEveryRequestOfTheObjectFailsAtOnce)
{
    // The log lines counted at the end depend on --verbose.
    startEmulator(QJsonArray{jsonObject(R"({"numeroSerie":"mudo","conexao":"mudo"})")}, {QStringLiteral("--verbose")});
    std::int32_t code = -1;
    auto sdk = connectTo(QStringLiteral("mudo"), &code, 1000);
    EXPECT_EQ(code, kSdkTimeout);

    // Gives the bio list an entry, so that the codes of the list requests below cannot be put down
    // to an empty list.
    sdk->IncluirPisEmpregadoListaBio(u"12034567899");
    // Calls go through invoke so that one loop can cover methods of different signatures. The
    // first row repeats the connection to the same address, which must not open a new attempt
    // either.
    const std::pair<const char*, std::vector<SdkArg>> requests[] = {
        {"DefinirParametrosComunicacao", {u"52998224725", u(EmulatorProcess::host()), u"CHAVE", 0}},
        {"SolicitarInformacoesRep", {}},
        {"SolicitarConfiguracoesRep", {}},
        {"SolicitarDadosEmpregador", {}},
        {"SolicitarRegistroNsr", {1}},
        {"EnviarListaIndividualEmpregados", {}},
        {"EnviarListaExclusaoEmpregados", {}},
        {"SolicitarListaEmpregados", {}},
        {"SolicitarListaBioEmpregados", {}},
        {"SolicitarTemplatesListaBio", {}},
        {"EnviarListaBioExclusao", {}},
        {"EnviarListaBioEmpregados", {}},
        {"EnviarEmpregador", {}},
    };
    // std::get throws if the variant holds a text, so the loop also checks that each of these
    // methods answers with a number.
    for (const auto& [method, args] : requests)
        EXPECT_EQ(std::get<std::int32_t>(sdk->invoke(method, args)), kSdkTimeout) << method;
    EXPECT_EQ(sdk->LerNumSerieRep(), u"");

    m_emu->stop();
    const QString log = m_emu->errorOutput();
    // connectTo's request and the thirteen calls of the table together leave one accepted
    // connection and one unanswered request. Codes alone could not show this, since waiting again
    // would also end in kSdkTimeout.
    EXPECT_EQ(logLines(log, QStringLiteral("mudo"), QStringLiteral("conexão aceita")), 1) << qPrintable(log);
    EXPECT_EQ(logLines(log, QStringLiteral("mudo"), QStringLiteral("sem resposta")), 1) << qPrintable(log);
    EXPECT_EQ(logLines(log, QStringLiteral("mudo"), QStringLiteral(R"("op":"DefinirParametrosComunicacao")")), 1);
}

// Silence met by a later request ends the object's requests to that clock too; pointed at another clock, the same
// object asks again. A refused connection is not silence (ClockRestartedBetweenRequestsIsReconnected), nor is a
// code 2 the clock answers (EachListSendCanFailOnItsOwn).
TEST_F(EmulatorBackendTest, SilenceEndsTheRequestsToThatClockOnlyForThatObject)
{
    // Only the record request is delayed, by 5000 ms against a limit of 1000, so the connection
    // and the identity succeed before the silence begins.
    startEmulator(QJsonArray{jsonObject(R"({"numeroSerie":"lento","registros":3,
                                            "falhas":[{"metodo":"SolicitarRegistroNsr","atrasoMs":5000}]})"),
                             jsonObject(R"({"numeroSerie":"vivo"})")},
                  {QStringLiteral("--verbose")});
    auto sdk = connectTo(QStringLiteral("lento"), nullptr, 1000);
    EXPECT_EQ(sdk->SolicitarInformacoesRep(), kSdkOk);
    EXPECT_EQ(sdk->SolicitarRegistroNsr(1), kSdkTimeout);
    EXPECT_EQ(sdk->SolicitarRegistroNsr(1), kSdkTimeout);
    // The clock would answer this one, as it did above. The silence counts for the clock as a
    // whole, not for the method that met it.
    EXPECT_EQ(sdk->SolicitarInformacoesRep(), kSdkTimeout);
    EXPECT_EQ(sdk->DefinirParametrosComunicacao(u"52998224725", u(EmulatorProcess::host()), u"CHAVE", 0), kSdkTimeout);

    // The host stays the same, so the port alone tells the two clocks apart. Moving to another
    // port lifts the block without a new object.
    sdk->DefinirPortaComunicacao(m_emu->port(QStringLiteral("vivo")));
    EXPECT_EQ(sdk->DefinirParametrosComunicacao(u"52998224725", u(EmulatorProcess::host()), u"CHAVE", 0), kSdkOk);
    EXPECT_EQ(sdk->SolicitarInformacoesRep(), kSdkOk);
    EXPECT_EQ(sdk->LerNumSerieRep(), u"vivo");

    m_emu->stop();
    const QString log = m_emu->errorOutput();
    const QString lento = QStringLiteral("lento");
    // Each of these three methods was called twice on "lento" and appears once in its log: the
    // second calls never left the object.
    EXPECT_EQ(logLines(log, lento, QStringLiteral(R"("op":"DefinirParametrosComunicacao")")), 1) << qPrintable(log);
    EXPECT_EQ(logLines(log, lento, QStringLiteral(R"("op":"SolicitarInformacoesRep")")), 1);
    EXPECT_EQ(logLines(log, lento, QStringLiteral(R"("op":"SolicitarRegistroNsr")")), 1);
}

// Unlike silence, a broken answer does not end the requests to the clock. A damaged answer raises
// SdkError, a connection closed without one gives kSdkErro, and in both cases the same object
// works again on its next request.
TEST_F(EmulatorBackendTest, BrokenAnswersRaiseSdkErrorAndTheNextRequestReconnects)
{
    struct Case {
        const char* action;
        bool raises; // false: the clock closed without answering, code 1
    };
    const Case cases[] = {{"cortar", true}, {"lixo", true}, {"derrubar", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // Every case starts its own emulator, so the vezes count begins at 1 again.
        startEmulator(QStringLiteral(R"({"numeroSerie":"x","falhas":[{"metodo":"SolicitarInformacoesRep","acao":"%1",
                                      "vezes":1}]})")
                          .arg(QLatin1String(c.action))
                          .toUtf8()
                          .constData());
        auto sdk = connectTo(QStringLiteral("x"));
        if (c.raises)
            EXPECT_THROW(sdk->SolicitarInformacoesRep(), SdkError);
        else
            EXPECT_EQ(sdk->SolicitarInformacoesRep(), kSdkErro);
        // The fault was spent on the previous request, so this one is answered. The test does not
        // call DefinirParametrosComunicacao again: the object restores its connection by itself.
        EXPECT_EQ(sdk->SolicitarInformacoesRep(), kSdkOk);
        EXPECT_EQ(sdk->LerNumSerieRep(), u"x");
    }
}

namespace {

// A peer on its own thread that answers the requests of one connection with the given lines, in order;
// "$ID" in a line becomes the id of the request it answers.
class ScriptedPeer final {
public:
    // The constructor returns only after the thread has reported its port, so port() is final from
    // then on. The answers are captured by value because the thread goes on using them after the
    // constructor ends.
    explicit ScriptedPeer(QStringList answers)
    {
        std::promise<int> port;
        auto listening = port.get_future();
        m_thread = std::thread([answers, &port] {
            // The server and its socket are created and used on this thread alone, as Qt expects
            // of sockets. The blocking waitFor calls do the work of an event loop, which this
            // thread does not run.
            QTcpServer server;
            // No port is named, so the system picks a free one. A failed listen gives -1, which
            // the test's check for a port above 0 catches.
            port.set_value(server.listen(QHostAddress::LocalHost) ? server.serverPort() : -1);
            if (!server.waitForNewConnection(5000))
                return;
            // Qt makes the socket a child of the server. Being declared later, the unique_ptr
            // deletes it first, so the server does not delete it a second time.
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            // Kept across answers, because a read may end in the middle of a line or bring bytes
            // of the following request.
            QByteArray input;
            for (const QString& answer : answers) {
                while (!input.contains('\n') && socket->waitForReadyRead(5000))
                    input.append(socket->readAll());
                // No line end here means that the wait ran out or the client closed the
                // connection, so the remaining answers are dropped.
                const qsizetype end = input.indexOf('\n');
                if (end < 0)
                    return;
                const QJsonObject request = QJsonDocument::fromJson(input.left(end)).object();
                input.remove(0, end + 1);
                QString line = answer;
                // A line without $ID goes out unchanged, which is how a case can answer with an id
                // such as 999 that belongs to no request.
                line.replace(QStringLiteral("$ID"), QString::number(request.value(QStringLiteral("id")).toInteger()));
                socket->write(line.toUtf8() + '\n');
                // Without an event loop nothing else would push the written bytes out before the
                // next blocking step.
                socket->waitForBytesWritten(5000);
            }
            socket->waitForReadyRead(1000); // hold the connection until the client is done
        });
        m_port = listening.get();
    }
    // A std::thread that is still joinable when destroyed ends the program. The join is bounded,
    // because every wait in the thread has a time limit.
    ~ScriptedPeer() { m_thread.join(); }
    int port() const { return m_port; }

private:
    std::thread m_thread;
    int m_port = -1;
};

} // namespace

TEST_F(EmulatorBackendTest, AnswerOfTheWrongShapeRaisesSdkError)
{
    struct Case {
        const char* method;
        const char* answer;
    };
    // The records are requested from NSR 1, so the first one read ahead must be 2; a lone nsr 3
    // leaves a gap. Status 3 marks the last record, so nothing may follow it, whether it is the
    // requested record itself or one inside seguintes.
    const Case cases[] = {
        {"SolicitarInformacoesRep", R"({"id":$ID,"code":"0"})"},
        {"SolicitarInformacoesRep", R"({"id":$ID,"code":1.5})"},
        {"SolicitarInformacoesRep", R"({"id":$ID,"code":4294967296})"}, // 0 once cut to 32 bits
        {"SolicitarInformacoesRep", R"({"id":$ID})"},
        {"SolicitarInformacoesRep", R"({"id":999,"code":0})"},
        {"SolicitarInformacoesRep", R"([1,2])"},
        {"SolicitarInformacoesRep", R"({"id":$ID,"code":0,"valores":{"NumSerieRep":5}})"},
        {"SolicitarInformacoesRep", R"({"id":$ID,"code":0,"valores":[]})"},
        {"SolicitarRegistroNsr", R"({"id":$ID,"code":0})"},
        {"SolicitarRegistroNsr", R"({"id":$ID,"code":0,"status":"2"})"},
        {"SolicitarRegistroNsr", R"({"id":$ID,"code":0,"status":2,"linha":7})"},
        // Records read ahead: a list, each the next NSR, ready, nothing after the last record.
        {"SolicitarRegistroNsr", R"({"id":$ID,"code":0,"status":2,"linha":"1","seguintes":{}})"},
        {"SolicitarRegistroNsr",
         R"({"id":$ID,"code":0,"status":2,"linha":"1","seguintes":[{"nsr":3,"status":2,"resultado":0,"linha":"3"}]})"},
        {"SolicitarRegistroNsr",
         R"({"id":$ID,"code":0,"status":2,"linha":"1","seguintes":[{"nsr":2,"status":1,"resultado":0,"linha":""}]})"},
        {"SolicitarRegistroNsr",
         R"({"id":$ID,"code":0,"status":2,"linha":"1","seguintes":[{"nsr":2,"status":2,"resultado":0,"linha":2}]})"},
        {"SolicitarRegistroNsr",
         R"({"id":$ID,"code":0,"status":2,"linha":"1","seguintes":[{"nsr":2,"status":2,"linha":"2"}]})"},
        {"SolicitarRegistroNsr", R"({"id":$ID,"code":0,"status":2,"linha":"1","seguintes":[)"
                                 R"({"nsr":2,"status":3,"resultado":0,"linha":"2"},)"
                                 R"({"nsr":3,"status":2,"resultado":0,"linha":"3"}]})"},
        {"SolicitarRegistroNsr",
         R"({"id":$ID,"code":0,"status":3,"linha":"1","seguintes":[{"nsr":2,"status":2,"resultado":0,"linha":"2"}]})"},
        {"SolicitarListaEmpregados", R"({"id":$ID,"code":0})"},
        {"SolicitarListaEmpregados", R"({"id":$ID,"code":0,"lista":[{"Nome":["x"]}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.answer);
        // The first line accepts the connection, so that the malformed answer falls on the request
        // under test.
        ScriptedPeer peer({QStringLiteral(R"({"id":$ID,"code":0})"), QString::fromLatin1(c.answer)});
        ASSERT_GT(peer.port(), 0);
        // Declared after the peer and so destroyed before it: the peer's final wait can end when
        // the connection closes instead of running its full second.
        EmulatorBackend sdk(3000);
        sdk.DefinirPortaComunicacao(peer.port());
        ASSERT_EQ(sdk.DefinirParametrosComunicacao(u"52998224725", u"127.0.0.1", u"", 0), 0);
        std::vector<SdkArg> args;
        // Comparing through string_view compares the text, not the pointers. The argument matters
        // because invoke also raises SdkError for wrong arguments, which would let the case pass
        // without its answer ever being read.
        if (std::string_view(c.method) == "SolicitarRegistroNsr")
            args.emplace_back(std::int32_t(1));
        EXPECT_THROW(sdk.invoke(c.method, args), SdkError);
    }
}

// Clock "a" refuses a listed CPF, with or without punctuation on the caller's side. Clock "b"
// checks the number itself: 52998224725 passes, while 52998224724, with another last digit, and an
// empty text do not.
TEST_F(EmulatorBackendTest, RefusedCpfGivesSixAndNoSession)
{
    startEmulator(QJsonArray{jsonObject(R"({"numeroSerie":"a","cpfsRecusados":["123.456.789-09"]})"),
                             jsonObject(R"({"numeroSerie":"b","exigirCpfValido":true})")});
    struct Case {
        const char* serial;
        const char* cpf;
        int code;
    };
    const Case cases[] = {{"a", "12345678909", 6},
                          {"a", "123.456.789-09", 6},
                          {"a", "52998224725", 0},
                          {"b", "52998224724", 6},
                          {"b", "", 6},
                          {"b", "529.982.247-25", 0}};
    for (const Case& c : cases) {
        std::int32_t code = -1;
        auto sdk = connectTo(QString::fromLatin1(c.serial), &code, 5000, QString::fromLatin1(c.cpf));
        EXPECT_EQ(code, c.code) << c.serial << " " << c.cpf;
        // The 6 belongs to the connection only. Without a session, later requests give the general
        // kSdkErro.
        EXPECT_EQ(sdk->SolicitarInformacoesRep(), c.code == 0 ? kSdkOk : kSdkErro) << c.serial << " " << c.cpf;
    }
}

// The comparison is case-sensitive: "segredo" is not "SEGREDO". A wrong key gives kSdkErro, not
// the 6 of a refused CPF, and leaves no session.
TEST_F(EmulatorBackendTest, ClockWithAKeyAcceptsOnlyThatKey)
{
    startEmulator(R"({"numeroSerie":"k","chaveComunicacao":"SEGREDO"})");
    std::int32_t code = -1;
    auto wrong = connectTo(QStringLiteral("k"), &code, 5000, QStringLiteral("52998224725"), QStringLiteral("segredo"));
    EXPECT_EQ(code, kSdkErro);
    EXPECT_EQ(wrong->SolicitarInformacoesRep(), kSdkErro);
    auto right = connectTo(QStringLiteral("k"), &code, 5000, QStringLiteral("52998224725"), QStringLiteral("SEGREDO"));
    EXPECT_EQ(code, kSdkOk);
    EXPECT_EQ(right->SolicitarInformacoesRep(), kSdkOk);
}

TEST_F(EmulatorBackendTest, ClockRestartedBetweenRequestsIsReconnected)
{
    startEmulator(R"({"numeroSerie":"r","registros":3})");
    // Remembered because the object keeps the address it was given: the restarted clock must
    // listen on this same port to be found again.
    const int port = m_emu->port(QStringLiteral("r"));
    auto sdk = connectTo(QStringLiteral("r"));
    // Had an earlier record been asked for, record 2 might already be held from reading ahead, and
    // the request after the stop could succeed without any clock.
    ASSERT_EQ(sdk->SolicitarRegistroNsr(3), 0); // the last record: nothing is read ahead

    m_emu->stop(); // the clock goes away while the backend holds its connection
    EXPECT_EQ(sdk->SolicitarRegistroNsr(2), kSdkErro);

    m_emu = std::make_unique<EmulatorProcess>(QJsonObject{
        {QStringLiteral("relogios"), QJsonArray{QJsonObject{{QStringLiteral("numeroSerie"), QStringLiteral("r")},
                                                            {QStringLiteral("registros"), 3},
                                                            {QStringLiteral("porta"), port}}}}});
    ASSERT_TRUE(m_emu->start()) << qPrintable(m_emu->errorString());
    // The object still has its connection parameters, so it reaches the new process without the
    // test calling DefinirParametrosComunicacao again.
    ASSERT_EQ(sdk->SolicitarRegistroNsr(2), kSdkOk);
    // Record 2 of 3 is ready and not the last, hence 2; the last record would give 3.
    EXPECT_EQ(sdk->LerStatusColeta(), 2);
    // The line begins with the NSR padded to nine digits, which shows that the record is the one
    // asked for.
    EXPECT_TRUE(q(sdk->LerRegistroLinha()).startsWith(QStringLiteral("000000002")));
}

// Reads need neither a connection nor a prior request: texts come back empty and counts and codes
// as 0, with no exception.
TEST_F(EmulatorBackendTest, ReadsWithNothingFetchedGiveEmptyValues)
{
    EmulatorBackend sdk;
    EXPECT_EQ(sdk.LerRegistroLinha(), u"");
    EXPECT_EQ(sdk.LerStatusColeta(), 0);
    EXPECT_EQ(sdk.LerResultadoColeta(), 0);
    EXPECT_EQ(sdk.LerQtdeEmpregados(), 0);
    EXPECT_EQ(sdk.LerQtdeListaBio(), 0);
    EXPECT_EQ(sdk.LerNome(), u"");
    EXPECT_EQ(sdk.LerTemplate2(), u"");
    EXPECT_EQ(sdk.LerCEI(), u"");
    EXPECT_EQ(sdk.LerConfiguracao("LerNivelFFD"), u"");
    // This one returns a result code rather than a value, so with no employee at position 0 it
    // must differ from 0, the code of success.
    EXPECT_NE(sdk.LerPosicaoEmpregado(0), 0);
}

// invoke checks the name, the number of arguments and their types, and none of these cases needs a
// clock. The last two swap the kinds: a text where a number belongs, and a number where a text
// belongs.
TEST_F(EmulatorBackendTest, UnknownMethodOrWrongArgumentsRaiseSdkError)
{
    EmulatorBackend sdk;
    EXPECT_THROW(sdk.invoke("LerQualquerCoisa", {}), SdkError);
    EXPECT_THROW(sdk.invoke("DefinirPortaComunicacao", {}), SdkError);
    EXPECT_THROW(sdk.invoke("DefinirPortaComunicacao", {std::u16string(u"3000")}), SdkError);
    EXPECT_THROW(sdk.invoke("IncluirPisEmpregadoListaBio", {std::int32_t(5)}), SdkError);
}

// A method the client has no handler for is served by its kinds: a text read, or a Solicitar… request answered by
// named values. Anything else would hand its caller a text where it waits for a number (or send a request without
// what it carries), so the table refuses it, in every build.
TEST(EmulatorBackendTable, OnlyAnArgumentlessTextReadOrValuesRequestGoesWithoutAHandlerOfItsOwn)
{
    using enum Tipo;
    struct Caso {
        Metodo metodo;
        bool aceito;
    };
    // The two accepted rows are the patterns, and each refused row departs from one of them in a
    // single respect: a number or boolean read, an added argument, an Enviar name, or a clock
    // request that returns text.
    const Caso casos[] = {
        {Metodo{"LerContadores", Grupo::Identificacao, Via::Componente, Texto, {}}, true},
        {Metodo{"LerQtdeContadores", Grupo::Identificacao, Via::Componente, Numero, {}}, false},
        {Metodo{"LerBloqueado", Grupo::Identificacao, Via::Componente, Booleano, {}}, false},
        {Metodo{"LerContador", Grupo::Identificacao, Via::Componente, Texto, {Numero}}, false},
        {Metodo{"SolicitarContadores", Grupo::Identificacao, Via::Relogio, Numero, {}}, true},
        {Metodo{"SolicitarContador", Grupo::Identificacao, Via::Relogio, Numero, {Numero}}, false},
        {Metodo{"EnviarContadores", Grupo::Identificacao, Via::Relogio, Numero, {}}, false},
        {Metodo{"SolicitarTexto", Grupo::Identificacao, Via::Relogio, Texto, {}}, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.metodo.nome));
        if (c.aceito) {
            EXPECT_NO_THROW((void)EmulatorBackend::tratamentoPadrao(c.metodo));
            continue;
        }
        // A plain try block is used instead of EXPECT_THROW because the message is examined too:
        // it must name the refused method, so that whoever adds a row to the table can find it.
        try {
            (void)EmulatorBackend::tratamentoPadrao(c.metodo);
            ADD_FAILURE() << "accepted without a handler";
        } catch (const SdkError& e) {
            EXPECT_NE(std::string(e.what()).find(c.metodo.nome), std::string::npos) << e.what();
        }
    }
    // The component's own table passes: every method without a handler is such a read.
    EXPECT_NO_THROW(EmulatorBackend().invoke("LerNome", {}));
}
