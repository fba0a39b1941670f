// The clock window's operations against a real emulador-rep process over TCP, and the
// relogio-topdata tool run as a user would run it.

#include "fakes.h"

#include "clock/backends/backends.h"
#include "clock/taggedtext.h"
#include "clock/tftopdata.h"
#include "support/emulatorprocess.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace topdata::test {
namespace {

// The check digits work out, so this CPF is well formed: for 000000001 the first sum is 1*2 = 2,
// giving 11 - 2 = 9, and the second is 1*3 + 9*2 = 21, which leaves 10, giving 11 - 10 = 1.
const QString kCpf = QStringLiteral("00000000191");
const QString kChave = QStringLiteral("**PALAVRACHAVE**");
// Default limit handed to the backend options. It is separate from the 5000 that the tests pass to
// each operation; the timeout tests lower this one through janela().
constexpr int kLimiteMs = 2000;

// A fingerprint template as a clock carries it: base64 text of a few hundred bytes.
QString templateAleatorio(int bytes)
{
    // The bytes are indeterminate until the loop below has written each of them.
    QByteArray dados(bytes, Qt::Uninitialized);
    // The upper bound is exclusive, so values run from 0 to 255 and the whole byte range is
    // exercised.
    for (char& b : dados)
        b = char(QRandomGenerator::global()->bounded(256));
    // Base64 turns 600 bytes into 800 characters and 400 into 536 with padding. Its alphabet has
    // no '<' or '>', so a template cannot be mistaken for a tag in the records that carry it.
    return QString::fromLatin1(dados.toBase64());
}

// A test calls inicia() first, then porta() and janela(), because the ports exist once the
// emulator runs. The windows are locals of the test body and share the fixture's view and host, so
// they are destroyed before the objects they refer to.
class EmuladorTest : public ::testing::Test {
protected:
    // Starts the emulator with these clocks; each test names its own.
    void inicia(QJsonArray relogios, const QStringList& argumentos = {})
    {
        // The emulator takes its whole configuration as one JSON object with the clocks under
        // "relogios". The ASSERT that follows returns without a value, which is why this helper
        // must be void.
        m_emu = std::make_unique<EmulatorProcess>(QJsonObject{{"relogios", relogios}}, argumentos);
        ASSERT_TRUE(m_emu->start()) << qPrintable(m_emu->errorString());
    }
    // Needs a started emulator, since m_emu is null until inicia() has run.
    int porta(const QString& serie) const { return m_emu->port(serie); }

    // A clock window whose operations use the emulator backend.
    std::unique_ptr<TfTopData> janela(int limiteMs = kLimiteMs)
    {
        // Each window gets a factory of its own, so two windows in one test can use different
        // limits and share nothing but the view and the host.
        SdkBackendOptions opcoes;
        opcoes.backend = QStringLiteral("emulador");
        opcoes.timeoutMs = limiteMs;
        return std::make_unique<TfTopData>(view, makeSdkBackendFactory(opcoes), &host);
    }

