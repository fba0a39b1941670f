#include "gui/mainwindow.h"
#include "app/donodapasta.h"
#include "app/tfmmain.h"
#include "gui/clockwindow.h"
#include "painel/servidor.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    topdata::MainWindow fmMain;
    topdata::TfmMain core(fmMain, QCoreApplication::applicationFilePath());
    core.FormCreate();
    // Root where the service's folders are another user's: refused before anything is opened or written.
    if (const auto recusa = topdata::recusaDoUtilitarioComoRoot(core.pastas(), QCoreApplication::applicationDirPath())) {
        std::fputs((recusa->toUtf8() + '\n').constData(), stderr);
        return 1;
    }
    const topdata::PainelDoUtilitario painel(core); // serves nothing unless SISTEMA.INI sets `painel`
    topdata::ClockWindow fTopData; // created hidden at start; every pass opens a fresh one
    fmMain.show();
    core.start();
    return app.exec();
}
