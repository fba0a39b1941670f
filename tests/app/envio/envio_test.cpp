// The employee send pass against a real emulated clock: what the clock ends up holding, what the
// database records, and what the history says.

#include "enviofixture.h"

#include "clock/taggedtext.h"

#include <QTcpServer>

using namespace topdata;
using namespace topdata::test;

namespace {

// A fault for the emulator: calls of `metodo` answer with `codigo`. With `vezes` it holds for that
// many calls; a negative value leaves the key out, and the fault then lasts for the whole test.
// The tests below read code 1 as "Erro" and code 2 as "Timeout".
QJsonObject falha(const char* metodo, int codigo, int vezes = -1)
{
    QJsonObject f{{QStringLiteral("metodo"), QLatin1String(metodo)}, {QStringLiteral("codigo"), codigo}};
    if (vezes >= 0)
        f.insert(QStringLiteral("vezes"), vezes);
    return f;
}

// An employee the clock holds before the pass starts. The PIS is given as digits alone, which is
// how the clock keys its records.
QJsonObject empregado(const char* pis, const char* nome)
{
    return QJsonObject{{QStringLiteral("pis"), QLatin1String(pis)}, {QStringLiteral("nome"), QLatin1String(nome)}};
}

// Ana and José are registered but not queued; each test queues what it needs. In enqueue, the
// first flag tells whether the clock already has the employee and the next whether it should: N
// then S is INSERIR, S then S is ALTERAR, S then null is EXCLUIR, N then null is nothing to do.
// EstadoFila reads back two flags: still queued, and on the clock.
class Envio : public EnvioFixture {
protected:
    void SetUp() override
    {
        EnvioFixture::SetUp();
        addEmployee(1, kAnaCpf, kAnaPis, QStringLiteral("Ana Souza"));
        addBiometria(kAnaPis, QStringLiteral("S"), QStringLiteral("4711"), QStringLiteral("9731"));
        addEmployee(2, kJoseCpf, kJosePis, QStringLiteral("José da Silva"));
        // José differs from Ana where the record is built: no biometrics gives VerificarBiometria
        // 0, and a password of two digits has to be padded, 12 becoming 0012.
        addBiometria(kJosePis, QStringLiteral("N"), QStringLiteral("815"), QStringLiteral("12"));
    }
    // There is no where clause, so this fits tests with a single row in tbrep.
    QString ultimoStatus() { return scalar(QStringLiteral("select ultimostatus from tbrep")).toString(); }
    // A placement row as colabRep() lists it: company 1, the fixture's clock, the PIS as stored
    // with its punctuation, and the flag S.
    QString colabRepRow(const QString& pis) { return QStringLiteral("1|") + kIdrep + QLatin1Char('|') + pis + "|S"; }
};

TEST_F(Envio, QueuedInclusionReachesTheClockAndIsRecorded)
{
    startEmulator();
    enqueue(kAnaPis, QStringLiteral("N"));
    runPass();

    // Successful sends leave only the lines before them; the password is never shown.
    EXPECT_EQ(m_view.messages(), (QStringList{QStringLiteral("Iniciando envio dos colaboradores"),
                                              QStringLiteral("Enviando ") + kAnaPis + QStringLiteral(" - Ana Souza")}));
    EXPECT_TRUE(m_view.errorBoxes.isEmpty());
    EXPECT_EQ(ultimoStatus(), QStringLiteral("Envio funcionários"));

    const QMap<QString, QString> relogio = clockEmployees();
    // Stops here if the clock is empty, since first() must not be called on an empty map.
    ASSERT_EQ(relogio.keys(), QStringList{QStringLiteral("17033259500")});
    // Compared whole, so that an added, missing or moved element is noticed. The name goes in
    // capitals, its first word is the display name, Ana's biometrics flag S becomes 1, and her one
    // badge number fills the three card and keyboard fields.
    EXPECT_EQ(relogio.first(),
              QStringLiteral("<empregado><Nome>ANA SOUZA</Nome><NomeExibicao>ANA</NomeExibicao>"
                             "<Pis>17033259500</Pis><Senha>9731</Senha>"
                             "<VerificarBiometria>1</VerificarBiometria><CartaoBarras>4711</CartaoBarras>"
                             "<CartaoProx>4711</CartaoProx><Teclado>4711</Teclado></empregado>"));

    // No longer queued, and now marked as on the clock: the same employee queued again would be an
    // alteration.
    EXPECT_EQ(fila(kAnaPis), (EstadoFila{"N", "S"}));
    EXPECT_EQ(colabRep(), QStringList{colabRepRow(kAnaPis)});
    EXPECT_EQ(historico(), QStringList{kAnaPis + QStringLiteral("|INSERIR|Sucesso")});
    EXPECT_EQ(m_view.clockWindowsCreated, 1);
    EXPECT_EQ(m_view.clockWindowsAlive, 0);
    EXPECT_EQ(m_view.pumps, 1); // once, after the window was shown
}

TEST_F(Envio, FirstOfTwoSendsFailsWithOneBoxAndTheSecondIsSent)
{
    // The fault lasts for one call, so it hits whichever employee is sent first.
    startEmulator(QJsonObject{{QStringLiteral("falhas"), QJsonArray{falha("EnviarListaIndividualEmpregados", 1, 1)}}});
    enqueue(kAnaPis, QStringLiteral("N"));
    enqueue(kJosePis, QStringLiteral("N"));
    runPass();

    const QStringList enviando = lines(QStringLiteral("Enviando "));
    ASSERT_EQ(enviando.size(), 2);
    // The queue's order is not fixed, so the history tells who went first, and the expectations
    // below are built from that.
    const bool anaPrimeiro = enviando[0].contains(kAnaPis);
    const QString falhou = anaPrimeiro ? kAnaPis : kJosePis;
    const QString enviado = anaPrimeiro ? kJosePis : kAnaPis;
    const QString nomeFalhou = anaPrimeiro ? QStringLiteral("Ana Souza") : QStringLiteral("José da Silva");

    // The box carries the bare result; the line in the history adds the PIS and name, without
    // which nobody could tell which send failed.
    EXPECT_EQ(m_view.errorBoxes, QStringList{QStringLiteral("Falha: Erro")});
    EXPECT_EQ(lines(QStringLiteral("Falha")),
              QStringList{QStringLiteral("Falha: Erro (") + falhou + QStringLiteral(" - ") + nomeFalhou + ")"});
    // A failed send changes neither flag, which is what makes the next pass pick the row up as the
    // same operation.
    EXPECT_EQ(fila(falhou), (EstadoFila{"S", "N"}));
    EXPECT_EQ(fila(enviado), (EstadoFila{"N", "S"}));
    EXPECT_EQ(colabRep(), QStringList{colabRepRow(enviado)});
    EXPECT_EQ(clockEmployees().keys(), QStringList{Visita::SomenteNumeros(enviado)});
    EXPECT_EQ(historico(),
              (QStringList{falhou + QStringLiteral("|INSERIR|Erro"), enviado + QStringLiteral("|INSERIR|Sucesso")}));
    // One window for each send, the failed one included, and both are gone at the end.
    EXPECT_EQ(m_view.clockWindowsCreated, 2);
    EXPECT_EQ(m_view.clockWindowsAlive, 0);

    // The failed row is sent again by the next pass.
    m_view.history.clear();
    // The emulator's fault was used up by the first pass, and the employee already sent is no
    // longer queued, so this pass has one send and it succeeds.
    runPass();
    EXPECT_EQ(lines(QStringLiteral("Enviando ")).size(), 1);
    EXPECT_EQ(fila(falhou), (EstadoFila{"N", "S"}));
    EXPECT_EQ(clockEmployees().size(), 2);
}

TEST_F(Envio, HeadlessFailureIsLoggedAndThePassGoesOn)
{
    m_view.answerErrorBoxes = false; // nothing can show the box
    // No count is given, so both sends fail.
    startEmulator(QJsonObject{{QStringLiteral("falhas"), QJsonArray{falha("EnviarListaIndividualEmpregados", 2)}}});
    enqueue(kAnaPis, QStringLiteral("N"));
    enqueue(kJosePis, QStringLiteral("S"));
    runPass();

    QStringList falhas = lines(QStringLiteral("Falha"));
    falhas.sort();
    EXPECT_EQ(falhas, (QStringList{QStringLiteral("Falha: Timeout (") + kJosePis + QStringLiteral(" - José da Silva)"),
                                   QStringLiteral("Falha: Timeout (") + kAnaPis + QStringLiteral(" - Ana Souza)")}));
    // Both boxes were asked for although none was answered: the pass does not wait for an answer
    // before the next send.
    EXPECT_EQ(m_view.errorBoxes.size(), 2);
    EXPECT_EQ(fila(kAnaPis), (EstadoFila{"S", "N"}));
    // José was queued as an alteration, so his second flag was S already and stays so; Ana, an
    // inclusion, keeps N.
    EXPECT_EQ(fila(kJosePis), (EstadoFila{"S", "S"}));
    EXPECT_TRUE(colabRep().isEmpty());
    EXPECT_TRUE(clockEmployees().isEmpty());
    // Failed sends are written to the history table too, with the operation tried and the result.
    // The rows are sorted because the order of the queue is not fixed.
    QStringList hist = historico();
    hist.sort();
    EXPECT_EQ(hist, (QStringList{kJosePis + QStringLiteral("|ALTERAR|Timeout"),
                                 kAnaPis + QStringLiteral("|INSERIR|Timeout")}));
    EXPECT_EQ(m_view.clockWindowsAlive, 0);
}

TEST_F(Envio, UnreachableClockFailsEverySendWithoutStoppingThePass)
{
    { // a port where nothing listens any more: the component finds the connection refused
        // Listening lets the system choose a free port. The server closes at the end of the block,
        // before the pass runs, so the number then belongs to nobody.
        QTcpServer livre;
        ASSERT_TRUE(livre.listen(QHostAddress::LocalHost));
        m_port = livre.serverPort();
    }
    enqueue(kAnaPis, QStringLiteral("N"));
    enqueue(kJosePis, QStringLiteral("N"));
    runPass();
    EXPECT_EQ(m_view.errorBoxes, (QStringList{QStringLiteral("Falha: Erro"), QStringLiteral("Falha: Erro")}));
    // That line is the one for an error that ends the pass. Its absence shows that a refused
    // connection was dealt with as the result of each send.
    EXPECT_TRUE(lines(QStringLiteral("Falha ao preparar")).isEmpty());
    EXPECT_EQ(fila(kAnaPis), (EstadoFila{"S", "N"}));
    EXPECT_EQ(fila(kJosePis), (EstadoFila{"S", "N"}));
    EXPECT_EQ(m_view.clockWindowsAlive, 0);
}

// A clock that lets the time limit pass in the middle of a visit is not waited for again by that visit: the
// sends after it fail at once with the same result and stay queued for the next cycle, even though this clock
// would have answered them.
TEST_F(Envio, ClockSilentOnceIsNotWaitedForAgainInTheSameVisit)
{
    // The answer is held back for 60000 ms against a limit of 1000, and for one call: the first
    // send runs out of time, and the clock would have answered the second. The fault names the
    // send method alone, so other calls of the visit are answered as usual.
    startEmulator(QJsonObject{
        {"falhas",
         QJsonArray{QJsonObject{{"metodo", "EnviarListaIndividualEmpregados"}, {"atrasoMs", 60000}, {"vezes", 1}}}}});
    enqueue(kAnaPis, QStringLiteral("N"));
    enqueue(kJosePis, QStringLiteral("N"));
    CoreUnderTest& c = passCore();
    c.setSdkBackendFactory({}); // the component the settings name, as a cycle makes it
    // The settings are taken as a copy, changed and handed back before the visit starts, because
    // the visit has to find the short limit already in place.
    Settings s = c.settings();
    s.componente = QStringLiteral("emulador");
    s.tempoLimiteRelogio = 1000;
    c.setSettings(s);
    // The whole visit runs here, not the send pass by itself, since the rule under test is about
    // what one visit remembers of its clock.
    c.visita().visitaRelogio();

    EXPECT_EQ(lines(QStringLiteral("Falha: Timeout (")).size(), 2) << m_view.messages().join('\n').toStdString();
    // The second send failed without being tried on the clock, yet its row is left just as a tried
    // one is: still queued as an inclusion.
    EXPECT_EQ(fila(kAnaPis), (EstadoFila{"S", "N"}));
    EXPECT_EQ(fila(kJosePis), (EstadoFila{"S", "N"}));
}

TEST_F(Envio, Portaria671ClockKnowsTheEmployeeByCpf)
{
    startEmulator(QJsonObject{{QStringLiteral("versaoFirmware"), QStringLiteral("5.02")}});
    enqueue(kJosePis, QStringLiteral("N"));
    // Tells the pass directly that the clock is a 671 model; in a full cycle this follows from the
    // firmware version, as CycleSendsOnlyToTheClockThatPassedItsCheck shows. The emulator is given
    // version 5.02 so that the two agree.
    runPass(true);

    EXPECT_EQ(m_view.messages(),
              (QStringList{QStringLiteral("Iniciando envio dos colaboradores para relógio 671"),
                           QStringLiteral("Enviando ") + kJoseCpf + QStringLiteral(" - José da Silva")}));
    const QMap<QString, QString> relogio = clockEmployees();
    ASSERT_EQ(relogio.keys(), QStringList{QStringLiteral("11144477735")});
    // The accented letter is dropped, not replaced by a plain one: "José" becomes "JOS".
    EXPECT_EQ(ExtraiTag(relogio.first(), QStringLiteral("Nome")), QStringLiteral("JOS DA SILVA"));
    EXPECT_EQ(ExtraiTag(relogio.first(), QStringLiteral("Senha")), QStringLiteral("0012"));
    EXPECT_EQ(ExtraiTag(relogio.first(), QStringLiteral("VerificarBiometria")), QStringLiteral("0"));
    // The database knows the employee by PIS, as stored.
    EXPECT_EQ(fila(kJosePis), (EstadoFila{"N", "S"}));
    EXPECT_EQ(colabRep(), QStringList{colabRepRow(kJosePis)});
    EXPECT_EQ(historico(), QStringList{kJosePis + QStringLiteral("|INSERIR|Sucesso")});
}

TEST_F(Envio, ExclusionRemovesTheEmployeeFromClockAndPlacement)
{
    // The second employee is there to show that the exclusion takes away one record and not the
    // clock's whole list.
    startEmulator(QJsonObject{{QStringLiteral("empregados"),
                            QJsonArray{empregado("17033259500", "ANA SOUZA"), empregado("12044566778", "JOSE")}}});
    addColabRep(kAnaPis);
    addColabRep(kAnaPis, QStringLiteral("00004004330099999")); // another clock of the company
    addColabRep(kAnaPis, kIdrep, 2);                           // another company on this clock
    // On the clock and not wanted there: the null makes this an exclusion.
    enqueue(kAnaPis, QStringLiteral("S"), QString());
    runPass();

    EXPECT_EQ(lines(QStringLiteral("Enviando ")), QStringList{QStringLiteral("Enviando ") + kAnaPis + " - Ana Souza"});
    EXPECT_TRUE(m_view.errorBoxes.isEmpty());
    EXPECT_EQ(clockEmployees().keys(), QStringList{QStringLiteral("12044566778")});
    // Neither queued nor on the clock, so nothing is left to do for this row.
    EXPECT_EQ(fila(kAnaPis), (EstadoFila{"N", "N"}));
    // The placement is removed by company, clock and PIS together. The two rows that differ in one
    // of them must stay.
    EXPECT_EQ(colabRep(), (QStringList{QStringLiteral("1|00004004330099999|") + kAnaPis + "|S",
                                       QStringLiteral("2|") + kIdrep + "|" + kAnaPis + "|S"}));
    EXPECT_EQ(historico(), QStringList{kAnaPis + QStringLiteral("|EXCLUIR|Sucesso")});
    EXPECT_EQ(m_view.clockWindowsAlive, 0);
}

TEST_F(Envio, RepeatedInclusionKeepsThePlacementAndMarksTheRowSent)
{
    // The queue says the clock lacks Ana while the clock already holds her under an old name, so
    // the inclusion meets a record with the same PIS.
    startEmulator(QJsonObject{{QStringLiteral("empregados"), QJsonArray{empregado("17033259500", "NOME ANTIGO")}}});
    addColabRep(kAnaPis); // the insert after the send fails on this row
    enqueue(kAnaPis, QStringLiteral("N"));
    runPass();

    // The whole history is compared: the placement that was already there must not show up as a
    // failure.
    EXPECT_EQ(m_view.messages(), (QStringList{QStringLiteral("Iniciando envio dos colaboradores"),
                                              QStringLiteral("Enviando ") + kAnaPis + QStringLiteral(" - Ana Souza")}));
    EXPECT_EQ(fila(kAnaPis), (EstadoFila{"N", "S"}));
    EXPECT_EQ(colabRep(), QStringList{colabRepRow(kAnaPis)});
    const QMap<QString, QString> relogio = clockEmployees();
    ASSERT_EQ(relogio.size(), 1);
    // The clock's record was replaced and not doubled: still one, with the new name.
    EXPECT_EQ(ExtraiTag(relogio.first(), QStringLiteral("Nome")), QStringLiteral("ANA SOUZA"));
}

TEST_F(Envio, EmployeeWithoutBiometricsRowGetsFourZeroPassword)
{
    startEmulator();
    // No addBiometria call follows, so the badge, password and biometrics flag have no row to come
    // from. The send still goes on, with empty badge fields, 0000 and 0.
    addEmployee(3, QStringLiteral("390.533.447-05"), QStringLiteral("100.00000.00-1"), QStringLiteral("Caio Lima"));
    enqueue(QStringLiteral("100.00000.00-1"), QStringLiteral("N"));
    runPass();

    const QMap<QString, QString> relogio = clockEmployees();
    ASSERT_EQ(relogio.keys(), QStringList{QStringLiteral("10000000001")});
    EXPECT_EQ(relogio.first(), QStringLiteral("<empregado><Nome>CAIO LIMA</Nome><NomeExibicao>CAIO</NomeExibicao>"
                                              "<Pis>10000000001</Pis><Senha>0000</Senha>"
                                              "<VerificarBiometria>0</VerificarBiometria><CartaoBarras></CartaoBarras>"
                                              "<CartaoProx></CartaoProx><Teclado></Teclado></empregado>"));
    EXPECT_EQ(fila(QStringLiteral("100.00000.00-1")), (EstadoFila{"N", "S"}));
}

TEST_F(Envio, PasswordIsNeverShown)
{
    m_view.answerErrorBoxes = false;
    // One failure and then a success, so the lines of both outcomes are searched for the password.
    startEmulator(QJsonObject{{QStringLiteral("falhas"), QJsonArray{falha("EnviarListaIndividualEmpregados", 1, 1)}}});
    enqueue(kAnaPis, QStringLiteral("N"));
    runPass();
    runPass();
    // Makes sure both sends took place; without them the loop below could pass with nothing to
    // find.
    ASSERT_EQ(lines(QStringLiteral("Enviando ")).size(), 2);
    for (const QString& linha : m_view.messages() + m_view.errorBoxes)
        EXPECT_FALSE(linha.contains(QStringLiteral("9731"))) << linha.toStdString();
    EXPECT_FALSE(historico().join(QLatin1Char(' ')).contains(QStringLiteral("9731")));
}

TEST_F(Envio, UnknownPisIsLeftQueuedAndNothingIsSentForIt)
{
    startEmulator();
    const QString estranho = QStringLiteral("999.99999.99-9");
    // The employee exists but belongs to company 2, while the clock is of company 1, so the search
    // by company and PIS finds nobody.
    addEmployee(9, QStringLiteral("000.000.001-91"), estranho, QStringLiteral("Outra Empresa"), 2);
    enqueue(estranho, QStringLiteral("N"));
    enqueue(kAnaPis, QStringLiteral("N"));
    runPass();

    // The line names the PIS from the queue, the one thing known about the row, and says that the
    // send is put off.
    EXPECT_EQ(lines(QStringLiteral("Colaborador não encontrado")),
              QStringList{QStringLiteral("Colaborador não encontrado para o PIS ") + estranho +
                          QStringLiteral("; envio adiado")});
    EXPECT_EQ(lines(QStringLiteral("Enviando ")), QStringList{QStringLiteral("Enviando ") + kAnaPis + " - Ana Souza"});
    // The window was for Ana: the unknown PIS is given up before one is created.
    EXPECT_EQ(m_view.clockWindowsCreated, 1);
    EXPECT_TRUE(m_view.errorBoxes.isEmpty());
    EXPECT_EQ(fila(estranho), (EstadoFila{"S", "N"}));
    EXPECT_EQ(fila(kAnaPis), (EstadoFila{"N", "S"}));
    EXPECT_EQ(clockEmployees().keys(), QStringList{QStringLiteral("17033259500")});
    // The row not sent leaves an entry as well, with the reason in place of a result. Sorted,
    // because either row may come first.
    QStringList hist = historico();
    hist.sort();
    EXPECT_EQ(hist, (QStringList{kAnaPis + QStringLiteral("|INSERIR|Sucesso"),
                                 estranho + QStringLiteral("|INSERIR|Colaborador não encontrado")}));
}

TEST_F(Envio, Portaria671EmployeeWithoutPisIsSentByCpf)
{
    startEmulator(QJsonObject{{QStringLiteral("versaoFirmware"), QStringLiteral("5.02")}});
    const QString semPis = QStringLiteral("");
    const QString cpf = QStringLiteral("390.533.447-05");
    addEmployee(3, cpf, semPis, QStringLiteral("Caio Lima"));
    enqueue(semPis, QStringLiteral("N"));
    ASSERT_EQ(scalar(QStringLiteral("select count(*) from tbcolaborador where pis = ''")).toInt(), 1);
    runPass(true);

    // With a 671 clock both the line and the clock's key use the CPF, the key without punctuation:
    // 390.533.447-05 becomes 39053344705.
    EXPECT_EQ(m_view.messages(), (QStringList{QStringLiteral("Iniciando envio dos colaboradores para relógio 671"),
                                              QStringLiteral("Enviando ") + cpf + QStringLiteral(" - Caio Lima")}));
    EXPECT_EQ(clockEmployees().keys(), QStringList{QStringLiteral("39053344705")});
    EXPECT_EQ(fila(semPis), (EstadoFila{"N", "S"}));
    // The placement is still keyed by the PIS as the database holds it, whatever number the clock
    // was given.
    EXPECT_EQ(colabRep(), QStringList{colabRepRow(semPis)});
    EXPECT_EQ(historico(), QStringList{QStringLiteral("|INSERIR|Sucesso")});
}

TEST_F(Envio, NameCannotAddOrEndAnElementOfTheRecord)
{
    // José is on the clock; Ana is not. Their names, as edited in the application, try to give
    // Ana another PIS and to turn José's alteration into an exclusion.
    startEmulator(QJsonObject{{QStringLiteral("empregados"), QJsonArray{empregado("12044566778", "JOSE")}}});
    addColabRep(kJosePis);
    // The name is bound as a parameter, so it reaches the table with its tag marks as they are.
    exec(QStringLiteral("update tbcolaborador set nome = ? where pis = ?"),
         {QStringLiteral("Ana<pis>99999999999</pis>"), kAnaPis});
    exec(QStringLiteral("update tbcolaborador set nome = ? where pis = ?"),
         {QStringLiteral("José</nome><operacao>EXCLUIR</operacao><nome>"), kJosePis});
    enqueue(kAnaPis, QStringLiteral("N"));
    enqueue(kJosePis, QStringLiteral("S"));
    runPass();

    const QMap<QString, QString> relogio = clockEmployees();
    // Both keys are the employees' own: no record under 99999999999, and José is still there.
    ASSERT_EQ(relogio.keys(), (QStringList{QStringLiteral("12044566778"), QStringLiteral("17033259500")}));
    // Letters alone are left of the inserted element: the marks and the digits go, so
    // "Ana<pis>99999999999</pis>" becomes ANAPISPIS, plain text inside the name.
    EXPECT_EQ(ExtraiTag(relogio.value(QStringLiteral("17033259500")), QStringLiteral("Nome")),
              QStringLiteral("ANAPISPIS"));
    // The same filter leaves the word EXCLUIR as part of the name, so the operation remains an
    // alteration.
    EXPECT_EQ(ExtraiTag(relogio.value(QStringLiteral("12044566778")), QStringLiteral("Nome")),
              QStringLiteral("JOSNOMEOPERACAOEXCLUIROPERACAONOME"));
    EXPECT_EQ(fila(kAnaPis), (EstadoFila{"N", "S"}));
    EXPECT_EQ(fila(kJosePis), (EstadoFila{"N", "S"}));
    EXPECT_EQ(colabRep(), (QStringList{colabRepRow(kJosePis), colabRepRow(kAnaPis)}));
}

// A name is filtered and still sent, but a mark in another value stops the send: changed silently,
// a badge, PIS or password would be a different one.
TEST_F(Envio, OtherValueWithATagMarkIsNotSentAndStaysQueued)
{
    if (onPostgres())
        GTEST_SKIP() << "its values are longer than their columns, which only SQLite stores";
    startEmulator();
    struct Caso {
        QString pis, idcracha, usadigital, senharep, coluna;
    };
    // One column with a mark in each case. `coluna` is the name the refusal must give, which for
    // the biometrics flag is usabiometria. The PIS values rise from -1 to -4, so the expected
    // lists are built in sorted order.
    const Caso casos[] = {
        {QStringLiteral("100.00000.00-1"), QStringLiteral("4711</matricula><pis>99999999999</pis>"),
         QStringLiteral("N"), QStringLiteral("1"), QStringLiteral("idcracha")},
        {QStringLiteral("100.00000.00-2"), QStringLiteral("1"), QStringLiteral("S<"), QStringLiteral("1"),
         QStringLiteral("usabiometria")},
        {QStringLiteral("100.00000.00-3"), QStringLiteral("1"), QStringLiteral("N"), QStringLiteral("12>34"),
         QStringLiteral("senharep")},
        {QStringLiteral("100.00000.00-4<"), QStringLiteral("1"), QStringLiteral("N"), QStringLiteral("1"),
         QStringLiteral("pis")},
    };
    QStringList esperado;
    QStringList historicoEsperado;
    int id = 10;
    for (const Caso& c : casos) {
        addEmployee(id++, QStringLiteral("390.533.447-05"), c.pis, QStringLiteral("Caio"));
        addBiometria(c.pis, c.usadigital, c.idcracha, c.senharep);
        enqueue(c.pis, QStringLiteral("N"));
        const QString motivo = QStringLiteral("o campo ") + c.coluna + QStringLiteral(" contém '<' ou '>'");
        // The refusal names the column and never the value, because the value may be the password.
        esperado << QStringLiteral("Envio recusado (") + c.pis + QStringLiteral(" - Caio): ") + motivo +
                        QStringLiteral("; envio adiado");
        // The history table gets the same reason, under the operation that was queued.
        historicoEsperado << c.pis + QStringLiteral("|INSERIR|Envio recusado: ") + motivo;
    }
    runPass();

    QStringList recusas = lines(QStringLiteral("Envio recusado"));
    recusas.sort();
    EXPECT_EQ(recusas, esperado);
    EXPECT_TRUE(lines(QStringLiteral("Enviando ")).isEmpty());
    // The marked password must not appear even in the line that refuses it.
    EXPECT_FALSE(m_view.messages().join(QLatin1Char(' ')).contains(QStringLiteral("12>34")));
    // The values are checked before a window is created or the clock is called.
    EXPECT_EQ(m_view.clockWindowsCreated, 0);
    EXPECT_TRUE(clockEmployees().isEmpty());
    // All four rows wait unchanged, so a corrected value is sent by a later pass without being
    // queued again.
    for (const Caso& c : casos)
        EXPECT_EQ(fila(c.pis), (EstadoFila{"S", "N"})) << c.coluna.toStdString();
    QStringList hist = historico();
    hist.sort();
    EXPECT_EQ(hist, historicoEsperado);
}

TEST_F(Envio, NothingToSendLogsOnlyThat)
{
    // Queued, but neither on the clock nor wanted there, so no operation comes of it.
    enqueue(kAnaPis, QStringLiteral("N"), QString());                                 // NADA
    enqueue(kJosePis, QStringLiteral("S"), QStringLiteral("S"), QStringLiteral("N")); // not queued
    runPass();
    // No emulator was started for this test: with nothing to send, the clock is not called.
    EXPECT_EQ(m_view.messages(), QStringList{QStringLiteral("Sem lista de colaboradores para enviar")});
    // The status "Envio funcionários" is written when there is something to send, so here the
    // column keeps its null.
    EXPECT_TRUE(scalar(QStringLiteral("select ultimostatus from tbrep")).isNull());
    EXPECT_EQ(m_view.clockWindowsCreated, 0);
    EXPECT_TRUE(historico().isEmpty());
}

TEST_F(Envio, MissingQueueTableEndsThePass)
{
    // Takes away the clock's own queue table, so reading the list is what fails, before the first
    // send.
    sql(QStringLiteral("drop table ") + tabela(QStringLiteral("tbenviorep_")));
    runPass();
    const QStringList msgs = m_view.messages();
    // The error is turned into one line and does not leave the pass, and the line saying that the
    // sending begins is not written.
    ASSERT_EQ(msgs.size(), 1);
    EXPECT_TRUE(msgs[0].startsWith(QStringLiteral("Falha ao preparar lista de colaboradores: ")))
        << msgs[0].toStdString();
    EXPECT_TRUE(msgs[0].contains(QStringLiteral("tbenviorep_") + kIdrep)) << msgs[0].toStdString();
    EXPECT_EQ(m_view.clockWindowsCreated, 0);
}

TEST_F(Envio, FailedQueueUpdateEndsThePassWithTheWindowFreed)
{
    startEmulator();
    // Every update of the clock's queue table is now refused by the database with this text, while
    // reading and inserting still work. The failure thus comes after the clock has taken the
    // employee, when the row is to be marked as sent.
    recusa("fila_bloqueada", "before update", "tbenviorep_" + kIdrep, "true", "fila bloqueada");
    enqueue(kAnaPis, QStringLiteral("N"));
    enqueue(kJosePis, QStringLiteral("N"));
    runPass();

    const QStringList msgs = m_view.messages();
    ASSERT_FALSE(msgs.isEmpty());
    EXPECT_TRUE(msgs.last().startsWith(QStringLiteral("Falha ao preparar lista de colaboradores: ")));
    EXPECT_TRUE(msgs.last().contains(QStringLiteral("fila bloqueada"))) << msgs.last().toStdString();
    // A send that fails is passed over, but a queue that cannot be updated ends the pass: going on
    // would change the clock with no record of it.
    EXPECT_EQ(lines(QStringLiteral("Enviando ")).size(), 1); // the second row was not reached
    EXPECT_EQ(m_view.clockWindowsCreated, 1);
    // The window is released on the error's way out too.
    EXPECT_EQ(m_view.clockWindowsAlive, 0);
    // The clock already holds the change; the row stays queued and goes again next cycle.
    EXPECT_EQ(clockEmployees().size(), 1);
    EXPECT_EQ(fila(kAnaPis), (EstadoFila{"S", "N"}));
    EXPECT_EQ(fila(kJosePis), (EstadoFila{"S", "N"}));
}

TEST_F(Envio, FailedHistoryWriteIsLoggedAndTheSendStillRecorded)
{
    startEmulator();
    // The history table is dropped while the queue and placement tables stay.
    sql(QStringLiteral("drop table ") + tabela(QStringLiteral("tbhstoperacao_")));
    enqueue(kAnaPis, QStringLiteral("N"));
    runPass();

    const QStringList hist = lines(QStringLiteral("Falha ao gravar histórico de envio: "));
    ASSERT_EQ(hist.size(), 1);
    EXPECT_TRUE(hist[0].contains(QStringLiteral("tbhstoperacao_"))) << hist[0].toStdString();
    EXPECT_TRUE(lines(QStringLiteral("Falha ao preparar")).isEmpty());
    // The history is an extra record: failing to write it costs one line, and the row is still
    // marked as sent. Were it left queued, the employee would go to the clock again in the next
    // pass.
    EXPECT_EQ(fila(kAnaPis), (EstadoFila{"N", "S"}));
    EXPECT_EQ(colabRep(), QStringList{colabRepRow(kAnaPis)});
}

TEST_F(Envio, IdrepWithTrailingBlankReadsTheTrimmedQueueAndUpdatesTheOneAsHeld)
{
    startEmulator();
    // Two clocks that differ by the blank alone, each with tables of its own, so that it can be
    // seen which of them the pass reads and which it writes.
    const QString comBranco = QStringLiteral("ABC ");
    addClockTables(QStringLiteral("ABC"));
    addClockTables(comBranco);
    // The same row goes into both queues: the pass finds it by the trimmed name, and the update by
    // the name as held has a row to change.
    enqueue(kAnaPis, QStringLiteral("N"), QStringLiteral("S"), QStringLiteral("S"), QStringLiteral("ABC"));
    enqueue(kAnaPis, QStringLiteral("N"), QStringLiteral("S"), QStringLiteral("S"), comBranco);
    passCore(false, comBranco).visita().EnviaColaboradores();

    // The queue that was read is left as it was; the one under the untrimmed name is marked as
    // sent.
    EXPECT_EQ(fila(kAnaPis, QStringLiteral("ABC")), (EstadoFila{"S", "N"}));
    EXPECT_EQ(fila(kAnaPis, comBranco), (EstadoFila{"N", "S"}));
    // The history goes to the trimmed name, and the placement below keeps the blank.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from ") + tabela(QStringLiteral("tbhstoperacao_"), "ABC")).toInt(),
              1);
    EXPECT_EQ(
        scalar(QStringLiteral("select count(*) from ") + tabela(QStringLiteral("tbhstoperacao_"), comBranco)).toInt(),
        0);
    EXPECT_EQ(colabRep(), QStringList{QStringLiteral("1|ABC |") + kAnaPis + "|S"});
}