    // Declared before view and host because both keep a reference to it: members are built in this
    // order and destroyed in reverse.
    Journal journal;
    FakeView view{journal};
    FakeHost host{journal};
    std::unique_ptr<EmulatorProcess> m_emu;
};

TEST_F(EmuladorTest, IdentifiesTheClock)
{
    // The serial number comes first here but last in the expected answer, so the comparison below
    // also fixes the order of the tags.
    inicia({QJsonObject{{"numeroSerie", "00004003650006812"},
                        {"versaoFirmware", "0007.0001.0003"},
                        {"modeloBiometrico", "LC"},
                        {"statusRep", "Normal"}}});
    auto top = janela();
    // Resultado holds the reason when an operation fails, so it serves as the failure message here
    // and in the tests below.
    ASSERT_TRUE(top->SolicitaInformacaoRep(EmulatorProcess::host(), porta("00004003650006812"), kCpf, kChave, 5000))
        << qPrintable(top->Resultado);
    EXPECT_EQ(top->Resultado, "<VersaoFirmware>0007.0001.0003</VersaoFirmware><ModeloBiometrico>LC</ModeloBiometrico>"
                              "<StatusRep>Normal</StatusRep><NumSerieRep>00004003650006812</NumSerieRep>");
}

TEST_F(EmuladorTest, ReadsTheSettings)
{
    // Three settings are given and the answer must still hold all 34, so the emulator has to fill
    // in the others.
    inicia({QJsonObject{
        {"numeroSerie", "77"},
        {"configuracoes", QJsonObject{{"SenhaComunicacao", "4321"}, {"IpServidor", "10.0.0.9"}, {"NivelFFD", "3"}}}}});
    auto top = janela();
    ASSERT_TRUE(top->SolicitaConfiguracoes(EmulatorProcess::host(), porta("77"), kCpf, kChave, 5000));
    EXPECT_EQ(ExtraiTag(top->Resultado, QStringLiteral("SenhaComunicacao")), "4321");
    EXPECT_EQ(ExtraiTag(top->Resultado, QStringLiteral("IpServidor")), "10.0.0.9");
    // The port is not among the configured settings: the answer must report the one the emulator
    // is really listening on.
    EXPECT_EQ(ExtraiTag(top->Resultado, QStringLiteral("Porta")), QString::number(porta("77")));
    EXPECT_TRUE(top->Resultado.startsWith("<InicioHorarioVerao>"));
    EXPECT_TRUE(top->Resultado.endsWith("<NivelFFD>3</NivelFFD>"));
    // Counts closing tags, one for each setting. This works because none of the values holds "</"
    // itself.
    EXPECT_EQ(top->Resultado.count(QStringLiteral("</")), 34);
}

TEST_F(EmuladorTest, ClockSlowerThanTheLimitGivesTimeout)
{
    // The delay is tied to one method and is five times the 300 ms limit below, so the limit runs
    // out 1200 ms before the answer is due, even on a slow machine.
    inicia({QJsonObject{
        {"numeroSerie", "1"},
        {"falhas", QJsonArray{QJsonObject{{"metodo", "SolicitarConfiguracoesRep"}, {"atrasoMs", 1500}}}}}});
    auto top = janela(300);
    EXPECT_FALSE(top->SolicitaConfiguracoes(EmulatorProcess::host(), porta("1"), kCpf, kChave, 5000));
    EXPECT_EQ(top->Resultado, "Timeout");
}

// A clock that accepts the connection and never answers costs one limit per check, as the collection pass checks
// it: the set-up of the connection meets the limit, and the identity request fails at once with the same code,
// without a second connection. The emulator's log counts what reached the clock.
TEST_F(EmuladorTest, SilentClockCostsOneLimitPerCheck)
{
    // The counts at the end read the emulator's log, which is why this test asks for verbose
    // output.
    inicia({QJsonObject{{"numeroSerie", "1"}, {"conexao", "mudo"}}}, {QStringLiteral("--verbose")});
    // A new window for each pass keeps anything remembered by the first check from helping the
    // second. Two passes also make the expected counts differ from a single lucky match.
    for (int verificacao = 1; verificacao <= 2; ++verificacao) {
        auto top = janela(1000);
        EXPECT_FALSE(top->SolicitaInformacaoRep(EmulatorProcess::host(), porta("1"), kCpf, kChave, 5000));
        EXPECT_EQ(top->Resultado, "Timeout");
    }
    // Stopped before the log is read, so that no more output can arrive between the counts.
    m_emu->stop();
    const QString log = m_emu->errorOutput();
    // A second connection within a check, for instance for the identity request, would raise this
    // count from 2 to 4.
    EXPECT_EQ(log.count(QStringLiteral("[1] conexão aceita")), 2) << "one connection per check";
    EXPECT_EQ(log.count(QStringLiteral("sem resposta")), 2) << qPrintable(log);
    // Together with the two unanswered requests above, this shows that the set-up call was what
    // reached the clock in each check: the identity request failed without being sent.
    EXPECT_EQ(log.count(QStringLiteral(R"("op":"DefinirParametrosComunicacao")")), 2) << qPrintable(log);
}

TEST_F(EmuladorTest, ClockThatDoesNotListenGivesErro)
{
    inicia({QJsonObject{{"numeroSerie", "1"}, {"conexao", "desligado"}}});
    // A clock that is switched off still has a port number. Without this check, a port of 0 could
    // produce the same "Erro" for the wrong reason.
    ASSERT_GT(porta("1"), 0);
    auto top = janela();
    EXPECT_FALSE(top->SolicitaInformacaoRep(EmulatorProcess::host(), porta("1"), kCpf, kChave, 5000));
    EXPECT_EQ(top->Resultado, "Erro");
}

TEST_F(EmuladorTest, EmulatorGoneGivesErro)
{
    inicia({QJsonObject{{"numeroSerie", "1"}}});
    // The port is read while the process runs; after stop() the window is pointed at a port the
    // emulator no longer serves.
    const int p = porta("1");
    m_emu->stop();
    auto top = janela();
    EXPECT_FALSE(top->SolicitaInformacaoRep(EmulatorProcess::host(), p, kCpf, kChave, 5000));
    EXPECT_EQ(top->Resultado, "Erro");
}

TEST_F(EmuladorTest, BrokenAnswerGivesExcecao)
{
    // The fault belongs to the information request alone. An answer that arrives but cannot be
    // read must give a text of its own, apart from "Timeout" for a late answer and "Erro" for a
    // failed connection.
    inicia({QJsonObject{{"numeroSerie", "1"},
                        {"falhas", QJsonArray{QJsonObject{{"metodo", "SolicitarInformacoesRep"}, {"acao", "lixo"}}}}}});
    auto top = janela();
    EXPECT_FALSE(top->SolicitaInformacaoRep(EmulatorProcess::host(), porta("1"), kCpf, kChave, 5000));
    EXPECT_EQ(top->Resultado, QString::fromUtf8("Exceção"));
}

TEST_F(EmuladorTest, RefusedCpfHidesTheWindow)
{
    // The refusal comes from the emulated clock's own list, so the test passes this CPF in place
    // of kCpf.
    inicia({QJsonObject{{"numeroSerie", "1"}, {"cpfsRecusados", QJsonArray{"11111111111"}}}});
    auto top = janela();
    EXPECT_FALSE(top->SolicitaInformacaoRep(EmulatorProcess::host(), porta("1"), "11111111111", kChave, 5000));
    EXPECT_EQ(top->Resultado, QString::fromUtf8("Informe um CPF válido!"));
    // FakeView starts out visible, so a false here means the operation itself hid the window.
    EXPECT_FALSE(view.isWindowVisible());
}

TEST_F(EmuladorTest, CollectsEveryRecord)
{
    // Of 25 records, number 7 is absent, which leaves 24. Number 3 is reported as not ready for
    // two queries and must still be collected, so giving up on it would leave 23.
    inicia({QJsonObject{{"numeroSerie", "1"},
                        {"registros", 25},
                        {"nsrAusentes", QJsonArray{7}},
                        {"naoProntos", QJsonArray{QJsonObject{{"nsr", 3}, {"consultas", 2}}}}}});
    auto top = janela();
    ASSERT_TRUE(top->ColetaNSR(EmulatorProcess::host(), porta("1"), kCpf, kChave, 0, 5000))
        << qPrintable(top->Resultado);
    // The host stores each line it is offered because importResult is unset. The exact size also
    // protects first() and last() below from an empty list.
    ASSERT_EQ(host.stored.size(), 24);
    QStringList nsrs;
    // The first nine characters of a line are the record number padded with zeros: record 7 would
    // read 000000007.
    for (const QString& linha : host.stored)
        nsrs << linha.left(9);
    EXPECT_EQ(nsrs.first(), "000000001");
    EXPECT_FALSE(nsrs.contains("000000007"));
    EXPECT_EQ(nsrs.last(), "000000025");
}

// Templates read from one clock and sent to another arrive whole.
TEST_F(EmuladorTest, TemplatesTravelFromOneClockToAnother)
{
    // Three different templates, with two for one employee and one for the other, make a swapped
    // finger or a swapped employee show up in the comparison.
    const QString t1 = templateAleatorio(600);
    const QString t2 = templateAleatorio(600);
    const QString t3 = templateAleatorio(400);
    // Clock A answers the first two template requests with code 4, so the read has to get past
    // them. Clock B knows the same employees but has no templates, so whatever is read from it
    // later must have been sent by this test.
    inicia(
        {QJsonObject{{"numeroSerie", "A"},
                     {"empregados",
                      QJsonArray{QJsonObject{{"nome", "ANA"}, {"pis", "12345678919"}, {"digitais", QJsonArray{t1, t2}}},
                                 QJsonObject{{"nome", "BRUNO"}, {"pis", "10987654321"}, {"digitais", QJsonArray{t3}}}}},
                     {"falhas",
                      QJsonArray{QJsonObject{{"metodo", "SolicitarTemplatesListaBio"}, {"codigo", 4}, {"vezes", 2}}}}},
         QJsonObject{{"numeroSerie", "B"},
                     {"empregados", QJsonArray{QJsonObject{{"nome", "ANA"}, {"pis", "12345678919"}},
                                               QJsonObject{{"nome", "BRUNO"}, {"pis", "10987654321"}}}}}});
    const QString ip = EmulatorProcess::host();
    auto origem = janela();
    // The order matters: this call fills Memo1 with the employees who have templates, and
    // SolicitaBiometrias then works from that list.
    ASSERT_TRUE(origem->SolicitaListaUusariosBio(ip, porta("A"), kCpf, kChave, 5000)) << qPrintable(origem->Resultado);
    ASSERT_EQ(origem->Memo1.size(), 2);
    ASSERT_TRUE(origem->SolicitaBiometrias(ip, porta("A"), kCpf, kChave, 5000)) << qPrintable(origem->Resultado);
    const QStringList registros = origem->mmDigitais;
    ASSERT_EQ(registros.size(), 2);
    // Text order inside the record is fixed too: the PIS first, then the fingers in the order the
    // clock holds them.
    EXPECT_EQ(registros[0], "<digital><pis>12345678919</pis><dig1>" + t1 + "</dig1><dig2>" + t2 + "</dig2></digital>");

    // A separate window, so the records copied into Memo1 are the one thing that passes from
    // source to destination.
    auto destino = janela();
    destino->Memo1 = registros;
    ASSERT_TRUE(destino->EnviaBiometrias(ip, porta("B"), kCpf, kChave, 5000)) << qPrintable(destino->Resultado);

    // Replaces the records in Memo1 with clock B's own list, so the next read asks for what B says
    // it has.
    ASSERT_TRUE(destino->SolicitaListaUusariosBio(ip, porta("B"), kCpf, kChave, 5000));
    ASSERT_TRUE(destino->SolicitaBiometrias(ip, porta("B"), kCpf, kChave, 5000)) << qPrintable(destino->Resultado);
    // List equality covers the number, the order and the full text of the records, including the
    // one with a single template.
    EXPECT_EQ(destino->mmDigitais, registros);
}

TEST_F(EmuladorTest, ExclusionRemovesTheTemplates)
{
    // "AAAA" is valid base64 for three bytes, enough for the employee to count as having a
    // template.
    inicia({QJsonObject{
        {"numeroSerie", "A"},
        {"empregados",
         QJsonArray{QJsonObject{{"nome", "ANA"}, {"pis", "12345678919"}, {"digitais", QJsonArray{"AAAA"}}}}}}});
    auto top = janela();
    // Exclusion takes its employees from Memo1, one tagged PIS to a line.
    top->Memo1 = QStringList{"<pis>12345678919</pis>"};
    ASSERT_TRUE(top->ExcluiBiometrias(EmulatorProcess::host(), porta("A"), kCpf, kChave, 5000))
        << qPrintable(top->Resultado);
    ASSERT_TRUE(top->SolicitaListaUusariosBio(EmulatorProcess::host(), porta("A"), kCpf, kChave, 5000));
    // Memo1 held the PIS line until the list was requested, so an empty list shows both that it
    // was replaced and that the clock has no template left.
    EXPECT_TRUE(top->Memo1.isEmpty());
}

TEST_F(EmuladorTest, EmployerDataRoundTrip)
{
    inicia({QJsonObject{{"numeroSerie", "E"}}});
    const QString ip = EmulatorProcess::host();
    auto top = janela();
    // The last text argument, the CEI, is sent empty and reads back as "0" below.
    ASSERT_TRUE(top->EnviaEmpresa(ip, porta("E"), kCpf, kChave, QString::fromUtf8("Padaria Pão Quente"),
                                  QStringLiteral("Rua A, 10"), QStringLiteral("1"), QStringLiteral("12345678000195"),
                                  QString(), 5000))
        << qPrintable(top->Resultado);
    // A successful send leaves no text behind, unlike the read operations.
    EXPECT_EQ(top->Resultado, QString());
    ASSERT_TRUE(top->SolicitaEmpregador(ip, porta("E"), kCpf, kChave, 5000));
    EXPECT_EQ(ExtraiTag(top->Resultado, QStringLiteral("RazaoSocial")), QString::fromUtf8("Padaria Pão Quente"));
    EXPECT_EQ(ExtraiTag(top->Resultado, QStringLiteral("Local")), "Rua A, 10");
    EXPECT_EQ(ExtraiTag(top->Resultado, QStringLiteral("CNPJ")), "12345678000195");
    EXPECT_EQ(ExtraiTag(top->Resultado, QStringLiteral("CEI")), "0");

    // A document type the clock does not know is refused, and nothing changes.
    EXPECT_FALSE(top->EnviaEmpresa(ip, porta("E"), kCpf, kChave, "Outra", "X", "9", "1", "", 5000));
    EXPECT_EQ(top->Resultado, "Erro");
    // Reads through the same window after the refusal, which also shows that a failed operation
    // does not stop the next one.
    ASSERT_TRUE(top->SolicitaEmpregador(ip, porta("E"), kCpf, kChave, 5000));
    EXPECT_EQ(ExtraiTag(top->Resultado, QStringLiteral("RazaoSocial")), QString::fromUtf8("Padaria Pão Quente"));
}

// --- the command-line tool

struct Execucao {
    // Stays at -1 unless the tool ran to a normal end, so a tool that did not start, hung or
    // crashed cannot pass for the exit codes 0, 1 and 2 that the tests expect.
    int codigo = -1;
    QString saida;
    QString erros;
};

// Blocks until the tool ends and returns its exit code with both outputs decoded as UTF-8.
Execucao relogioTopdata(const QStringList& argumentos)
{
    QProcess p;
    // TOPDATA_BIN_DIR is a string literal supplied by the build and is joined to the program name
    // at compile time.
    p.start(QStringLiteral(TOPDATA_BIN_DIR "/relogio-topdata"), argumentos);
    Execucao e;
    // On an early return the QProcess destructor kills a tool that is still running, so it cannot
    // outlive the test.
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000))
        return e;
    // exitCode() means something only after a normal exit; a crash is mapped to -1.
    e.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    e.saida = QString::fromUtf8(p.readAllStandardOutput());
    e.erros = QString::fromUtf8(p.readAllStandardError());
    return e;
}

