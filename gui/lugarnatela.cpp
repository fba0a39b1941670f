#include "gui/lugarnatela.h"

#include <QFont>
#include <QFontMetrics>

#include <algorithm>

namespace topdata {

namespace {

// Between the clock window and the main window's frame when it sits beside it.
constexpr int kFolga = 2;
// A title bar's icon and its buttons (minimize, maximize, close), with the margins round them.
constexpr int kReservaDaBarraDeTitulo = 4 * 28 + 2 * 12;

// `inicio` moved so that a span of `extensao` from it lies inside [minimo, maximo]; where it cannot,
// it starts at `minimo`.
int dentro(int inicio, int extensao, int minimo, int maximo)
{
    return std::max(minimo, std::min(inicio, maximo - extensao + 1));
}

} // namespace

QRect molduraDentroDaTela(const QRect& moldura, const QRect& disponivel)
{
    QRect r = moldura;
    r.moveLeft(dentro(r.left(), r.width(), disponivel.left(), disponivel.right()));
    r.moveTop(dentro(r.top(), r.height(), disponivel.top(), disponivel.bottom()));
    return r;
}

QRect ultimasLinhas(const QRect& visivel, int alturaDaLinha, int linhas)
{
    const int altura = std::min(visivel.height(), std::max(0, alturaDaLinha) * std::max(0, linhas));
    return QRect(visivel.left(), visivel.bottom() - altura + 1, visivel.width(), altura);
}

QPoint lugarDaJanelaDoRelogio(const QRect& disponivel, const QRect& principal, const QRect& linhasFinais,
                              const QSize& tamanho)
{
    const int w = tamanho.width();
    const int h = tamanho.height();
    const int naTelaX = dentro(principal.left() + principal.width() / 2 - w / 2, w, disponivel.left(),
                               disponivel.right());

    // Beside the main window, level with the last lines.
    const int aoLadoY = dentro(linhasFinais.bottom() - h + 1, h, disponivel.top(), disponivel.bottom());
    const int aDireita = principal.right() + 1 + kFolga;
    if (aDireita >= disponivel.left() && aDireita + w - 1 <= disponivel.right())
        return {aDireita, aoLadoY};
    const int aEsquerda = principal.left() - kFolga - w;
    if (aEsquerda >= disponivel.left() && aEsquerda + w - 1 <= disponivel.right())
        return {aEsquerda, aoLadoY};

    // Over the history, just above its last lines.
    const int acima = linhasFinais.top() - h;
    if (acima >= disponivel.top() && acima + h - 1 <= disponivel.bottom())
        return {naTelaX, acima};
    // Just below them.
    const int abaixo = linhasFinais.bottom() + 1;
    if (abaixo >= disponivel.top() && abaixo + h - 1 <= disponivel.bottom())
        return {naTelaX, abaixo};
    // A screen not as tall as the last lines and the window: on it, at least.
    return {naTelaX, dentro(acima, h, disponivel.top(), disponivel.bottom())};
}

int larguraParaOTitulo(const QFont& fonte, const QString& titulo, int maxima)
{
    QFont negrito = fonte;
    negrito.setBold(true);
    const int largura = QFontMetrics(negrito).horizontalAdvance(titulo) + kReservaDaBarraDeTitulo;
    return std::min(largura, maxima);
}

} // namespace topdata
