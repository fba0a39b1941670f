// relogio-topdata quarentena --rep IDREP [--pasta PASTA] [--reprocessa]
//
// Reads SISTEMA.INI in PASTA (by default the folder of relogio-topdata itself, which is installed
// beside the utility) as the utility does, connects to the database it names and prints the records
// that the collection of clock IDREP set aside, one per line: "NSR <n> <date> <reason>", then the
// line as the clock sent it, indented. With --reprocessa it hands them back (see
// TfmMain::ReprocessaQuarentena) and prints what happened. Exit status: 0 when nothing stays set
// aside (or, without --reprocessa, when the list was printed), 1 on a failure or when records stay,
// 2 when the command line is wrong.

#include "quarentena.h"

#include "app/tfmmain.h"
#include "consoleclock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

namespace topdata {

namespace {

// The main window of a run from a terminal: history lines go to standard output.
class PrintingMainView final : public MainView {
public:
    explicit PrintingMainView(QTextStream& out)
        : m_out(out)
    {
    }
    void appendHistory(const QString& line) override
    {
        if (!line.isEmpty())
            m_out << line << '\n';
        m_out.flush();
    }
    void clearHistory() override {}
    void setStatusText(const QString&) override {}
    QRect frameGeometry() const override { return {}; }
    void processEvents() override { QCoreApplication::processEvents(); }
    std::unique_ptr<ClockView> createClockWindow() override { return std::make_unique<HeadlessClockView>(); }
    bool showErrorBox(const QString&) override { return false; }

private:
    QTextStream& m_out;
};

} // namespace

int executaQuarentena(const QStringList& argumentos)
{
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Lista os registros que a coleta de um relógio deixou de lado (quarentena) e, com "
                       "--reprocessa, devolve-os: a linha do próprio NSR é gravada e importada agora; um registro "
                       "que o relógio não entregou volta à coleta, que o pede de novo no próximo ciclo."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("quarentena"), QStringLiteral("O comando."));
    const QCommandLineOption rep(QStringLiteral("rep"), QStringLiteral("idrep do relógio, como está em tbrep."),
                                 QStringLiteral("IDREP"));
    const QCommandLineOption pasta(QStringLiteral("pasta"),
                                   QStringLiteral("Pasta do SISTEMA.INI do utilitário (padrão: a deste programa)."),
                                   QStringLiteral("PASTA"), QCoreApplication::applicationDirPath());
    const QCommandLineOption reprocessa(QStringLiteral("reprocessa"),
                                        QStringLiteral("Devolve os registros, depois de corrigida a causa."));
    parser.addOptions({rep, pasta, reprocessa});
    parser.process(argumentos);
    if (!parser.isSet(rep)) {
        err << "relogio-topdata quarentena: informe o relógio com --rep\n";
        return 2;
    }

    PrintingMainView view(out);
    TfmMain nucleo(view, QDir(parser.value(pasta)).filePath(QStringLiteral("comunicacao-topdata")));
    nucleo.FormCreate();
    try {
        nucleo.conectaBanco();
        ClockRow relogio;
        if (!nucleo.carregaRelogio(parser.value(rep), relogio)) {
            err << "relogio-topdata quarentena: nenhum relógio com idrep \"" << parser.value(rep) << "\" em tbrep\n";
            return 1;
        }
        nucleo.defineRelogioAtual(relogio);
        if (parser.isSet(reprocessa))
            return nucleo.ReprocessaQuarentena() == 0 ? 0 : 1;

        ControleColeta controle(nucleo.conexao(), nucleo.vlDatabaseAFD, relogio.idrep);
        const std::vector<RegistroQuarentena> registros = controle.quarentena();
        for (const RegistroQuarentena& r : registros)
            out << "NSR " << r.nsr << ' ' << r.datahora.toString(Qt::ISODate) << ' ' << r.motivo << "\n    "
                << r.conteudo << '\n';
        out << registros.size() << " registro(s) na quarentena\n";
        return 0;
    } catch (const std::exception& e) {
        err << "relogio-topdata quarentena: " << mensagemDeErro(e) << '\n';
        return 1;
    }
}

} // namespace topdata