TEST_F(EmuladorTest, ToolCopiesTemplatesBetweenClocks)
{
    const QString t1 = templateAleatorio(500);
    inicia({QJsonObject{{"numeroSerie", "A"},
                        {"configuracoes", QJsonObject{{"SenhaComunicacao", "4321"}}},
                        {"empregados", QJsonArray{QJsonObject{
                                           {"nome", "ANA"}, {"pis", "12345678919"}, {"digitais", QJsonArray{t1}}}}}},
            QJsonObject{{"numeroSerie", "B"},
                        {"empregados", QJsonArray{QJsonObject{{"nome", "ANA"}, {"pis", "12345678919"}}}}}});
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pis = dir.filePath("pis.txt");
    const QString digitais = dir.filePath("digitais.txt");
    {
        // The inner block closes the file, and so flushes it, before the tool opens it by name.
        QFile f(pis);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The blank second line must not count as an employee: the reads below expect exactly one
        // record.
        f.write("<pis>12345678919</pis>\r\n\r\n");
    }
    // Options common to the calls for one clock; each call appends its own options and the
    // operation name.
    const QStringList a = {"--componente",          "emulador", "--ip",
                           EmulatorProcess::host(), "--porta",  QString::number(porta("A"))};
    const QStringList b = {"--componente",          "emulador", "--ip",
                           EmulatorProcess::host(), "--porta",  QString::number(porta("B"))};

    Execucao info = relogioTopdata(a + QStringList{"SolicitaInformacaoRep"});
    EXPECT_EQ(info.codigo, 0) << qPrintable(info.erros);
    EXPECT_TRUE(info.saida.startsWith("Resultado: <VersaoFirmware>")) << qPrintable(info.saida);
    EXPECT_TRUE(info.saida.contains("<NumSerieRep>A</NumSerieRep>"));

    Execucao config = relogioTopdata(a + QStringList{"SolicitaConfiguracoes"});
    EXPECT_EQ(config.codigo, 0);
    EXPECT_FALSE(config.saida.contains("4321")) << "passwords are hidden unless asked for";
    EXPECT_TRUE(config.saida.contains("<SenhaComunicacao>********</SenhaComunicacao>"));

    // Must succeed before going on, because the file it writes is the input of the send to clock
    // B.
    Execucao le = relogioTopdata(a + QStringList{"--entrada", pis, "--saida-digitais", digitais, "SolicitaBiometrias"});
    ASSERT_EQ(le.codigo, 0) << qPrintable(le.saida + le.erros);
    // With one template the second finger still appears, as an empty tag.
    const QString registro = "<digital><pis>12345678919</pis><dig1>" + t1 + "</dig1><dig2></dig2></digital>";
    EXPECT_TRUE(le.saida.contains("mmDigitais: 1\n" + registro + "\n")) << qPrintable(le.saida);

    Execucao envia = relogioTopdata(b + QStringList{"--entrada", digitais, "EnviaBiometrias"});
    ASSERT_EQ(envia.codigo, 0) << qPrintable(envia.saida + envia.erros);

    // B started without templates, so finding the same record there proves that the file round
    // trip kept it whole.
    Execucao confere = relogioTopdata(b + QStringList{"--entrada", pis, "SolicitaBiometrias"});
    ASSERT_EQ(confere.codigo, 0);
    EXPECT_TRUE(confere.saida.contains("mmDigitais: 1\n" + registro + "\n")) << qPrintable(confere.saida);
}

