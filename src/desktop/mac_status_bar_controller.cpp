#include "desktop/mac_status_bar_controller.h"

#include "desktop/app_look.h"
#include "desktop/theme.h"
#include "dictation/dictation_statistics.h"
#include "platform/defaults/user_defaults.h"
#include "ui/color.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

namespace zelm {

void quitZelmNow()
{
    // Not quit(): that first asks every window to close, and the main window, which only hides
    // while a tray item exists, would refuse and cancel the quit. The event loop ends; what is
    // connected to aboutToQuit (the clipboard hand-over, the notes flush) still runs.
    QCoreApplication::exit(0);
}

QString formatTimeSaved(qint64 seconds)
{
    seconds = std::max<qint64>(seconds, 0);
    if (seconds < 60)
        return QString::number(seconds) + QLatin1Char('s');
    if (seconds < 3600)
        return QString::number(seconds / 60) + QLatin1Char('m');
    return QStringLiteral("%1h %2m").arg(seconds / 3600).arg((seconds % 3600) / 60);
}

namespace {

QIcon filledCircleIcon()
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // A tray may be light or dark; the accent reads on both.
        painter.setBrush(Theme::accent().resolved(false));
        const qreal margin = size * 0.14;
        painter.drawEllipse(QRectF(margin, margin, size - 2 * margin, size - 2 * margin));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

MacStatusBarController::MacStatusBarController(DefaultsSuites& suites, QObject* parent)
    : QObject(parent)
    , m_suites(suites)
    , m_quit(quitZelmNow)
{
}

MacStatusBarController::~MacStatusBarController()
{
    delete m_menu;
}

MacStatusBarController& MacStatusBarController::shared()
{
    static auto* controller = [] {
        auto* made = new MacStatusBarController(DefaultsSuites::shared());
        made->setAppearance(&Appearance::shared());
        return made;
    }();
    return *controller;
}

void MacStatusBarController::install()
{
    if (m_statusItem)
        return;
    m_menu = new QMenu;
    m_wordsItem = m_menu->addAction(QString());
    m_wordsItem->setEnabled(false);
    m_timeSavedItem = m_menu->addAction(QString());
    m_timeSavedItem->setEnabled(false);
    m_menu->addSeparator();
    QAction* open = m_menu->addAction(QStringLiteral("Open Zelm"));
    connect(open, &QAction::triggered, this, &MacStatusBarController::openZelm);
    m_menu->addSeparator();
    QAction* quit = m_menu->addAction(QStringLiteral("Quit Zelm"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, &MacStatusBarController::quitZelm);
    connect(m_menu, &QMenu::aboutToShow, this, &MacStatusBarController::refresh);
    // The look needs the app's fonts, which a start loads only once the dictation key is armed;
    // no menu opens before the event loop turns.
    QTimer::singleShot(0, this, &MacStatusBarController::styleMenu);

    // Without a tray host yet the item appears once one starts.
    m_statusItem = new QSystemTrayIcon(filledCircleIcon(), this);
    m_statusItem->setToolTip(QStringLiteral("Zelm"));
    m_statusItem->setContextMenu(m_menu);
    // The tray shows the context menu on a right click only; a left click opens it too, as the
    // status item does.
    connect(m_statusItem, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && m_menu && !m_menu->isVisible())
            m_menu->popup(QCursor::pos());
    });
    m_statusItem->show();
    refresh();
}

void MacStatusBarController::refresh()
{
    if (!m_wordsItem)
        return;
    const qint64 words = std::max<qint64>(loadDictationStatistics(m_suites).wordsDictated, 0);
    m_wordsItem->setText(QStringLiteral("Words dictated: ") + QLocale().toString(words));
    m_timeSavedItem->setText(QStringLiteral("Time saved typing: ")
                             + formatTimeSaved(qint64(double(words) * kSecondsSavedPerWord)));
}

void MacStatusBarController::setAppearance(Appearance* appearance)
{
    if (appearance == m_appearance)
        return;
    disconnect(m_appearanceConnection);
    m_appearance = appearance;
    if (appearance)
        m_appearanceConnection = connect(appearance, &Appearance::appearanceChanged, this, &MacStatusBarController::styleMenu);
    styleMenu();
}

void MacStatusBarController::styleMenu()
{
    // Where the tray host draws the menu itself (a status notifier host), this look goes unused.
    if (m_menu)
        styleAppMenu(*m_menu, m_appearance && m_appearance->isDark());
}

QWidget* MacStatusBarController::mainWindow() const
{
    if (m_mainWindow)
        return m_mainWindow;
    // Panels, popups and tool windows are never what the user means by Zelm's window.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        if ((type == Qt::Window || type == Qt::Dialog)
            && !widget->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)
            && !widget->windowFlags().testFlag(Qt::WindowTransparentForInput))
            return widget;
    }
    return nullptr;
}

void MacStatusBarController::openZelm()
{
    QWidget* window = mainWindow();
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

void MacStatusBarController::quitZelm()
{
    if (m_quit)
        m_quit();
}

} // namespace zelm
