#pragma once

#include "desktop/sheet_overlay.h"
#include "onboarding/onboarding_step_screen.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>

class QTimeEdit;

namespace zelm {

class DailyNotificationScheduler;
class OnboardingColumn;
class OnboardingText;
class UserNotificationCenter;

// The daily recap: the reminder time on a card, a sheet to change it, and a button that stores
// the time, asks for notification permission and, when granted, plans the recaps. Whatever the
// answer the flow moves on, unless the user has left the step meanwhile.
class OnboardingNotificationsStep : public OnboardingStepScreen {
    Q_OBJECT
public:
    OnboardingNotificationsStep(OnboardingScene& scene, DailyNotificationScheduler& scheduler,
                                UserNotificationCenter& notifications, Action onContinue,
                                QGraphicsItem* parent = nullptr);
    ~OnboardingNotificationsStep() override;

    QDateTime reminderTime() const { return m_reminderTime; }
    void setReminderTime(const QDateTime& time);
    bool isRequesting() const { return m_requesting; }
    bool isDenied() const { return m_denied; }
    QString primaryLabel() const;
    // The time as the card shows it, in the user's short time format.
    static QString formattedTime(const QDateTime& time);

    // "Change time": the sheet with the time field; its "Done" stores the time.
    void showTimePicker();
    SheetOverlay* timePicker() const { return m_sheet; }
    QTimeEdit* timeField() const;
    void saveReminderTime();
    // The primary button.
    void enableReminders();

protected:
    void layoutChildren() override;

private:
    QCoro::Task<void> runEnableReminders();
    void refresh();

    QPointer<DailyNotificationScheduler> m_scheduler;
    QPointer<UserNotificationCenter> m_notifications;
    Action m_onContinue;
    QDateTime m_reminderTime;
    bool m_requesting = false;
    bool m_denied = false;
    QPointer<SheetOverlay> m_sheet;
    OnboardingColumn* m_group;
    OnboardingText* m_time;
    OnboardingText* m_deniedNote;
    OnboardingColumn* m_buttons;
    OnboardingPrimaryButton* m_primary;
};

} // namespace zelm
