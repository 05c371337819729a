#pragma once

#include <QDate>
#include <QImage>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <optional>

class QScrollArea;

namespace zelm {

class ActivityCard;
class Appearance;
class Clock;
class DefaultsSuites;
class HomeGreeting;
class HomeStatTile;
class NotificationCenter;
class HomeOrb;
class PixelText;

// The home tab: a greeting, the slogan over the idle orb, the words dictated and the typing time
// saved, and the activity of the past year. It only reads the dictation statistics: when it
// comes on screen, when they change and when the application becomes active again.
class HomeView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 560;
    static constexpr int kActivityWeeks = 53;

    // On the shared statistics, notification centre, clock and appearance.
    explicit HomeView(QWidget* parent = nullptr);
    HomeView(DefaultsSuites& suites, NotificationCenter& notifications, const Clock& clock, Appearance& appearance,
             QWidget* parent = nullptr);
    ~HomeView() override;

    qint64 wordsDictated() const { return m_wordsDictated; }
    const QMap<QString, qint64>& wordsByDay() const { return m_wordsByDay; }
    std::optional<QDate> selectedActivityDate() const { return m_selectedActivityDate; }
    bool showActivityDetail() const { return m_showActivityDetail; }

    // Loads the statistics once and shows them, animated.
    void refreshStatistics();
    // Selects a heat-map day and opens its popover.
    void selectActivityDay(QDate date);

    static qint64 timeSavedSeconds(qint64 wordsDictated);
    // "58s", "59m", "1h 0m".
    static QString timeSavedText(qint64 wordsDictated);

    HomeStatTile* wordsTile() const { return m_wordsTile; }
    HomeStatTile* timeSavedTile() const { return m_timeSavedTile; }
    HomeGreeting* greeting() const { return m_greeting; }
    ActivityCard* activityCard() const { return m_activityCard; }
    QScrollArea* scrollArea() const { return m_scroll; }
    HomeOrb* orb() const { return m_orb; }

    // The background alone (gradient and blurred circles) for a size.
    static QImage renderBackground(QSize size, qreal devicePixelRatio, bool dark);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onApplicationStateChanged(Qt::ApplicationState state);

    DefaultsSuites& m_suites;
    const Clock& m_clock;
    QPointer<Appearance> m_appearance;

    qint64 m_wordsDictated = 0;
    QMap<QString, qint64> m_wordsByDay;
    std::optional<QDate> m_selectedActivityDate;
    bool m_showActivityDetail = false;
    Qt::ApplicationState m_applicationState;

    QScrollArea* m_scroll;
    HomeGreeting* m_greeting;
    PixelText* m_slogan;
    QWidget* m_orbSlot;
    HomeOrb* m_orb;
    HomeStatTile* m_wordsTile;
    HomeStatTile* m_timeSavedTile;
    ActivityCard* m_activityCard;

    QImage m_background;
    bool m_backgroundDark = false;
};

} // namespace zelm
