#pragma once

#include <QDate>
#include <QMap>
#include <QPointer>
#include <QPixmap>
#include <QWidget>

#include <optional>
#include <vector>

class QPainter;
class QScrollArea;

namespace zelm {

class ActivityHeatMap;
class Appearance;
class Clock;
class FrameTicker;
class Popover;
class SpringAnimation;

// The greeting's symbol name and text for an hour of the day (0 to 23).
struct HomeGreetingText {
    QString symbol;
    QString text;

    static HomeGreetingText forHour(int hour);
    bool operator==(const HomeGreetingText&) const = default;
};

// The greeting capsule's content; the hour is read from the clock each time it is drawn.
class HomeGreeting : public QWidget {
    Q_OBJECT
public:
    HomeGreeting(const Clock& clock, Appearance& appearance, QWidget* parent = nullptr);

    HomeGreetingText current() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Clock& m_clock;
    QPointer<Appearance> m_appearance;
    mutable HomeGreetingText m_laidOut;
};

// A statistics tile: symbol at the top, value and label at the bottom. A new value rolls in
// where its characters differ from the old one.
class HomeStatTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 18;
    static constexpr int kContentHeight = 80;
    static constexpr qreal kCornerRadius = 28;

    HomeStatTile(const QString& symbol, const QString& label, Appearance& appearance, QWidget* parent = nullptr);

    QString value() const { return m_value; }
    QString label() const { return m_label; }
    void setValue(const QString& value, bool animated);
    bool isRolling() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintTile(QPainter& painter);

    QString m_symbol;
    QString m_label;
    QString m_value;
    QString m_previous;
    QPointer<Appearance> m_appearance;
    SpringAnimation* m_roll;
    // The tile at rest, drawn once: the orb's halo spreads over it and repaints it every frame.
    QPixmap m_image;
    bool m_imageDark = false;
    QString m_imageValue;
    QString m_imageLabel;
};

// The idle orb. Its halos drift well past its frame, so the widget is larger than the frame by
// kOverflow on each side and sits under its neighbours, taking no clicks.
class HomeOrb : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 150;
    static constexpr int kOverflow = 80;

    HomeOrb(const Clock& clock, QWidget* parent = nullptr);

    // Centres the orb's frame on `frame`, in the parent's coordinates.
    void placeOver(const QRect& frame);
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRegion paintedRegion(double time) const;

    const Clock& m_clock;
    FrameTicker* m_ticker;
    // The time of the frame a tick asked for, painted as it was measured, and the pixels it
    // changes; the pixels the last frame changed, repainted with the next one.
    std::optional<double> m_frameTime;
    QRegion m_next;
    QRegion m_painted;
};

// The activity card's content: its header, the heat map in a horizontal scroller that opens on
// the current week, and the day popover hung under the card.
class ActivityCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 22;
    static constexpr qreal kCornerRadius = 28;

    ActivityCard(const Clock& clock, Appearance& appearance, QWidget* parent = nullptr);
    ~ActivityCard() override;

    ActivityHeatMap* heatMap() const { return m_heatMap; }
    QScrollArea* scrollArea() const { return m_scroll; }
    Popover* detailPopover() const { return m_popover; }

    void setWordsByDay(const QMap<QString, qint64>& wordsByDay, bool animated);
    // Opens the popover on `date` (or moves it there); the count follows the statistics.
    void showDetail(QDate date);
    bool isDetailShown() const;
    // The popover's two lines as shown, empty when nothing is selected.
    QString detailDateText() const;
    QString detailCountText() const;

Q_SIGNALS:
    void daySelected(QDate date);
    void detailClosed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateDetail();

    const Clock& m_clock;
    QPointer<Appearance> m_appearance;
    ActivityHeatMap* m_heatMap;
    QScrollArea* m_scroll;
    Popover* m_popover;
    QWidget* m_detail;
    QMap<QString, qint64> m_wordsByDay;
    std::optional<QDate> m_detailDate;
    bool m_pinnedToEnd = true;
};

// The scroll view's content: draws the card shapes (shadow, fill, hairline) behind the widgets
// registered with it, so the shadows may spread into the spacing between them.
class HomePage : public QWidget {
    Q_OBJECT
public:
    explicit HomePage(Appearance& appearance, QWidget* parent = nullptr);

    // A corner radius past half the shorter side draws a capsule.
    void addCard(QWidget* widget, qreal cornerRadius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Card {
        QPointer<QWidget> widget;
        qreal cornerRadius;
    };
    QPointer<Appearance> m_appearance;
    std::vector<Card> m_cards;
};

} // namespace zelm
