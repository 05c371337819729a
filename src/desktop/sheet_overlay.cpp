/*
 * Covers a window with a dimming sheet that holds one content widget at its centre, and builds
 * alerts on it. SheetOverlay::present lays the sheet over the host's window, moves the focus into
 * the content and fades the scrim in; dismiss fades it out, after which finish hides the sheet,
 * emits dismissed and deletes it. Escape and clicks beside the content merely emit
 * dismissRequested, and the owner decides. showAlert is such an owner: it fills a card with
 * buttons and leads clicks and dismiss requests to one callback.
 */
#include "desktop/sheet_overlay.h"

#include "desktop/glass_card.h"
#include "desktop/theme.h"
#include "ui/color.h"
#include "ui/fonts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace zelm {

namespace {
constexpr int kFadeMs = 180;

Appearance* orShared(Appearance* appearance)
{
    return appearance ? appearance : &Appearance::shared();
}
} // namespace

SheetOverlay::SheetOverlay(QWidget* window, QWidget* content, Options options, Appearance* appearance)
    : QWidget(window)
    , m_content(content)
    , m_appearance(orShared(appearance))
    , m_fade(new QVariantAnimation(this))
    , m_options(options)
{
    setObjectName(QStringLiteral("sheetOverlay"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    // The overlay now owns the content and destroys it along with itself. Changing the parent
    // hides a widget, hence the explicit show.
    content->setParent(this);
    content->show();
    // The overlay is no part of the window's layout, so it has to watch the window to follow its
    // size.
    window->installEventFilter(this);
    connect(m_appearance, &Appearance::appearanceChanged, this, qOverload<>(&QWidget::update));

    m_fade->setDuration(kFadeMs);
    m_fade->setEasingCurve(QEasingCurve::OutCubic);
    // The opacity applies to the scrim alone: the content is fully visible from the start and
    // until finish hides the overlay.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_opacity = value.toReal();
        update();
    });
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        // The fade-in ends with this signal too, and only a closing sheet may be torn down.
        if (m_closing)
            finish();
    });
}

SheetOverlay* SheetOverlay::present(QWidget* host, QWidget* content, Options options, Appearance* appearance)
{
    if (!host || !content)
        return nullptr;
    QWidget* window = host->window();
    // The parent is the host's top-level window, so the sheet covers all of it even when the host
    // is a small widget inside.
    auto* overlay = new SheetOverlay(window, content, options, appearance);
    overlay->setGeometry(window->rect());
    // A hidden widget gets its resize event only on being shown, so the content is placed by hand
    // before that.
    overlay->placeContent();
    overlay->show();
    overlay->raise();
    // The first field of the content gets the focus, so typing works at once (the content
    // itself and its labels come first in the chain but take no keys); otherwise the content,
    // or the overlay, holds it so that nothing beneath receives keys.
    overlay->setFocus();
    QWidget* first = nullptr;
    for (QWidget* next = overlay->nextInFocusChain(); next && next != overlay && overlay->isAncestorOf(next);
         next = next->nextInFocusChain()) {
        // The first widget in the chain is the fallback when no field qualifies.
        if (!first)
            first = next;
        // The policy must equal StrongFocus. Widgets with TabFocus alone, such as AlertButton, do
        // not match, so showAlert focuses its preferred button itself.
        if (next->focusPolicy() == Qt::StrongFocus && next->isEnabled() && next->isVisibleTo(overlay)) {
            first = next;
            break;
        }
    }
    if (first)
        first->setFocus(Qt::TabFocusReason);
    overlay->m_fade->setStartValue(0.0);
    overlay->m_fade->setEndValue(1.0);
    overlay->m_fade->start();
    return overlay;
}

void SheetOverlay::dismiss()
{
    if (m_closing)
        return;
    m_closing = true;
    // The content stays visible during the fade, and disabling it keeps a second click from acting
    // on a sheet that is closing.
    if (m_content)
        m_content->setEnabled(false);
    m_fade->stop();
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(0.0);
    // Closing halfway through the fade-in starts from the opacity reached: at 0.5 it takes 91 ms
    // instead of 181. The added 1 keeps the duration above zero.
    m_fade->setDuration(int(kFadeMs * m_opacity) + 1);
    m_fade->start();
}

void SheetOverlay::dismissNow()
{
    m_closing = true;
    // Stopping an animation early does not emit finished, so the handler in the constructor does
    // not run finish a second time.
    m_fade->stop();
    finish();
}

void SheetOverlay::finish()
{
    hide();
    Q_EMIT dismissed();
    // Deletion waits for the event loop, because this can run inside a signal of the animation
    // that the overlay owns, and listeners to dismissed still need a live object.
    deleteLater();
}

