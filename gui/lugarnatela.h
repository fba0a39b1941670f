#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QFont;

namespace topdata {

// Where the windows go on a screen, as plain geometry: the screen's available geometry is given, so
// every size of screen can be tried without having one.

// `moldura` (a window's outer geometry, frame and title bar included) moved as little as it takes to
// lie wholly inside `disponivel`. A frame larger than the screen keeps its top-left corner, with the
// title bar the operator drags it by, on the screen.
QRect molduraDentroDaTela(const QRect& moldura, const QRect& disponivel);

// The history's last lines: the band at the bottom of its visible area `visivel` that `linhas` lines of
// `alturaDaLinha` pixels fill (the whole area when it holds fewer).
QRect ultimasLinhas(const QRect& visivel, int alturaDaLinha, int linhas);

// Where the clock window of outer size `tamanho` goes, given the main window's outer geometry
// `principal` and the history's last lines `linhasFinais` (both in screen coordinates):
//  - beside the main window, on its right or else on its left, its bottom level with the last lines,
//    where the screen has room for it there (it hides nothing of the main window);
//  - otherwise over the history just above its last lines, centred on the main window;
//  - otherwise just below them.
// Always inside `disponivel`, and never over `linhasFinais` unless the screen is not as tall as the
// last lines and the clock window together.
QPoint lugarDaJanelaDoRelogio(const QRect& disponivel, const QRect& principal, const QRect& linhasFinais,
                              const QSize& tamanho);

// How wide a window must be for the window manager to show the whole of `titulo` in its title bar: the
// text in `fonte` made bold (as many title bars draw it), and room for the icon and the buttons beside
// it. At most `maxima` (a title wider than the screen cannot be shown whole).
int larguraParaOTitulo(const QFont& fonte, const QString& titulo, int maxima);

} // namespace topdata
