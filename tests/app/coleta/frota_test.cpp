// A fleet shared by instances of the real utility with particao=livre: three instances on one database,
// one killed in the middle of its first cycle. Every clock is visited by someone, never by two at once,
// and every NSR of every clock ends stored once and imported once.

#include "coletafixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QTime>

#include <map>
#include <set>
#include <memory>
#include <vector>

using namespace topdata;
using namespace topdata::test;

namespace {

QString serie(int i)
{
    return QStringLiteral("5005%1").arg(i, 4, 10, QLatin1Char('0'));
}

// One instance: its own folder (program, settings, daily log), the fixture's database.
struct Instancia {
    QString pasta;
    std::unique_ptr<QProcess> processo = std::make_unique<QProcess>();
    int mortoEm = -1; // ms of the day it was killed; -1: alive to the end

    QStringList historico() const
    {
        QStringList out;
        for (const QFileInfo& f : QDir(pasta).entryInfoList({QStringLiteral("log_*.txt")}, QDir::Files)) {
            QFile arquivo(f.filePath());
            if (arquivo.open(QIODevice::ReadOnly))
                out << QString::fromLatin1(arquivo.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        }
        return out;
    }
    int contaLinhas(const QString& prefixo) const
    {
        int n = 0;
        for (const QString& l : historico())
            n += l.mid(15).startsWith(prefixo) ? 1 : 0;
        return n;
    }
};

struct Intervalo {
    int de, ate;
    int instancia;
    QStringList linhas;
};

class FrotaCompartilhada : public ColetaFixture {};

TEST_F(FrotaCompartilhada, ThreeFreeInstancesOneKilledEveryClockOnceNoneByTwoAtOnce)
{
    constexpr int kRelogios = 60, kRegistros = 30, kInstancias = 3;
    QJsonArray relogios;
    for (int i = 0; i < kRelogios; ++i)
        relogios.append(
            QJsonObject{{"numeroSerie", serie(i)},
                        {"registros", kRegistros},
                        {"falhas", QJsonArray{QJsonObject{{"metodo", "SolicitarRegistroNsr"}, {"atrasoMs", 4}}}}});
    startEmulator(relogios);
    for (int i = 0; i < kRelogios; ++i)
        cadastraRelogio(serie(i), serie(i));
    registraChamadasImportacao();
    writeSqliteIni(); // the database lines every instance's settings start with
    QFile base(path(QStringLiteral("SISTEMA.INI")));
    ASSERT_TRUE(base.open(QIODevice::ReadOnly));
    QString ini = QString::fromUtf8(base.readAll());
    // Each instance in a folder of its own: the SQLite databases are named by their full path.
    ini.replace(QStringLiteral("Database=app.db"), QStringLiteral("Database=") + path(QStringLiteral("app.db")));
    ini += QStringLiteral("temposinc=1\r\ndebug=1\r\ncomponente=emulador\r\ntempolimiterelogio=3000\r\nparticao=livre\r\n");

    std::vector<Instancia> instancias(kInstancias);
    for (int k = 0; k < kInstancias; ++k) {
        Instancia& in = instancias[std::size_t(k)];
        in.pasta = path(QStringLiteral("instancia%1").arg(k));
        ASSERT_TRUE(QDir().mkpath(in.pasta));
        ASSERT_TRUE(QFile::copy(QStringLiteral(TOPDATA_BIN_DIR "/comunicacao-topdata"), in.pasta + "/comunicacao-topdata"));
        QFile f(in.pasta + QStringLiteral("/SISTEMA.INI"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ini.toUtf8());
    }
    const auto inicia = [](Instancia& in) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        in.processo->setProcessEnvironment(env);
        in.processo->setWorkingDirectory(in.pasta);
        in.processo->setProcessChannelMode(QProcess::MergedChannels);
        in.processo->start(in.pasta + QStringLiteral("/comunicacao-topdata"), {});
        return in.processo->waitForStarted(10000);
    };
    const auto esperaVisitas = [](const Instancia& in, int n) {
        QDeadlineTimer prazo(120000);
        while (in.contaLinhas(QStringLiteral("Verificando: ")) < n) {
            if (prazo.hasExpired())
                return false;
            QThread::msleep(20);
        }
        return true;
    };
    // The third first, so that it holds clocks of its own when the others start; killed in the middle of
    // its first cycle, once it has visited a few.
    Instancia& vitima = instancias.back();
    ASSERT_TRUE(inicia(vitima));
    ASSERT_TRUE(esperaVisitas(vitima, 2)) << vitima.processo->readAll().toStdString();
    for (int k = 0; k < kInstancias - 1; ++k)
        ASSERT_TRUE(inicia(instancias[std::size_t(k)]));
    ASSERT_TRUE(esperaVisitas(vitima, 4)) << vitima.processo->readAll().toStdString();
    vitima.processo->kill();
    vitima.mortoEm = QTime::currentTime().msecsSinceStartOfDay();
    ASSERT_TRUE(vitima.processo->waitForFinished(10000));

    // The other two: their first cycle, then the second, a minute later, which takes over the clocks
    // the dead one still held.
    QDeadlineTimer prazo(240000);
    for (int k = 0; k < kInstancias - 1; ++k)
        while (instancias[std::size_t(k)].contaLinhas(QStringLiteral("Tudo sincronizado")) < 2) {
            ASSERT_FALSE(prazo.hasExpired()) << "instance " << k << " did not end two cycles";
            QThread::msleep(200);
        }
    for (int k = 0; k < kInstancias - 1; ++k) {
        instancias[std::size_t(k)].processo->kill();
        instancias[std::size_t(k)].processo->waitForFinished(10000);
    }

    // Every NSR of every clock stored once and imported once, the killed instance's line in hand too: its
    // call and the end of its "import pending" note commit together.
    for (int i = 0; i < kRelogios; ++i) {
        SCOPED_TRACE(serie(i).toStdString());
        EXPECT_EQ(nsrsGravados(serie(i)), sequencia(1, kRegistros));
        const QMap<QString, int> chamadas = chamadasPorNsr(serie(i));
        EXPECT_EQ(chamadas.keys(), sequencia(1, kRegistros));
        for (int n : chamadas)
            EXPECT_EQ(n, 1);
    }

    // Each visit from its "Verificando: " line to the last line before the next visit or the cycle's
    // end; the killed instance's last visit runs to its death. A visit that found its hold gone to
    // another instance (its own lapsed while the machine was loaded) wrote nothing more, and is left out:
    // the checks above show nothing was stored or imported twice.
    static const QRegularExpression linha(QStringLiteral("^(\\d\\d:\\d\\d:\\d\\d,\\d\\d\\d) - (.*)$"));
    std::map<QString, std::vector<Intervalo>> visitas;
    for (int k = 0; k < kInstancias; ++k) {
        const Instancia& in = instancias[std::size_t(k)];
        QString atual;
        QStringList bloco;
        bool cercada = false;
        int de = 0, ultimo = 0;
        const auto fecha = [&](int ate) {
            if (!atual.isEmpty() && !cercada)
                visitas[atual].push_back({de, ate, k, bloco});
            atual.clear();
        };
        for (const QString& l : in.historico()) {
            const QRegularExpressionMatch m = linha.match(l);
            if (!m.hasMatch())
                continue;
            const int ms = QTime::fromString(m.captured(1), QStringLiteral("hh:mm:ss,zzz")).msecsSinceStartOfDay();
            const QString texto = m.captured(2);
            if (texto.startsWith(QLatin1String("Verificando: "))) {
                fecha(ultimo);
                atual = texto.mid(13).section(QLatin1String(" - "), 0, 0);
                bloco.clear();
                cercada = false;
                de = ms;
            } else if (texto.startsWith(QLatin1String("Resumo: ")) || texto == QLatin1String("Tudo sincronizado")) {
                fecha(ultimo);
            }
            if (texto.startsWith(QStringLiteral("Reserva do relógio ")) && texto.contains(QStringLiteral(" passou para")))
                cercada = true;
            ultimo = ms;
            bloco << l;
        }
        fecha(in.mortoEm >= 0 ? in.mortoEm : ultimo);
    }
    int comDuasInstancias = 0;
    for (int i = 0; i < kRelogios; ++i) {
        const std::vector<Intervalo>& v = visitas[serie(i)];
        EXPECT_FALSE(v.empty()) << serie(i).toStdString() << " never visited";
        std::set<int> quem;
        for (std::size_t a = 0; a < v.size(); ++a) {
            quem.insert(v[a].instancia);
            for (std::size_t b = a + 1; b < v.size(); ++b)
                // One visit's last line and the next one's first may share a millisecond.
                if (v[a].instancia != v[b].instancia)
                    EXPECT_TRUE(v[a].ate <= v[b].de || v[b].ate <= v[a].de)
                        << serie(i).toStdString() << " visited by instances " << v[a].instancia << " and "
                        << v[b].instancia << " at once:\n"
                        << v[a].linhas.join('\n').toStdString() << "\n--\n"
                        << v[b].linhas.join('\n').toStdString();
        }
        comDuasInstancias += quem.size() > 1 ? 1 : 0;
    }
    // The fleet was split: each surviving instance visited clocks, and the dead one's were taken over.
    for (int k = 0; k < kInstancias - 1; ++k)
        EXPECT_GT(instancias[std::size_t(k)].contaLinhas(QStringLiteral("Verificando: ")), 0) << k;
    EXPECT_GT(comDuasInstancias, 0) << "no clock of the killed instance was taken over";
}

} // namespace
