#include "gui/mainwindow.h"

#include "gui/clockwindow.h"
#include "gui/destaquehistorico.h"
#include "gui/linhadestatus.h"
#include "gui/lugarnatela.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

namespace topdata {

namespace {

// What the status line says from the moment the operator closes the window during a cycle.
const QString kEncerrando = QStringLiteral("Encerrando após o relógio atual…");
// What a window manager's frame may add round the client area before the window is shown (and the
// real frame known): borders, and a title bar on top.
constexpr QMargins kMolduraPrevista(8, 40, 8, 8);
// How many of the history's lines, counted from its end, a clock window leaves in view.
constexpr int kLinhasFinais = 4;

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , GroupBox1(new QGroupBox(QStringLiteral("Histórico de comunicação")))
    , Panel1(new LinhaDeStatus)
    , Memo1(new QPlainTextEdit)
    , m_atualizaStatus(new AtualizacaoLimitada([this] { mostraStatus(); }, this))
    , m_atualizaHistorico(new AtualizacaoLimitada([this] { mostraHistorico(); }, this))
{
    setWindowTitle(QStringLiteral("Comunicação Topdata"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Memo1->setObjectName(QStringLiteral("Memo1"));

    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setFont(QFont(QStringLiteral("Arial Rounded MT Bold"), 8));
    m_destaque = new DestaqueHistorico(Memo1->document());
    // The history follows new lines while it shows its end (also across a resize, which lays the
    // wrapped lines out again), and stays where the operator scrolled to while they read above it.
    QScrollBar* rolagem = Memo1->verticalScrollBar();
    connect(rolagem, &QScrollBar::valueChanged, this,
            [this, rolagem](int valor) { m_seguindoHistorico = valor >= rolagem->maximum(); });
    connect(rolagem, &QScrollBar::rangeChanged, this, [this, rolagem] {
        if (m_seguindoHistorico)
            rolagem->setValue(rolagem->maximum());
    });
    auto* groupLayout = new QVBoxLayout(GroupBox1);
    groupLayout->setContentsMargins(4, 4, 4, 4);
    groupLayout->addWidget(Memo1);

    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setFixedHeight(28);
    // A long status text is cut at its end (LinhaDeStatus), never widens the window.
    Panel1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(GroupBox1, 1);
    layout->addWidget(Panel1);
    setCentralWidget(central);

    // Client area 330 x 300, its frame at (1254, 211), moved in, frame and title bar, where the screen
    // is smaller than that.
    resize(330, 300);
    QRect moldura(QPoint(1254, 211), QSize(330, 300).grownBy(kMolduraPrevista));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        moldura = molduraDentroDaTela(moldura, screen->availableGeometry());
    move(moldura.topLeft());

    // Closing this window ends the program once a running cycle has returned. Qt's own quit on
    // the last window closed is a posted event that showing any window cancels, and a cycle
    // shows a fresh clock window for every clock and employee: the message loop is told to end
    // at once instead, and ends when the cycle returns to it.
    connect(qApp, &QGuiApplication::lastWindowClosed, this, [] { QCoreApplication::exit(0); });
}

void MainWindow::appendHistory(const QString& line, TipoMensagem tipo)
{
    m_historicoPendente.append({line, tipo});
    if (isVisible())
        m_atualizaHistorico->pede();
    else
        m_atualizaHistorico->aplicaAgora();
}

void MainWindow::mostraHistorico()
{
    for (const auto& [line, tipo] : std::as_const(m_historicoPendente)) {
        Memo1->appendPlainText(line);
        m_destaque->marca(Memo1->document()->lastBlock(), tipo);
    }
    m_historicoPendente.clear();
}

void MainWindow::clearHistory()
{
    m_historicoPendente.clear();
    Memo1->clear();
    m_seguindoHistorico = true;
}

void MainWindow::setStatusText(const QString& text)
{
    m_status = text;
    if (isVisible())
        m_atualizaStatus->pede();
    else
        m_atualizaStatus->aplicaAgora();
}

void MainWindow::mostraStatus()
{
    if (!m_encerrando)
        Panel1->setTextoCompleto(m_status);
    else if (m_status.isEmpty())
        Panel1->setTextoCompleto(kEncerrando);
    else
        Panel1->setTextoCompleto(kEncerrando + QStringLiteral(" – ") + m_status);
}

void MainWindow::hideEvent(QHideEvent* event)
{
    m_atualizaHistorico->aplicaPendente();
    m_atualizaStatus->aplicaPendente();
    QMainWindow::hideEvent(event);
}

QRect MainWindow::frameGeometry() const
{
    return QMainWindow::frameGeometry();
}

void MainWindow::processEvents()
{
    QCoreApplication::processEvents();
}

std::unique_ptr<ClockView> MainWindow::createClockWindow()
{
    // A clock operation may block the thread right after the window shows: what the status line and
    // the history were told last must be on screen by then, not waiting for the end of an interval;
    // and a close the operator asked for while the last operation blocked is taken now.
    m_atualizaStatus->aplicaPendente();
    m_atualizaHistorico->aplicaPendente();
    QCoreApplication::processEvents();
    // Once the operator has closed the window, the sends that finish the clock at hand go on
    // without a window on screen.
    if (m_encerrando)
        return std::make_unique<HeadlessClockView>();
    // Placed before it is first shown, so it never appears elsewhere first; both passes show it there.
    auto janela = std::make_unique<ClockWindow>();
    janela->moveTo(clockWindowPosition(janela->frameSize()));
    return janela;
}

QRect MainWindow::ultimasLinhasDoHistorico() const
{
    const QWidget* visivel = Memo1->viewport();
    return ultimasLinhas(QRect(visivel->mapToGlobal(QPoint(0, 0)), visivel->size()),
                         QFontMetrics(Memo1->font()).lineSpacing(), kLinhasFinais);
}

QPoint MainWindow::clockWindowPosition(const QSize& tamanho) const
{
    const QScreen* tela = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect disponivel = tela ? tela->availableGeometry() : frameGeometry();
    return lugarDaJanelaDoRelogio(disponivel, frameGeometry(), ultimasLinhasDoHistorico(), tamanho);
}

bool MainWindow::showErrorBox(const QString& text)
{
    return showErrorBoxWithDetails(text, QString());
}

bool MainWindow::showErrorBoxWithDetails(const QString& text, const QString& details)
{
    // Where nothing can show a box (a headless run), waiting for an answer would stop the
    // system for good.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return false;
    caixaDeErro(text, details)->exec();
    return true;
}

std::unique_ptr<QMessageBox> MainWindow::caixaDeErro(const QString& text, const QString& details)
{
    auto caixa = std::make_unique<QMessageBox>(QMessageBox::Critical, windowTitle(), text, QMessageBox::Ok, this);
    caixa->setInformativeText(details);
    // A message box is as wide as its texts and allows its title only a little more: a short text would
    // leave the title cut in the window manager's title bar. An empty row across the box's grid holds it
    // open to the title's width (the box sizes itself to its layout's minimum when shown).
    const QScreen* tela = screen() ? screen() : QGuiApplication::primaryScreen();
    const int maxima = tela ? tela->availableGeometry().width() : QWIDGETSIZE_MAX;
    const int largura =
        larguraParaOTitulo(QFontDatabase::systemFont(QFontDatabase::TitleFont), caixa->windowTitle(), maxima);
    if (auto* grade = qobject_cast<QGridLayout*>(caixa->layout())) {
        const QMargins margens = grade->contentsMargins();
        grade->addItem(new QSpacerItem(std::max(0, largura - margens.left() - margens.right()), 0, QSizePolicy::Fixed,
                                       QSizePolicy::Minimum),
                       grade->rowCount(), 0, 1, grade->columnCount());
    }
    return caixa;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!m_cicloEmAndamento) {
        QMainWindow::closeEvent(event);
        return;
    }
    // A cycle is running on this thread: the window stays until it returns, so no write is cut
    // short, and says at once that the program is ending. A second close changes nothing.
    event->ignore();
    m_encerrando = true;
    m_atualizaStatus->aplicaAgora();
}

void MainWindow::cicloEmAndamento(bool emAndamento)
{
    m_cicloEmAndamento = emAndamento;
    if (emAndamento || !m_encerrando)
        return;
    close();
    // The program ends here whatever the close did: the last-window signal it relies on is not sent
    // when the window system kept the window (a close it delivered while a box blocked the window, a
    // window it still counts as shown), and a program the operator closed must not run on unseen.
    QCoreApplication::exit(0);
}

} // namespace topdata
