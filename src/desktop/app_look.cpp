/*
 * Styles menus and vertical scroll bars with style sheets built from the theme's colours. The
 * colours are resolved for light or dark during the call and written in as text, so a change of
 * appearance needs another call. Styling the same menu again replaces its sheet but keeps its one
 * event filter, which cuts the menu's window to shape.
 */
#include "desktop/app_look.h"

#include "desktop/theme.h"
#include "ui/fonts.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QPainterPath>
#include <QRegion>
#include <QScrollBar>

namespace zelm {

namespace {

// Matches the border-radius of QMenu in the style sheet below; if only one changes, the mask and
// the drawn border no longer meet at the corners.
constexpr qreal kMenuRadius = 10;

// Without a compositor a menu's transparent corners would show black: the menu's window takes
// the rounded shape whenever its size changes.
class RoundedMenuMask : public QObject {
public:
    explicit RoundedMenuMask(QMenu& menu)
        : QObject(&menu)
    {
        // The name is how styleAppMenu() recognises a menu that already has its mask.
        setObjectName(QStringLiteral("roundedMenuMask"));
        menu.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Show is handled too, for a menu that had its size before the filter was installed.
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            // The cast holds because the constructor installs this filter on a QMenu and nothing
            // else does.
            auto* menu = static_cast<QMenu*>(watched);
            QPainterPath path;
            path.addRoundedRect(QRectF(menu->rect()), kMenuRadius, kMenuRadius);
            // A mask works in whole pixels, so the curve is flattened to a polygon and rounded.
            menu->setMask(QRegion(path.toFillPolygon().toPolygon()));
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void styleAppMenu(QMenu& menu, bool dark)
{
    // HexArgb keeps the alpha, written first: half-transparent red is #80ff0000.
    const auto css = [](const QColor& color) { return color.name(QColor::HexArgb); };
    // Changing window flags hides a visible widget, so a menu is to be styled before it pops up.
    menu.setWindowFlags(menu.windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    menu.setAttribute(Qt::WA_TranslucentBackground);
    menu.setFont(Fonts::text(13.5));
    // Direct children only: a submenu can be a child of this menu, and its mask must not count as
    // this one's.
    if (!menu.findChild<QObject*>(QStringLiteral("roundedMenuMask"), Qt::FindDirectChildrenOnly))
        new RoundedMenuMask(menu);
    // Disabled rows carry figures to read (the tray's counts): the secondary ink, not the faint one.
    menu.setStyleSheet(
        QStringLiteral("QMenu { background: %1; border: 1px solid %2; border-radius: 10px; padding: 5px; }"
                       "QMenu::item { color: %3; background: transparent; padding: 7px 22px 7px 14px;"
                       " border-radius: 6px; }"
                       "QMenu::item:selected { background: %4; color: %5; }"
                       "QMenu::item:disabled { color: %6; }"
                       "QMenu::icon { padding-left: 10px; }"
                       "QMenu::separator { height: 1px; background: %2; margin: 5px 8px; }")
            .arg(css(Theme::card().resolved(dark)), css(Theme::hairline().resolved(dark)),
                 css(Theme::ink().resolved(dark)), css(Theme::accent().resolved(dark)), css(Qt::white),
                 css(Theme::inkSecondary().resolved(dark))));
    // Reaches the submenus attached at this moment, at any depth; one added later needs its own
    // call.
    for (QAction* action : menu.actions()) {
        if (QMenu* sub = action->menu())
            styleAppMenu(*sub, dark);
    }
}

void styleScrollIndicator(QScrollBar& bar, bool dark, int width)
{
    const QColor handle = Theme::ink().withOpacity(0.22).resolved(dark);
    const QColor pressed = Theme::ink().withOpacity(0.4).resolved(dark);
    const auto rgba = [](const QColor& c) {
        return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
    };
    bar.setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: %3px; margin: 2px 2px 2px 0; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 32px;"
                       " margin: 0 2px 0 2px; }"
                       "QScrollBar::handle:vertical:pressed { background: %2; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(rgba(handle), rgba(pressed))
            .arg(width));
}

} // namespace zelm