bool SheetOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void SheetOverlay::paintEvent(QPaintEvent*)
{
    const bool dark = m_appearance && m_appearance->isDark();
    QPainter painter(this);
    // The scrim is denser in dark mode: at full opacity the alpha is 128 against 77, and at half
    // opacity 64 against 38.
    painter.fillRect(rect(), QColor(0, 0, 0, int((dark ? 128 : 77) * m_opacity)));
}

void SheetOverlay::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press keeps it from the window beneath. Presses that the content ignores also
    // arrive here, so the position is tested against its geometry.
    event->accept();
    if (m_options.scrimClickRequestsDismiss && !m_closing && m_content
        && !m_content->geometry().contains(event->position().toPoint()))
        Q_EMIT dismissRequested();
}

void SheetOverlay::keyPressEvent(QKeyEvent* event)
{
    // Keys the content leaves unhandled stop here: what lies beneath never sees them.
    event->accept();
    if (event->key() == Qt::Key_Escape && m_options.escapeRequestsDismiss && !m_closing)
        Q_EMIT dismissRequested();
}

void SheetOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeContent();
}

void SheetOverlay::placeContent()
{
    if (!m_content)
        return;
    // A size set explicitly is kept; otherwise the size hint decides. The setGeometry below marks
    // the content as resized too, so later calls only centre it again: 400 by 200 in an 800 by 600
    // overlay lands at (200, 200).
    const QSize size = m_content->size().isEmpty() || !m_content->testAttribute(Qt::WA_Resized)
        ? m_content->sizeHint().expandedTo(m_content->minimumSizeHint())
        : m_content->size();
    m_content->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

namespace {

// A pill-shaped alert button whose role picks its font weight and colours. The colours are
// resolved at each paint, so a repaint is enough to follow the appearance.
class AlertButton : public QAbstractButton {
public:
    AlertButton(const AlertAction& action, Appearance* appearance, QWidget* parent)
        : QAbstractButton(parent)
        , m_role(action.role)
        , m_appearance(appearance)
    {
        setText(action.text);
        setFont(Fonts::text(13, m_role == AlertAction::Role::preferred ? QFont::DemiBold : QFont::Medium));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        // Entering and leaving must cause a repaint, since paintEvent reads underMouse for the
        // hover tint.
        setAttribute(Qt::WA_Hover);
        setAccessibleName(action.text);
    }
    QSize sizeHint() const override
    {
        // Text 40 wide gets the minimum of 88, and text 100 wide gets 132.
        return {std::max(88, fontMetrics().horizontalAdvance(text()) + 32), 32};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const bool dark = m_appearance && m_appearance->isDark();
        QColor fill;
        QColor ink = Qt::white;
        switch (m_role) {
        case AlertAction::Role::preferred:
            fill = Theme::accent().resolved(dark);
            break;
        case AlertAction::Role::destructive:
            fill = Theme::danger();
            break;
        default:
            fill = Theme::surfaceMuted().resolved(dark);
            ink = Theme::ink().resolved(dark);
            break;
        }
        // Pressed wins over hovered. Hovering lightens the fill in dark mode and darkens it in
        // light mode.
        if (isDown())
            fill = fill.darker(112);
        else if (underMouse())
            fill = dark ? fill.lighter(115) : fill.darker(106);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        if (hasFocus()) {
            painter.setPen(QPen(Theme::accent().resolved(dark).lighter(130), 2));
            painter.setBrush(Qt::NoBrush);
            // The ring lies 1 pixel inside the fill with a radius 1 smaller, so the two curves
            // stay parallel.
            painter.drawRoundedRect(r.adjusted(1, 1, -1, -1), r.height() / 2 - 1, r.height() / 2 - 1);
        }
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    AlertAction::Role m_role;
    QPointer<Appearance> m_appearance;
};

// The body of an alert: title, message and a row of buttons on a glass card. It remembers the
// preferred button for the initial focus and for Return.
class AlertCard : public QWidget {
public:
    AlertCard(const QString& title, const QString& message, Appearance* appearance)
        : m_appearance(appearance)
    {
        setObjectName(QStringLiteral("alert"));
        setAttribute(Qt::WA_TranslucentBackground);
        // The widget is wider than the card it shows, because the shadow is painted within its
        // bounds. The visible card is 360 wide, which leaves 316 for text after the side margins
        // of 22.
        setFixedWidth(360 + GlassCard::shadowMargins().left() + GlassCard::shadowMargins().right());
        setContentsMargins(GlassCard::shadowMargins() + QMargins(22, 20, 22, 18));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        m_title = new QLabel(title, this);
        m_title->setObjectName(QStringLiteral("alertTitle"));
        m_title->setFont(Fonts::text(15, QFont::DemiBold));
        m_title->setWordWrap(true);
        column->addWidget(m_title);
        m_message = new QLabel(message, this);
        m_message->setObjectName(QStringLiteral("alertMessage"));
        m_message->setFont(Fonts::text(13));
        m_message->setWordWrap(true);
        m_message->setVisible(!message.isEmpty());
        column->addWidget(m_message);
        column->addSpacing(10);
        m_buttons = new QHBoxLayout;
        m_buttons->setSpacing(8);
        // The leading stretch pushes the buttons to the right edge, in the order they are added.
        m_buttons->addStretch(1);
        column->addLayout(m_buttons);
        applyColours();
        connect(appearance, &Appearance::appearanceChanged, this, [this] { applyColours(); });
    }
    void addButton(AlertButton* button, bool preferred)
    {
        m_buttons->addWidget(button);
        // With several preferred actions the last one added takes the focus and Return.
        if (preferred)
            m_preferred = button;
    }
    void focusPreferred()
    {
        if (m_preferred)
            m_preferred->setFocus();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        GlassCard::paint(painter, QRectF(rect()).marginsRemoved(GlassCard::shadowMargins()),
                         m_appearance && m_appearance->isDark(), 18);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // Return reaches the card when the focused child leaves it unhandled. Other keys pass
        // through the base class up to the overlay, where Escape is dealt with.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_preferred) {
            m_preferred->click();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    // Labels take their colour from the palette, so unlike the painted parts they need it written
    // again at each appearance change.
    void applyColours()
    {
        const bool dark = m_appearance && m_appearance->isDark();
        for (auto [label, colour] : {std::pair {m_title, Theme::ink().resolved(dark)},
                                     std::pair {m_message, Theme::inkSecondary().resolved(dark)}}) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, colour);
            label->setPalette(palette);
        }
        update();
    }

    QPointer<Appearance> m_appearance;
    QLabel* m_title;
    QLabel* m_message;
    QHBoxLayout* m_buttons;
    QPointer<AlertButton> m_preferred;
};

} // namespace

// The active window comes first, then the top-level window named mainWindow. The result is null
// when neither exists, which showAlert accepts as a host.
QWidget* alertHostWindow()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->objectName() == QLatin1String("mainWindow"))
            return window;
    }
    return nullptr;
}

