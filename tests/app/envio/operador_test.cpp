// What the send pass and the cycle tell the operator watching them: which clock the send pass is at
// and how far, an error box that names the clock and the employee (with the clock window out of the
// way), one summary line that names every clock that failed and why, and a close asked for in the
// middle of a cycle.

#include "enviofixture.h"

#include <QTcpServer>

using namespace topdata;
using namespace topdata::test;

namespace {

QJsonObject falhaDeEnvio(int codigo, int vezes = -1)
{
    QJsonObject f{{"metodo", "EnviarListaIndividualEmpregados"}, {"codigo", codigo}};
    if (vezes >= 0)
        f.insert("vezes", vezes);
    return f;
}

// A port where nothing listens: the component finds the connection refused at once.
int portaLivre()
{
    QTcpServer livre;
    return livre.listen(QHostAddress::LocalHost) ? livre.serverPort() : 1;
}

class Operador : public EnvioFixture {
protected:
    void SetUp() override
    {
        EnvioFixture::SetUp();
        addEmployee(1, kAnaCpf, kAnaPis, QStringLiteral("Ana Souza"));
        addEmployee(2, kJoseCpf, kJosePis, QStringLiteral("José da Silva"));
    }
};

TEST_F(Operador, SendPassStatusSaysWhichClockAndHowFarForEveryQueuedRow)
{
    startEmulator();
    enqueue(kAnaPis, QStringLiteral("N"));
    enqueue(kJosePis, QStringLiteral("N"));
    enqueue(QStringLiteral("999.99999.99-9"), QStringLiteral("N")); // no such employee: stays queued
    QStringList statusPorLinha;
    m_view.onHistory = [&](const QString& linha) {
        if (linha.contains(QLatin1String(" - Enviando ")) || linha.contains(QStringLiteral(" - Colaborador não")))
            statusPorLinha << m_view.status;
    };
    runPass();

    const QString idrep = kIdrep;
    SCOPED_TRACE(m_view.messages().join('\n').toStdString());
    EXPECT_EQ(statusPorLinha.join(QLatin1Char('\n')).toStdString(),
              (QStringList{QStringLiteral("Enviando colaboradores 1 de 3 – ") + idrep,
                           QStringLiteral("Enviando colaboradores 2 de 3 – ") + idrep,
                           QStringLiteral("Enviando colaboradores 3 de 3 – ") + idrep})
                  .join(QLatin1Char('\n'))
                  .toStdString());
    EXPECT_EQ(fila(kAnaPis), (EstadoFila{"N", "S"}));
    EXPECT_EQ(fila(kJosePis), (EstadoFila{"N", "S"}));
}

TEST_F(Operador, ErrorBoxNamesTheClockAndTheEmployeeWhileTheClockWindowIsHidden)
{
    startEmulator(QJsonObject{{"falhas", QJsonArray{falhaDeEnvio(2)}}});
    enqueue(kAnaPis, QStringLiteral("N"));
    struct Caso {
        bool rep671;
        QString colaborador; // as the "Enviando " line names the employee
    };
    for (const Caso& caso : {Caso{false, kAnaPis}, Caso{true, kAnaCpf}}) {
        SCOPED_TRACE(caso.rep671 ? "Portaria 671" : "Portaria 1510");
        m_view.errorBoxes.clear();
        m_view.errorBoxDetails.clear();
        QList<int> janelasNaTela;
        m_view.onErrorBox = [&] { janelasNaTela << m_view.clockWindowsShown; };
        runPass(caso.rep671);

        EXPECT_EQ(m_view.errorBoxes, QStringList{QStringLiteral("Falha: Timeout")}); // the text stays as it was
        EXPECT_EQ(m_view.errorBoxDetails,
                  QStringList{QStringLiteral("Relógio: ") + kIdrep + QStringLiteral(" - Portaria\nColaborador: ") +
                              caso.colaborador + QStringLiteral(" - Ana Souza")});
        EXPECT_EQ(janelasNaTela, QList<int>{0}) << "the clock window still said \"Aguarde..\" behind the box";
        EXPECT_EQ(m_view.clockWindowsAlive, 0);
        EXPECT_EQ(fila(kAnaPis), (EstadoFila{"S", "N"}));
    }
}

// The operator closes the main window during the send pass: the clock at hand is finished (every
// queued employee is sent, nothing is held back), and no box waits for an answer any more.
TEST_F(Operador, CloseDuringTheSendPassFinishesTheClockWithoutWaitingOnABox)
{
    startEmulator(QJsonObject{{"falhas", QJsonArray{falhaDeEnvio(1, 1)}}});
    enqueue(kAnaPis, QStringLiteral("N"));
    enqueue(kJosePis, QStringLiteral("N"));
    m_view.onHistory = [&](const QString& linha) {
        if (linha.contains(QLatin1String(" - Enviando ")))
            m_view.closeRequested = true;
    };
    runPass();

    const QStringList enviando = lines(QStringLiteral("Enviando "));
    ASSERT_EQ(enviando.size(), 2);
    const bool anaPrimeiro = enviando[0].contains(kAnaPis);
    EXPECT_EQ(lines(QStringLiteral("Falha: Erro (")).size(), 1); // the failure is in the history all the same
    EXPECT_TRUE(m_view.errorBoxes.isEmpty());
    EXPECT_EQ(fila(anaPrimeiro ? kAnaPis : kJosePis), (EstadoFila{"S", "N"})); // sent again next time
    EXPECT_EQ(fila(anaPrimeiro ? kJosePis : kAnaPis), (EstadoFila{"N", "S"}));
    EXPECT_EQ(m_view.clockWindowsAlive, 0);
}

// Four clocks, one at a time and side by side: one passes, one is silent, one reports another serial
// number, one refuses an employee. Just before "Tudo sincronizado", which stays the cycle's last line,
// one line counts them and names each failed clock with its reason.
TEST_F(Operador, SummaryLineNamesEveryFailedClockAndWhyBeforeTudoSincronizado)
{
    const QString bom = QStringLiteral("00004004330000001"), mudo = QStringLiteral("00004004330000002"),
                  trocado = QStringLiteral("00004004330000003");
    EmulatorProcess emu(QJsonObject{
        {"relogios",
         QJsonArray{QJsonObject{{"numeroSerie", kIdrep}, {"falhas", QJsonArray{falhaDeEnvio(2)}}},
                    QJsonObject{{"numeroSerie", bom}}, QJsonObject{{"numeroSerie", mudo}, {"conexao", "mudo"}},
                    QJsonObject{{"numeroSerie", QStringLiteral("99")}}}}});
    ASSERT_TRUE(emu.start()) << emu.errorString().toStdString();
    sql(QStringLiteral("update tbrep set portaip = %1").arg(emu.port(kIdrep)));
    addClock(bom, QStringLiteral("Bom"), emu.port(bom));
    addClock(mudo, QStringLiteral("Mudo"), emu.port(mudo));
    addClock(trocado, QStringLiteral("Trocado"), emu.port(QStringLiteral("99")));
    for (const QString& r : {bom, mudo, trocado})
        addClockTables(r);
    enqueue(kAnaPis, QStringLiteral("N"));

    for (const char* paralelismo : {"1", "3"}) {
        SCOPED_TRACE(std::string("paralelismo=") + paralelismo);
        writeSqliteIni(QStringLiteral("componente=emulador\r\ntempolimiterelogio=500\r\nparalelismo=") +
                       QLatin1String(paralelismo) + QStringLiteral("\r\n"));
        core().Sincroniza();

        const QStringList mensagens = m_view.messages();
        ASSERT_GE(mensagens.size(), 2);
        EXPECT_EQ(mensagens.last(), QStringLiteral("Tudo sincronizado"));
        const QString resumo = mensagens.at(mensagens.size() - 2);
        const QString inicio = QStringLiteral("Resumo: 1 de 4 relógios sem falha; falharam: ");
        ASSERT_TRUE(resumo.startsWith(inicio)) << resumo.toStdString();
        QStringList falharam = resumo.mid(inicio.size()).split(QStringLiteral(", "));
        falharam.sort();
        EXPECT_EQ(falharam.join(QLatin1Char('\n')).toStdString(),
                  (QStringList{mudo + " (sem resposta)", trocado + QStringLiteral(" (informa o número de série 99)"),
                               kIdrep + QStringLiteral(" (envio: Timeout)")})
                      .join(QLatin1Char('\n'))
                      .toStdString());
        EXPECT_EQ(mensagens.filter(QStringLiteral("Resumo: ")).size(), 1);
    }
}

// Three clocks; the operator closes the window while the first is being visited: it is finished, no
// further clock is visited, and the history says how many were left.
TEST_F(Operador, CloseDuringACycleVisitsNoFurtherClock)
{
    const int porta = portaLivre();
    sql(QStringLiteral("update tbrep set portaip = %1").arg(porta));
    addClock(QStringLiteral("00004004330000001"), QStringLiteral("Dois"), porta);
    addClock(QStringLiteral("00004004330000002"), QStringLiteral("Três"), porta);
    writeSqliteIni(QStringLiteral("componente=emulador\r\n"));
    QString primeiro;
    m_view.onHistory = [&](const QString& linha) {
        if (primeiro.isEmpty() && linha.contains(QLatin1String(" - Verificando: "))) {
            primeiro = linha.section(QStringLiteral("Verificando: "), 1).section(QStringLiteral(" - "), 0, 0);
            m_view.closeRequested = true;
        }
    };
    core().Sincroniza();

    const QStringList mensagens = m_view.messages();
    EXPECT_EQ(lines(QStringLiteral("Verificando: ")).size(), 1) << mensagens.join('\n').toStdString();
    EXPECT_EQ(lines(QStringLiteral("Falha ao obter número do coletor: ")).size(), 1); // the clock at hand, whole
    ASSERT_GE(mensagens.size(), 3);
    EXPECT_EQ(
        mensagens.mid(mensagens.size() - 3),
        (QStringList{QStringLiteral("Encerramento pedido pelo operador: 2 relógio(s) não visitado(s) neste ciclo"),
                     QStringLiteral("Resumo: 0 de 1 relógio sem falha; falharam: ") + primeiro +
                         QStringLiteral(" (identificação: Erro); não visitados: 2"),
                     QStringLiteral("Tudo sincronizado")}));
    EXPECT_EQ(m_view.status, QString());
}

// Side by side, a close begins no further clock either: the clocks at hand are finished (each one's
// block whole), and the history says how many were left.
TEST_F(Operador, CloseDuringACycleSideBySideBeginsNoFurtherClock)
{
    QJsonArray relogios;
    QStringList series;
    for (int i = 1; i <= 6; ++i) {
        series << QStringLiteral("0000400433000010%1").arg(i);
        relogios.append(
            QJsonObject{{"numeroSerie", series.last()},
                        {"registros", 2},
                        {"falhas", QJsonArray{QJsonObject{{"metodo", "SolicitarInformacoesRep"}, {"atrasoMs", 400}}}}});
    }
    EmulatorProcess emu(QJsonObject{{"relogios", relogios}});
    ASSERT_TRUE(emu.start()) << emu.errorString().toStdString();
    sql(QStringLiteral("delete from tbrep"));
    for (const QString& r : std::as_const(series)) {
        addClock(r, QStringLiteral("Relógio"), emu.port(r));
        addClockTables(r);
    }
    writeSqliteIni(QStringLiteral("componente=emulador\r\nparalelismo=2\r\n"));
    m_view.onHistory = [&](const QString&) { m_view.closeRequested = true; }; // at the first clock done
    core().Sincroniza();

    const QStringList mensagens = m_view.messages();
    const qsizetype visitados = lines(QStringLiteral("Verificando: ")).size();
    EXPECT_GE(visitados, 1);
    EXPECT_LT(visitados, 6) << mensagens.join('\n').toStdString();
    EXPECT_EQ(lines(QStringLiteral("Coleta realizada!")).size(), visitados) << "a clock at hand left half done";
    ASSERT_GE(mensagens.size(), 3);
    const int faltaram = int(6 - visitados);
    EXPECT_EQ(
        mensagens.mid(mensagens.size() - 3).join('\n').toStdString(),
        (QStringList{QStringLiteral("Encerramento pedido pelo operador: %1 relógio(s) não visitado(s) neste ciclo")
                         .arg(faltaram),
                     QStringLiteral("Resumo: %1 de %1 %2 sem falha; não visitados: %3")
                         .arg(visitados)
                         .arg(visitados == 1 ? QStringLiteral("relógio") : QStringLiteral("relógios"))
                         .arg(faltaram),
                     QStringLiteral("Tudo sincronizado")})
            .join('\n')
            .toStdString())
        << mensagens.join('\n').toStdString();
    EXPECT_TRUE(lines(QStringLiteral("ALERTA: ")).isEmpty())
        << "unvisited by the operator's wish, not for want of a connection";
}

} // namespace
