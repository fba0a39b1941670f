#include "gui/mainwindow.h"
#include "app/donodapasta.h"
#include "app/tfmmain.h"
#include "gui/clockwindow.h"
#include "painel/servidor.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

// The folder of this executable, read before there is an application object to ask.
QString programa()
{
#ifdef Q_OS_LINUX
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    return exe.canonicalFilePath().isEmpty() ? QString() : QFileInfo(exe.canonicalFilePath()).absolutePath();
#else
    return {};
#endif
}

} // namespace

int main(int argc, char** argv)
{
    // Root where the service's folders are another user's: refused before anything is opened or written,
    // and before the platform plugin starts (it has its own warnings for root), so the refusal is the
    // one line printed.
    const QString pastaExecutavel = programa();
    if (const auto recusa = pastaExecutavel.isEmpty() ? std::nullopt
                            : topdata::recusaDoUtilitarioComoRoot(topdata::pastasDoPrograma(pastaExecutavel + u'/'),
                                                                  pastaExecutavel)) {
        std::fputs((recusa->toUtf8() + '\n').constData(), stderr);
        return 1;
    }
    QApplication app(argc, argv);
    topdata::MainWindow fmMain;
    topdata::TfmMain core(fmMain, QCoreApplication::applicationFilePath());
    core.FormCreate();
    const topdata::PainelDoUtilitario painel(core); // serves nothing unless SISTEMA.INI sets `painel`
    topdata::ClockWindow fTopData; // created hidden at start; every pass opens a fresh one
    fmMain.show();
    core.start();
    return app.exec();
}