TEST_F(EmuladorTest, ToolHidesPasswordsWholeUnlessAskedFor)
{
    // Passwords that hold their own closing tags, and an employee list with keypad passwords.
    const QString comunicacao = QStringLiteral("senhaX1</SenhaComunicacao>caudaX2");
    const QString pendrive = QStringLiteral("pendX3</SenhaPendrive>caudaX4");
    // GatewayRep directly follows the last password, so it shows whether the mask swallows too
    // much. The lone '<' in SenhaBiometria covers a value that looks like the start of a tag.
    inicia({QJsonObject{
        {"numeroSerie", "S"},
        {"configuracoes", QJsonObject{{"SenhaComunicacao", comunicacao},
                                      {"SenhaBiometria", "bioX5<X6"},
                                      {"SenhaPendrive", pendrive},
                                      {"GatewayRep", "10.0.0.1"}}},
        {"empregados",
         QJsonArray{QJsonObject{{"nome", "ANA"}, {"pis", "12345678919"}, {"senha", "8642"}, {"cartaoBarras", "77"}},
                    QJsonObject{{"nome", "JOSE"}, {"pis", "10987654321"}, {"senha", "K1</Senha>K2"}}}}}});
    const QStringList s = {"--componente",          "emulador", "--ip",
                           EmulatorProcess::host(), "--porta",  QString::number(porta("S"))};

    Execucao config = relogioTopdata(s + QStringList{"SolicitaConfiguracoes"});
    ASSERT_EQ(config.codigo, 0) << qPrintable(config.erros);
    for (const char* parte : {"X1", "X2", "X3", "X4", "X5", "X6"})
        EXPECT_FALSE(config.saida.contains(QLatin1String(parte))) << parte << "\n" << qPrintable(config.saida);
    // The mask is eight asterisks whatever the length of the password, so the length is not shown
    // either.
    EXPECT_TRUE(config.saida.contains("<FormatoCartaoProx>1</FormatoCartaoProx><SenhaComunicacao>********"
                                      "</SenhaComunicacao><SenhaBiometria>********</SenhaBiometria>"
                                      "<SenhaPendrive>********</SenhaPendrive><GatewayRep>10.0.0.1</GatewayRep>"))
        << qPrintable(config.saida);

    Execucao lista = relogioTopdata(s + QStringList{"SolicitaEmpregados"});
    ASSERT_EQ(lista.codigo, 0) << qPrintable(lista.erros);
    for (const char* parte : {"8642", "K1", "K2"})
        EXPECT_FALSE(lista.saida.contains(QLatin1String(parte))) << parte << "\n" << qPrintable(lista.saida);
    EXPECT_TRUE(lista.saida.contains("<Pis>12345678919</Pis><Senha>********</Senha><VerificarBiometria>"))
        << qPrintable(lista.saida);
    // Hiding the passwords must leave the neighbouring fields readable.
    EXPECT_TRUE(lista.saida.contains("<CartaoBarras>77</CartaoBarras>"));

    // Shows that the clock really sends these passwords, without which the checks for their
    // absence above would prove nothing.
    Execucao mostra = relogioTopdata(s + QStringList{"--mostrar-senhas", "SolicitaEmpregados"});
    EXPECT_TRUE(mostra.saida.contains("<Senha>8642</Senha>")) << qPrintable(mostra.saida);
    EXPECT_TRUE(mostra.saida.contains("<Senha>K1</Senha>K2</Senha>"));
    Execucao mostraConfig = relogioTopdata(s + QStringList{"--mostrar-senhas", "SolicitaConfiguracoes"});
    EXPECT_TRUE(mostraConfig.saida.contains("<SenhaComunicacao>" + comunicacao + "</SenhaComunicacao>"));
}

