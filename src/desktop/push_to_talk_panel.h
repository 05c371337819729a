#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

class QLabel;
class QScreen;
class QVariantAnimation;

namespace zelm {

class ProgressSpinner;
class RotatingStatusText;
class ZelmSiriOrb;

// Where a push-to-talk dictation stands.
enum class PushToTalkPhase { idle, listening, polishing };
// Where its text goes.
enum class DictationDestination { activeApp, newNote };

// The pill's content: the orb and a one-line status, on a black rounded background.
class NotchOrbView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHiddenTravel = 150;
    static constexpr int kRestGap = 6;

    explicit NotchOrbView(QWidget* parent = nullptr);

    void setState(PushToTalkPhase phase, DictationDestination destination, bool connected);
    void setAudioLevel(float level);

    // What the status line says (the polishing messages rotate and are not named here).
    QString statusText() const;
    bool showsSpinner() const;
    float orbLevel() const;

    static QStringList polishingMessages();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeOrb();

    QWidget* m_orbSlot = nullptr;
    ZelmSiriOrb* m_orb = nullptr;
    ProgressSpinner* m_spinner = nullptr;
    QLabel* m_symbol = nullptr;
    QLabel* m_status = nullptr;
    RotatingStatusText* m_polishing = nullptr;
    PushToTalkPhase m_phase = PushToTalkPhase::idle;
    float m_level = 0;
};

// The listening panel at the top centre of the active screen: a frameless tool window that never
// takes the keyboard focus and lets every click through, so the application being dictated into
// keeps both. The pill slides down into it while shown and up out of it while hidden.
class PushToTalkPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 260;
    static constexpr int kHeight = 180;

    explicit PushToTalkPanel(QWidget* parent = nullptr);

    // The panel's frame on a screen: centred, hanging from the top of its usable area.
    static QRect frameOn(const QRect& screenArea);
    // The screen with the mouse pointer, else the primary one; nothing without screens.
    static QScreen* activeScreen();

    // Places the panel on the active screen; false when there is no screen.
    bool place();
    // Shows the panel without activating it (it is never activated).
    void orderFront();
    void orderOut();

    void setOrbVisible(bool visible);
    bool orbVisible() const { return m_orbVisible; }
    NotchOrbView* view() const { return m_view; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Sizes the pill to its content, centres it at its current height and shapes the panel to it.
    void updatePillGeometry();
    static int pillTop(bool visible);

    NotchOrbView* m_view = nullptr;
    QVariantAnimation* m_slide = nullptr;
    int m_pillTop = 0;
    bool m_orbVisible = false;
};

} // namespace zelm
