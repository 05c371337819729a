#include "app/main_window.h"

#include "desktop/app_look.h"
#include "desktop/sheet_overlay.h"

#include "app/content_view.h"
#include "app/sidebar.h"
#include "desktop/theme.h"
#include "ui/color.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QShortcut>
#include <QWindow>

#include <memory>

namespace zelm {

// Minimise and close for a window without a title bar: two small discs beside the title that
// show their symbol under the pointer.
class WindowControls : public QWidget {
public:
    static constexpr int kDiameter = 12;
    static constexpr int kGap = 8;

    WindowControls(Appearance* appearance, QWidget* window)
        : QWidget(window)
        , m_appearance(appearance)
    {
        setObjectName(QStringLiteral("windowControls"));
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
        setFixedSize(2 * kDiameter + kGap + 8, kDiameter + 8);
        setToolTip(QString());
        connect(appearance, &Appearance::appearanceChanged, this, qOverload<>(&QWidget::update));
    }

    // Minimise, then close at the trailing end, where this desktop puts it.
    QRect minimiseRect() const { return {4, 4, kDiameter, kDiameter}; }
    QRect closeRect() const { return {4 + kDiameter + kGap, 4, kDiameter, kDiameter}; }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave
            || event->type() == QEvent::HoverMove)
            update();
        return QWidget::event(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        if (closeRect().adjusted(-3, -3, 3, 3).contains(event->position().toPoint()))
            window()->close();
        else if (minimiseRect().adjusted(-3, -3, 3, 3).contains(event->position().toPoint()))
            window()->showMinimized();
    }

    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

    void paintEvent(QPaintEvent*) override
    {
        const bool dark = m_appearance ? m_appearance->isDark() : false;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool hovered = underMouse();
        const QColor idle = Theme::ink().resolved(dark);
        struct Disc {
            QRect rect;
            QColor hoverColor;
            bool close;
        };
        for (const Disc& disc : {Disc{closeRect(), Theme::danger(), true}, Disc{minimiseRect(), Theme::accent().resolved(dark), false}}) {
            QColor fill = hovered ? disc.hoverColor : idle;
            if (!hovered)
                fill.setAlphaF(0.16f);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawEllipse(QRectF(disc.rect));
            if (!hovered)
                continue;
            // The symbol: a cross or a bar in white.
            p.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap));
            const QRectF inner = QRectF(disc.rect).adjusted(3.6, 3.6, -3.6, -3.6);
            if (disc.close) {
                p.drawLine(inner.topLeft(), inner.bottomRight());
                p.drawLine(inner.topRight(), inner.bottomLeft());
            } else {
                p.drawLine(QPointF(inner.left(), inner.center().y()), QPointF(inner.right(), inner.center().y()));
            }
        }
    }

private:
    QPointer<Appearance> m_appearance;
};

MainWindow::MainWindow(Behaviour behaviour, Appearance* appearance, QWidget* parent)
    : QWidget(parent)
    , m_behaviour(std::move(behaviour))
    , m_appearance(appearance)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Zelm"));
    setFixedSize(kWidth, kHeight);
    if (m_behaviour.hideTitleBar) {
        setWindowFlag(Qt::FramelessWindowHint);
        m_controls = new WindowControls(appearance, this);
        placeWindowControls();
    }
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    quit->setContext(Qt::WindowShortcut);
    connect(quit, &QShortcut::activated, this, [this] {
        if (m_behaviour.quit)
            m_behaviour.quit();
    });
    auto* close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    close->setContext(Qt::WindowShortcut);
    connect(close, &QShortcut::activated, this, &QWidget::close);
}

void MainWindow::setPage(QWidget* page)
{
    if (page == m_page)
        return;
    delete m_page;
    m_page = page;
    if (!page)
        return;
    page->setParent(this);
    page->setGeometry(rect());
    page->show();
    if (m_controls) {
        placeWindowControls();
        m_controls->raise();
    }
    if (m_sheet)
        m_sheet->raise();
}

void MainWindow::placeWindowControls()
{
    // Beside the main content's sidebar: at the trailing end of its title row, level with the
    // title. Elsewhere (onboarding, whose back button stands where that row would end): in the
    // top leading corner, level with the middle of onboarding's top bar.
    if (qobject_cast<ContentView*>(m_page.data()))
        m_controls->move(Sidebar::kWidth - 13 - m_controls->width(), 25);
    else
        m_controls->move(14, 18);
}

void MainWindow::presentSheet(QWidget* content)
{
    dismissSheet();
    if (!content)
        return;
    m_sheet = SheetOverlay::present(this, content, {}, m_appearance);
    connect(m_sheet, &SheetOverlay::dismissRequested, this, &MainWindow::sheetDismissRequested);
}

void MainWindow::dismissSheet()
{
    // Gone for the window's callers at once; the widget itself goes on the next turn.
    if (SheetOverlay* sheet = std::exchange(m_sheet, nullptr))
        sheet->dismissNow();
}

QWidget* MainWindow::sheet() const
{
    return m_sheet ? m_sheet->content() : nullptr;
}

void MainWindow::present()
{
    // The icon theme's lookup costs a start more than the whole key set-up: only a window on
    // screen needs it.
    if (windowIcon().isNull())
        setWindowIcon(QIcon::fromTheme(QStringLiteral("zelm")));
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_page)
        m_page->setGeometry(rect());
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // With a tray item the window only goes out of sight; without one it is the only way in and
    // out, so closing it ends Zelm.
    if (m_behaviour.hasTrayItem && m_behaviour.hasTrayItem()) {
        event->ignore();
        hide();
        return;
    }
    event->accept();
    if (m_behaviour.quit)
        m_behaviour.quit();
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event)
{
    // The place of an application menu, which this platform lacks: reachable from the title
    // area, the sidebar and onboarding alike.
    const std::unique_ptr<QMenu> menu(makeWindowMenu());
    menu->exec(event->globalPos());
}

QMenu* MainWindow::makeWindowMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("windowMenu"));
    QAction* check = menu->addAction(QStringLiteral("Check for Updates..."));
    connect(check, &QAction::triggered, this, [this] {
        if (m_behaviour.checkForUpdates)
            m_behaviour.checkForUpdates();
    });
    styleAppMenu(*menu, m_appearance && m_appearance->isDark());
    return menu;
}

void MainWindow::mousePressEvent(QMouseEvent* event)
{
    // Presses nothing inside took: the top band and the sidebar move an undecorated window.
    const QPoint at = event->position().toPoint();
    const bool onSidebar = qobject_cast<ContentView*>(m_page.data()) && at.x() < Sidebar::kWidth;
    const bool onHandle = at.y() < kDragBandHeight || onSidebar;
    if (m_behaviour.hideTitleBar && event->button() == Qt::LeftButton && onHandle && windowHandle()) {
        windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace zelm