TEST_F(EmuladorTest, ToolPrintsCollectedLinesAndReportsFailures)
{
    inicia({QJsonObject{{"numeroSerie", "C"}, {"registros", 4}},
            QJsonObject{{"numeroSerie", "D"}, {"conexao", "desligado"}}});
    const QStringList c = {"--componente",          "emulador", "--ip",
                           EmulatorProcess::host(), "--porta",  QString::number(porta("C"))};

    // The start number is inclusive: of four records, asking from 3 prints 3 and 4, and then the
    // result line, which is empty on success.
    Execucao coleta = relogioTopdata(c + QStringList{"ColetaNSR", "--nsr", "3"});
    ASSERT_EQ(coleta.codigo, 0) << qPrintable(coleta.erros);
    const QStringList linhas = coleta.saida.split('\n');
    // Keeps the three indexed reads below within the list.
    ASSERT_GE(linhas.size(), 3);
    EXPECT_TRUE(linhas[0].startsWith("000000003"));
    EXPECT_TRUE(linhas[1].startsWith("000000004"));
    EXPECT_EQ(linhas[2], "Resultado: ");

    Execucao falha = relogioTopdata({"--componente", "emulador", "--ip", EmulatorProcess::host(), "--porta",
                                     QString::number(porta("D")), "SolicitaEmpregador"});
    // Exit code 1 stands for an operation that ran and failed; 2 is for a command line that names
    // no known operation.
    EXPECT_EQ(falha.codigo, 1);
    EXPECT_TRUE(falha.saida.startsWith("Resultado: Erro\n")) << qPrintable(falha.saida);

    Execucao semOperacao = relogioTopdata(c);
    EXPECT_EQ(semOperacao.codigo, 2);
    Execucao desconhecida = relogioTopdata(c + QStringList{"ApagaTudo"});
    EXPECT_EQ(desconhecida.codigo, 2);
    EXPECT_TRUE(desconhecida.erros.contains("ApagaTudo"));
    // The operation name is valid here, so the bad type is reported as a failed operation, with
    // code 1 and a result line.
    Execucao tipoInvalido = relogioTopdata(c + QStringList{"EnviaEmpresa", "--tipo", "x"});
    EXPECT_EQ(tipoInvalido.codigo, 1);
    EXPECT_TRUE(tipoInvalido.saida.startsWith(QString::fromUtf8("Resultado: Exceção")));
}

} // namespace
} // namespace topdata::test
