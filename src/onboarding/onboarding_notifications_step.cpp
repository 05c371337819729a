/*
 * Shows the reminder time on a card, lets a sheet change it, and ends the step through one of two
 * buttons. The sheet's field writes into m_reminderTime through setReminderTime() while the user
 * edits, and "Done" hands that value to the scheduler. The primary button runs a coroutine that
 * stores the time, asks for permission, plans the recaps if granted and then calls m_onContinue.
 * Changes to m_reminderTime, m_requesting and m_denied show on screen only after refresh(), which
 * also lays the step out again. Scheduler, center and sheet are held by QPointer and tested before
 * use.
 */
#include "onboarding/onboarding_notifications_step.h"

#include "ui/color.h"
#include "desktop/sheet_overlay.h"
#include "desktop/theme.h"
#include "onboarding/onboarding_column.h"
#include "onboarding/onboarding_palette.h"
#include "onboarding/onboarding_scene.h"
#include "platform/notifications/user_notification_center.h"
#include "settings/daily_notification_scheduler.h"
#include "ui/fonts.h"
#include "ui/symbols.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGraphicsView>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace zelm {

namespace {

// The reminder card: a caption, the time, and "Change time", on a frosted rounded rectangle.
class ReminderCard : public OnboardingColumn {
public:
    explicit ReminderCard(QGraphicsItem* parent = nullptr)
        : OnboardingColumn(16, parent)
    {
    }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        const bool dark = isDark();
        const QRectF rect(QPointF(0, 0), size());
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(rect, 22, 22);
        painter->fillPath(path, dark ? QColor(44, 41, 37, 140) : QColor(255, 255, 255, 158));
        painter->setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.45f), 1));
        painter->drawPath(path);
    }
};

// A text button in the accent colour, drawn as its text alone.
class AccentTextButton : public OnboardingButton {
public:
    explicit AccentTextButton(const QString& label, QGraphicsItem* parent = nullptr)
        : OnboardingButton(parent)
        , m_label(label)
    {
    }
    qreal heightForWidth(qreal) const override { return 22; }
    qreal preferredWidth(qreal offered) const override
    {
        // Rounded up with 2 units to spare so that the centred text isn't cut: a text 83.4 wide
        // asks for 84 + 2 = 86, or for `offered` if that is less.
        return std::min(offered, std::ceil(QFontMetricsF(font()).horizontalAdvance(m_label)) + 2);
    }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        // Multiplied into the painter's opacity, not set over it, so a fade of the item or its
        // parents still counts. Pressed is tested first because a pressed button is normally
        // hovered too: 0.5 wins over 0.8.
        painter->setOpacity(painter->opacity() * (isPressed() ? 0.5 : isHovered() ? 0.8 : 1.0));
        painter->setPen(Theme::accent().resolved(isDark()));
        painter->setFont(font());
        painter->drawText(QRectF(QPointF(0, 0), size()), Qt::AlignCenter, m_label);
    }

protected:
    void pressedChanged() override { update(); }

private:
    static QFont font() { return Fonts::text(15, QFont::DemiBold); }
    QString m_label;
};

// The sheet's main button, drawn like the steps' primary button.
class SheetPrimaryButton : public QAbstractButton {
public:
    SheetPrimaryButton(const QString& text, bool dark, QWidget* parent = nullptr)
        : QAbstractButton(parent)
        , m_dark(dark)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(54);
        setMaximumWidth(340);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return QSize(340, 54); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0, 0, 0, 0);
        QPainterPath path;
        path.addRoundedRect(r, 17, 17);
        p.fillPath(path, Theme::accentGradient().resolved(r, m_dark));
        if (isDown())
            p.fillPath(path, QColor(0, 0, 0, 20));
        else if (underMouse())
            p.fillPath(path, QColor(255, 255, 255, 22));
        p.setPen(Qt::white);
        p.setFont(Fonts::text(16, QFont::DemiBold));
        p.drawText(r, Qt::AlignCenter, text());
    }

private:
    bool m_dark;
};