SheetOverlay* showAlert(QWidget* host, const QString& title, const QString& message, QList<AlertAction> actions,
                        std::function<void(int)> onChoice, Appearance* appearance)
{
    if (!host)
        return nullptr;
    appearance = orShared(appearance);
    if (actions.isEmpty())
        actions.append({QStringLiteral("OK"), AlertAction::Role::preferred});

    // The choice runs at most once, whichever way the alert ends.
    auto overlay = std::make_shared<QPointer<SheetOverlay>>();
    // The connections below each hold a copy of this closure, so the overlay pointer and the
    // callback are shared between them. The buttons are connected before the overlay exists and
    // find it through that pointer. The exchange empties the callback before calling it, so a
    // further choice, even one made from inside it, runs nothing.
    auto choose = [overlay, run = std::make_shared<std::function<void(int)>>(std::move(onChoice))](int index) {
        if (*overlay)
            (*overlay)->dismiss();
        if (auto once = std::exchange(*run, nullptr))
            once(index);
    };

    // The card has no parent until present hands it to the overlay.
    auto* card = new AlertCard(title, message, appearance);
    int cancelIndex = -1;
    for (int i = 0; i < actions.size(); ++i) {
        auto* button = new AlertButton(actions[i], appearance, card);
        card->addButton(button, actions[i].role == AlertAction::Role::preferred);
        if (actions[i].role == AlertAction::Role::cancel)
            cancelIndex = i;
        // The index passed on is the action's place in the list, so the default OK reports 0.
        QObject::connect(button, &QAbstractButton::clicked, card, [choose, i] { choose(i); });
    }
    card->adjustSize();

    *overlay = SheetOverlay::present(host, card, {}, appearance);
    // This follows present, which moves the focus itself and would override an earlier choice.
    card->focusPreferred();
    QObject::connect(*overlay, &SheetOverlay::dismissRequested, card, [choose, cancelIndex] {
        // Without a cancel action a dismiss request changes nothing, and the alert stays until a
        // button is chosen.
        if (cancelIndex >= 0)
            choose(cancelIndex);
    });
    return *overlay;
}

} // namespace zelm
