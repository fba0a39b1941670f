#include "gui/mainwindow.h"
#include "app/tfmmain.h"
#include "gui/clockwindow.h"
#include "painel/servidor.h"

#include <QApplication>

int main(int argc, char** argv)
{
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