// The reminder-time sheet: a grabber, the title and its note, the time field and "Done".
class ReminderTimeSheet : public QWidget {
public:
    ReminderTimeSheet(const QTime& time, bool dark)
        : m_dark(dark)
    {
        setObjectName(QStringLiteral("reminderTimeSheet"));
        setFixedSize(420, 420);
        const QColor ink = OnboardingPalette::ink().resolved(dark);
        const QColor secondary = OnboardingPalette::inkSecondary().resolved(dark);
        auto* layout = new QVBoxLayout(this);
        // The top margin clears the grabber that paintEvent() draws at y 10, 5 high, and leaves 24
        // below it: 39 in all. Moving the grabber means changing both places.
        layout->setContentsMargins(28, 10 + 5 + 24, 28, 24);
        layout->setSpacing(8);
        auto* title = new QLabel(localized("Choose reminder time"));
        title->setFont(Fonts::text(24, QFont::Bold));
        title->setAlignment(Qt::AlignCenter);
        title->setStyleSheet(QStringLiteral("color: %1;").arg(ink.name()));
        auto* note = new QLabel(localized("Zelm will use your local time on this computer."));
        note->setFont(Fonts::text(14));
        note->setAlignment(Qt::AlignCenter);
        note->setWordWrap(true);
        note->setStyleSheet(QStringLiteral("color: %1;").arg(secondary.name()));
        m_field = new QTimeEdit(time);
        m_field->setObjectName(QStringLiteral("reminderTimeField"));
        m_field->setAccessibleName(localized("Daily reminder time"));
        // A short format with an A in it, as in "h:mm AP", is taken for a 12-hour clock. The field
        // gets one of two fixed formats instead of the locale's own, so seconds can't be edited.
        m_field->setDisplayFormat(QLocale().timeFormat(QLocale::ShortFormat).contains(QLatin1Char('A'), Qt::CaseInsensitive)
                                      ? QStringLiteral("h:mm AP")
                                      : QStringLiteral("HH:mm"));
        m_field->setFont(Fonts::text(28, QFont::DemiBold));
        m_field->setAlignment(Qt::AlignCenter);
        m_field->setButtonSymbols(QAbstractSpinBox::NoButtons);
        m_field->setFixedSize(180, 60);
        // Fill and border share this colour, the border at twice the alpha: 18 and 36 in dark, 12
        // and 24 in light.
        const QColor field = dark ? QColor(255, 255, 255, 18) : QColor(19, 19, 17, 12);
        // The selected hour or minute in the accent, not the desktop's stock selection blue.
        m_field->setStyleSheet(QStringLiteral("QTimeEdit { color: %1; background: rgba(%2,%3,%4,%5); border: 1px solid "
                                              "rgba(%2,%3,%4,%6); border-radius: 14px; selection-background-color: %7;"
                                              " selection-color: white; }")
                                   .arg(ink.name())
                                   .arg(field.red())
                                   .arg(field.green())
                                   .arg(field.blue())
                                   .arg(field.alpha())
                                   .arg(field.alpha() * 2)
                                   .arg(Theme::accent().resolved(dark).name()));
        m_done = new SheetPrimaryButton(localized("Done"), dark);
        m_done->setObjectName(QStringLiteral("doneButton"));
        layout->addWidget(title);
        layout->addWidget(note);
        layout->addStretch(1);
        layout->addWidget(m_field, 0, Qt::AlignHCenter);
        layout->addStretch(1);
        layout->addWidget(m_done);
    }

    QTimeEdit* field() const { return m_field; }
    QAbstractButton* done() const { return m_done; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 24, 24);
        p.fillPath(path, Theme::background().resolved(m_dark));
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(OnboardingPalette::ink().resolved(m_dark), 0.16));
        p.drawRoundedRect(QRectF((width() - 38) / 2.0, 10, 38, 5), 2.5, 2.5);
    }

private:
    bool m_dark;
    QTimeEdit* m_field;
    QAbstractButton* m_done;
};

} // namespace