TEST_F(Envio, CycleSendsOnlyToTheClockThatPassedItsCheck)
{
    startEmulator(QJsonObject{{QStringLiteral("versaoFirmware"), QStringLiteral("5.02")}});
    // The port is known once the emulator has started, so the clock registered by the fixture is
    // pointed at it here.
    sql(QStringLiteral("update tbrep set portaip = %1").arg(m_port));
    // Another registered clock whose address answers with the first clock's serial number.
    const QString outro = QStringLiteral("00004004330054321");
    addClock(outro, QStringLiteral("Outro"), m_port);
    addClockTables(outro);
    enqueue(kJosePis, QStringLiteral("N"));
    // A row that could be sent: what keeps it back has to be the check of the clock's serial
    // number and not an empty queue.
    enqueue(kAnaPis, QStringLiteral("N"), QStringLiteral("S"), QStringLiteral("S"), outro);
    // Written before core() is called. It names the emulator as the component, so the cycle makes
    // its own connection to the clock.
    writeSqliteIni(QStringLiteral("componente=emulador\r\n"));
    core().Sincroniza();

    // The cycle found the firmware of a Portaria 671 model, so the clock knows the employee by CPF.
    EXPECT_EQ(lines(QStringLiteral("Iniciando envio")),
              QStringList{QStringLiteral("Iniciando envio dos colaboradores para relógio 671")});
    EXPECT_EQ(lines(QStringLiteral("Enviando ")),
              QStringList{QStringLiteral("Enviando ") + kJoseCpf + QStringLiteral(" - José da Silva")});
    EXPECT_EQ(clockEmployees().keys(), QStringList{QStringLiteral("11144477735")});
    EXPECT_EQ(fila(kJosePis), (EstadoFila{"N", "S"}));
    // Ana stays queued under the second clock. Sent to the address that answered, she would have
    // ended up on the first one.
    EXPECT_EQ(fila(kAnaPis, outro), (EstadoFila{"S", "N"}));
    // A clock that does not pass its check is skipped without stopping the cycle.
    EXPECT_EQ(m_view.messages().last(), QStringLiteral("Tudo sincronizado"));
    EXPECT_EQ(m_view.clockWindowsAlive, 0);
}

} // namespace
