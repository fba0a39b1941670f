// captura-tela ESPERA_MS ARQUIVO: after ESPERA_MS milliseconds, saves the whole screen of the
// display as a PNG file. A process of its own, so it can take the picture while the process
// under test is blocked.

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool ok = false;
    const int esperaMs = args.size() == 3 ? args[1].toInt(&ok) : 0;
    if (!ok || esperaMs < 0) {
        std::fputs("uso: captura-tela ESPERA_MS ARQUIVO.png\n", stderr);
        return 2;
    }
    QThread::msleep(static_cast<unsigned long>(esperaMs));
    QScreen* tela = QGuiApplication::primaryScreen();
    if (!tela || !tela->grabWindow(0).save(args[2], "PNG")) {
        std::fputs("captura-tela: não foi possível capturar a tela\n", stderr);
        return 1;
    }
    return 0;
}