// Starts from the scheduler's present time. m_group holds what is centred in the free space and
// m_buttons what stands at the bottom; layoutChildren() places the two.
OnboardingNotificationsStep::OnboardingNotificationsStep(OnboardingScene& scene, DailyNotificationScheduler& scheduler,
                                                         UserNotificationCenter& notifications, Action onContinue,
                                                         QGraphicsItem* parent)
    : OnboardingStepScreen(OnboardingStep::notifications, scene, parent)
    , m_scheduler(&scheduler)
    , m_notifications(&notifications)
    , m_onContinue(std::move(onContinue))
    , m_reminderTime(scheduler.reminderTime())
    , m_group(new OnboardingColumn(0, this))
    , m_buttons(new OnboardingColumn(12, this))
    , m_primary(new OnboardingPrimaryButton(QString(), scene.animator()))
{
    Animator& a = scene.animator();
    const AdaptiveColor& accent = Theme::accent();
    auto* bell = m_group->add(new OnboardingSymbol(QStringLiteral("bell.badge.fill"), 62, accent, QSizeF(64, 64)),
                              QMarginsF(0, 0, 0, 28), OnboardingColumn::Align::centre);
    riseIn(bell, a, 0.08);
    auto* header = m_group->add(
        new OnboardingHeader(localized("See what you\nsaved today"),
                             localized("Zelm can send a private daily recap of the time you saved by dictating instead of "
                                "typing."),
                             a));
    riseIn(header, a, 0.18);

    auto* card = m_group->add(new ReminderCard, QMarginsF(24, 30, 24, 0));
    card->setObjectName(QStringLiteral("reminderCard"));
    QFont caption = Fonts::text(12, QFont::Bold);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 1.8);
    card->add(new OnboardingText(localized("Daily reminder"), caption, OnboardingPalette::inkSecondary(), Qt::AlignHCenter),
              QMarginsF(20, 22, 20, 0));
    m_time = card->add(new OnboardingText(QString(), Fonts::text(34, QFont::Bold), OnboardingPalette::ink(),
                                          Qt::AlignHCenter),
                       QMarginsF(20, 0, 20, 0));
    m_time->setObjectName(QStringLiteral("reminderTime"));
    auto* change = card->add(new AccentTextButton(localized("Change time")), QMarginsF(20, 0, 20, 22),
                             OnboardingColumn::Align::centre);
    change->setObjectName(QStringLiteral("changeTimeButton"));
    connect(change, &OnboardingButton::clicked, this, &OnboardingNotificationsStep::showTimePicker);
    riseIn(card, a, 0.28);

    m_deniedNote = m_group->add(new OnboardingText(localized("You can turn notifications on later in Settings."),
                                                   Fonts::text(13), OnboardingPalette::inkSecondary(), Qt::AlignHCenter),
                                QMarginsF(0, 14, 0, 0));
    m_deniedNote->setObjectName(QStringLiteral("deniedNote"));
    m_deniedNote->setVisible(false);

    m_buttons->add(m_primary);
    m_primary->setObjectName(QStringLiteral("primaryButton"));
    connect(m_primary, &OnboardingButton::clicked, this, &OnboardingNotificationsStep::enableReminders);
    riseIn(m_primary, a, 0.4);
    auto* notNow = m_buttons->add(new OnboardingSecondaryButton(localized("Not now")), {}, OnboardingColumn::Align::centre);
    notNow->setObjectName(QStringLiteral("notNowButton"));
    // Moves on without storing the time or asking for permission. It stays enabled during a
    // request, so runEnableReminders() has to check isLeaving() before it continues.
    connect(notNow, &OnboardingButton::clicked, this, [this] {
        if (m_onContinue)
            m_onContinue();
    });
    // Has to come last: it writes to m_time, m_primary and m_deniedNote, and the time and the
    // button's label have no text before it.
    refresh();
}

OnboardingNotificationsStep::~OnboardingNotificationsStep()
{
    // A sheet of a step that is gone has nothing to store into.
    if (m_sheet)
        m_sheet->dismissNow();
}

QString OnboardingNotificationsStep::formattedTime(const QDateTime& time)
{
    // Hours and minutes only: some locales' short format carries seconds.
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
    QString format = QLocale().timeFormat(QLocale::ShortFormat);
    // Drops the seconds with the separator before them: "h:mm:ss AP" becomes "h:mm AP" and
    // "HH.mm.ss" becomes "HH.mm". A format without seconds is left as it is.
    format.remove(seconds);
    return QLocale().toString(time.time(), format);
}

// Worked out from the state at each call: for 20:00 in a 24-hour locale it gives "Notify me at
// 20:00", and during a request the waiting text instead.
QString OnboardingNotificationsStep::primaryLabel() const
{
    if (m_requesting)
        return localized("One moment\u2026");
    return localized("Notify me at ") + formattedTime(m_reminderTime);
}

// Changes the time on screen only; saveReminderTime() or runEnableReminders() stores it. An equal
// value returns early and spares a new layout.
void OnboardingNotificationsStep::setReminderTime(const QDateTime& time)
{
    if (time == m_reminderTime)
        return;
    m_reminderTime = time;
    refresh();
}

// Brings the items in line with the state. The layout comes last because it has to measure the
// columns with their new texts and visibility.
void OnboardingNotificationsStep::refresh()
{
    m_time->setText(formattedTime(m_reminderTime));
    m_primary->setLabel(primaryLabel());
    m_primary->setEnabled(!m_requesting);
    m_deniedNote->setVisible(m_denied);
    layoutChildren();
}

QTimeEdit* OnboardingNotificationsStep::timeField() const
{
    return m_sheet ? m_sheet->content()->findChild<QTimeEdit*>() : nullptr;
}

void OnboardingNotificationsStep::showTimePicker()
{
    // One sheet at a time: m_sheet turns null when the overlay is deleted, and until then another
    // tap does nothing. A step outside a scene, or a scene without a view, has nowhere to show
    // one.
    if (m_sheet || !scene() || scene()->views().isEmpty())
        return;
    QGraphicsView* host = scene()->views().first();
    auto* sheet = new ReminderTimeSheet(m_reminderTime.time(), isDark());
    SheetOverlay::Options options;
    options.scrimClickRequestsDismiss = true;
    m_sheet = SheetOverlay::present(host, sheet, options);
    // Runs as the field changes, so the card follows while the sheet is open. The date is kept and
    // the seconds are set to zero: 20:15:42 gives 20:15:00.
    connect(sheet->field(), &QTimeEdit::timeChanged, this, [this](const QTime& time) {
        setReminderTime(QDateTime(m_reminderTime.date(), QTime(time.hour(), time.minute())));
    });
    connect(sheet->done(), &QAbstractButton::clicked, this, &OnboardingNotificationsStep::saveReminderTime);
    // Closed another way, the new time stays on screen unstored.
    connect(m_sheet, &SheetOverlay::dismissRequested, m_sheet, &SheetOverlay::dismiss);
}

void OnboardingNotificationsStep::saveReminderTime()
{
    if (m_sheet)
        m_sheet->dismiss();
    if (m_scheduler)
        m_scheduler->setReminderTime(m_reminderTime);
}

// The flag goes up before the coroutine starts, so a second call during a request is ignored, and
// refresh() disables the button and shows the waiting label.
void OnboardingNotificationsStep::enableReminders()
{
    if (m_requesting)
        return;
    m_requesting = true;
    refresh();
    runEnableReminders();
}

QCoro::Task<void> OnboardingNotificationsStep::runEnableReminders()
{
    // These copies live in the coroutine's frame and outlast the step. Step, scheduler and center
    // may each be deleted while a co_await is suspended, so no member may be touched after one
    // until `self` has been checked.
    QPointer<OnboardingNotificationsStep> self(this);
    QPointer<DailyNotificationScheduler> scheduler = m_scheduler;
    QPointer<UserNotificationCenter> notifications = m_notifications;
    // The time is stored first, so it is kept even if permission is then refused.
    if (scheduler)
        co_await scheduler->setReminderTime(m_reminderTime);
    // Stays false without a notification center, which then counts as a refusal.
    bool granted = false;
    if (notifications)
        granted = co_await notifications->requestAuthorization();
    // Tested again: the scheduler may have gone while the permission question was open.
    if (granted && scheduler)
        co_await scheduler->reschedule();
    // The answer is kept by the center and the scheduler; only the step still on screen moves on.
    if (!self)
        co_return;
    // Both flags are set before refresh() so that the button works again and the note matches the
    // answer. The callback comes last, with no member used after it.
    m_requesting = false;
    m_denied = !granted;
    refresh();
    if (!isLeaving() && m_onContinue)
        m_onContinue();
}

void OnboardingNotificationsStep::layoutChildren()
{
    // 28 on either side: a step 456 wide lays its columns out in 400. The lower bound covers a
    // step that has no size yet.
    const qreal width = std::max<qreal>(0, size().width() - 56);
    const qreal buttonsHeight = m_buttons->layout(width);
    const qreal buttonsTop = size().height() - 24 - buttonsHeight;
    m_buttons->setPos(28, buttonsTop);
    const qreal groupHeight = m_group->layout(width);
    // With a height of 700 and buttons 100 high, buttonsTop is 576; a group 400 high leaves 576 -
    // 12 - 400 = 164 free and starts at 82. A group too tall for the space starts at 0.
    const qreal free = std::max<qreal>(0, buttonsTop - 12 - groupHeight);
    m_group->setPos(28, free / 2);
}

} // namespace zelm
